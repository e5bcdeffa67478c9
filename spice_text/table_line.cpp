#include "spice_text/table_line.h"

#include "textio/number_text.h"

namespace etherm::spice {

std::vector<Word> TableWords(std::string_view line) {
  return SplitWords(line, kTableFields);
}

TableNumbers ReadTableNumbers(std::string_view line) {
  TableNumbers numbers;
  for (const Word& word : TableWords(line)) {
    double value = 0;
    if (!ParseRealToken(word.text, &value)) {
      numbers.stop = word;
      break;
    }
    numbers.values.push_back(value);
  }
  return numbers;
}

std::vector<std::string> CsvFields(std::string_view line) {
  std::vector<std::string> fields;
  for (const Word& word : SplitWords(line, kCsvFields)) {
    std::string& field = fields.emplace_back();
    bool quoted = false;
    const std::string_view text = word.text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '"') {
        field += c;
      } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    }
  }
  return fields;
}

std::string_view TrimCell(std::string_view cell) {
  while (!cell.empty() && IsBlank(cell.front())) cell.remove_prefix(1);
  while (!cell.empty() && (IsBlank(cell.back()) || cell.back() == '\r')) cell.remove_suffix(1);
  return cell;
}

std::vector<std::string_view> CommaCells(std::string_view line) {
  std::vector<std::string_view> cells;
  for (const Word& word : SplitWords(line, kCommaCells)) cells.push_back(TrimCell(word.text));
  return cells;
}

}  // namespace etherm::spice
