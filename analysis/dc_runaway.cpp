#include "analysis/dc_runaway.h"

#include <cstdio>

#include "analysis/run_files.h"
#include "netlist/circuit_names.h"

namespace etherm {

void DcRunawayWatch::NewPoint() {
  *this = DcRunawayWatch();
}

std::optional<LoopGain> DcRunawayWatch::Add(const Problem& problem,
                                            const DeviceTable<double>& given,
                                            const DeviceTable<double>& powers) {
  const int n = problem.deviceCount();
  if (havePrevious_) {
    slopes_.resize(static_cast<std::size_t>(n));
    std::vector<double> known(static_cast<std::size_t>(n), 0.0);
    bool any = false;
    for (int i = 1; i <= n; ++i) {
      const auto slope = PowerSlope(previousGiven_[i], previousPowers_[i], given[i], powers[i]);
      // A device whose temperature stood still keeps its slope from before.
      if (slope) slopes_[static_cast<std::size_t>(i - 1)] = slope;
      if (slopes_[static_cast<std::size_t>(i - 1)]) {
        known[static_cast<std::size_t>(i - 1)] = *slopes_[static_cast<std::size_t>(i - 1)];
        any = true;
      }
    }
    if (any) {
      last_ = LargestLoopGain(problem.network, known);
      if (last_->gain >= 1 && (!runaway_ || last_->gain > peak_.gain)) peak_ = *last_;
      if (last_->gain >= 1) runaway_ = true;
    }
  }
  previousGiven_ = given;
  previousPowers_ = powers;
  havePrevious_ = true;
  return last_;
}

LoopGainReport DcRunawayWatch::Report(const Problem& problem, double x) const {
  LoopGainReport report;
  report.x = x;
  report.runaway = runaway_;
  std::vector<std::optional<double>> slopes = slopes_;
  slopes.resize(static_cast<std::size_t>(problem.deviceCount()));
  report.margins = OwnMargins(problem.network, slopes);
  return report;
}

namespace {

std::string GainNumber(double gain) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", gain);
  return text;
}

std::string GainText(const Problem& problem, const std::string& where, const LoopGain& g) {
  std::string devices;
  for (int d : g.devices) {
    if (!devices.empty()) devices += ", ";
    devices += problem.devices[static_cast<std::size_t>(d - 1)].name.Trimmed();
  }
  return "thermal runaway of " + devices + " at " + where + ": loop gain " + GainNumber(g.gain);
}

}  // namespace

std::string DcRunawayWatch::RunawayWarning(const Problem& problem, const std::string& sweepName,
                                           double sweepValue,
                                           const DeviceTable<double>& temperatures) const {
  return GainText(problem, sweepName + " = " + ShortNumber(sweepValue), peak_) +
         "; the point settled at " + TemperatureList(problem, temperatures);
}

std::string DcRunawayWatch::UnsettledText(const Problem& problem, const std::string& sweepName,
                                          double sweepValue, const DeviceTable<double>& given,
                                          const DeviceTable<double>& obtained,
                                          int iterations) const {
  const std::string where = sweepName + " = " + ShortNumber(sweepValue);
  if (last_ && last_->gain >= 1) return GainText(problem, where, *last_);
  std::string text = "The DC point at the sweep value " + ShortNumber(sweepValue) +
                     " has not settled after " + std::to_string(iterations) +
                     " iterations; the simulator was given " + TemperatureList(problem, given) +
                     " and its results gave " + TemperatureList(problem, obtained) +
                     ". The iteration oscillates";
  if (last_) text += " (loop gain " + GainNumber(last_->gain) + ")";
  return text + "; etherm-batch dc --accelerate may settle it";
}

namespace {
std::string SourceOrSweepValue(std::string source) {
  return source.empty() ? "the sweep value" : source;
}
}  // namespace

std::string SweptSourceName(const CircuitText& circuit) {
  return SourceOrSweepValue(ReadCircuitNames(circuit).sweptSource);
}

std::string SweptSourceName(const std::string& circuitFileName) {
  return SourceOrSweepValue(ReadCircuitNames(circuitFileName).sweptSource);
}

}  // namespace etherm
