#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "model/analysis_listener.h"
#include "model/file_names.h"
#include "model/limits.h"
#include "netlist/circuit_check.h"
#include "netlist/circuit_writer.h"
#include "textio/text_file.h"

namespace etherm {

// Pieces the two drivers share: the run log, the accumulated files, the copying of table lines.

// Opens the run log (logName: RunOutputs::RunLogName) for appending, writes one line, closes
// it. Text in Windows-1250 bytes.
void AppendRunLog(const std::string& logName, std::string_view text);
// The same with a real in the 23-character exponent form after the text ("dc= ", "t0= ").
void AppendRunLogReal(const std::string& logName, std::string_view text, double value);

// Creates the named file empty (or empties it).
void CreateEmptyFile(const std::string& name);

struct AccumulatedNames {
  std::string results;       // baseName + ".wyn"
  std::string powers;        // baseName + ".moc"
  std::string temperatures;  // baseName + ".tem"
};
AccumulatedNames AccumulatedNamesOf(const std::string& baseName);

class RunOutputs;

// Everything a run can check before it touches a file: reads and checks baseName + ".par" for
// the analysis, then checks the circuit, the simulator and the outputs. A run refused here
// leaves the files of the last run as they were. Returns the run as it starts (the problem at
// the request's ambient, the circuit's temperature settings), which the listener is told.
// First of all it takes the folder's lock (RunOutputs::LockFolder) and checks that the longest
// file name the run makes from the base name fits the folder.
RunStart PrepareRun(const RunRequest& request, RunOutputs& outputs, AnalysisKind analysis);

// Throws Failure when a file name the run makes from `baseName` would be longer than the folder
// takes (usually 255 bytes): the longest is an iteration's with the most digits an iteration
// number has and the simulator's ".stan.part" after it.
void CheckBaseNameLength(const std::string& baseName);

// The start both analyses share once every check has passed: an empty run log and the three
// accumulated files created empty (under the names `outputs` gives them now). Returns every
// device's temperature at the start: the problem's ambient.
DeviceTable<double> BeginRun(const Problem& problem, RunOutputs& outputs,
                             const AccumulatedNames& names);

// The iteration a driver is at: its number, the digits its files were last named with and the
// node quantities its circuit writer took from the ".PROBE" line.
struct IterationNames {
  std::string baseName;
  std::int32_t number = 0;
  std::string text;
  ProbeNodeNames probeNodeNames;

  std::string FileName() const { return baseName + text; }  // without the extension
  // The writers' reading of the run: the problem, the names, the circuit as the run read it,
  // the iteration, the temperatures the devices get.
  CircuitWriterInput WriterInput(const RunStart& run,
                                 const DeviceTable<double>& temperatures) const {
    return {run.problem,  baseName,       run.circuit,           number,
            temperatures, probeNodeNames, run.circuitTemperature};
  }
  // Keeps what a circuit writer returned: the iteration text and the node quantities.
  void Keep(const WrittenCircuit& written) {
    text = written.iterationText;
    probeNodeNames = written.probeNodeNames;
  }
};

// Marks the start of iteration `iteration`, whose circuit file is written: "startuję" in the
// run log and on the window.
void LogIterationStart(const std::string& logName, AnalysisListener* listener, int iteration);

// The numbers of a table line: its tokens read as reals, up to the first that is not one.
std::vector<double> LineNumbers(std::string_view line);

// Tells the listener, when there is one, how an iteration ended: x is the sweep value or the
// window start, acceptedEnd the next window start (transient), given the temperatures the
// simulator had, computed those of the thermal model.
void ReportIteration(AnalysisListener* listener, int deviceCount, int iteration, double x,
                     std::optional<double> acceptedEnd, const DeviceTable<double>& given,
                     const DeviceTable<double>& computed, double simulatorSeconds,
                     std::vector<double> drift = {});

// Throws Failure naming the table and the wanted time when the table has no more numbers, so
// a copy that waits for a line that never comes ends instead of reading zeros for ever.
void RequireMoreLines(TextFile& table, double wantedTime);

// Reads one line of a table as its time and the rest of the line (up to 200 bytes, starting
// with the blank after the time) and skips to the next line. Throws Failure naming the table
// and the wanted time when the table has no more lines.
double ReadTimedLine(TextFile& table, std::string* rest, double wantedTime);

// Writes a rebuilt line: the time in the 23-character form, one blank, the rest, line end.
void WriteRebuiltLine(TextFile& file, double time, const std::string& rest);

// Deletes the iteration's files with these extensions, ignoring failures.
void DeleteIterationFiles(const IterationNames& iteration,
                          std::initializer_list<const char*> extensions);

// After a failure: deletes the current iteration's files with these extensions, when the run
// has named them (a text left from the iteration before would name files to keep).
void DeleteFailedIterationFiles(const IterationNames& iteration,
                                std::initializer_list<const char*> extensions);

// After a failure: when the disk of the working folder is full (the failure says so, or less
// than 64 KiB are left), deletes the current iteration's files with these extensions and the
// other named files, ignoring failures. They are cut short and only hold the space the user
// needs back; on a disk with room they stay, to show where the run stopped.
void RemoveScratchOfAFullDisk(const IterationNames& iteration, std::string_view failureText,
                              std::initializer_list<const char*> extensions,
                              std::initializer_list<const char*> names);

// x in at most 12 characters ("1.5", "0.00015", "1e-07"), for status lines and messages.
std::string ShortNumber(double x);

// The temperatures of devices 1..deviceCount as "300.1 K, 310.2 K", for failure texts.
std::string TemperatureList(const Problem& problem, const DeviceTable<double>& temperatures);

}  // namespace etherm
