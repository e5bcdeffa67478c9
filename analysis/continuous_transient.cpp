#include "analysis/continuous_transient.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "analysis/appended_rows.h"
#include "analysis/hot_devices.h"
#include "analysis/transient_record.h"
#include "analysis/transient_window.h"
#include "extraction/result_extraction.h"
#include "netlist/circuit_line.h"
#include "power/model_check.h"
#include "power/power_table.h"
#include "simulator/run_simulator.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace etherm {

namespace {

// The first segment: at most the windowed engine's first window, and short against the run,
// since its points are all accepted however far the temperatures drift; the prediction takes
// over after it.
constexpr double kFirstSegmentEnd = 9e-05;
constexpr double kFirstSegmentPart = 1e-3;
// Above every time of a run: the extraction keeps all of a segment's points.
constexpr double kNoWindowEnd = 1e300;
// A segment is at most this many times as long as the one before it.
constexpr double kLongestGrowth = 2.0;
// The drift from the simulated temperatures a segment is sized for, as a part of the tolerance:
// the prediction is rough where a converter rings, and every point counts.
constexpr double kDriftAimed = 0.5;
// The width of the window start on the position status line ("t0 =0.0000900000").
constexpr int kStartTimeTextLength = 12;
// A segment no shorter than this part of the end time: the run always advances.
constexpr double kShortestSegment = 1e-9;

// Each device's temperature for the simulator: its model's name and degrees Celsius as the
// circuit files take them (kelvin minus 273).
std::vector<std::pair<std::string, double>> ModelTemperatures(
    const Problem& problem, const DeviceTable<double>& temperatures) {
  std::vector<std::pair<std::string, double>> temps;
  for (int i = 1; i <= problem.deviceCount(); ++i) {
    temps.emplace_back(problem.devices[static_cast<std::size_t>(i - 1)].name.Trimmed(),
                       temperatures[i] - 273.0);
  }
  return temps;
}

// Time 0 is a thermal steady state: the thermal model takes each device at R_ij a_ijk P_j of the
// powers there. The circuit's operating point and those temperatures are iterated to agree, as
// a DC point is, before the transient starts, so it starts at the temperatures it should.
constexpr int kMaxSettleIterations = 100;

// Starts from `temperatures` and leaves them at those settled.
void SettleTimeZero(const Problem& problem, const std::string& circuitName,
                    DeviceTable<double>& temperatures, PausedRun& simulator, double tolerance) {
  const int devices = problem.deviceCount();
  const std::string name = "the operating point of " + circuitName;
  for (int iteration = 0;; ++iteration) {
    const Table table =
        ExtractTransientTableFromText(name, simulator.Settle(), name, 0, kNoWindowEnd);
    const PowerTable powers = ComputeTransientPower(problem, table, temperatures);
    if (powers.rows.empty()) throw Failure("The operating point at time 0 gave no powers");
    const DeviceTable<double>& power = powers.rows.front().value;
    double change = 0;
    DeviceTable<double> steady{};
    for (int i = 1; i <= devices; ++i) {
      double rise = 0;
      for (int j = 1; j <= devices; ++j) {
        const ThermalPair& pair =
            problem.network.pair[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
        double weights = 0;
        for (const ThermalTerm& term : pair.terms) weights += term.weight;
        rise += pair.resistance * weights * power[j];
      }
      steady[i] = problem.network.ambient + rise;
      change = std::max(change, std::abs(steady[i] - temperatures[i]));
    }
    if (change <= 0.1 * tolerance) return;
    if (iteration == kMaxSettleIterations) {
      throw Failure("The operating point at time 0 did not settle in " +
                    std::to_string(kMaxSettleIterations) + " iterations: the temperatures " +
                    "still moved by " + ShortNumber(change) + " K");
    }
    // Halfway, as the DC iterations step, so a steep dependence does not oscillate.
    for (int i = 1; i <= devices; ++i) {
      temperatures[i] = 0.5 * (temperatures[i] + steady[i]);
    }
    simulator.SetTemperatures(ModelTemperatures(problem, temperatures));
  }
}

// What the guard and the shadows take from each device's own impedance: where its probe
// quantities start, the steepest slope of its step response (the sum of R_k/tau_k, K/J) and its
// fastest term (R_k and tau_k); slope 0 and no term for a device without one.
struct OwnHeat {
  const Device* device = nullptr;
  int first = 0;
  double slope = 0;
  double fastestOhms = 0, fastestSeconds = 0;
};

std::vector<OwnHeat> OwnHeats(const Problem& problem) {
  std::vector<OwnHeat> heats;
  int first = 0;
  for (std::size_t i = 0; i < problem.devices.size(); ++i) {
    OwnHeat& heat = heats.emplace_back();
    heat.device = &problem.devices[i];
    heat.first = first;
    first += QuantityCount(heat.device->kind);
    if (i >= problem.network.pair.size() || i >= problem.network.pair[i].size()) continue;
    const ThermalPair& own = problem.network.pair[i][i];
    for (const ThermalTerm& term : own.terms) {
      if (!(term.timeConstant > 0) || !(term.weight > 0)) continue;
      heat.slope += own.resistance * term.weight / term.timeConstant;
      if (heat.fastestSeconds == 0 || term.timeConstant < heat.fastestSeconds) {
        heat.fastestSeconds = term.timeConstant;
        heat.fastestOhms = own.resistance * term.weight;
      }
    }
  }
  return heats;
}

// What lets the simulator pause a segment early: each device's power as its quantities' plain
// products; the energy that, departed from its mean power, would move its temperature by the
// drift aimed at (the own impedance's steepest slope, the sum of R_k/tau_k over its terms,
// bounds how fast an energy heats the device); and its fastest own time constant, over which
// the mean is taken.
std::vector<sim::serve::PowerGuard> PowerGuards(const std::vector<OwnHeat>& heats,
                                                double tolerance) {
  std::vector<sim::serve::PowerGuard> guard;
  for (const OwnHeat& heat : heats) {
    const double budget = kDriftAimed * tolerance / heat.slope;
    if (heat.slope > 0 && std::isfinite(budget) && budget > 0)
      guard.push_back(
          {static_cast<int>(heat.device->kind), heat.first, budget, heat.fastestSeconds});
  }
  return guard;
}

// Each device's fastest own thermal term as a resistor and capacitor: the simulator's steps
// then follow the device's heat as the direct self-heating solution's do (a switching edge's
// power peak between two far points would otherwise be a triangle of the wrong size).
std::vector<sim::serve::PowerShadow> PowerShadows(const std::vector<OwnHeat>& heats) {
  std::vector<sim::serve::PowerShadow> shadows;
  for (const OwnHeat& heat : heats) {
    if (heat.fastestOhms > 0 && std::isfinite(heat.fastestOhms))
      shadows.push_back({static_cast<int>(heat.device->kind), heat.first, heat.fastestOhms,
                         heat.fastestSeconds / heat.fastestOhms});
  }
  return shadows;
}

}  // namespace

void RunContinuousTransient(TransientRecord& record, Simulator& simulator,
                            const TransientOptions& options, RunOutputs& outputs,
                            const AccumulatedNames& accumulated, const std::string& historyName) {
  const Problem& problem = record.run.problem;
  AnalysisListener* const listener = record.listener;
  record.Begin(BeginRun(problem, outputs, accumulated));
  WriteFirstHistoryLine(problem, outputs.Name(historyName));
  const double end = problem.endTime;
  HotDeviceWarnings warnings(problem, listener);
  AccumulatedWriter writer(accumulated, listener, AccumulatedWriter::Opening::kKept);
  PowerModelCheck modelCheck(problem);
  TransientCarry carry;

  // One circuit file for the whole run: the first window's, its transient running past the end.
  record.windowEndTime = end;
  record.WriteWindowCircuit(outputs.Name(accumulated.results), carry.results.Text(),
                            carry.results.FirstLine(), nullptr, false);
  const std::string circuitName = record.iteration.FileName() + ".cir";
  const std::vector<OwnHeat> heats = OwnHeats(problem);
  const std::unique_ptr<PausedRun> paused = simulator.BeginPaused(
      SimulatorProgram(), circuitName, SimulatorTimeoutSeconds(), PowerShadows(heats));
  SettleTimeZero(problem, circuitName, record.deviceTemperature, *paused, options.tolerance);
  record.previousTemperature = record.deviceTemperature;
  record.windowEndTime = std::min(kFirstSegmentEnd, kFirstSegmentPart * end);

  const std::vector<sim::serve::PowerGuard> guard = PowerGuards(heats, options.tolerance);
  bool finished = false;
  do {
    IterationNames& iteration = record.iteration;
    if (iteration.number > 1) iteration.text = IterationText(iteration.number);
    LogIterationStart(outputs.RunLogName(), listener, iteration.number);
    const std::string iterationName = iteration.FileName();
    const double segmentEnd = std::min(
        end, std::max(record.windowEndTime, record.windowStartTime + kShortestSegment * end));
    const auto started = std::chrono::steady_clock::now();
    std::string probeData = paused->RunUntil(
        segmentEnd,
        [&](double time) {
          if (listener != nullptr) listener->SimulatorAdvanced(time);
        },
        guard);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    LogSimulatorPass(outputs.RunLogName(), AnalysisKind::kTransient, listener);

    const std::string tableName = iterationName + ".txt";
    // Every point the simulator gave is kept, the pause's own too (at or just after the end).
    const Table results = ExtractTransientTableFromText(
        iterationName + ".csd", std::move(probeData), tableName, 0, kNoWindowEnd);
    const DeviceTable<double> given = record.previousTemperature;
    const WindowTables tables = record.TablesOf(carry, results, outputs.Name(accumulated.powers));
    // Every point is accepted: the simulator cannot go back. How far the temperatures drifted
    // from those simulated decides the next segment's length.
    const std::vector<TransientRow>& rows = tables.temperatures.rows;
    if (rows.empty())
      throw Failure("The simulator gave no points up to " + ShortNumber(segmentEnd) + " s");
    double drift = 0;
    std::vector<double> drifts(static_cast<std::size_t>(problem.deviceCount()), 0.0);
    for (const TransientRow& row : rows) {
      if (row.time < record.previousWindowStartTime) continue;
      for (int i = 1; i <= problem.deviceCount(); ++i) {
        double& d = drifts[static_cast<std::size_t>(i - 1)];
        d = std::max(d, std::abs(row.value[i] - given[i]));
        drift = std::max(drift, d);
      }
    }
    record.windowStartTime = rows.back().time;
    for (int i = 1; i <= problem.deviceCount(); ++i) {
      record.deviceTemperature[i] = rows.back().value[i];
    }
    ReportIteration(listener, problem.deviceCount(), iteration.number,
                    record.previousWindowStartTime, record.windowStartTime, given,
                    record.deviceTemperature, took.count(), drifts);
    record.previousTemperature = record.deviceTemperature;
    outputs.Commit();

    record.sampleTime = AppendTermRiseHistory(problem, record.windowStartTime, carry, tables,
                                              outputs.Name(historyName));
    AppendRunLogReal(outputs.RunLogName(), "t0= ", record.windowStartTime);
    // As a window's circuit would have given it (no circuit is written per segment).
    record.startTimeText = FormatReal(record.windowStartTime, kStartTimeTextLength, 10)
                               .substr(0, kStartTimeTextLength);
    record.ShowStatus(StatusLine::kPosition, ("t0 =" + record.startTimeText).substr(0, 16));

    record.Keep(AcceptLines(problem, record.Accepting(), carry, results, tables, warnings,
                            outputs.Name(historyName), writer));
    FlushCarried(carry, writer);
    const std::vector<AcceptedPoint> points = writer.Accept();
    if (modelCheck.Active()) {
      for (const std::string& warning : modelCheck.Check(points)) record.ShowWarning(warning);
    }
    ++iteration.number;

    // AcceptLines predicted the next end from the thermal history. Every point of a segment is
    // kept, so a segment grows at most twice as long as the last, and one that drifted beyond
    // the tolerance shortens the next in proportion.
    const double length = record.windowStartTime - record.previousWindowStartTime;
    if (length > 0) {
      const double factor =
          drift > options.tolerance
              ? std::max(0.1, kDriftAimed * options.tolerance / drift)
              : std::min(kLongestGrowth, kDriftAimed * options.tolerance /
                                             std::max(drift, 1e-3 * options.tolerance));
      record.windowEndTime =
          std::min(record.windowEndTime, record.windowStartTime + length * factor);
    }
    // The simulator pauses at the first point at or past a segment's end, or earlier where its
    // guard trips, unless that point is the transient's last; ngspice's clock may end a hair
    // before the end time.
    finished = segmentEnd >= end || record.windowStartTime >= end * (1 - 1e-9);
    if (!finished) paused->SetTemperatures(ModelTemperatures(problem, record.deviceTemperature));
  } while (!finished);
  CloseCarried(carry, writer);
  outputs.Commit();
  // The run's one circuit and listing, as a window's go (a failed run keeps them for its text).
  if (!options.keepIterationFiles) {
    for (const std::string& name :
         {circuitName, circuitName.substr(0, circuitName.size() - 4) + ".out"}) {
      std::error_code ignored;
      std::filesystem::remove(name, ignored);
    }
  }
}

}  // namespace etherm
