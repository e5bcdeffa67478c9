#include "report/started_gnuplot.h"

namespace etherm::report {

namespace {
// How long the start of the program may take; a plot of its own has the same bound.
constexpr std::chrono::seconds kStartLimit{5};
}  // namespace

std::unique_ptr<StartedGnuplot> StartedGnuplot::Start(const std::string& program) {
  std::unique_ptr<process::StartedChild> child =
      process::StartedChild::Start({program}, /*searchPath=*/true, kStartLimit);
  if (child == nullptr) return nullptr;
  return std::unique_ptr<StartedGnuplot>(new StartedGnuplot(program, std::move(child)));
}

}  // namespace etherm::report
