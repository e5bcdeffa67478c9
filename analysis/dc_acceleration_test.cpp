#include <cmath>

#include "analysis/analysis_test_support.h"

namespace etherm {
namespace {

struct Counter : AnalysisListener {
  int iterations = 0;
  std::vector<std::string> warnings;
  void IterationStarted(int) override { ++iterations; }
  void Warning(std::string_view text) override { warnings.emplace_back(text); }
};

class DcAccelerationTest : public AnalysisTest {
 protected:
  // The temperature table of a run, and its count of simulator runs.
  std::pair<std::vector<std::vector<double>>, int> Run(bool accelerate,
                                                       Simulator* simulator = nullptr) {
    Counter counter;
    request().listener = &counter;
    request().dc = DcOptions{accelerate};
    request().simulator = simulator;
    RunDcAnalysis(request());
    request().listener = nullptr;
    request().simulator = nullptr;
    return {Numbers(request().baseName + ".tem", 0), counter.iterations};
  }
};

TEST_F(DcAccelerationTest, AcceleratedPointsAgreeWithPlainOnesInFewerRuns) {
  for (const std::string name : {"bjt_pair_dc", "diode_dc"}) {
    for (const char* extension : {".cir", ".par"}) {
      std::filesystem::copy_file(
          std::string(ETHERM_EXAMPLES_DIR) + "/" + name + "/" + name + extension, name + extension);
    }
    request().baseName = name;
    const auto [plain, plainRuns] = Run(false);
    const auto [fast, fastRuns] = Run(true);
    ASSERT_EQ(plain.size(), fast.size()) << name;
    for (std::size_t n = 0; n < plain.size(); ++n) {
      ASSERT_EQ(plain[n].size(), fast[n].size());
      EXPECT_EQ(plain[n][0], fast[n][0]);
      // Both are within the settle tolerance of the same fixed point.
      for (std::size_t d = 1; d < plain[n].size(); ++d) {
        EXPECT_NEAR(plain[n][d], fast[n][d], 2 * TemperatureTolerance) << name << " " << n;
      }
    }
    EXPECT_LT(fastRuns, plainRuns) << name;
  }
}

TEST_F(DcAccelerationTest, SteeplyFallingPowerOscillatesPlainButSettlesAccelerated) {
  // The stand-in's device takes 10 W less 0.2 W per kelvin above 295 K; with 25 K/W the loop
  // gain is -5: the point is stable, yet the relaxed step overshoots it ever further.
  testing::FakeSimulator falling([](const std::string& circuit) {
    const double celsius = testing::FirstModelCelsius(circuit).value_or(27);
    const double power = std::max(0.0, 10 - 0.2 * (celsius + 273.15 - 295));
    return testing::ProbeDataText(false, {"V(2)", "I(D1)"}, {0}, {{1, power}});
  });
  WriteLines("c.cir",
             "falling power\nV1 1 0 DC 1\nR1 1 2 1\nD1 2 0 DP\n"
             ".MODEL DP D(T_ABS=27 IS=2.5E-9)\n.DC V1 1 8 1\n.PROBE/CSDF V(2) I(D1)\n.END\n");
  WriteLines("c.par", "DC\n1\n0\n1\n0\nDP 2 25 0\n1\n");
  request().simulator = &falling;
  const std::string text = FailureOf([&] { RunDcAnalysis(request()); });
  EXPECT_NE(text.find("has not settled after 100 iterations"), std::string::npos) << text;
  EXPECT_NE(text.find("--accelerate"), std::string::npos) << text;
  EXPECT_EQ(text.find("runaway"), std::string::npos) << text;

  const auto [temperatures, runs] = Run(true, &falling);
  ASSERT_EQ(temperatures.size(), 1u);
  EXPECT_NEAR(temperatures[0][1], 295 + 250.0 / 6, TemperatureTolerance);
  EXPECT_LT(runs, 10);
}

}  // namespace
}  // namespace etherm
