#include "analysis/accumulated_writer.h"

#include <string_view>
#include <vector>

#include "model/limits.h"
#include "textio/text_file.h"

namespace etherm {

namespace {

// Appends the first row of `table` as its line of the accumulated file and returns the numbers
// a reader of that line gets: the row's own, unless the line cuts the row short.
std::vector<double> AppendFirstRow(const std::string& name, const Table& table) {
  std::string_view line;
  const TableRow* row = table.rows.empty() ? nullptr : &table.rows.front();
  if (row != nullptr) line = std::string_view(row->text).substr(0, kLineCapacity);
  TextFile accumulated;
  accumulated.OpenForAppending(name);
  WriteText(accumulated, line);
  WriteLineEnd(accumulated);
  accumulated.Close();
  if (row == nullptr) return {};
  if (line.size() < row->text.size()) return LineNumbers(line);
  return row->numbers;
}

}  // namespace

void AccumulatedWriter::AppendResults(const Table& table) {
  appended_.results.push_back(AppendFirstRow(names_.results, table));
}

void AccumulatedWriter::AppendPowers(const Table& table) {
  appended_.powers.push_back(AppendFirstRow(names_.powers, table));
}

void AccumulatedWriter::AppendTemperatures(const Table& table) {
  appended_.temperatures.push_back(AppendFirstRow(names_.temperatures, table));
}

void AccumulatedWriter::Accept() {
  ReportAppendedRows(listener_, appended_);
  appended_ = AppendedRows{};
}

}  // namespace etherm
