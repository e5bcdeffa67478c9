#include "simulator/simulator_session.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "process/child.h"
#include "sim/exit_status.h"
#include "sim/serve_protocol.h"
#include "simulator/paused_transient.h"
#include "simulator/simulator_server.h"
#include "textio/failure.h"

namespace etherm {

bool ServingSwitchedOff() {
  const char* text = std::getenv("ETHERM_SIM_NO_SERVE");
  return text != nullptr && *text != '\0' && std::string_view(text) != "0";
}

namespace {

SimulatorPass OneShotPass(const std::string& program, const std::string& circuit,
                          double timeoutSeconds) {
  const process::ChildResult result = RunSimulatorOnce(program, {circuit}, timeoutSeconds);
  SimulatorPass pass;
  pass.timedOut = result.outcome == process::ChildResult::Outcome::kTimedOut;
  if (!pass.timedOut) pass.endingSignal = result.endingSignal;
  pass.refused =
      !pass.timedOut && result.endingSignal == 0 && result.exitStatus == sim::kExitRefused;
  return pass;
}

// What came instead of an answer, short enough for a failure text.
std::string Quoted(const std::string& line) {
  constexpr std::size_t kShown = 200;
  return "\"" + sim::serve::EscapeField(line.substr(0, kShown)) +
         (line.size() > kShown ? "...\"" : "\"");
}

}  // namespace

SimulatorSession::SimulatorSession(Passes passes, long recycleAfterRequests)
    : recycleAfterRequests_(recycleAfterRequests),
      oneShot_(passes == Passes::kOneByOne || ServingSwitchedOff()) {}

SimulatorSession::~SimulatorSession() = default;

void SimulatorSession::Prestart(const std::string& program, double readySeconds) {
  if (oneShot_ || server_) return;
  try {
    server_ = SimulatorServer::Launch(program, readySeconds);
    if (server_) program_ = program;
  } catch (const Failure&) {
    // The first pass tries again and says why it cannot.
  }
}

SimulatorServer* SimulatorSession::NotServing(const std::string& program, std::string* warning) {
  oneShot_ = true;
  *warning = "the circuit simulator \"" + program +
             "\" did not answer as etherm-sim --serve does; it is started once for "
             "every iteration from now on, which is slower";
  return nullptr;
}

SimulatorServer* SimulatorSession::Server(const std::string& program, double timeoutSeconds,
                                          std::string* warning) {
  if (oneShot_) return nullptr;
  // Started ahead (Prestart): the ready line decides now.
  if (server_ && !server_->ready() && !server_->AwaitReady()) {
    server_.reset();
    return NotServing(program, warning);
  }
  if (server_ &&
      (program_ != program || server_->Gone() || server_->DueForRecycling(recycleAfterRequests_))) {
    server_.reset();
  }
  if (!server_) {
    server_ = SimulatorServer::Start(
        program, std::min<double>(sim::serve::kReadyTimeoutSeconds, timeoutSeconds));
    if (process::InterruptSignal() != 0) throw Failure("interrupted");
    if (!server_) return NotServing(program, warning);
    program_ = program;
  }
  return server_.get();
}

// The server is dropped where it may be on its way out.
SimulatorPass SimulatorSession::PassOf(const ServedRun& run, const std::string& program,
                                       const std::string& circuit) {
  SimulatorPass pass;
  switch (run.kind) {
    case ServedRun::Kind::kAnswered:
      pass.refused = run.answer.outcome == sim::serve::Outcome::kRefused;
      pass.reason = run.answer.reason;
      // After anything but success a server may end by itself; the next pass gets a fresh one
      // rather than a request lost to a process on its way out.
      if (run.answer.outcome != sim::serve::Outcome::kDone) server_.reset();
      break;
    case ServedRun::Kind::kUnreadable:
      // a program that does not keep to the protocol may not end at its input's end
      server_->Kill();
      server_.reset();
      throw Failure(
          "The circuit simulator \"" + program + "\" answered " + Quoted(run.line) +
          " to the request to run \"" + circuit + "\", " +
          (run.problem.empty() ? "which is no answer of etherm-sim --serve" : run.problem));
    case ServedRun::Kind::kEnded:
      server_.reset();
      pass.endingSignal = run.ended.endingSignal;
      break;
    case ServedRun::Kind::kTimedOut:
      server_.reset();
      pass.timedOut = true;
      break;
  }
  return pass;
}

SimulatorPass SimulatorSession::RunFile(const std::string& program, const std::string& circuit,
                                        double timeoutSeconds,
                                        const std::function<void(double)>& progress) {
  std::string warning;
  SimulatorServer* server = Server(program, timeoutSeconds, &warning);
  if (server == nullptr) {
    SimulatorPass pass = OneShotPass(program, circuit, timeoutSeconds);
    pass.warning = warning;
    return pass;
  }
  const ServedRun run = server->Run(circuit, timeoutSeconds, progress);
  return PassOf(run, program, circuit);
}

SimulatorTextPass SimulatorSession::RunText(const std::string& program, const std::string& circuit,
                                            const std::string& text, double timeoutSeconds) {
  SimulatorTextPass result;
  // Escaping at most doubles the fields; the rest of the line is short.
  if (2 * (text.size() + circuit.size()) + 64 > sim::serve::kLongestRequestLine) return result;
  SimulatorServer* server = Server(program, timeoutSeconds, &result.pass.warning);
  if (server == nullptr) return result;
  sim::serve::Request request{circuit, 0, sim::serve::Verb::kText};
  request.text = text;
  ServedRun run = server->Ask(std::move(request), timeoutSeconds);
  result.served = true;
  result.pass = PassOf(run, program, circuit);
  if (run.kind == ServedRun::Kind::kAnswered) {
    if (run.answer.outcome == sim::serve::Outcome::kDone) {
      result.probeData = std::move(run.data);
    } else {
      result.listing = std::move(run.listing);
    }
  }
  return result;
}

bool SimulatorSession::ServesPausedTransients(const std::string& program, double readySeconds) {
  if (ServingSwitchedOff()) return false;
  if (!pausedServer_) pausedServer_ = SimulatorServer::Start(program, readySeconds);
  if (process::InterruptSignal() != 0) throw Failure("interrupted");
  return pausedServer_ != nullptr;
}

std::unique_ptr<PausedRun> SimulatorSession::BeginPaused(
    const std::string& program, const std::string& circuit, double timeoutSeconds,
    const std::vector<sim::serve::PowerShadow>& shadow) {
  return std::make_unique<PausedTransient>(program, circuit, timeoutSeconds, shadow,
                                           std::move(pausedServer_));
}

}  // namespace etherm
