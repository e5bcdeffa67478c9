#include "analysis/appended_rows.h"

#include <algorithm>
#include <span>

namespace etherm {

namespace {

// The numbers of a row after its first (the sweep value or time).
std::vector<double> AfterX(const std::vector<double>& numbers) {
  return std::vector<double>(numbers.begin() + (numbers.empty() ? 0 : 1), numbers.end());
}

}  // namespace

std::vector<AcceptedPoint> AppendedPoints(const AppendedRows& appended) {
  const std::size_t count =
      std::min({appended.results.size(), appended.powers.size(), appended.temperatures.size()});
  std::vector<AcceptedPoint> points(count);
  for (std::size_t n = 0; n < count; ++n) {
    const std::vector<double>& results = appended.results[n];
    if (!results.empty()) points[n].x = results.front();
    points[n].probes = AfterX(results);
    points[n].powers = AfterX(appended.powers[n]);
    points[n].temperatures = AfterX(appended.temperatures[n]);
  }
  return points;
}

void ReportAcceptedPoints(AnalysisListener* listener, const std::vector<AcceptedPoint>& points) {
  if (listener != nullptr && !points.empty()) {
    listener->Accepted(std::span<const AcceptedPoint>(points));
  }
}

}  // namespace etherm
