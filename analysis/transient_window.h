#pragma once

// One transient window's thermal work beside the simulator: its tables from the carried
// history, its term-rise history line and the acceptance of its lines into the accumulated
// files. The transient driver owns the carried record and calls these in its loop.

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/accumulated_writer.h"
#include "analysis/hot_devices.h"
#include "analysis/results_tail.h"
#include "model/limits.h"
#include "model/problem.h"
#include "model/transient_tables.h"
#include "textio/table.h"
#include "textio/text_file.h"
#include "thermal/thermal_history.h"
#include "thermal/window_end.h"

namespace etherm {

// A line of the term-rise history: its time and each device's own term rises as its text
// reads back.
struct TermRiseHistoryLine {
  double time = 0;
  OwnRises rises{};
};

// What a transient run carries from one window to the next instead of reading back its
// accumulated files. Its size follows the devices, terms and one window's lines, not the time
// already simulated.
// The accumulated results' last lines are kept whole, as the next window's circuit reads them.
struct TransientCarry {
  // Above 1: the next window asks for at most this many times the last window's advance.
  double windowGrowthLimit = 0;
  ThermalHistory thermal;
  ResultsTail results;
  // The last two lines written to the term-rise history, which the window-end prediction
  // reads; the run starts the history with zeros at time 0.
  TermRiseHistoryLine previousHistoryLine;
  TermRiseHistoryLine lastHistoryLine;
  // Bytes at the start of "temp.txt" that hold the rise lines of the history rows.
  std::uintmax_t historyRiseBytes = 0;
  // "temp.txt" and the term-rise history, open for the run; written out at the end of each
  // window, as the accumulated files are (by the run's AccumulatedWriter, kept open).
  TextFile rises;
  TextFile history;
};

// Starts the term-rise history historyName with its line at time 0: every rise 0.
void WriteFirstHistoryLine(const Problem& problem, const std::string& historyName);

// Opens `file` for appending to `name`, unless it already is (a staged name changes when the
// run's outputs move into place).
void AppendTo(TextFile& file, const std::string& name);

// The tables of one window: in a later window the history's last row (the line the window
// continues from) first, then the window's own rows.
struct WindowTables {
  PowerTable powers;
  TemperatureTable temperatures;
  ThermalLine start;  // after the history's last row; all zero in the first window
  std::size_t historyRows = 0;
};

// Computes the temperatures of the window that starts at windowStart from its powers and
// rewrites "temp.txt" with the term rises of the history rows and of the window's rows; a later
// window (one after the start has moved beyond 0) continues from the history. powersName is the
// accumulated powers, read only when the history's lines are gone from "temp.txt".
WindowTables ComputeWindowTables(const ThermalNetwork& network, bool laterWindow,
                                 double windowStart, TransientCarry& carry, PowerTable windowPowers,
                                 const std::string& powersName);

// Appends to the term-rise history historyName the line of the first table row at or after
// windowStart (the new start): its time and each device's own term rises. Sets
// carry.lastHistoryLine to the line and returns its time.
double AppendTermRiseHistory(const Problem& problem, double windowStart, TransientCarry& carry,
                             const WindowTables& tables, const std::string& historyName);

// The window whose lines are accepted: its iteration's files (baseName + digits, which the
// failure texts name), where it started and where the next starts; the first window that
// advances writes the accumulated files' header lines.
struct AcceptedWindow {
  std::string iterationName;
  double previousStart = 0;
  double start = 0;
  bool firstAdvance = false;
};

// Where the accepted lines leave the run: the time of the sample the next window's times
// count from and, when the window start advanced, the next window's predicted end.
struct AcceptedLinesEnd {
  double sampleTime = 0;
  std::optional<double> windowEnd;
};

// Appends the accepted lines of the iteration's result table and of the window's tables to the
// accumulated files through `writer` (kept open; opened here when not yet), from the previous
// window start through the first line at or after the new one, with the numbers of each line
// for the listener (historyName is the term-rise history); warns of hot devices on the way.
// The carried record takes the accepted lines.
AcceptedLinesEnd AcceptLines(const Problem& problem, const AcceptedWindow& window,
                             TransientCarry& carry, const Table& results,
                             const WindowTables& tables, HotDeviceWarnings& warnings,
                             const std::string& historyName, AccumulatedWriter& writer);

// What a window added reaches the files before the next one starts: the accumulated files,
// then the term-rise history and "temp.txt".
void FlushCarried(TransientCarry& carry, AccumulatedWriter& writer);
// Closes them so at the end of the run.
void CloseCarried(TransientCarry& carry, AccumulatedWriter& writer);

}  // namespace etherm
