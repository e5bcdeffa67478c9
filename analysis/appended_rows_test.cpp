#include <filesystem>
#include <span>

#include "analysis/accumulated_writer.h"
#include "analysis/analysis_test_support.h"

namespace etherm {
namespace {

class PointRecorder : public AnalysisListener {
 public:
  void Accepted(std::span<const AcceptedPoint> rows) override {
    points.insert(points.end(), rows.begin(), rows.end());
    ++calls;
  }
  std::vector<AcceptedPoint> points;
  int calls = 0;
};

// The run goes over several windows, so the rows come in several calls, the first after the
// files' two header lines.
TEST_F(AnalysisTest, TransientRunReportsTheRowsItAppendsWithTheValuesOfTheFiles) {
  WriteLines("c.cir",
             "diode under a current step\nI1 0 1 PWL(0 0.1 0.5m 0.1 0.52m 2 10 2)\nD1 1 0 DP\n"
             ".MODEL DP D(T_ABS=27 IS=2.5E-9 N=1.75 RS=0.042)\n.TRAN 10u 1m\n"
             ".PROBE/CSDF V(1) I(D1)\n.END\n");
  WriteLines("c.par", "TRAN diode\n1\n0.001\nDP 2 1 25 1 0.0003 0\n0\n0\n0\n1\n");
  PointRecorder recorder;
  request().listener = &recorder;
  RunTransientAnalysis(request());
  request().listener = nullptr;

  const auto results = Numbers("c.wyn", 2);
  const auto powers = Numbers("c.moc", 2);
  const auto temperatures = Numbers("c.tem", 2);
  EXPECT_GT(recorder.calls, 1);
  ASSERT_EQ(recorder.points.size(), results.size());
  ASSERT_EQ(powers.size(), results.size());
  ASSERT_EQ(temperatures.size(), results.size());
  for (std::size_t n = 0; n < results.size(); ++n) {
    SCOPED_TRACE(n);
    const AcceptedPoint& p = recorder.points[n];
    EXPECT_EQ(p.x, results[n][0]);
    EXPECT_EQ(p.x, powers[n][0]);
    EXPECT_EQ(p.probes, std::vector<double>(results[n].begin() + 1, results[n].end()));
    EXPECT_EQ(p.powers, std::vector<double>(powers[n].begin() + 1, powers[n].end()));
    EXPECT_EQ(p.temperatures,
              std::vector<double>(temperatures[n].begin() + 1, temperatures[n].end()));
    ASSERT_EQ(p.probes.size(), 2u);
    ASSERT_EQ(p.powers.size(), 1u);
  }
  EXPECT_EQ(recorder.points.front().x, 0);
  EXPECT_EQ(recorder.points.back().x, results.back()[0]);
}

// The writer appends each table's first row cut to 200 bytes, and the listener gets what a
// reader of the appended lines gets: the row's numbers, those of the cut line when it is cut.
TEST_F(AnalysisTest, AccumulatedWriterTellsTheNumbersOfTheLinesItAppends) {
  const AccumulatedNames names = AccumulatedNamesOf("c");
  for (const std::string& name : {names.results, names.powers, names.temperatures}) {
    CreateEmptyFile(name);
  }
  Table results;
  results.AddHeaderLine("t");
  results.AddHeaderLine("dc V(1)");
  TableRow& row = results.rows.emplace_back();
  for (int n = 1; n <= 9; ++n) row.AppendNumber(n + 0.123456789);  // 216 bytes, cut in the 9th
  results.rows.emplace_back().AppendNumber(0.5);                   // a second row is not appended
  Table powers;
  powers.rows.emplace_back().AppendNumber(2);
  powers.rows[0].AppendNumber(0.25);
  const Table temperatures;  // no row: an empty line

  PointRecorder recorder;
  AccumulatedWriter writer(names, &recorder);
  writer.AppendFirstRow(AccumulatedFile::kResults, results);
  writer.AppendFirstRow(AccumulatedFile::kPowers, powers);
  writer.AppendFirstRow(AccumulatedFile::kTemperatures, temperatures);
  writer.Accept();

  const std::string cut = results.rows[0].text.substr(0, 200);
  EXPECT_EQ(ReadFile(names.results), cut + "\r\n");
  EXPECT_EQ(ReadFile(names.powers), powers.rows[0].text + "\r\n");
  EXPECT_EQ(ReadFile(names.temperatures), "\r\n");
  ASSERT_EQ(recorder.points.size(), 1u);
  const AcceptedPoint& point = recorder.points[0];
  const std::vector<double> cutNumbers = LineNumbers(cut);
  ASSERT_EQ(cutNumbers.size(), 9u);
  EXPECT_EQ(cutNumbers[8], 9.12345);  // the cut number, as the file holds it
  EXPECT_EQ(point.x, cutNumbers[0]);
  EXPECT_EQ(point.probes, std::vector<double>(cutNumbers.begin() + 1, cutNumbers.end()));
  EXPECT_EQ(point.powers, std::vector<double>{0.25});
  EXPECT_TRUE(point.temperatures.empty());
}

// Kept open, the writer opens its files once, under the staged names, and they follow the move
// into place: lines appended before and after it all land in the final file once written out,
// header lines without a point, each row with the numbers given; Accept hands the points out
// once.
TEST_F(AnalysisTest, AccumulatedWriterKeptOpenFollowsTheMoveIntoPlace) {
  const AccumulatedNames names = AccumulatedNamesOf("c");
  const AccumulatedNames staged{names.results + ".new", names.powers + ".new",
                                names.temperatures + ".new"};
  for (const std::string& name : {staged.results, staged.powers, staged.temperatures}) {
    CreateEmptyFile(name);
  }
  PointRecorder recorder;
  AccumulatedWriter writer(staged, &recorder, AccumulatedWriter::Opening::kKept);
  writer.Open();
  for (AccumulatedFile file :
       {AccumulatedFile::kResults, AccumulatedFile::kPowers, AccumulatedFile::kTemperatures}) {
    writer.AppendLine(file, "title");
  }
  writer.AppendRow(AccumulatedFile::kResults, "1 2", {1, 2});
  writer.Flush();
  std::filesystem::rename(staged.results, names.results);
  std::filesystem::rename(staged.powers, names.powers);
  std::filesystem::rename(staged.temperatures, names.temperatures);
  writer.Open();  // open already: nothing is reopened under the gone names
  writer.AppendRow(AccumulatedFile::kPowers, "1 0.5", {1, 0.5});
  writer.AppendRow(AccumulatedFile::kTemperatures, "1 300", {1, 300});
  const std::vector<AcceptedPoint> points = writer.Accept();
  writer.Close();

  EXPECT_EQ(ReadFile(names.results), "title\r\n1 2\r\n");
  EXPECT_EQ(ReadFile(names.powers), "title\r\n1 0.5\r\n");
  EXPECT_EQ(ReadFile(names.temperatures), "title\r\n1 300\r\n");
  EXPECT_FALSE(std::filesystem::exists(staged.results));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].x, 1);
  EXPECT_EQ(points[0].probes, std::vector<double>{2});
  EXPECT_EQ(points[0].powers, std::vector<double>{0.5});
  EXPECT_EQ(points[0].temperatures, std::vector<double>{300});
  ASSERT_EQ(recorder.points.size(), 1u);
  EXPECT_EQ(recorder.points[0].temperatures, points[0].temperatures);
  EXPECT_TRUE(writer.Accept().empty());
  EXPECT_EQ(recorder.calls, 1);
}

}  // namespace
}  // namespace etherm
