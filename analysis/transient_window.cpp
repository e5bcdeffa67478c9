#include "analysis/transient_window.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/run_files.h"
#include "model/file_names.h"
#include "spice_text/table_line.h"
#include "textio/failure.h"
#include "textio/number_text.h"
#include "thermal/transient_temperatures.h"

namespace etherm {

namespace {

std::string TimeText(double t) {
  return FormatExponent(t, 23).substr(1);
}

[[noreturn]] void TableEnds(const std::string& table, double wantedTime) {
  throw Failure("The table \"" + table + "\" ends before a line at time " + TimeText(wantedTime) +
                " s");
}

// Makes `file` write to "temp.txt" after its first `keep` bytes, cutting off the rest (the rows
// of the window before); false when the file no longer holds that many bytes (removed or cut
// by someone else meanwhile): it is then emptied.
bool CutRiseFile(TextFile& file, std::uintmax_t keep) {
  file.Flush();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(kTermRiseFileName, error);
  if (file.mode() == TextFile::Mode::kAppending && !error && size >= keep) {
    if (size > keep) {
      std::filesystem::resize_file(kTermRiseFileName, keep, error);
      if (error) throw Failure(IoErrorText(error.value()) + ": " + kTermRiseFileName);
    }
    return true;
  }
  file.OpenForWriting(kTermRiseFileName);
  file.Close();
  file.OpenForAppending(kTermRiseFileName);
  return keep == 0;
}

int OwnTerms(const Problem& problem, std::size_t d) {
  const std::size_t k = problem.network.pair[d][d].terms.size();
  return k > static_cast<std::size_t>(kMaxTerms) ? kMaxTerms : static_cast<int>(k);
}

// The next row of a window table, or the failure of a table that ends before the wanted time.
const TransientRow& NextRow(const std::vector<TransientRow>& rows, std::size_t& next,
                            const std::string& tableName, double wantedTime) {
  if (next >= rows.size()) TableEnds(tableName, wantedTime);
  return rows[next++];
}

// A copied table line: the time in the 23-character form, one blank, then the rest of the
// line after the time as a table file holds it (it begins with the blank after the time),
// cut to `limit` characters.
void RebuildRow(std::string& line, const std::string& rowText, std::size_t limit) {
  line.assign(std::string_view(rowText).substr(0, 23));
  line += ' ';
  line.append(std::string_view(rowText).substr(23, limit));
}

}  // namespace

void AppendTo(TextFile& file, const std::string& name) {
  if (file.mode() == TextFile::Mode::kAppending && file.name() == name) return;
  file.Close();
  file.OpenForAppending(name);
}

WindowTables ComputeWindowTables(const ThermalNetwork& network, bool laterWindow,
                                 double windowStart, TransientCarry& carry, PowerTable windowPowers,
                                 const std::string& powersName) {
  WindowTables tables;
  TextFile& rises = carry.rises;
  if (laterWindow) {
    std::string historyRises;
    tables.start = carry.thermal.MoveTo(network, windowStart, historyRises);
    if (!CutRiseFile(rises, carry.historyRiseBytes)) {
      // The history's rise lines are gone from "temp.txt": they come again from the
      // accumulated powers, which hold every accepted row.
      historyRises.clear();
      ReplayThermalHistory(network, powersName, windowStart, historyRises);
      carry.historyRiseBytes = 0;
    }
    WriteText(rises, historyRises);
    carry.historyRiseBytes += historyRises.size();
    tables.historyRows = 1;
  } else {
    CutRiseFile(rises, 0);
    carry.historyRiseBytes = 0;
  }
  tables.temperatures = ComputeTransientTemperatures(network, windowPowers, tables.start, &rises);
  tables.powers = std::move(windowPowers);
  if (tables.historyRows == 1) {
    TransientRow power{tables.start.time, tables.start.power};
    TransientRow temperature{tables.start.time, {}};
    for (std::size_t i = 1; i <= network.pair.size(); ++i) {
      temperature.value[i] = AsWritten(tables.start.temperature[i]);
    }
    tables.powers.rows.insert(tables.powers.rows.begin(), power);
    tables.temperatures.rows.insert(tables.temperatures.rows.begin(), temperature);
  }
  return tables;
}

double AppendTermRiseHistory(const Problem& problem, double windowStart, TransientCarry& carry,
                             const WindowTables& tables, const std::string& historyName) {
  const double start = windowStart;
  const std::vector<TransientRow>& rows = tables.temperatures.rows;
  std::size_t at = 0;
  while (at < rows.size() && !(rows[at].time >= start)) ++at;
  if (at == rows.size()) TableEnds(kTermRiseFileName, start);
  // The rises at that row: the window's rows run again from its start line, which is cheap
  // beside keeping every row's rises.
  ThermalLine line = tables.start;
  for (std::size_t r = tables.historyRows; r <= at; ++r) {
    AdvanceThermalLine(problem.network, line, tables.powers.rows[r]);
  }

  TermRiseHistoryLine entry;
  entry.time = rows[at].time;
  std::string text = FormatExponent(entry.time, 23) + "  ";
  for (std::size_t d = 0; d < problem.network.pair.size(); ++d) {
    for (int k = 1; k <= OwnTerms(problem, d); ++k) {
      const double rise = line.rise[d][d][static_cast<std::size_t>(k - 1)];
      text += FormatExponent(rise, 23) + ' ';
      entry.rises[d + 1][static_cast<std::size_t>(k)] = AsWrittenExtended(rise);
    }
  }
  text += "\r\n";
  AppendTo(carry.history, historyName);
  WriteText(carry.history, text);
  carry.previousHistoryLine = carry.lastHistoryLine;
  carry.lastHistoryLine = entry;
  return entry.time;
}

namespace {

// The numbers a reader of a line written from a window row gets: the row's own, each held as
// its text reads back, so that writing it again gives the same text.
std::vector<double> RowNumbers(const TransientRow& row, int n) {
  std::vector<double> numbers{row.time};
  for (int i = 1; i <= n; ++i) numbers.push_back(row.value[static_cast<std::size_t>(i)]);
  return numbers;
}

// The same for a rebuilt row (`text` its line) cut to kLineCapacity characters after the time:
// a cut line has numbers of its own.
std::vector<double> CutRowNumbers(const TransientRow& row, int n, const std::string& text) {
  if (text.size() <= 23 + kLineCapacity) return RowNumbers(row, n);
  return LineNumbers(text.substr(0, 23) + ' ' + text.substr(23, kLineCapacity));
}

// The first advancing window writes the accumulated files' title and names lines; every window
// skips its table's two.
void AcceptHeaderLines(bool firstAdvance, AccumulatedWriter& writer, const Table& results,
                       const WindowTables& tables) {
  if (!firstAdvance) return;
  for (AccumulatedFile f :
       {AccumulatedFile::kPowers, AccumulatedFile::kTemperatures, AccumulatedFile::kResults}) {
    writer.AppendLine(f, tables.temperatures.title);
  }
  writer.AppendLine(AccumulatedFile::kResults, results.HeaderLine(2, kLineCapacity));
  writer.AppendLine(AccumulatedFile::kPowers, tables.powers.names);
  writer.AppendLine(AccumulatedFile::kTemperatures, tables.temperatures.names);
}

// Results: every line of the window's table through the first at or after the new start, cut
// to 200 characters after the time in the file. The next window's circuit takes its carried
// values from the whole line: a cut one would lend it a cut number.
void AcceptResultLines(TransientCarry& carry, const Table& results, double start,
                       AccumulatedWriter& writer) {
  TableReader in(results);
  double time;
  std::string line;
  do {
    if (in.AtEndOfTokens()) TableEnds(results.name, start);
    time = in.ReadReal();
    const std::string_view rest = in.RestOfLine();
    const std::string timeText = FormatExponent(time, 23) + ' ';
    const std::string_view copied = rest.substr(0, kLineCapacity);
    line.assign(timeText);
    line.append(copied);
    std::vector<double> numbers;
    if (copied.size() < rest.size()) {
      numbers = LineNumbers(line);
    } else {
      const std::span<const double> values = in.RestNumbers();
      numbers.reserve(values.size() + 1);
      numbers.push_back(AsWritten(time));
      numbers.insert(numbers.end(), values.begin(), values.end());
    }
    writer.AppendRow(AccumulatedFile::kResults, line, std::move(numbers));
    carry.results.Add(time, timeText + std::string(rest) + "\r\n");
    in.SkipLine();
  } while (time < start);
  carry.results.KeepFrom(start);
}

// Powers: past the line of the previous start (the first advancing window copies the lines
// through it), then through the first line at or after the new start; the thermal history
// takes each, and the last's powers are the sample the window end is predicted from (held
// extended, as the prediction computes with them). Returns the last's time.
double AcceptPowerRows(int n, const AcceptedWindow& window, TransientCarry& carry,
                       const WindowTables& tables, DeviceTable<long double>& powerSample,
                       AccumulatedWriter& writer) {
  const bool firstAdvance = window.firstAdvance;
  const double previousStart = window.previousStart;
  const double start = window.start;
  const std::vector<TransientRow>& powers = tables.powers.rows;
  const std::string powerTable = window.iterationName + ".moc";
  double sampleTime;
  std::string text;
  std::string line;
  std::size_t next = 0;
  const TransientRow* row;
  do {
    row = &NextRow(powers, next, powerTable, previousStart);
    if (firstAdvance) {
      text.clear();
      AppendRowText(text, *row, n);
      // Not cut like the other copied lines: these powers are the history the windows read.
      RebuildRow(line, text, std::string::npos);
      writer.AppendRow(AccumulatedFile::kPowers, line, RowNumbers(*row, n));
      carry.thermal.Accept(*row);
    }
  } while (row->time != previousStart);
  char buffer[kNumberBufferSize];
  const auto appendReal = [&](double x) {
    line.append(buffer, FormatExponentTo(buffer, x, 23));
    line += ' ';
  };
  do {
    row = &NextRow(powers, next, powerTable, start);
    sampleTime = row->time;
    line.clear();
    appendReal(row->time);
    for (int i = 1; i <= n; ++i) {
      powerSample[i] = AsWrittenExtended(row->value[static_cast<std::size_t>(i)]);
      appendReal(static_cast<double>(powerSample[i]));
    }
    // The sample, held extended, is written as the text of the row's own values.
    writer.AppendRow(AccumulatedFile::kPowers, line, RowNumbers(*row, n));
    carry.thermal.Accept(*row);
  } while (sampleTime < start);
  return sampleTime;
}

// Temperatures: as the powers, lines copied as rebuilt lines cut to 200 characters, each
// checked for a hot device.
void AcceptTemperatureRows(int n, const AcceptedWindow& window, const WindowTables& tables,
                           HotDeviceWarnings& warnings, AccumulatedWriter& writer) {
  const bool firstAdvance = window.firstAdvance;
  const double previousStart = window.previousStart;
  const double start = window.start;
  const std::vector<TransientRow>& temperatures = tables.temperatures.rows;
  const std::string temperatureTable = window.iterationName + ".tem";
  std::string text;
  std::string line;
  const auto accept = [&](const TransientRow& row) {
    text.clear();
    AppendRowText(text, row, n);
    warnings.CheckTimeRow(row);
    RebuildRow(line, text, kLineCapacity);
    writer.AppendRow(AccumulatedFile::kTemperatures, line, CutRowNumbers(row, n, text));
  };
  std::size_t next = 0;
  const TransientRow* row;
  do {
    row = &NextRow(temperatures, next, temperatureTable, previousStart);
    if (firstAdvance) accept(*row);
  } while (row->time != previousStart);
  do {
    row = &NextRow(temperatures, next, temperatureTable, start);
    accept(*row);
  } while (row->time < start);
}

// The next window's end, predicted from the term rises at the last two starts and the power
// sample at the new one; also the time of the rises' line.
AcceptedLinesEnd PredictWindowEnd(const Problem& problem, TransientCarry& carry,
                                  const std::string& historyName, double previousStart,
                                  double start, const DeviceTable<long double>& powerSample) {
  HistoryRises rises;
  const TermRiseHistoryLine& previousLine = carry.previousHistoryLine;
  const TermRiseHistoryLine& lastLine = carry.lastHistoryLine;
  if (previousLine.time == previousStart && lastLine.time == start) {
    rises.theta1 = previousLine.rises;
    rises.theta0 = lastLine.rises;
    rises.lastTime = lastLine.time;
  } else {
    // Lines that are not the last two of the history: read them from the file.
    carry.history.Flush();
    rises = ReadHistoryRises(problem, historyName, previousStart, start);
  }
  double windowEnd = ComputeWindowEnd(problem, previousStart, rises.theta1, start, rises.theta0,
                                      powerSample, problem.endTime);
  if (carry.windowGrowthLimit > 1) {
    windowEnd = std::min(windowEnd, start + carry.windowGrowthLimit * (start - previousStart));
  }
  return {rises.lastTime, windowEnd};
}

}  // namespace

AcceptedLinesEnd AcceptLines(const Problem& problem, const AcceptedWindow& window,
                             TransientCarry& carry, const Table& results,
                             const WindowTables& tables, HotDeviceWarnings& warnings,
                             const std::string& historyName, AccumulatedWriter& writer) {
  const int n = problem.deviceCount();
  writer.Open();
  AcceptHeaderLines(window.firstAdvance, writer, results, tables);
  AcceptResultLines(carry, results, window.start, writer);
  DeviceTable<long double> powerSample{};
  const double sampleTime = AcceptPowerRows(n, window, carry, tables, powerSample, writer);
  AcceptTemperatureRows(n, window, tables, warnings, writer);
  if (window.start > window.previousStart) {
    return PredictWindowEnd(problem, carry, historyName, window.previousStart, window.start,
                            powerSample);
  }
  return {sampleTime, std::nullopt};
}

void WriteFirstHistoryLine(const Problem& problem, const std::string& historyName) {
  TextFile history;
  history.OpenForWriting(historyName);
  WriteText(history, "0 ");
  for (std::size_t d = 0; d < problem.network.pair.size(); ++d) {
    for (std::size_t k = 0; k < problem.network.pair[d][d].terms.size(); ++k) {
      WriteText(history, "0 ");
    }
  }
  WriteLineEnd(history);
  history.Close();
}

void FlushCarried(TransientCarry& carry, AccumulatedWriter& writer) {
  writer.Flush();
  carry.history.Flush();
  carry.rises.Flush();
}

void CloseCarried(TransientCarry& carry, AccumulatedWriter& writer) {
  writer.Close();
  carry.history.Close();
  carry.rises.Close();
}

}  // namespace etherm
