#include "spice_text/table_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace etherm::spice {
namespace {

using namespace std::string_view_literals;

TEST(TableLine, ReadsNumbersUpToTheFirstFieldThatIsNone) {
  const struct {
    std::string_view line;
    std::vector<double> values;
    std::string_view stop;  // the field that ended the numbers, empty when none did
    std::size_t stopOffset;
  } cases[] = {
      {"", {}, "", 0},
      {" \t\r\n", {}, "", 0},
      {"1 2.5 -3e2", {1, 2.5, -300}, "", 0},
      {"  0.1000000000000000E+01  -0.25E-02\r", {1, -0.0025}, "", 0},
      // Every byte of code 0..32 separates, a NUL and other control bytes too; 127 does not.
      {"1\t\t2\x01"
       "3\x1f"
       "4",
       {1, 2, 3, 4},
       "",
       0},
      {"1\0 2"sv, {1, 2}, "", 0},
      {"1 2\x7f"
       "3",
       {1},
       "2\x7f"
       "3",
       2},
      // Table numbers take no scale letters or units: those are circuit numbers.
      {"1 2k 3", {1}, "2k", 2},
      {"1 10u", {1}, "10u", 2},
      {"+.5 5. -0 .", {0.5, 5, -0.0, 0}, "", 0},
      {"1 1e 3", {1}, "1e", 2},
      {"1 1d3", {1}, "1d3", 2},
      {"1 1e999 2", {1}, "1e999", 2},
      {"1e-999", {0}, "", 0},
      {"0.1 nan", {0.1}, "nan", 4},
      {"2 inf", {2}, "inf", 2},
      {"1,2 3", {}, "1,2", 0},
      {"time  T(Q1)", {}, "time", 0},
  };
  for (const auto& c : cases) {
    const TableNumbers numbers = ReadTableNumbers(c.line);
    EXPECT_EQ(numbers.values, c.values) << c.line;
    EXPECT_EQ(numbers.stop.text, c.stop) << c.line;
    if (!c.stop.empty()) {
      EXPECT_EQ(numbers.stop.offset, c.stopOffset) << c.line;
    }
  }
}

TEST(TableLine, ReadsLongLines) {
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "  0.1250000000000000E+01";
  line += "\r\n";
  const TableNumbers numbers = ReadTableNumbers(line);
  EXPECT_EQ(numbers.values, std::vector<double>(20000, 1.25));
  EXPECT_TRUE(numbers.stop.empty());

  // One field of many digits, more than a double holds: still read, rounded once.
  const std::string digits = "1." + std::string(5000, '0') + "1 x";
  const TableNumbers one = ReadTableNumbers(digits);
  EXPECT_EQ(one.values, std::vector<double>{1.0});
  EXPECT_EQ(one.stop.text, "x");
  EXPECT_EQ(one.stop.offset, digits.size() - 1);
}

TEST(TableLine, SplitsWhitespaceFieldsWithOffsets) {
  std::vector<std::pair<std::string_view, std::size_t>> words;
  for (const Word& w : TableWords(" a\tb\r\n c  ")) words.emplace_back(w.text, w.offset);
  EXPECT_EQ(words,
            (std::vector<std::pair<std::string_view, std::size_t>>{{"a", 1}, {"b", 3}, {"c", 7}}));
}

TEST(TableLine, SplitsCsvFields) {
  const struct {
    std::string_view line;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {""}},
      {"a,b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {",a,", {"", "a", ""}},
      {"1.5,-0,1e-05,nan", {"1.5", "-0", "1e-05", "nan"}},
      // Blanks, tabs and a CR left by a CR LF line end belong to the field.
      {"a b,\tc,d\r", {"a b", "\tc", "d\r"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"\"", {""}},
      {"\"\"\"\"", {"\""}},
      {"x\"y,z\"w,v", {"xy,zw", "v"}},
      // A quote left open keeps the rest of the line in its field: nothing is lost.
      {"a,\"open,never closed", {"a", "open,never closed"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvFields(c.line), c.fields) << c.line;

  std::string wide;
  for (int i = 0; i < 5000; ++i) wide += i == 0 ? "7" : ",7";
  EXPECT_EQ(CsvFields(wide), std::vector<std::string>(5000, "7"));
}

TEST(TableLine, SplitsTrimmedCommaCells) {
  const struct {
    std::string_view line;
    std::vector<std::string_view> cells;
  } cases[] = {
      {"", {""}},
      {" \t ", {""}},
      {"a,,b", {"a", "", "b"}},
      {",a,", {"", "a", ""}},
      // Blanks and tabs around a cell go, those inside stay; a CR goes only at a cell's end.
      {" a b ,\tc\t, d\r", {"a b", "c", "d"}},
      {"\ra,b\r\r", {"\ra", "b"}},
      // Nothing is quoted: a comma always ends a cell.
      {"\"a,b\",c", {"\"a", "b\"", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommaCells(c.line), c.cells) << c.line;
  EXPECT_EQ(TrimCell(" \t x y \t\r"), "x y");
  EXPECT_EQ(TrimCell("\r\n"), "\r\n");
}

}  // namespace
}  // namespace etherm::spice
