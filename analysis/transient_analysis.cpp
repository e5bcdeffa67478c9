#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/appended_rows.h"
#include "analysis/continuous_transient.h"
#include "analysis/hot_devices.h"
#include "analysis/run_files.h"
#include "analysis/run_outputs.h"
#include "analysis/transient_record.h"
#include "analysis/transient_window.h"
#include "extraction/result_extraction.h"
#include "extraction/saved_state.h"
#include "model/problem_file.h"
#include "netlist/circuit_check.h"
#include "netlist/circuit_writer.h"
#include "power/model_check.h"
#include "power/power_table.h"
#include "process/child.h"
#include "simulator/run_simulator.h"
#include "simulator/simulator_session.h"
#include "textio/failure.h"
#include "textio/number_text.h"
#include "thermal/thermal.h"

namespace etherm {

namespace {

constexpr double kFirstWindowEnd = 9e-05;
// A window start that stays put this long will not move: the temperatures oscillate.
constexpr int kMaxIterationsWithoutAdvance = 100;

// The whole state the next window starts from, taken at the new start from what the simulator
// saved beside the window's results; without it only the listed values are carried, which the
// run says once.
void CarryWholeState(const TransientRecord& record, const std::string& iterationName, double offset,
                     std::optional<CircuitState>& carried, bool& warned) {
  const std::string name = iterationName + ".stan";
  SavedState saved = ReadSavedState(name, offset, record.windowStartTime);
  if (saved.kind == SavedState::Kind::kFound) {
    carried = std::move(saved.state);
    return;
  }
  carried.reset();
  if (std::exchange(warned, true)) return;
  if (saved.kind == SavedState::Kind::kTooLarge) {
    record.ShowWarning("the circuit has " + std::to_string(saved.count) +
                       " state values, more than the simulator saves; later windows start from "
                       "the probed nodes and the listed inductors and capacitors only");
  } else {
    record.ShowWarning("the simulator saved no circuit state (" + name +
                       "); later windows start from the probed nodes and the listed inductors "
                       "and capacitors only");
  }
}

void RunTransient(TransientRecord& record, Simulator& simulator, const TransientOptions& options,
                  RunOutputs& outputs, const AccumulatedNames& accumulated,
                  const std::string& historyName) {
  const Problem& problem = record.run.problem;
  record.Begin(BeginRun(problem, outputs, accumulated));
  WriteFirstHistoryLine(problem, outputs.Name(historyName));
  record.windowEndTime = kFirstWindowEnd;
  HotDeviceWarnings warnings(problem, record.listener);
  PowerModelCheck modelCheck(problem);
  AccumulatedWriter writer(accumulated, record.listener, AccumulatedWriter::Opening::kKept);
  TransientCarry carry;
  carry.windowGrowthLimit = options.windowGrowthLimit;

  std::optional<CircuitState> wholeState;
  bool warnedOfState = false;
  int iterationsWithoutAdvance = 0;
  do {
    record.WriteWindowCircuit(outputs.Name(accumulated.results), carry.results.Text(),
                              carry.results.FirstLine(), wholeState ? &*wholeState : nullptr,
                              options.windowGrowthLimit > 1);
    LogIterationStart(outputs.RunLogName(), record.listener, record.iteration.number);
    const std::string iterationName = record.iteration.FileName();
    {
      // Only this window's simulator may leave the state the next one reads.
      std::error_code ignored;
      std::filesystem::remove(iterationName + ".stan", ignored);
    }
    double simulatorSeconds = 0;
    try {
      simulatorSeconds =
          RunSimulator(simulator, iterationName, outputs.RunLogName(), AnalysisKind::kTransient,
                       record.listener, record.windowStartTime);
    } catch (const Failure& failure) {
      // The simulator knows only the window's own time.
      const std::string text = failure.what();
      if (text.find("the simulation stalled") == std::string::npos) throw;
      char start[32];
      std::snprintf(start, sizeof start, "%.6g", record.windowStartTime);
      throw Failure(text + " (in the window that starts at t = " + start + " s)");
    }

    const double offset = record.sampleTime;
    // The result table is made once in memory: for the powers and for the accepted lines.
    const std::string tableName = iterationName + ".txt";
    const Table results = ExtractTransientTable(iterationName + ".csd", tableName,
                                                record.sampleTime, record.windowEndTime);
    const DeviceTable<double> given = record.previousTemperature;
    const WindowTables tables = record.TablesOf(carry, results, outputs.Name(accumulated.powers));
    const RestartTime restart =
        FindRestartTime(problem.deviceCount(), record.previousWindowStartTime, given,
                        tables.temperatures.rows, options.tolerance);
    record.windowStartTime = restart.time;
    for (int i = 1; i <= problem.deviceCount(); ++i) {
      record.deviceTemperature[i] = restart.temperatures[i];
    }
    ReportIteration(record.listener, problem.deviceCount(), record.iteration.number,
                    record.previousWindowStartTime, restart.time, given, restart.temperatures,
                    simulatorSeconds);
    record.previousTemperature = record.deviceTemperature;
    const bool accepting = record.windowStartTime > 0;
    if (accepting) outputs.Commit();  // from here on the new results replace the earlier ones

    record.sampleTime = AppendTermRiseHistory(problem, record.windowStartTime, carry, tables,
                                              outputs.Name(historyName));
    AppendRunLogReal(outputs.RunLogName(), "t0= ", record.windowStartTime);
    record.ShowStatus(StatusLine::kPosition, ("t0 =" + record.startTimeText).substr(0, 16));

    if (accepting) {
      record.Keep(AcceptLines(problem, record.Accepting(), carry, results, tables, warnings,
                              outputs.Name(historyName), writer));
    }
    FlushCarried(carry, writer);
    if (accepting) {
      const std::vector<AcceptedPoint> points = writer.Accept();
      if (modelCheck.Active()) {
        for (const std::string& warning : modelCheck.Check(points)) record.ShowWarning(warning);
      }
    }
    if (record.windowStartTime > record.previousWindowStartTime) {
      CarryWholeState(record, iterationName, offset, wholeState, warnedOfState);
    }
    DeleteIterationFiles(record.iteration, {".csd", ".txt", ".stan"});
    if (!options.keepIterationFiles) DeleteIterationFiles(record.iteration, {".cir", ".out"});
    ++record.iteration.number;

    if (record.windowStartTime > record.previousWindowStartTime) {
      iterationsWithoutAdvance = 0;
    } else if (++iterationsWithoutAdvance >= kMaxIterationsWithoutAdvance) {
      throw Failure("The transient window at " +
                    FormatExponent(record.windowStartTime, 16).substr(1) +
                    " s has not advanced in " + std::to_string(kMaxIterationsWithoutAdvance) +
                    " iterations; the simulator was given " + TemperatureList(problem, given) +
                    " and its results gave " + TemperatureList(problem, record.deviceTemperature));
    }
  } while (record.windowStartTime < problem.endTime);
  CloseCarried(carry, writer);
  outputs.Commit();
}

// The run's files are closed by now: the driver's record went with the failure.
void EndFailedRun(const TransientRecord& record, RunOutputs& outputs,
                  std::string_view failureText) {
  outputs.Discard();
  // The simulator's raw results and saved state mean nothing once the run is over; the
  // circuit file and the listing stay to show where it stopped.
  DeleteFailedIterationFiles(record.iteration, {".csd", ".stan"});
  RemoveScratchOfAFullDisk(record.iteration, failureText, {".txt"}, {kTermRiseFileName});
}

}  // namespace

void RunTransientAnalysis(const RunRequest& request) {
  const TransientOptions& options = request.transient;
  SimulatorSession session;  // one simulator process for the whole run
  Simulator& simulator = request.simulator != nullptr ? *request.simulator : session;
  const AccumulatedNames accumulated = AccumulatedNamesOf(request.baseName);
  const std::string historyName = request.baseName + ".spl";
  RunOutputs outputs(
      {accumulated.results, accumulated.powers, accumulated.temperatures, historyName});
  TransientRecord record;
  record.listener = request.listener;
  record.iteration.baseName = request.baseName;
  record.iteration.probeNodeNames.Fill(120);
  try {
    record.run = PrepareRun(request, outputs, AnalysisKind::kTransient);
    // A simulator that does not serve paused transients runs the windowed engine, as it did
    // before the continuous one became what the front ends run.
    if (options.engine == TransientEngine::kContinuous ||
        (options.engine == TransientEngine::kContinuousWhereServed &&
         simulator.ServesPausedTransients(
             SimulatorProgram(),
             std::min<double>(sim::serve::kReadyTimeoutSeconds, SimulatorTimeoutSeconds())))) {
      RunContinuousTransient(record, simulator, options, outputs, accumulated, historyName);
    } else {
      RunTransient(record, simulator, options, outputs, accumulated, historyName);
    }
  } catch (const Failure& failure) {
    EndFailedRun(record, outputs, failure.what());
    throw;
  } catch (...) {
    EndFailedRun(record, outputs, "");
    throw;
  }
}

}  // namespace etherm
