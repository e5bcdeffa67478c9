#include "testing/fake_simulator.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sim/csdf.h"
#include "textio/failure.h"

namespace etherm::testing {

SimulatorPass FakeSimulator::RunFile(const std::string&, const std::string& circuit, double,
                                     const std::function<void(double)>&) {
  std::ifstream in(circuit, std::ios::binary);
  circuits_.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (const std::optional<std::string> data = answer_(circuits_.back())) {
    std::ofstream(circuit.substr(0, circuit.rfind('.')) + ".csd", std::ios::binary) << *data;
  }
  return {};
}

SimulatorTextPass FakeSimulator::RunText(const std::string&, const std::string&,
                                         const std::string& text, double) {
  circuits_.push_back(text);
  SimulatorTextPass result;
  result.served = true;
  if (const std::optional<std::string> data = answer_(text)) result.probeData = *data;
  return result;
}

bool FakeSimulator::ServesPausedTransients(const std::string&, double) {
  return false;
}

std::unique_ptr<PausedRun> FakeSimulator::BeginPaused(const std::string&, const std::string&,
                                                      double,
                                                      const std::vector<sim::serve::PowerShadow>&) {
  throw Failure("The fake simulator holds no paused transients");
}

std::string ProbeDataText(bool transient, const std::vector<std::string>& names,
                          const std::vector<double>& x,
                          const std::vector<std::vector<double>>& values) {
  sim::ProbeData data;
  data.title = "fake";
  data.transient = transient;
  data.sweepVariable = transient ? "" : "V1";
  data.names = names;
  data.x = x;
  data.values = values;
  data.time = "00:00:00";
  data.date = "01/01/27";
  return sim::CsdfText(data);
}

std::optional<double> FirstModelCelsius(const std::string& circuitText) {
  std::string lower = circuitText;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("t_abs=");
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(circuitText.c_str() + at + 6, nullptr);
}

}  // namespace etherm::testing
