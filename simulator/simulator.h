#pragma once
// What the analyses ask of a circuit simulator. The drivers receive one: the serving client
// (SimulatorSession, one `etherm-sim --serve` for a whole run) in the programs, a fake that
// answers from memory in the tests of the electrothermal loop.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/serve_protocol.h"

namespace etherm {

// How one pass of the simulator ended.
struct SimulatorPass {
  bool timedOut = false;
  int endingSignal = 0;  // the signal that ended the simulator; 0 when none did
  bool refused = false;  // the simulator refused the circuit, the listing says why
  std::string reason;    // a serving simulator's own words for the refusal
  std::string warning;   // said once: serving fell back to one process per pass
};

// A pass on a circuit held in memory.
struct SimulatorTextPass {
  bool served = false;  // false: nothing ran; the circuit must be run from its file
  SimulatorPass pass;
  std::string probeData;  // when the simulator ran it to the end
  std::string listing;    // when it did not: its listing, which no file received
};

// One transient held by the simulator, paused where etherm takes the temperatures, given them in
// place and resumed, never restarted (sim/serve_protocol.h, version 2). Every call throws
// Failure when the simulator refuses, dies or overruns.
class PausedRun {
 public:
  virtual ~PausedRun() = default;
  // Runs (or resumes) the transient up to `time` (s) and returns the points since the last
  // pause, that pause's point first, as probe data. The simulated time goes to `progress` now
  // and then. `guard` (may be empty) lets the simulator pause earlier where a device's power
  // departs from its last segment's mean.
  virtual std::string RunUntil(double time, const std::function<void(double)>& progress = {},
                               const std::vector<sim::serve::PowerGuard>& guard = {}) = 0;
  // Before the first RunUntil: the circuit's operating point at the devices' present
  // temperatures, as probe data of one point at time 0.
  virtual std::string Settle() = 0;
  // Each T_ABS model's devices (by model name) at a temperature in degrees Celsius, in place.
  virtual void SetTemperatures(const std::vector<std::pair<std::string, double>>& modelCelsius) = 0;
};

class Simulator {
 public:
  virtual ~Simulator() = default;

  // One pass of `program` on the circuit file `circuit`, whose probe data go to the file of
  // the same name with ".csd". Throws Failure when the program cannot be started or answers
  // outside its protocol. The simulated time of a transient goes to `progress` now and then.
  virtual SimulatorPass RunFile(const std::string& program, const std::string& circuit,
                                double timeoutSeconds,
                                const std::function<void(double)>& progress) = 0;

  // One pass on `text`, the bytes the file `circuit` would hold, with neither a file written
  // nor one read (what the circuit includes is read beside it). Not served, with nothing run,
  // where the simulator takes circuits only as files. Throws as RunFile does.
  virtual SimulatorTextPass RunText(const std::string& program, const std::string& circuit,
                                    const std::string& text, double timeoutSeconds) = 0;

  // True when the simulator holds paused transients (the continuous engine's), found out now;
  // false when it takes whole runs only, and the windowed engine runs.
  virtual bool ServesPausedTransients(const std::string& program, double readySeconds) = 0;

  // Loads the transient of the circuit file `circuit` paused at its start. `shadow` (may be
  // empty): each device's power heating a resistor and capacitor beside the circuit, so the
  // simulator's steps follow the heat. Throws Failure when the simulator does not hold paused
  // transients or refuses the circuit.
  virtual std::unique_ptr<PausedRun> BeginPaused(
      const std::string& program, const std::string& circuit, double timeoutSeconds,
      const std::vector<sim::serve::PowerShadow>& shadow) = 0;
};

}  // namespace etherm
