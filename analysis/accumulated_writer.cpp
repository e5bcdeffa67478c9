#include "analysis/accumulated_writer.h"

#include <string_view>
#include <utility>
#include <vector>

#include "model/limits.h"

namespace etherm {

namespace {

constexpr AccumulatedFile kWriteOutOrder[] = {
    AccumulatedFile::kPowers, AccumulatedFile::kTemperatures, AccumulatedFile::kResults};

// The first row of `table` as its line of the accumulated file, and the numbers a reader of
// that line gets: the row's own, unless the line cuts the row short.
std::pair<std::string_view, std::vector<double>> FirstRowLine(const Table& table) {
  if (table.rows.empty()) return {};
  const TableRow& row = table.rows.front();
  const std::string_view line = std::string_view(row.text).substr(0, kLineCapacity);
  if (line.size() < row.text.size()) return {line, LineNumbers(line)};
  return {line, row.numbers};
}

}  // namespace

const std::string& AccumulatedWriter::NameOf(AccumulatedFile file) const {
  switch (file) {
    case AccumulatedFile::kResults:
      return names_.results;
    case AccumulatedFile::kPowers:
      return names_.powers;
    case AccumulatedFile::kTemperatures:
      break;
  }
  return names_.temperatures;
}

void AccumulatedWriter::AppendFirstRow(AccumulatedFile file, const Table& table) {
  auto [line, numbers] = FirstRowLine(table);
  AppendRow(file, line, std::move(numbers));
}

void AccumulatedWriter::AppendLine(AccumulatedFile file, std::string_view text) {
  TextFile& out = FileOf(file);
  if (opening_ == Opening::kPerAppend) out.OpenForAppending(NameOf(file));
  WriteText(out, text);
  WriteLineEnd(out);
  if (opening_ == Opening::kPerAppend) out.Close();
}

void AccumulatedWriter::AppendRow(AccumulatedFile file, std::string_view text,
                                  std::vector<double> numbers) {
  AppendLine(file, text);
  switch (file) {
    case AccumulatedFile::kResults:
      appended_.results.push_back(std::move(numbers));
      break;
    case AccumulatedFile::kPowers:
      appended_.powers.push_back(std::move(numbers));
      break;
    case AccumulatedFile::kTemperatures:
      appended_.temperatures.push_back(std::move(numbers));
      break;
  }
}

std::vector<AcceptedPoint> AccumulatedWriter::Accept() {
  std::vector<AcceptedPoint> points = AppendedPoints(appended_);
  ReportAcceptedPoints(listener_, points);
  appended_ = AppendedRows{};
  return points;
}

void AccumulatedWriter::Open() {
  for (AccumulatedFile file : kWriteOutOrder) {
    TextFile& out = FileOf(file);
    if (out.mode() != TextFile::Mode::kAppending) out.OpenForAppending(NameOf(file));
  }
}

void AccumulatedWriter::Flush() {
  for (AccumulatedFile file : kWriteOutOrder) FileOf(file).Flush();
}

void AccumulatedWriter::Close() {
  for (AccumulatedFile file : kWriteOutOrder) FileOf(file).Close();
}

}  // namespace etherm
