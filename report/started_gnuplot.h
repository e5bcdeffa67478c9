#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "process/child.h"

namespace etherm::report {

// gnuplot started before its script exists, so that its start (about a third of a plot's CPU
// time) happens while the analysis runs. The script follows once the results are written; the
// pictures are those of a gnuplot started for the script alone. (Warming it up further does not
// pay: its fonts load in about a millisecond, and drawing is what the rest of the time goes to.)
class StartedGnuplot {
 public:
  // Starts `program` (looked up in PATH unless it holds a slash), its input open and empty.
  // Nothing when it cannot be started: a plot then starts its own.
  static std::unique_ptr<StartedGnuplot> Start(const std::string& program = "gnuplot");

  // Sends `script` and the end of its input, and waits for it as process::Run does (killed after
  // `timeout`, what it wrote on standard error kept). Once only. kNotStarted (nothing ran) when
  // the process ended before it took the script: a fresh one must draw it.
  process::ChildResult Run(std::string_view script, std::chrono::milliseconds timeout) {
    return child_->Finish(script, timeout);
  }
  const std::string& program() const { return program_; }

 private:
  StartedGnuplot(std::string program, std::unique_ptr<process::StartedChild> child)
      : program_(std::move(program)), child_(std::move(child)) {}

  std::string program_;
  std::unique_ptr<process::StartedChild> child_;  // closed, and killed if it lingers, on leaving
};

}  // namespace etherm::report
