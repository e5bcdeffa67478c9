#pragma once

#include <string>

#include "model/analysis_listener.h"
#include "model/limits.h"
#include "model/problem.h"
#include "model/transient_tables.h"

namespace etherm {

// No semiconductor survives above this; a device computed hotter points at wrong thermal data
// (a resistance of 1E4 K/W gives tens of thousands of kelvin) rather than a result.
inline constexpr double kHotDeviceLimit = 1000.0;  // K

// Warns the listener, once per device and run, when a device's temperature passes
// kHotDeviceLimit. The run goes on. The problem must outlive the object.
class HotDeviceWarnings {
 public:
  HotDeviceWarnings(const Problem& problem, AnalysisListener* listener)
      : problem_(problem), listener_(listener) {}
  // temperatures[1..deviceCount] of a settled DC point at the sweep value.
  void CheckSweepPoint(const DeviceTable<double>& temperatures, double sweepValue);
  // A row of the accepted transient temperatures: its time and the temperatures of devices
  // 1..deviceCount.
  void CheckTimeRow(const TransientRow& row);

 private:
  void Check(const DeviceTable<double>& temperatures, const std::string& where);
  const Problem& problem_;
  AnalysisListener* listener_;
  DeviceTable<bool> warned_{};
};

}  // namespace etherm
