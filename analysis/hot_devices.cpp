#include "analysis/hot_devices.h"

#include "analysis/run_files.h"
#include "textio/number_text.h"

namespace etherm {

void HotDeviceWarnings::CheckSweepPoint(const DeviceTable<double>& temperatures,
                                        double sweepValue) {
  Check(temperatures, "at the sweep value " + ShortNumber(sweepValue));
}

void HotDeviceWarnings::CheckTimeRow(const TransientRow& row) {
  Check(row.value, "at " + ShortNumber(row.time) + " s");
}

void HotDeviceWarnings::Check(const DeviceTable<double>& temperatures, const std::string& where) {
  for (int i = 1; i <= problem_.deviceCount(); ++i) {
    if (warned_[i] || !(temperatures[i] > kHotDeviceLimit)) continue;
    warned_[i] = true;
    if (listener_ == nullptr) continue;
    listener_->Warning("device " +
                       problem_.devices[static_cast<std::size_t>(i - 1)].name.Trimmed() +
                       " reaches " + FormatReal(temperatures[i], 0, 1) + " K " + where +
                       ", above any semiconductor's limit of 1000 K; check its thermal data");
  }
}

}  // namespace etherm
