#include "analysis/history_reference.h"

#include <algorithm>

#include "model/file_names.h"
#include "textio/text_file.h"

namespace etherm {

HistoryReference RecomputeFromTimeZero(const Problem& problem, const std::string& baseName) {
  HistoryReference reference;
  TextFile file;
  file.OpenForReading(RunFileNames{baseName}.Powers());
  SkipLine(file);
  SkipLine(file);
  ThermalLine line;
  while (!AtEndOfTokens(file)) {
    // As a window's rows reach the thermal model: through their text.
    TransientRow row;
    row.time = AsWritten(ReadReal(file));
    for (int j = 1; j <= problem.deviceCount(); ++j) row.value[j] = AsWritten(ReadReal(file));
    SkipLine(file);
    AdvanceThermalLine(problem.network, line, row);
    reference.powers.push_back(row);
    reference.lines.push_back(line);
  }
  return reference;
}

std::size_t HistoryReference::FirstAtOrAfter(double time) const {
  return static_cast<std::size_t>(
      std::find_if(powers.begin(), powers.end(),
                   [time](const TransientRow& row) { return row.time >= time; }) -
      powers.begin());
}

std::vector<double> HistoryReference::TemperatureRow(std::size_t row, int devices) const {
  std::vector<double> values{powers[row].time};
  for (int i = 1; i <= devices; ++i) values.push_back(AsWritten(lines[row].temperature[i]));
  return values;
}

std::vector<double> HistoryReference::HistoryLine(const Problem& problem, double time) const {
  const std::size_t at = FirstAtOrAfter(time);
  if (at == powers.size()) return {};
  std::vector<double> values{powers[at].time};
  for (std::size_t d = 0; d < problem.network.pair.size(); ++d) {
    const std::size_t terms = std::min<std::size_t>(problem.network.pair[d][d].terms.size(),
                                                    static_cast<std::size_t>(kMaxTerms));
    for (std::size_t k = 0; k < terms; ++k) values.push_back(AsWritten(lines[at].rise[d][d][k]));
  }
  return values;
}

}  // namespace etherm
