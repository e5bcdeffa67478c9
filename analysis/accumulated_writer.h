#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/appended_rows.h"
#include "analysis/run_files.h"
#include "model/analysis_listener.h"
#include "textio/table.h"
#include "textio/text_file.h"

namespace etherm {

enum class AccumulatedFile { kResults, kPowers, kTemperatures };

// The one writer of a run's accumulated files (results, powers, temperatures): each accepted
// row goes to its file as the text it was formatted with, and the listener gets the numbers of
// that same row, so nothing appended is read back.
class AccumulatedWriter {
 public:
  enum class Opening {
    // Each append opens its file and closes it again: a DC point appends one line to each, and
    // a run ended between points leaves them whole.
    kPerAppend,
    // Open from Open() to Close(), written out at Flush(): a transient window appends many
    // lines to each. An open file follows a rename (a staged name moved into place).
    kKept,
  };

  // names: the files as they are to be appended to (final names once the run committed).
  AccumulatedWriter(AccumulatedNames names, AnalysisListener* listener,
                    Opening opening = Opening::kPerAppend)
      : names_(std::move(names)), listener_(listener), opening_(opening) {}

  // Appends the table's first row (line 3 of its file, at most kLineCapacity bytes; empty when
  // there is none) and CR LF to the file.
  void AppendFirstRow(AccumulatedFile file, const Table& table);
  // Appends text and CR LF to the file: a line the listener does not hear of (a header line).
  void AppendLine(AccumulatedFile file, std::string_view text);
  // The same for a row; numbers: what a reader of its line gets.
  void AppendRow(AccumulatedFile file, std::string_view text, std::vector<double> numbers);
  // Tells the listener the point the rows appended since the last call make: x and the probe
  // values of the results row, the numbers after x of the power and the temperature row.
  // Returns those points.
  std::vector<AcceptedPoint> Accept();

  // Kept open: opens the powers, the temperatures and the results, those not open yet.
  void Open();
  // Writes out what is buffered (powers, temperatures, results); the files stay open.
  void Flush();
  // Writes out and closes the files (in the order Flush writes them).
  void Close();

 private:
  const std::string& NameOf(AccumulatedFile file) const;
  TextFile& FileOf(AccumulatedFile file) { return files_[static_cast<std::size_t>(file)]; }

  AccumulatedNames names_;
  AnalysisListener* listener_;
  Opening opening_;
  std::array<TextFile, 3> files_;  // by AccumulatedFile
  AppendedRows appended_;
};

}  // namespace etherm
