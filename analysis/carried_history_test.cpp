// A transient run whose windows carry their thermal history gives the temperatures and the
// term-rise history that computing it from time 0 out of its accumulated powers gives.
#include <string>

#include "analysis/analysis_test_support.h"
#include "analysis/history_reference.h"
#include "model/file_names.h"
#include "model/problem_file.h"

namespace etherm {
namespace {

namespace fs = std::filesystem;

constexpr char kExamples[] = ETHERM_EXAMPLES_DIR;

// Two diodes under current pulses of their own, on one heat sink: own impedances of two
// terms, coupled both ways (one mutual term from D2 into D1, two from D1 into D2); powers from
// the diode model.
constexpr char kCoupledCircuit[] =
    "two diodes under current pulses on one heat sink\n"
    "I1 0 1 PULSE(0 3 0.2m 10u 10u 0.8m 2m)\n"
    "I2 0 2 PULSE(0 2 0.7m 10u 10u 0.5m 1.5m)\n"
    "D1 1 0 DA\n"
    "D2 2 0 DB\n"
    ".MODEL DA D(T_ABS=27 IS=2.5E-9 N=1.75 RS=0.042 IKF=10 XTI=3 ISR=1E-10 NR=2 M=0.33 VJ=0.7)\n"
    ".MODEL DB D(T_ABS=27 IS=2.5E-9 N=1.75 RS=0.042 IKF=10 XTI=3 ISR=1E-10 NR=2 M=0.33 VJ=0.7)\n"
    ".TRAN 10u 4m\n"
    ".PROBE/CSDF V(1) I(D1) V(2) I(D2)\n"
    ".END\n";
constexpr char kCoupledProblem[] =
    "TRAN two coupled diodes\n"
    "2\n"
    "0.003\n"
    "DA 2 2 20.0 0.4 0.0003 0.6 0.002 1 2 0 1 8.0 1 0.001\n"
    "1 2.5E-9 1.75 0.042 10 3 0 1E-10 2 0.33 0.7 0.004\n"
    "DB 2 2 30.0 0.5 0.0005 0.5 0.003 1 1 0 2 6.0 0.5 0.0004 0.5 0.004\n"
    "1 2.5E-9 1.75 0.042 10 3 0 1E-10 2 0.33 0.7 0.004\n"
    "0\n0\n0\n";

struct Case {
  const char* name;
  const char* circuit;  // the example's own files when null
  const char* problem;
  const char* endTime;  // an example's shorter end time, so the run stays quick
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class CarriedHistory : public AnalysisTest, public ::testing::WithParamInterface<Case> {
 protected:
  // Runs the case in its own folder.
  void Run(const fs::path& folder) {
    const Case c = GetParam();
    fs::create_directory(folder);
    if (c.circuit == nullptr) {
      const fs::path example = fs::path(kExamples) / c.name / c.name;
      fs::copy_file(example.string() + ".cir", folder / (std::string(c.name) + ".cir"));
      // Line 3 of a transient problem file starts with its end time.
      std::string problem = etherm::testing::ReadBytes(example.string() + ".par");
      const std::size_t line3 = problem.find('\n', problem.find('\n') + 1) + 1;
      problem.replace(line3, problem.find_first_of(" \t\r\n", line3) - line3, c.endTime);
      etherm::testing::WriteBytes((folder / (std::string(c.name) + ".par")).string(), problem);
    } else {
      WriteLines((folder / (std::string(c.name) + ".cir")).string(), c.circuit);
      WriteLines((folder / (std::string(c.name) + ".par")).string(), c.problem);
    }
    const fs::path back = fs::current_path();
    fs::current_path(folder);
    RunRequest request;
    request.baseName = c.name;
    const std::string failure = FailureOf([&] { RunTransientAnalysis(request); });
    fs::current_path(back);
    ASSERT_EQ(failure, "no failure");
  }
};

TEST_P(CarriedHistory, TemperaturesAndHistoryEqualTheComputationFromTimeZero) {
  Run("carried");
  const std::string base = std::string("carried/") + GetParam().name;
  const Problem problem = AtAmbient(ReadProblemFile(base), AmbientTemperature);
  const HistoryReference reference = RecomputeFromTimeZero(problem, base);
  // Every accepted row's temperatures.
  const auto temperatures = Numbers(base + ".tem", 2);
  ASSERT_EQ(temperatures.size(), reference.powers.size());
  for (std::size_t row = 0; row < temperatures.size(); ++row) {
    ASSERT_EQ(temperatures[row], reference.TemperatureRow(row, problem.deviceCount()))
        << "row " << row + 3 << " of " << base << ".tem";
  }
  // Every window's line of the term-rise history after its first (zeros); one at time 0 is
  // that of a window that accepted nothing.
  const auto history = Numbers(base + ".spl", 1);
  int laterWindows = 0;
  for (const auto& line : history) {
    ASSERT_FALSE(line.empty());
    if (line[0] == 0) continue;
    ++laterWindows;
    ASSERT_EQ(line, reference.HistoryLine(problem, line[0])) << "at " << line[0] << " s";
  }
  // Many windows, each continuing from the history of the ones before.
  EXPECT_GT(laterWindows, 50);
}

// Removes "temp.txt" when an iteration starts, as a user tidying the folder might.
class RemoveTermRises : public AnalysisListener {
 public:
  explicit RemoveTermRises(int iteration) : iteration_(iteration) {}
  void IterationStarted(int iteration) override {
    if (iteration == iteration_) fs::remove(kTermRiseFileName);
  }

 private:
  int iteration_;
};

using CarriedHistoryRun = AnalysisTest;

TEST_F(CarriedHistoryRun, TermRiseFileRemovedDuringTheRunIsWrittenAgain) {
  WriteLines("c.cir", kCoupledCircuit);
  std::string problem = kCoupledProblem;
  WriteLines("c.par", problem.replace(problem.find("0.003"), 5, "0.0012"));
  RunTransientAnalysis(request());
  const std::string untouched = ReadFile(kTermRiseFileName);
  const std::string results = ReadFile("c.tem");
  ASSERT_GT(Lines("c.spl").size(), 20u);

  RemoveTermRises remover(20);
  request().listener = &remover;
  RunTransientAnalysis(request());
  EXPECT_TRUE(ReadFile(kTermRiseFileName) == untouched);
  EXPECT_TRUE(ReadFile("c.tem") == results);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CarriedHistory,
    ::testing::Values(Case{"diode_pulses_tran", nullptr, nullptr, "0.004"},
                      Case{"mosfet_switch_tran", nullptr, nullptr, "0.003"},
                      Case{"coupled", kCoupledCircuit, kCoupledProblem, nullptr}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace etherm
