#include "textio/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "textio/failure.h"

namespace etherm {
namespace {

// The numbers of `text` as ReadReal reads them, up to the first token that is none.
std::vector<double> NumbersOf(const std::string& text) {
  TextFile file;
  file.OpenText("rest", text);
  std::vector<double> numbers;
  try {
    while (!AtEndOfTokens(file)) numbers.push_back(ReadReal(file));
  } catch (const Failure&) {
  }
  return numbers;
}

// What reading a table gives, step by step: whether tokens remain, each number or failure
// text, the rest of each line and its numbers, and where each line skip leaves the reading.
template <class Reader>
std::vector<std::string> Trace(int perLine, Reader& reader) {
  std::vector<std::string> trace;
  for (int line = 0; line < 8; ++line) {
    for (int n = 0; n < perLine; ++n) {
      trace.push_back(reader.AtEndOfTokens() ? "no tokens" : "tokens");
      try {
        trace.push_back(std::to_string(reader.ReadReal()));
      } catch (const Failure& failure) {
        trace.push_back(failure.what());
        return trace;
      }
    }
    const auto [rest, numbers] = reader.Rest();
    trace.push_back("rest \"" + rest + "\"");
    for (double x : numbers) trace.push_back(std::to_string(x));
    reader.SkipLine();
    trace.push_back(reader.AtEnd() ? "end" : "line");
    if (reader.AtEnd()) break;
  }
  return trace;
}

// The two readers with the same operations: the text of a file, and the table of that text.
struct FileReading {
  TextFile file;
  bool AtEndOfTokens() { return etherm::AtEndOfTokens(file); }
  double ReadReal() { return etherm::ReadReal(file); }
  // ReadString moves to the line end, which SkipLine passes next.
  std::pair<std::string, std::vector<double>> Rest() {
    const std::string rest = ReadString(file, 1 << 30);
    return {rest, NumbersOf(rest)};
  }
  void SkipLine() { etherm::SkipLine(file); }
  bool AtEnd() { return etherm::AtEnd(file); }
};
struct TableReading {
  TableReader reader;
  bool AtEndOfTokens() { return reader.AtEndOfTokens(); }
  double ReadReal() { return reader.ReadReal(); }
  std::pair<std::string, std::vector<double>> Rest() {
    const std::span<const double> numbers = reader.RestNumbers();
    return {std::string(reader.RestOfLine()), {numbers.begin(), numbers.end()}};
  }
  void SkipLine() { reader.SkipLine(); }
  bool AtEnd() { return reader.AtEnd(); }
};

TEST(TableTest, ReadsAsTheFileReads) {
  const std::string texts[] = {
      "t\r\nnames\r\n 1 2 3\r\n 4 5 6\r\n",
      "t\r\nnames\r\n 1 2\r\n 3 4 5 6\r\n 7\r\n",  // short lines take from the next
      "t\r\nnames\r\n 1 2 3",                      // no line end at the end
      "t\r\nnames\r\n",                            // no rows
      "t\r\nnames",                                // no end of the header
      "",
      "t\rnames\n 1\n\r 2 3\r\n\r\n 4 5 6\r\n\r\n",         // lone CR and LF, empty lines
      "t\r\nnames\r\n 1 2 x3 4\r\n",                        // no number
      "t\r\nnames\r\n 1 2\r\n 3 4\r\n 1,5 6\r\n",           // no number on a later line
      "t\r\nnames\r\n 1\t2\x01 3 \r\n",                     // control bytes separate
      "t\r\nnames\r\n 1 2\x1a 3 4\r\n 5 6\r\n",             // Ctrl-Z ends the text
      "t\r\nnames\r\n " + std::string(70, '1') + " 2\r\n",  // a token of 64 bytes at most
      "t\r\nnames\r\n 1 2  \r\n   \r\n",                    // blanks only after the numbers
  };
  for (const std::string& text : texts) {
    for (int perLine : {1, 2, 3, 5}) {
      FileReading file;
      file.file.OpenText("t.moc", text);
      SkipLine(file.file);
      SkipLine(file.file);
      const Table table = TableOfText("t.moc", text);
      TableReading reading{TableReader(table)};
      EXPECT_EQ(Trace(perLine, reading), Trace(perLine, file))
          << "per line " << perLine << ": " << text;
    }
  }
}

TEST(TableTest, TextAndHeaderLinesAsTheFileHoldsThem) {
  const std::string texts[] = {
      "title\r\nnames\r\n 1 2\r\n 3\r\n",
      "title\r\nnames\r\n 1 2",
      "title\r\nna\nmes\r 1\n 2\r\n",
      "title",
      "",
  };
  for (const std::string& text : texts) EXPECT_EQ(TableText(TableOfText("x", text)), text);

  const Table table = TableOfText("x", "0123456789\r\nabc\n 1 2\r\n");
  EXPECT_EQ(table.HeaderLine(1, 4), "0123");
  EXPECT_EQ(table.HeaderLine(1, 120), "0123456789");
  EXPECT_EQ(table.HeaderLine(2, 120), "abc");
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0].numbers, (std::vector<double>{1, 2}));
  EXPECT_EQ(TableOfText("x", "only").HeaderLine(2, 120), "");
}

TEST(TableTest, AppendedNumbersAreWhatTheirTextReadsBack) {
  TableRow row;
  row.AppendNumber(1.5);
  row.AppendNumber(0.1 + 0.2);  // 15 significant digits written: 0.3 read back
  row.AppendNumber(-2e-300);
  EXPECT_EQ(row.text, " 1.50000000000000E+0000  3.00000000000000E-0001 -2.00000000000000E-0300 ");
  EXPECT_EQ(row.numbers, (std::vector<double>{1.5, 0.3, -2e-300}));
  EXPECT_TRUE(row.unreadable.empty());

  // A value without number text is what a reader of the table stops at.
  Table table;
  table.name = "n.tem";
  table.AddHeaderLine("t");
  table.AddHeaderLine("names");
  table.rows.emplace_back().AppendNumber(1);
  table.rows.back().AppendNumber(std::numeric_limits<double>::infinity());
  table.rows.back().AppendNumber(2);
  EXPECT_EQ(table.rows.back().numbers, (std::vector<double>{1}));
  TableReader reader(table);
  EXPECT_EQ(reader.ReadReal(), 1);
  try {
    reader.ReadReal();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Invalid numeric input: \"+Inf\" in n.tem, line 3");
  }
  TextFile file;
  file.OpenText("n.tem", TableText(table));
  SkipLine(file);
  SkipLine(file);
  EXPECT_EQ(ReadReal(file), 1);
  try {
    ReadReal(file);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Invalid numeric input: \"+Inf\" in n.tem, line 3");
  }
}

TEST(TableTest, FillTableFileWritesWhatWasMadeBeforeAFailure) {
  const std::string name = ::testing::TempDir() + "fill_table_test.moc";
  Table table;
  table.name = name;
  EXPECT_THROW(FillTableFile(table,
                             [&]() -> int {
                               table.AddHeaderLine("t");
                               TableRow& row = table.rows.emplace_back();
                               row.end = LineEnd::kNone;
                               row.AppendNumber(1);
                               throw Failure("Floating point overflow");
                             }),
               Failure);
  TextFile file;
  file.OpenForReading(name);
  EXPECT_EQ(std::string(file.data(), file.end()), "t\r\n 1.00000000000000E+0000 ");
  file.Close();
  std::remove(name.c_str());
}

}  // namespace
}  // namespace etherm
