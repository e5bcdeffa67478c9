#pragma once

#include <vector>

#include "model/analysis_listener.h"

namespace etherm {

// The rows one step of a run appended to each accumulated file (results, powers,
// temperatures), each as the numbers a reader of its line gets: the listener hears exactly the
// values of the files, and nothing appended is read back for it.
struct AppendedRows {
  std::vector<std::vector<double>> results;
  std::vector<std::vector<double>> powers;
  std::vector<std::vector<double>> temperatures;
};

// The appended rows paired in order: x and the probe values from the results row, the numbers
// after x of the power and the temperature row.
std::vector<AcceptedPoint> AppendedPoints(const AppendedRows& appended);

// Hands the listener those points. Nothing happens without a listener or without points.
void ReportAcceptedPoints(AnalysisListener* listener, const std::vector<AcceptedPoint>& points);

}  // namespace etherm
