#pragma once

// Test support: the reference the carried thermal history of a transient run is tested by. The
// program once computed every window's history from time 0 out of the accumulated powers; this
// does that computation once over a finished run's files, so that the run's own numbers can be
// compared with it.

#include <string>
#include <vector>

#include "model/problem.h"
#include "model/transient_tables.h"
#include "thermal/transient_temperatures.h"

namespace etherm {

struct HistoryReference {
  // Every row of the accumulated powers (baseName + ".moc") as its text reads back, and the
  // thermal line after it, computed from time 0 over all the rows before it.
  std::vector<TransientRow> powers;
  std::vector<ThermalLine> lines;

  // The index of the first row at or after `time`; the row count when there is none.
  std::size_t FirstAtOrAfter(double time) const;
  // The row's time, then the devices' temperatures as the accumulated temperatures would hold
  // them.
  std::vector<double> TemperatureRow(std::size_t row, int devices) const;
  // The time and every device's own term rises, as a term-rise history line holds them, of
  // the first row at or after `time`.
  std::vector<double> HistoryLine(const Problem& problem, double time) const;
};

// Computes the reference from time 0 over the accumulated powers of the finished run
// baseName, whose problem is `problem` (at the run's ambient).
HistoryReference RecomputeFromTimeZero(const Problem& problem, const std::string& baseName);

}  // namespace etherm
