#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/accumulated_writer.h"
#include "analysis/analysis.h"
#include "analysis/dc_acceleration.h"
#include "analysis/dc_runaway.h"
#include "analysis/hot_devices.h"
#include "analysis/run_files.h"
#include "analysis/run_outputs.h"
#include "extraction/result_extraction.h"
#include "model/file_names.h"
#include "model/problem_file.h"
#include "netlist/circuit_check.h"
#include "netlist/circuit_line.h"
#include "netlist/circuit_writer.h"
#include "power/power_table.h"
#include "simulator/run_simulator.h"
#include "simulator/simulator_session.h"
#include "textio/failure.h"
#include "thermal/thermal.h"

namespace etherm {

namespace {

// A point still unsettled after this many iterations is in thermal runaway or oscillating.
constexpr int kMaxIterationsPerPoint = 100;

// The circuit and probe data of the iteration in progress when its files are not written: each
// by the name of the file it stands for. A failure writes them out, so that the files its text
// names are there.
struct IterationTexts {
  std::vector<std::pair<std::string, std::string>> files;
  void Keep(const std::string& name, const std::string& text) { files.emplace_back(name, text); }
  const std::string& Text(const std::string& name) const {
    for (const auto& [kept, text] : files)
      if (kept == name) return text;
    throw Failure("File not found: " + name);
  }
};

// The tables of the iteration in progress, which each stage hands to the next as values.
struct IterationTables {
  Table results;
  Table powers;
  Table temperatures;
  // How many of them, in that order, their stage finished when their files are not written: a
  // failure writes those out as well.
  int unwritten = 0;
};

// Runs the stage that makes `table`, named `name`. With the iteration's files kept, the file is
// created first and gets what the stage made, as when the stage wrote it as it went.
template <class Stage>
auto RunStage(Table& table, const std::string& name, bool keepFiles, Stage&& stage) {
  table = Table{};
  table.name = name;
  if (keepFiles) return FillTableFile(table, std::forward<Stage>(stage));
  return std::forward<Stage>(stage)();
}

// Where a DC run is, owned by its driver: the point being iterated and the iteration.
struct DcPointRecord {
  RunStart run;
  AnalysisListener* listener = nullptr;
  IterationNames iteration;
  double sweepValue = 0;
  // The temperatures the devices get in the iteration (K), and those of the iteration before.
  DeviceTable<double> deviceTemperature{};
  DeviceTable<double> previousTemperature{};
  // The texts and tables of the iteration in progress.
  IterationTexts current;
  IterationTables tables;
  std::string lastCircuit;

  bool SweepEnded() const {
    const Problem& p = run.problem;
    return (sweepValue >= p.sweepEnd && p.sweepStep > 0) ||
           (sweepValue <= p.sweepEnd && p.sweepStep < 0);
  }
};

// Tells the listener the loop gain of the point about to be accepted, and warns of runaway.
void ReportLoopGain(const DcPointRecord& record, const DcRunawayWatch& runaway,
                    const std::string& sweepName) {
  if (record.listener == nullptr) return;
  const LoopGainReport report = runaway.Report(record.run.problem, record.sweepValue);
  if (report.runaway) {
    record.listener->Warning(runaway.RunawayWarning(record.run.problem, sweepName,
                                                    record.sweepValue, record.deviceTemperature));
  }
  record.listener->LoopGainFound(report);
}

void RunDc(DcPointRecord& record, Simulator& simulator, RunOutputs& outputs,
           const AccumulatedNames& accumulated, const DcOptions& options) {
  // Without the files, each iteration's circuit and tables stay in memory and the serving
  // simulator takes the circuit and returns the probe data over its pipe: creating and
  // removing six files an iteration costs ext4 more than the iteration's simulation.
  IterationTexts& current = record.current;
  IterationTexts* texts = options.keepIterationFiles ? nullptr : &current;
  const Problem& problem = record.run.problem;
  AnalysisListener* const listener = record.listener;
  IterationNames& iteration = record.iteration;
  record.deviceTemperature = BeginRun(problem, outputs, accumulated);
  record.previousTemperature = record.deviceTemperature;
  iteration.number = 1;
  HotDeviceWarnings warnings(problem, listener);
  const int deviceCount = problem.deviceCount();
  DcRunawayWatch runaway;
  DcStep step(options.accelerate);
  AccumulatedWriter writer(accumulated, listener);
  const std::string sweepName = SweptSourceName(record.run.circuit);

  // The node values of the last iteration and of the last settled point (the ".NODESET" start).
  DcNodeValues nodeValues{};
  DcNodeValues previousNodeValues{};
  int iterationsAtPoint = 0;
  do {
    iteration.text = IterationText(iteration.number);
    current.files.clear();
    record.tables.unwritten = 0;
    const DcPoint point{record.sweepValue, previousNodeValues};
    const RunFileNames names{record.run.baseName};
    double simulatorSeconds = 0;
    const CircuitWriterInput input = iteration.WriterInput(record.run, record.deviceTemperature);
    if (texts == nullptr) {
      iteration.Keep(WriteDcCircuitFile(input, point));
      LogIterationStart(outputs.RunLogName(), listener, iteration.number);
      simulatorSeconds = RunSimulator(simulator, iteration.FileName(), outputs.RunLogName(),
                                      AnalysisKind::kDc, listener);
    } else {
      iteration.Keep(WriteDcCircuitText(input, point, &record.lastCircuit));
      current.Keep(names.IterationCircuit(iteration.text), record.lastCircuit);
      LogIterationStart(outputs.RunLogName(), listener, iteration.number);
      SimulatorResults results =
          RunSimulatorOnText(simulator, iteration.FileName(), record.lastCircuit,
                             outputs.RunLogName(), AnalysisKind::kDc, listener);
      simulatorSeconds = results.seconds;
      current.Keep(names.IterationProbeData(iteration.text), std::move(results.probeData));
    }

    const std::string& it = iteration.text;
    const bool keep = texts == nullptr;
    IterationTables& tables = record.tables;
    const std::string probeData = names.IterationProbeData(it);
    tables.results =
        keep ? ExtractDcResults(probeData, names.IterationResults(it))
             : ExtractDcTable(probeData, current.Text(probeData), names.IterationResults(it));
    if (!keep) tables.unwritten = 1;
    nodeValues = RunStage(tables.powers, names.IterationPowers(it), keep, [&] {
      return ComputeDcPower(problem, tables.results, tables.powers, nodeValues);
    });
    if (!keep) tables.unwritten = 2;
    const DcTemperatureLine line = RunStage(
        tables.temperatures, names.IterationTemperatures(it), keep,
        [&] { return ComputeDcTemperatures(problem.network, tables.powers, tables.temperatures); });
    if (!keep) tables.unwritten = 3;
    runaway.Add(problem, record.previousTemperature, line.powers);
    for (std::size_t i = 0; i < runaway.Slopes().size(); ++i) {
      if (runaway.Slopes()[i]) step.NoteSlope(static_cast<int>(i + 1), *runaway.Slopes()[i]);
    }
    const DcSettleResult test =
        DcTemperaturesSettled(deviceCount, record.previousTemperature, tables.temperatures);
    for (int i = 1; i <= deviceCount; ++i) record.deviceTemperature[i] = test.temperatures[i];
    const bool settled = test.settled;
    ReportIteration(listener, deviceCount, iteration.number, record.sweepValue, std::nullopt,
                    record.previousTemperature, test.temperatures, simulatorSeconds);

    if (settled) {
      outputs.Commit();
      ReportLoopGain(record, runaway, sweepName);
      runaway.NewPoint();
      warnings.CheckSweepPoint(record.deviceTemperature, record.sweepValue);
      writer.AppendFirstRow(AccumulatedFile::kResults, tables.results);
      record.sweepValue += problem.sweepStep;
      previousNodeValues = nodeValues;
      AppendRunLogReal(outputs.RunLogName(), "dc= ", record.sweepValue);
      writer.AppendFirstRow(AccumulatedFile::kPowers, tables.powers);
      writer.AppendFirstRow(AccumulatedFile::kTemperatures, tables.temperatures);
      writer.Accept();
      iterationsAtPoint = 0;
    } else if (++iterationsAtPoint >= kMaxIterationsPerPoint) {
      throw Failure(runaway.UnsettledText(problem, sweepName, record.sweepValue,
                                          record.previousTemperature, record.deviceTemperature,
                                          kMaxIterationsPerPoint));
    }

    step.Next(problem, record.previousTemperature, record.deviceTemperature);
    record.deviceTemperature = record.previousTemperature;
    if (listener != nullptr) {
      listener->StatusChanged(StatusLine::kPosition,
                              ("dc = " + ShortNumber(record.sweepValue)).substr(0, 16));
    }
    current.files.clear();
    record.tables.unwritten = 0;
    ++iteration.number;
    // A sweep of one point (start = end) must still settle that point before it ends.
  } while (iterationsAtPoint > 0 || !record.SweepEnded());
  outputs.Commit();  // a sweep may end without a settled point
}

// Writes `text` as the file `name`, created anew.
void WriteWholeFile(const std::string& name, const std::string& text) {
  TextFile file;
  file.OpenForReplacing(name);
  WriteText(file, text);
  file.Close();
}

// The copy of the last iteration's circuit stays after the run, as the simulator's passes on
// files leave it; in memory it is written once, at the end.
void WriteLastCircuitCopy(const std::string& lastCircuit) {
  if (!lastCircuit.empty()) WriteWholeFile(kSimulatorCircuitName, lastCircuit);
}

void EndFailedRun(const DcPointRecord& record, RunOutputs& outputs, std::string_view failureText) {
  outputs.Discard();
  const bool diskFull = failureText == "Disk full";
  // The failed iteration's files, which its failure text may name, are there to look at as when
  // they are written; a full disk gets nothing more.
  if (!diskFull) {
    try {
      WriteLastCircuitCopy(record.lastCircuit);
      // A file already there is the iteration's own, written as it went.
      auto writeUnlessThere = [](const std::string& name, const std::string& text) {
        std::error_code ec;
        if (!std::filesystem::exists(name, ec)) WriteWholeFile(name, text);
      };
      for (const auto& [name, text] : record.current.files) writeUnlessThere(name, text);
      const Table* tables[] = {&record.tables.results, &record.tables.powers,
                               &record.tables.temperatures};
      for (int n = 0; n < record.tables.unwritten; ++n)
        writeUnlessThere(tables[n]->name, TableText(*tables[n]));
    } catch (const Failure&) {
      // The run's own failure is the one to report.
    }
  }
  RemoveScratchOfAFullDisk(record.iteration, failureText, {".csd", ".txt", ".mif", ".moc", ".tem"},
                           {});
}

}  // namespace

void RunDcAnalysis(const RunRequest& request) {
  SimulatorSession session;  // one simulator process for the whole run
  Simulator& simulator = request.simulator != nullptr ? *request.simulator : session;
  // Started now, the simulator loads ngspice while the run reads and checks its inputs.
  try {
    if (request.simulator == nullptr)
      session.Prestart(SimulatorProgram(), std::min<double>(sim::serve::kReadyTimeoutSeconds,
                                                            SimulatorTimeoutSeconds()));
  } catch (const Failure&) {
    // A bad ETHERM_SIM_TIMEOUT: the run's own checks say so.
  }
  const AccumulatedNames accumulated = AccumulatedNamesOf(request.baseName);
  RunOutputs outputs({accumulated.results, accumulated.powers, accumulated.temperatures});
  DcPointRecord record;
  record.listener = request.listener;
  record.iteration.baseName = request.baseName;
  record.iteration.probeNodeNames.Fill(120);
  try {
    record.run = PrepareRun(request, outputs, AnalysisKind::kDc);
    record.sweepValue = record.run.problem.sweepStart;
    RunDc(record, simulator, outputs, accumulated, request.dc);
    WriteLastCircuitCopy(record.lastCircuit);
  } catch (const Failure& failure) {
    EndFailedRun(record, outputs, failure.what());
    throw;
  } catch (...) {
    EndFailedRun(record, outputs, "");
    throw;
  }
}

}  // namespace etherm
