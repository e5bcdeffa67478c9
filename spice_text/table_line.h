#pragma once
// Lines of the tables the program writes and reads back, split by SplitWords (words.h):
// - whitespace tables (results, powers, temperatures, term rises, the saved circuit state):
//   fields separated by any byte of code 0..32 (blanks, tabs, CR, LF and the other control
//   bytes), runs of them counting as one; numbers read as ParseRealToken (textio/number_text.h)
//   reads them, no scale letters;
// - CSV lines (the run report): fields separated by commas, each comma ending one, so two in a
//   row hold an empty field; a field in double quotes keeps its commas, and "" in it stands for
//   one quote;
// - hand tables (tables of numbers typed or exported from a spreadsheet): fields separated by
//   blanks, tabs or commas, runs of them counting as one;
// - comma cells (tables written by hand, such as a sweep's cases): every comma ends a cell,
//   nothing is quoted, and the blanks around a cell are no part of it.

#include <string>
#include <string_view>
#include <vector>

#include "spice_text/words.h"

namespace etherm::spice {

inline constexpr WordRules kTableFields{"", Grouping::kNone, true, false};
inline constexpr WordRules kCsvFields{",", Grouping::kDoubleQuotes, false, true};
inline constexpr WordRules kCommaCells{",", Grouping::kNone, false, true};
inline constexpr WordRules kHandTableFields{" \t,", Grouping::kNone};

// The fields of a whitespace table line, as views into it.
std::vector<Word> TableWords(std::string_view line);

struct TableNumbers {
  // The fields read as numbers, up to the first that is not one.
  std::vector<double> values;
  // That first field; empty when every field is a number.
  Field stop;
};

// The numbers of a whitespace table line. Never throws: the caller decides whether a field
// that is no number ends the row or is a failure.
TableNumbers ReadTableNumbers(std::string_view line);

// The fields of a CSV line without their quotes (a line without its line end).
std::vector<std::string> CsvFields(std::string_view line);

// The cell without the blanks and tabs around it, nor the CR a CR LF line end leaves at its end.
std::string_view TrimCell(std::string_view cell);

// The cells of a comma cells line, each trimmed (TrimCell), as views into it; an empty line is
// one empty cell.
std::vector<std::string_view> CommaCells(std::string_view line);

}  // namespace etherm::spice
