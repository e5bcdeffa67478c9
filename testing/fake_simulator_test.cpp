#include "testing/fake_simulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "simulator/run_simulator.h"
#include "testing/failure_of.h"
#include "testing/scratch_folder.h"

namespace etherm::testing {
namespace {

TEST(FakeSimulator, AnswersInMemoryOrBesideTheCircuitFileAndCanGiveNoResults) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  std::ofstream("wyniki.txt");
  bool results = true;
  FakeSimulator fake([&](const std::string& circuit) -> std::optional<std::string> {
    if (!results) return std::nullopt;
    const double celsius = FirstModelCelsius(circuit).value_or(-1);
    return ProbeDataText(false, {"V(2)", "I(D1)"}, {0}, {{celsius, 2}});
  });
  const std::string circuit = "t\nD1 2 0 DP\n.MODEL DP D(T_ABS=31.5 IS=1E-14)\n.END\n";

  const SimulatorResults inMemory =
      RunSimulatorOnText(fake, "c1", circuit, "wyniki.txt", AnalysisKind::kDc, nullptr);
  EXPECT_NE(inMemory.probeData.find("'V(2)' 'I(D1)'"), std::string::npos);
  EXPECT_NE(inMemory.probeData.find("3.15000000e+001:1"), std::string::npos) << inMemory.probeData;
  EXPECT_FALSE(std::filesystem::exists("c1.cir"));

  std::ofstream("c2.cir", std::ios::binary) << circuit;
  RunSimulator(fake, "c2", "wyniki.txt", AnalysisKind::kDc, nullptr);
  EXPECT_TRUE(std::filesystem::exists("c2.csd"));
  EXPECT_EQ(fake.circuits().size(), 2u);
  EXPECT_EQ(fake.circuits().back(), circuit);

  results = false;
  EXPECT_EQ(FailureOf([&] {
              RunSimulator(fake, "c3", "wyniki.txt", AnalysisKind::kDc, nullptr);
            }).rfind("The circuit simulator wrote no results file \"c3.csd\" in 3 runs", 0),
            0u);
  EXPECT_FALSE(fake.ServesPausedTransients("", 1));
}

}  // namespace
}  // namespace etherm::testing
