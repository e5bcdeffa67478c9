// Both transient engines on every transient example with a direct-method deck (examples/*/direct),
// shortened: the continuous engine, which never restarts the circuit, must follow ngspice's own
// self-heating solution at least as well as the windowed engine does, or within 0.5 K.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "batch/direct_test_support.h"

namespace etherm::direct_test {
namespace {

constexpr char kExamples[] = ETHERM_EXAMPLES_DIR;

struct Example {
  const char* name;  // folder and base name
  const char* deck;  // the direct deck in its direct/ folder, without .cir
  const char* end;   // shortened end time, s
  std::size_t devices;
  // The buck's circuit leaves RELTOL at its default while its direct deck has 1e-4: one long
  // simulation then drifts by some kelvin in 1.5 ms, so both engines run a copy with 1e-4.
  bool reltol;
  double minimumRise;  // K the direct solution reaches, so that following it means something
};

void PrintTo(const Example& example, std::ostream* out) {
  *out << example.name;
}

// The example's circuit and problem (shortened) into folder `to`, with the files of its
// direct/ folder beside them.
void CopyExample(const Example& example, const fs::path& to) {
  const fs::path from = fs::path(kExamples) / example.name;
  fs::create_directories(to);
  for (const char* extension : {".cir", ".par"}) {
    const std::string file = std::string(example.name) + extension;
    const bool circuit = std::string(extension) == ".cir";
    WriteBytes(to / file,
               WithEndTime(ReadBytes(from / file), example.end, circuit && example.reltol));
  }
  for (const auto& entry : fs::directory_iterator(from / "direct")) {
    const fs::path target = to / entry.path().filename();
    if (entry.path().filename() == std::string(example.deck) + ".cir") {
      WriteBytes(target, WithEndTime(ReadBytes(entry.path()), example.end));
    } else {
      fs::copy_file(entry.path(), target);
    }
  }
}

class EnginesBesideDirect : public ::testing::TestWithParam<Example> {};

TEST_P(EnginesBesideDirect, ContinuousFollowsAtLeastAsWellAsWindowed) {
  const Example& example = GetParam();
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  const fs::path root = fs::current_path();

  CopyExample(example, root / "direct");
  fs::current_path(root / "direct");
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with("check_")) {
      const ProgramRun check = RunNgspice(file);
      EXPECT_EQ(check.status, 0) << file << "\n" << ReadBytes("ngspice.out") << check.text;
    }
  }
  const ProgramRun direct = RunNgspice(std::string(example.deck) + ".cir");
  ASSERT_EQ(direct.status, 0) << direct.text;
  const auto solution = NumberRows(std::string(example.deck) + ".txt", 0);
  ASSERT_FALSE(solution.empty());
  for (std::size_t d = 0; d < example.devices; ++d) {
    double peak = 0;
    for (const auto& row : solution) peak = std::max(peak, row[1 + 2 * d]);
    EXPECT_GT(peak, example.minimumRise) << "device " << d + 1;
  }

  std::vector<Difference> worst[2];
  const char* engines[2] = {"windowed", "continuous"};
  for (int e = 0; e < 2; ++e) {
    const fs::path dir = root / engines[e];
    CopyExample(example, dir);
    fs::current_path(dir);
    const ProgramRun run =
        RunEthermTransient(example.name, "", 300, std::string("--engine ") + engines[e]);
    ASSERT_EQ(run.status, 0) << engines[e] << "\n" << run.text;
    const auto accepted = NumberRows(std::string(example.name) + ".tem", 2);
    ASSERT_FALSE(accepted.empty()) << engines[e];
    EXPECT_GE(accepted.back()[0], std::stod(example.end) * (1 - 1e-9)) << engines[e];
    worst[e] = CompareWithDirect(accepted, solution, example.devices);
  }
  fs::current_path(root);

  for (std::size_t d = 0; d < example.devices; ++d) {
    const Difference& windowed = worst[0][d];
    const Difference& continuous = worst[1][d];
    EXPECT_TRUE(continuous.worst <= windowed.worst || continuous.worst <= 0.5)
        << example.name << " device " << d + 1 << ": continuous " << continuous.worst << " K at "
        << continuous.at << " s, windowed " << windowed.worst << " K at " << windowed.at << " s";
    // The default engine follows the self-heating solution closely (0.05 K at worst on these
    // runs, where the windowed engine is off by up to 0.4 K).
    EXPECT_LE(continuous.worst, 0.15)
        << example.name << " device " << d + 1 << " at " << continuous.at << " s";
  }
}

// End times take in the first heating of each: the buck's start-up overshoot, the diode's first
// pulse and its cooling, the switch's first period and the next one's turn-on.
INSTANTIATE_TEST_SUITE_P(
    Examples, EnginesBesideDirect,
    ::testing::Values(Example{"buck_tran", "buck_direct", "0.0003", 2, true, 5},
                      Example{"diode_pulses_tran", "diode_direct", "0.003", 1, false, 30},
                      Example{"mosfet_switch_tran", "mosfet_direct", "0.0013", 1, false, 20}),
    [](const ::testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace etherm::direct_test
