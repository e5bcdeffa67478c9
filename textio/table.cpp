#include "textio/table.h"

#include "textio/failure.h"
#include "textio/number_text.h"

namespace etherm {

namespace {

constexpr char kEndOfFile = 26;
constexpr std::size_t kLongestToken = 64;  // as ReadReal takes a token
constexpr int kHeaderLines = 2;

bool IsLineEndByte(char c) {
  return c == '\r' || c == '\n';
}

bool IsSeparator(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The end of the line that starts at `from`: where its line end starts, and past it.
struct LineSpan {
  std::size_t textEnd = 0;
  std::size_t next = 0;
  LineEnd end = LineEnd::kNone;
};

LineSpan LineAt(std::string_view text, std::size_t from) {
  LineSpan span;
  std::size_t i = from;
  while (i < text.size() && !IsLineEndByte(text[i])) ++i;
  span.textEnd = i;
  if (i < text.size()) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      span.end = LineEnd::kCrLf;
      i += 2;
    } else {
      span.end = text[i] == '\r' ? LineEnd::kCr : LineEnd::kLf;
      ++i;
    }
  }
  span.next = i;
  return span;
}

std::string_view LineEndText(LineEnd end) {
  switch (end) {
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      return "\r";
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kNone:
      break;
  }
  return "";
}

// The next token of `text` from i on as ReadReal takes it, i moved past it; empty at the end.
std::string_view NextToken(std::string_view text, std::size_t& i) {
  while (i < text.size() && IsSeparator(text[i])) ++i;
  const std::size_t start = i;
  const std::size_t limit = std::min(text.size(), i + kLongestToken);
  while (i < limit && !IsSeparator(text[i])) ++i;
  return text.substr(start, i - start);
}

// The numbers of a line's text as ReadReal takes them, up to the first token that is none.
void ReadRowNumbers(TableRow& row) {
  const std::string_view text = row.text;
  std::size_t i = 0;
  while (true) {
    const std::string_view token = NextToken(text, i);
    if (token.empty()) return;
    double value = 0;
    if (!ParseRealToken(token, &value)) {
      row.unreadable = std::string(token);
      return;
    }
    row.numbers.push_back(value);
  }
}

}  // namespace

void TableRow::AppendNumber(double x) {
  char buffer[kNumberBufferSize];
  const char* end = FormatExponentTo(buffer, x, 23);
  const std::string_view written(buffer, static_cast<std::size_t>(end - buffer));
  text.append(written);
  text += ' ';
  if (!unreadable.empty()) return;
  std::size_t start = 0;
  while (start < written.size() && IsSeparator(written[start])) ++start;
  const std::string_view token = written.substr(start);
  double value = 0;
  if (ParseRealToken(token, &value)) {
    numbers.push_back(value);
  } else {
    unreadable = std::string(token);
  }
}

std::string_view Table::HeaderLine(int n, std::size_t bytes) const {
  std::size_t from = 0;
  for (int line = 1; line < n; ++line) from = LineAt(header, from).next;
  const LineSpan span = LineAt(header, from);
  return std::string_view(header).substr(from, std::min(bytes, span.textEnd - from));
}

void Table::AddHeaderLine(std::string_view line) {
  header.append(line);
  header += "\r\n";
}

std::string TableText(const Table& table) {
  std::size_t size = table.header.size();
  for (const TableRow& row : table.rows) size += row.text.size() + 2;
  std::string text;
  text.reserve(size);
  text += table.header;
  for (const TableRow& row : table.rows) {
    text += row.text;
    text += LineEndText(row.end);
  }
  return text;
}

Table TableOfText(const std::string& name, std::string_view text) {
  text = text.substr(0, text.find(kEndOfFile));
  Table table;
  table.name = name;
  std::size_t i = 0;
  for (int line = 0; line < kHeaderLines && i < text.size(); ++line) i = LineAt(text, i).next;
  table.header = std::string(text.substr(0, i));
  // A table's rows mostly hold as many numbers as the one before: room for them at once.
  std::size_t numbers = 0;
  while (i < text.size()) {
    const LineSpan span = LineAt(text, i);
    TableRow& row = table.rows.emplace_back();
    row.text = std::string(text.substr(i, span.textEnd - i));
    row.end = span.end;
    row.numbers.reserve(numbers);
    ReadRowNumbers(row);
    numbers = row.numbers.size();
    i = span.next;
  }
  return table;
}

Table ReadTableFile(const std::string& name) {
  TextFile file;
  file.OpenForReading(name);
  return TableOfText(name, std::string_view(file.data(), file.end()));
}

double TableReader::ReadReal() {
  for (; row_ < table_.rows.size(); ++row_, next_ = 0) {
    const TableRow& row = table_.rows[row_];
    if (next_ < row.numbers.size()) return row.numbers[next_++];
    if (!row.unreadable.empty()) {
      throw Failure(InvalidNumberText(row.unreadable, table_.name,
                                      kHeaderLines + 1 + static_cast<int>(row_)));
    }
  }
  return 0;
}

bool TableReader::AtEndOfTokens() const {
  for (std::size_t r = row_; r < table_.rows.size(); ++r) {
    const TableRow& row = table_.rows[r];
    if ((r == row_ ? next_ : 0) < row.numbers.size() || !row.unreadable.empty()) return false;
  }
  return true;
}

std::string_view TableReader::RestOfLine() const {
  if (row_ >= table_.rows.size()) return {};
  const std::string_view text = table_.rows[row_].text;
  std::size_t i = 0;
  for (std::size_t n = 0; n < next_; ++n) NextToken(text, i);
  return text.substr(i);
}

std::span<const double> TableReader::RestNumbers() const {
  if (row_ >= table_.rows.size()) return {};
  return std::span<const double>(table_.rows[row_].numbers).subspan(next_);
}

void TableReader::SkipLine() {
  if (row_ < table_.rows.size()) {
    ++row_;
    next_ = 0;
  }
}

}  // namespace etherm
