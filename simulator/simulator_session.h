#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/serve_protocol.h"
#include "simulator/simulator.h"

namespace etherm {

class SimulatorServer;
struct ServedRun;

// True when ETHERM_SIM_NO_SERVE (set to anything but "" or "0") asks for one process per pass.
bool ServingSwitchedOff();

// The simulator of one analysis, as the programs run it. Each pass goes to one
// `etherm-sim --serve` started at the first pass and kept for the next ones: starting the program
// and ngspice for every iteration costs more than most iterations' own simulation. A process
// that dies, overruns the time limit or gives up on a circuit is replaced at the next pass; one
// is also replaced after many requests or when it has grown large. The session ends its
// processes when it goes, so the analysis's end (normal, failed or interrupted) leaves none
// behind.
//
// Every pass starts the program for its one circuit instead when the session is made to go one
// by one (kOneByOne), when ETHERM_SIM_NO_SERVE is set, or when the program does not answer the
// serve hello with its first line (an older or foreign simulator).
class SimulatorSession final : public Simulator {
 public:
  enum class Passes { kServed, kOneByOne };
  // `recycleAfterRequests`: how many circuits one serving process runs before a fresh one takes
  // over; tests give a small number.
  explicit SimulatorSession(Passes passes = Passes::kServed,
                            long recycleAfterRequests = sim::serve::kRecycleAfterRequests);
  ~SimulatorSession() override;
  SimulatorSession(const SimulatorSession&) = delete;
  SimulatorSession& operator=(const SimulatorSession&) = delete;

  // Starts the serving `program` now for the first pass to use, so that its start (ngspice's
  // included) overlaps what the analysis does before that pass; its ready line is awaited, at
  // most readySeconds from now, only then. Nothing when the passes go one by one; a program that
  // cannot be started or does not serve is left to the first pass to find and report.
  void Prestart(const std::string& program, double readySeconds);

  SimulatorPass RunFile(const std::string& program, const std::string& circuit,
                        double timeoutSeconds,
                        const std::function<void(double)>& progress) override;
  // Not served with serving switched off, with a program that does not serve (pass.warning then
  // says so, once) or a circuit too long for a request line.
  SimulatorTextPass RunText(const std::string& program, const std::string& circuit,
                            const std::string& text, double timeoutSeconds) override;
  // Starts a serving process for the paused transient now (not with serving switched off) and
  // keeps it for BeginPaused.
  bool ServesPausedTransients(const std::string& program, double readySeconds) override;
  std::unique_ptr<PausedRun> BeginPaused(
      const std::string& program, const std::string& circuit, double timeoutSeconds,
      const std::vector<sim::serve::PowerShadow>& shadow) override;

 private:
  // The serving process for `program`, started now when needed; nothing when the passes go one
  // by one (then `warning` is set when this call found that the program does not serve).
  SimulatorServer* Server(const std::string& program, double timeoutSeconds, std::string* warning);
  SimulatorServer* NotServing(const std::string& program, std::string* warning);
  // How a served request went, as a pass.
  SimulatorPass PassOf(const ServedRun& run, const std::string& program,
                       const std::string& circuit);

  long recycleAfterRequests_;
  bool oneShot_;
  std::string program_;  // the program of server_
  std::unique_ptr<SimulatorServer> server_;
  // The process ServesPausedTransients found serving, until BeginPaused takes it.
  std::unique_ptr<SimulatorServer> pausedServer_;
};

}  // namespace etherm
