#pragma once
// A circuit simulator for the tests of the electrothermal loop that runs nothing: each pass
// hands the circuit's text to the test's answer, which returns the probe data from memory.
// Faster than a stand-in program by two process starts a pass, and the answer can read the
// device temperatures the analysis wrote into the circuit.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulator/simulator.h"

namespace etherm::testing {

class FakeSimulator final : public Simulator {
 public:
  // The probe data (CSDF text) of the circuit `circuitText`; nothing for a pass that ends
  // without results.
  using Answer = std::function<std::optional<std::string>(const std::string& circuitText)>;
  explicit FakeSimulator(Answer answer) : answer_(std::move(answer)) {}

  // Every circuit text it was given, in order.
  const std::vector<std::string>& circuits() const { return circuits_; }

  // Reads the circuit file and writes the answer beside it (".csd").
  SimulatorPass RunFile(const std::string& program, const std::string& circuit,
                        double timeoutSeconds,
                        const std::function<void(double)>& progress) override;
  // Served: the answer goes back without a file.
  SimulatorTextPass RunText(const std::string& program, const std::string& circuit,
                            const std::string& text, double timeoutSeconds) override;
  // Holds no paused transients: the transient runs windowed.
  bool ServesPausedTransients(const std::string& program, double readySeconds) override;
  std::unique_ptr<PausedRun> BeginPaused(
      const std::string& program, const std::string& circuit, double timeoutSeconds,
      const std::vector<sim::serve::PowerShadow>& shadow) override;

 private:
  Answer answer_;
  std::vector<std::string> circuits_;
};

// Probe data as etherm-sim writes them: the quantities `names` (as the circuit's .PROBE line
// names them, "V(2)"), one row of values for each sweep value or time of `x`.
std::string ProbeDataText(bool transient, const std::vector<std::string>& names,
                          const std::vector<double>& x,
                          const std::vector<std::vector<double>>& values);

// The first T_ABS= of the circuit text, in degrees Celsius (the temperature the analysis gave
// the device of a one-device circuit); nothing when there is none.
std::optional<double> FirstModelCelsius(const std::string& circuitText);

}  // namespace etherm::testing
