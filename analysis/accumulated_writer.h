#pragma once

#include <string>
#include <utility>

#include "analysis/appended_rows.h"
#include "analysis/run_files.h"
#include "model/analysis_listener.h"
#include "textio/table.h"

namespace etherm {

// The one writer of a run's accumulated files (results, powers, temperatures): each accepted
// row goes to its file as the text it was formatted with, and the listener gets the numbers of
// that same row, so nothing appended is read back.
class AccumulatedWriter {
 public:
  // names: the files as they are to be appended to (final names once the run committed).
  AccumulatedWriter(AccumulatedNames names, AnalysisListener* listener)
      : names_(std::move(names)), listener_(listener) {}

  // Each appends the table's first row (line 3 of its file, at most kLineCapacity bytes; empty
  // when there is none) and CR LF to its file, opened for the one append.
  void AppendResults(const Table& table);
  void AppendPowers(const Table& table);
  void AppendTemperatures(const Table& table);
  // Tells the listener the point the rows appended since the last call make: x and the probe
  // values of the results row, the numbers after x of the power and the temperature row.
  void Accept();

 private:
  AccumulatedNames names_;
  AnalysisListener* listener_;
  AppendedRows appended_;
};

}  // namespace etherm
