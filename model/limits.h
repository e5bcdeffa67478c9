#pragma once

#include <array>

namespace etherm {

// Limits of the system: the sizes of the tables below.
inline constexpr int kMaxDevices = 10;
inline constexpr int kMaxTerms = 4;
inline constexpr int kMaxDeviceParameters = 16;
inline constexpr int kMaxNameLength = 7;
inline constexpr int kLineCapacity = 200;
inline constexpr int kMaxDcNodeValues = 4;
inline constexpr int kMaxCarriedValues = 10;
// More points than a sweep could finish in any sensible time; a bigger count is a typing error.
inline constexpr double kMaxSweepPoints = 1000000;

inline constexpr double TemperatureTolerance = 1.0;  // K

// Tables are indexed from 1 (device numbers, term numbers), as the analyses count; entry 0 is
// unused unless a field's comment says otherwise.
template <class T>
using DeviceTable = std::array<T, kMaxDevices + 1>;
template <class T>
using PairTable = std::array<std::array<T, kMaxDevices + 1>, kMaxDevices + 1>;
using TermTable =
    std::array<std::array<std::array<double, kMaxTerms + 1>, kMaxDevices + 1>, kMaxDevices + 1>;

}  // namespace etherm
