#pragma once

// A table of an iteration as a value: the stages of a run hand it on without formatting it for
// the next stage to read back, and the file it stands for is written from it only when asked.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/failure.h"
#include "textio/text_file.h"

namespace etherm {

// How a line of a table file ends.
enum class LineEnd : unsigned char { kCrLf, kCr, kLf, kNone };

// One line after the header: its bytes and the numbers reading them gives.
struct TableRow {
  std::string text;  // the bytes of the line, its line end not included
  LineEnd end = LineEnd::kCrLf;
  // The line's tokens read as ReadReal reads them (bytes of code 32 or less separate, at most
  // 64 bytes a token), up to the first that is no number.
  std::vector<double> numbers;
  std::string unreadable;  // that first token that is no number; empty when there is none

  // Appends x in the 23-character exponent form and a blank to the text, and the number the
  // text reads back as to the numbers.
  void AppendNumber(double x);
};

// A table: its two header lines and its rows, as the file holds them.
struct Table {
  std::string name;    // the file it stands for; failure texts name it
  std::string header;  // lines 1 and 2 with their line ends (all of the text when it has fewer)
  std::vector<TableRow> rows;

  // The header line n (1 or 2) as ReadString reads it: at most `bytes` bytes, no line end.
  std::string_view HeaderLine(int n, std::size_t bytes) const;
  // Starts a header line: its text and CR LF.
  void AddHeaderLine(std::string_view line);
};

// The bytes of the table's file.
std::string TableText(const Table& table);

// The table the file text `text` named `name` holds, as its readers see it: lines end at CR LF,
// CR or LF, a byte 26 ends the text.
Table TableOfText(const std::string& name, std::string_view text);
// The same from the file; Failure with the I/O text ("File not found: p.moc") when it cannot
// be read.
Table ReadTableFile(const std::string& name);

// Creates the file table.name and runs fill(), which builds the table; then the file gets what
// the table holds, also when fill fails, as a routine writing the file as it went would have
// left it. Returns what fill returns.
template <class Fill>
auto FillTableFile(Table& table, Fill&& fill) {
  TextFile file;
  file.OpenForWriting(table.name);
  try {
    auto result = std::forward<Fill>(fill)();
    WriteText(file, TableText(table));
    file.Close();
    return result;
  } catch (const Failure&) {
    try {
      WriteText(file, TableText(table));
      file.Close();
    } catch (const Failure&) {
      // The fill's failure is the one to report.
    }
    throw;
  }
}

// Reads a table's numbers in the order and with the failures of ReadReal, SkipLine and AtEnd on
// its file, from the first line after the header.
class TableReader {
 public:
  explicit TableReader(const Table& table) : table_(table) {}
  // The next number, across line ends; 0 at the end of the table. A token that is no number
  // fails with the text ReadReal gives it ("Invalid numeric input: ...").
  double ReadReal();
  void SkipLine();
  bool AtEnd() const { return row_ >= table_.rows.size(); }
  // True when no token remains, so ReadReal would only give the 0 of the end.
  bool AtEndOfTokens() const;
  // What ReadString(file, n) gives for n beyond any line: the rest of the line after the
  // tokens read, the line end not included.
  std::string_view RestOfLine() const;
  // The numbers of that rest, up to its first token that is no number.
  std::span<const double> RestNumbers() const;

 private:
  const Table& table_;
  std::size_t row_ = 0;
  std::size_t next_ = 0;  // the next number of the row
};

}  // namespace etherm
