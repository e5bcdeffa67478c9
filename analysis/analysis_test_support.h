#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/run_files.h"
#include "extraction/result_extraction.h"
#include "simulator/simulator_server.h"
#include "testing/failure_of.h"
#include "testing/fake_simulator.h"
#include "testing/scratch_folder.h"
#include "textio/failure.h"

namespace etherm {

using etherm::testing::FailureOf;

// The DC problem of one diode DP with its own thermal resistance, no coupling.
inline std::string DiodeProblem(double start, double step, double end, double resistance) {
  std::ostringstream p;
  p << "DC diode\n1\n"
    << start << "\n"
    << step << "\n"
    << end << "\nDP 2 " << resistance << " 0\n1\n";
  return p.str();
}

// The value in `column` at time t (column 0), linear between the rows.
inline double ValueAt(const std::vector<std::vector<double>>& rows, double t,
                      std::size_t column = 1) {
  const auto later = std::lower_bound(
      rows.begin(), rows.end(), t, [](const std::vector<double>& r, double x) { return r[0] < x; });
  if (later == rows.begin()) return rows.front()[column];
  if (later == rows.end()) return rows.back()[column];
  const auto& b = *later;
  const auto& a = *(later - 1);
  return b[0] == a[0] ? b[column]
                      : a[column] + (b[column] - a[column]) * (t - a[0]) / (b[0] - a[0]);
}

// What the transient driver hands the circuit writer for a window, for tests that write the
// windows themselves: the problem (in run.problem), the iteration and the node quantities its
// writer found, the devices' temperatures, the window. The base name is "c".
struct WindowWriter {
  RunStart run;
  IterationNames iteration;
  DeviceTable<double> temperatures{};
  double start = 0;
  double end = 0;

  WindowWriter() { run.baseName = iteration.baseName = "c"; }
  // Writes "c" + the iteration + ".cir" from the circuit "c.cir" as it is now, with the values
  // carried from resultsText, the accumulated results resultsName, and from `state` when there
  // is one.
  void Write(const std::string& resultsName, std::string resultsText, int resultsFirstLine,
             const CircuitState* state = nullptr) {
    run.circuit = ReadCircuitText(run.baseName + ".cir");
    iteration.Keep(WriteTransientCircuitFile(
        iteration.WriterInput(run, temperatures),
        {start, end, resultsName, std::move(resultsText), resultsFirstLine, state}));
  }
  std::string CircuitName() const { return iteration.FileName() + ".cir"; }
};

// Each test runs the real analyses in a folder of its own, with the built etherm-sim (or a
// stand-in script the test writes) as the simulator.
class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ETHERM_BIN");
    ASSERT_NE(bin, nullptr) << "ETHERM_BIN is not set";
    setenv("ETHERM_SIMULATOR", (std::string(bin) + "/etherm-sim").c_str(), 1);
    request_ = RunRequest{};
    request_.baseName = "c";
  }
  void TearDown() override {
    unsetenv("ETHERM_SIMULATOR");
    unsetenv("ETHERM_SIM_NO_SERVE");
  }

  // What the test's runs are asked: the base name "c", no listener, the default options.
  RunRequest& request() { return request_; }

  // Files are written with CR LF line ends from lines given with "\n".
  static void WriteLines(const std::string& name, const std::string& lines) {
    std::string bytes;
    for (char c : lines) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& name) { return etherm::testing::ReadBytes(name); }
  static std::vector<std::string> Lines(const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(name));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  static std::vector<std::vector<double>> Numbers(const std::string& name, int skip) {
    return etherm::testing::NumberRows(name, skip);
  }
  // The files of the folder, sorted.
  static std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // A stand-in simulator: a shell script run with the circuit file name as $1, once per pass
  // (not asked to serve, which would run it with "--serve" as $1).
  void UseStandIn(const std::string& body) {
    const std::string path = folder_.File("stand-in");
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    setenv("ETHERM_SIMULATOR", path.c_str(), 1);
    setenv("ETHERM_SIM_NO_SERVE", "1", 1);
  }

  // A simulator whose probe data give the device 1 V and a current that flips between 1 A and
  // 5 A from pass to pass, at the given times (a sweep point is one time, a DC sweep's): the
  // computed temperature never meets the one the simulator was given.
  static etherm::testing::FakeSimulator FlippingSimulator(bool transient,
                                                          const std::vector<std::string>& names,
                                                          const std::vector<double>& times) {
    return etherm::testing::FakeSimulator([=, passes = 0](const std::string&) mutable {
      const double current = ++passes % 2 == 0 ? 5 : 1;
      return etherm::testing::ProbeDataText(
          transient, names, times, std::vector<std::vector<double>>(times.size(), {1, current}));
    });
  }

  // Runs `analysis` with a simulator answering `answer` while the user edits the circuit
  // "c.cir" during the simulator's first pass and removes it during its second; returns every
  // circuit the simulator was given. A run that read its circuit once sees neither change.
  std::vector<std::string> RunEditingTheCircuit(void (*analysis)(const RunRequest&),
                                                etherm::testing::FakeSimulator::Answer answer) {
    etherm::testing::FakeSimulator simulator([&, passes = 0](const std::string& circuit) mutable {
      ++passes;
      if (passes == 1) WriteLines("c.cir", "edited\n.END\n");
      if (passes == 2) std::filesystem::remove("c.cir");
      return answer(circuit);
    });
    request().simulator = &simulator;
    analysis(request());
    request().simulator = nullptr;
    EXPECT_FALSE(std::filesystem::exists("c.cir"));
    return simulator.circuits();
  }

  // Runs the simulator on `circuit` and returns its rows as the transient analysis reads them:
  // times shifted by `offset`, cut at 1.02 x windowEnd; rows with fewer than `columns` numbers
  // (the header lines) are left out.
  std::vector<std::vector<double>> SimulateTable(const std::string& circuit, double offset,
                                                 double windowEnd, std::size_t columns) {
    const std::string program = std::string(std::getenv("ETHERM_SIMULATOR"));
    const process::ChildResult run = RunSimulatorOnce(program, {circuit}, 120);
    const std::string name = circuit.substr(0, circuit.size() - 4);
    EXPECT_EQ(run.exitStatus, 0) << ReadFile(name + ".out");
    ExtractTransientResults(name + ".csd", "table.txt", offset, windowEnd);
    auto rows = Numbers("table.txt", 2);
    std::erase_if(rows, [&](const std::vector<double>& row) { return row.size() < columns; });
    return rows;
  }

  etherm::testing::ScratchFolder folder_{etherm::testing::ScratchFolder::Enter::kYes};
  RunRequest request_;
};

}  // namespace etherm
