#include "thermal/dc_temperatures.h"

#include <cmath>

#include "textio/checked_arithmetic.h"

namespace etherm {

DeviceTable<double> DcTemperatures(const ThermalNetwork& network,
                                   const DeviceTable<double>& powers) {
  const int n = static_cast<int>(network.pair.size());
  DeviceTable<double> t{};
  for (int i = 1; i <= n; ++i) {
    const auto& row = network.pair[static_cast<std::size_t>(i - 1)];
    double sum = checked::Mul(network.ownResistance[static_cast<std::size_t>(i - 1)], powers[i]);
    sum = checked::Add(sum, network.ambient);
    for (int j = 1; j <= n; ++j) {
      sum = checked::Add(sum,
                         checked::Mul(row[static_cast<std::size_t>(j - 1)].resistance, powers[j]));
    }
    t[i] = sum;
  }
  return t;
}

DcTemperatureLine ComputeDcTemperatures(const ThermalNetwork& network,
                                        const std::string& powerFileName,
                                        const std::string& temperatureFileName) {
  const Table power = ReadTableFile(powerFileName);
  Table temperatures;
  temperatures.name = temperatureFileName;
  return FillTableFile(temperatures,
                       [&] { return ComputeDcTemperatures(network, power, temperatures); });
}

DcTemperatureLine ComputeDcTemperatures(const ThermalNetwork& network, const Table& power,
                                        Table& temperatures) {
  for (int n = 1; n <= 2; ++n) temperatures.AddHeaderLine(power.HeaderLine(n, 120));
  TableReader in(power);
  const int n = static_cast<int>(network.pair.size());
  DcTemperatureLine line;
  // The test follows the line, so a table without data lines still gives one line.
  do {
    const double x = in.ReadReal();
    for (int i = 1; i <= n; ++i) line.powers[i] = in.ReadReal();
    in.SkipLine();
    line.temperatures = DcTemperatures(network, line.powers);

    TableRow& row = temperatures.rows.emplace_back();
    row.AppendNumber(x);
    for (int i = 1; i <= n; ++i) row.AppendNumber(line.temperatures[i]);
  } while (!in.AtEnd());
  return line;
}

DcSettleResult DcTemperaturesSettled(int deviceCount, const DeviceTable<double>& given,
                                     const std::string& temperatureFileName) {
  return DcTemperaturesSettled(deviceCount, given, ReadTableFile(temperatureFileName));
}

DcSettleResult DcTemperaturesSettled(int deviceCount, const DeviceTable<double>& given,
                                     const Table& temperatures) {
  TableReader in(temperatures);
  DcSettleResult result;
  do {
    in.ReadReal();  // the swept value
    for (int i = 1; i <= deviceCount; ++i) {
      result.temperatures[i] = in.ReadReal();
      if (std::fabs(result.temperatures[i] - given[i]) > TemperatureTolerance) {
        result.settled = false;
      }
    }
    in.SkipLine();
  } while (!in.AtEnd() && result.settled);
  return result;
}

}  // namespace etherm
