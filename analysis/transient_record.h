#pragma once

// Where a transient run is, owned by its driver (the windowed or the continuous engine); the
// lower layers take its values and return theirs.

#include <string>
#include <utility>

#include "analysis/run_files.h"
#include "analysis/transient_window.h"
#include "model/analysis_listener.h"
#include "model/limits.h"
#include "netlist/circuit_line.h"
#include "netlist/transient_circuit_writer.h"
#include "power/power_table.h"
#include "textio/text_file.h"

namespace etherm {

struct TransientRecord {
  RunStart run;
  AnalysisListener* listener = nullptr;
  IterationNames iteration;
  // Windows: the start of the window being simulated (the accepted time), the one before it,
  // the predicted end; the sample the window's times count from.
  double windowStartTime = 0.0;
  double previousWindowStartTime = 0.0;
  double windowEndTime = 0.0;
  double sampleTime = 0.0;
  // Set once the window start has moved beyond 0 in the run; the windows from then on start
  // from the accepted history, whatever their start time.
  bool laterWindow = false;
  // The window start as the sources received it, at most 12 characters.
  std::string startTimeText;
  // The temperatures the devices get in the window (K), and those given to the one before.
  DeviceTable<double> deviceTemperature{};
  DeviceTable<double> previousTemperature{};

  // The run's start once the files are begun: every device at the ambient, iteration 1, the
  // window at time 0.
  void Begin(const DeviceTable<double>& ambient) {
    deviceTemperature = previousTemperature = ambient;
    iteration.number = 1;
    windowStartTime = previousWindowStartTime = sampleTime = 0;
    laterWindow = false;
  }

  // Writes the circuit of the current window (windowStartTime .. windowEndTime); the carried
  // values come from resultsText, the accumulated results resultsName (or their last lines,
  // counted from resultsFirstLine), and from circuitState, the whole state at the window
  // start, when there is one. marginOfWindow: see TransientWindow.
  void WriteWindowCircuit(const std::string& resultsName, std::string resultsText,
                          int resultsFirstLine, const CircuitState* circuitState,
                          bool marginOfWindow) {
    // Named before the writer runs, so that a full disk's scratch is found when it fails.
    iteration.text = IterationText(iteration.number);
    const WrittenCircuit written = WriteTransientCircuitFile(
        iteration.WriterInput(run, deviceTemperature),
        {windowStartTime, windowEndTime, resultsName, std::move(resultsText), resultsFirstLine,
         circuitState, marginOfWindow});
    iteration.Keep(written);
    if (!written.startTimeText.empty()) startTimeText = written.startTimeText;
  }

  // The tables of the window just simulated, from its result table: the powers at the devices'
  // temperatures, the temperatures continuing the carried history (powersName: the accumulated
  // powers). The window start becomes the previous one.
  WindowTables TablesOf(TransientCarry& carry, const Table& table, const std::string& powersName) {
    WindowTables tables = ComputeWindowTables(
        run.problem.network, laterWindow, windowStartTime, carry,
        ComputeTransientPower(run.problem, table, deviceTemperature), powersName);
    previousWindowStartTime = windowStartTime;
    return tables;
  }

  // The window being accepted, as the lower layers take it.
  AcceptedWindow Accepting() const {
    return {iteration.FileName(), previousWindowStartTime, windowStartTime, !laterWindow};
  }
  // Keeps where the accepted lines left the run.
  void Keep(const AcceptedLinesEnd& end) {
    sampleTime = end.sampleTime;
    if (end.windowEnd) windowEndTime = *end.windowEnd;
    laterWindow = true;
  }

  void ShowStatus(StatusLine line, std::string_view utf8Text) const {
    if (listener != nullptr) listener->StatusChanged(line, utf8Text);
  }
  void ShowWarning(std::string_view utf8Text) const {
    if (listener != nullptr) listener->Warning(utf8Text);
  }
};

}  // namespace etherm
