#include "analysis/run_files.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "analysis/run_outputs.h"
#include "model/problem_file.h"
#include "netlist/circuit_line.h"
#include "netlist/circuit_temperature.h"
#include "simulator/run_simulator.h"
#include "spice_text/table_line.h"
#include "textio/failure.h"
#include "textio/number_text.h"

namespace etherm {

void AppendRunLog(const std::string& logName, std::string_view text) {
  TextFile log;
  log.OpenForAppending(logName);
  WriteText(log, text);
  WriteLineEnd(log);
  log.Close();
}

void AppendRunLogReal(const std::string& logName, std::string_view text, double value) {
  TextFile log;
  log.OpenForAppending(logName);
  WriteText(log, text);
  WriteReal(log, value);
  WriteLineEnd(log);
  log.Close();
}

void CreateEmptyFile(const std::string& name) {
  TextFile file;
  file.OpenForWriting(name);
  file.Close();
}

AccumulatedNames AccumulatedNamesOf(const std::string& baseName) {
  const RunFileNames names{baseName};
  return {names.Results(), names.Powers(), names.Temperatures()};
}

void CheckBaseNameLength(const std::string& baseName) {
  const std::filesystem::path path(baseName);
  const std::string name = path.filename().string();
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (most <= 0) most = NAME_MAX;
  const std::size_t longest = name.size() + kLongestRunNameTail;
  if (longest > static_cast<std::size_t>(most)) {
    throw Failure("The base name \"" + name + "\" is too long: it has " +
                  std::to_string(name.size()) + " characters, and the run makes file names of " +
                  std::to_string(kLongestRunNameTail) +
                  " more (an iteration's number and \".stan.part\"), where the folder takes " +
                  std::to_string(most) + "; use at most " +
                  std::to_string(static_cast<std::size_t>(most) - kLongestRunNameTail));
  }
}

RunStart PrepareRun(const RunRequest& request, RunOutputs& outputs, AnalysisKind analysis) {
  outputs.LockFolder();
  CheckBaseNameLength(request.baseName);
  RunStart run;
  run.baseName = request.baseName;
  run.problem = ReadProblemFile(request.baseName);
  if (analysis == AnalysisKind::kDc) {
    CheckDcProblem(run.problem);
  } else {
    CheckTransientProblem(run.problem);
  }
  run.problem = AtAmbient(std::move(run.problem), request.ambientTemperature);
  // Read once, where the first check of the circuit always read it: a missing file fails at
  // the same point of the run, and the run never sees the circuit change half-way.
  run.circuit = ReadCircuitText(request.baseName + ".cir");
  CheckCircuitForProblem(run.problem, run.circuit, analysis);
  if (const auto own = CircuitTemperatureSetting(run.circuit)) {
    run.circuitOwnTemperature = *own;
  } else if (request.ambientForCircuit) {
    // In the circuit's degrees, as the modelled devices get theirs: kelvin less 273.
    run.circuitTemperature = request.ambientTemperature - 273.0;
  }
  CheckSimulatorSetup();
  outputs.Check();
  if (request.listener != nullptr) request.listener->RunStarted(run);
  return run;
}

DeviceTable<double> BeginRun(const Problem& problem, RunOutputs& outputs,
                             const AccumulatedNames& names) {
  outputs.Begin();
  DeviceTable<double> temperatures{};
  for (int i = 1; i <= problem.deviceCount(); ++i) temperatures[i] = problem.network.ambient;
  CreateEmptyFile(outputs.Name(names.powers));
  CreateEmptyFile(outputs.Name(names.temperatures));
  CreateEmptyFile(outputs.Name(names.results));
  return temperatures;
}

void LogIterationStart(const std::string& logName, AnalysisListener* listener, int iteration) {
  AppendRunLog(logName, "startuj\xEA");
  // The number first: a display shows the status line with the iteration it belongs to.
  if (listener != nullptr) {
    listener->IterationStarted(iteration);
    listener->StatusChanged(StatusLine::kIteration, "startuję");
  }
}

std::vector<double> LineNumbers(std::string_view line) {
  return spice::ReadTableNumbers(line).values;
}

void ReportIteration(AnalysisListener* listener, int deviceCount, int iteration, double x,
                     std::optional<double> acceptedEnd, const DeviceTable<double>& given,
                     const DeviceTable<double>& computed, double simulatorSeconds,
                     std::vector<double> drift) {
  if (listener == nullptr) return;
  IterationReport report;
  report.iteration = iteration;
  report.x = x;
  report.acceptedEnd = acceptedEnd;
  for (int i = 1; i <= deviceCount; ++i) {
    report.givenTemperatures.push_back(given[i]);
    report.computedTemperatures.push_back(computed[i]);
    report.largestDeviation = std::max(report.largestDeviation, std::fabs(computed[i] - given[i]));
  }
  report.simulatorSeconds = simulatorSeconds;
  report.drift = std::move(drift);
  listener->IterationFinished(report);
}

void RequireMoreLines(TextFile& table, double wantedTime) {
  if (AtEndOfTokens(table)) {
    throw Failure("The table \"" + table.name() + "\" ends before a line at time " +
                  FormatExponent(wantedTime, 23).substr(1) + " s");
  }
}

double ReadTimedLine(TextFile& table, std::string* rest, double wantedTime) {
  RequireMoreLines(table, wantedTime);
  const double time = ReadReal(table);
  *rest = ReadString(table, kLineCapacity);
  SkipLine(table);
  return time;
}

void WriteRebuiltLine(TextFile& file, double time, const std::string& rest) {
  WriteReal(file, time);
  WriteChar(file, ' ');
  WriteText(file, rest);
  WriteLineEnd(file);
}

void DeleteIterationFiles(const IterationNames& iteration,
                          std::initializer_list<const char*> extensions) {
  for (const char* extension : extensions) {
    std::error_code ignored;
    std::filesystem::remove(iteration.FileName() + extension, ignored);
  }
}

void DeleteFailedIterationFiles(const IterationNames& iteration,
                                std::initializer_list<const char*> extensions) {
  if (iteration.text == IterationText(iteration.number)) {
    DeleteIterationFiles(iteration, extensions);
  }
}

void RemoveScratchOfAFullDisk(const IterationNames& iteration, std::string_view failureText,
                              std::initializer_list<const char*> extensions,
                              std::initializer_list<const char*> names) {
  constexpr unsigned long long kNearlyFull = 64 * 1024;
  struct statvfs disk {};
  const bool full = failureText == "Disk full" ||
                    (statvfs(".", &disk) == 0 &&
                     static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kNearlyFull);
  // A run refused by another's lock has no scratch of its own here.
  if (!full || !RunOutputs::FolderIsThisRuns()) return;
  DeleteFailedIterationFiles(iteration, extensions);
  for (const char* name : names) {
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
  }
}

std::string ShortNumber(double x) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
  return std::string(buf, res.ptr);
}

std::string TemperatureList(const Problem& problem, const DeviceTable<double>& temperatures) {
  std::string text;
  for (int i = 1; i <= problem.deviceCount(); ++i) {
    if (i > 1) text += ", ";
    text += problem.devices[static_cast<std::size_t>(i - 1)].name.Trimmed() + " " +
            FormatReal(temperatures[i], 0, 3) + " K";
  }
  return text;
}

}  // namespace etherm
