#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "netlist/circuit_line.h"

namespace etherm {

// Sources in a transient circuit file keep their absolute timing: each window starts at the
// simulator's time 0 while its absolute start is windowStartTime, so every time of a source
// function becomes "{time-startTimeText}" (a braced time "{expr}" becomes
// "{(expr)-startTimeText}"), where startTimeText is windowStartTime with 10 decimals, cut to 12
// characters. Sources whose timing cannot be carried this way are refused with a failure that
// quotes their line; the transient writer meets them while writing the first window, so a
// transient analysis with such a source stops before the simulator first runs.

// A PWL list that continues on "+" lines after its source line, or a source line without a
// time function whose "+" lines must not add one.
struct OpenPointList {
  bool open = false;
  bool closedAbove = false;  // "+" lines after the list may still add options to it
  bool plainAbove = false;   // "+" lines after a DC or AC source may not add a time function
  bool nextIsTime = true;
  int valueCount = 0;
  std::string sourceLine;  // quoted by failures
};

// An independent source line (first letter V or I). The function is the fourth field (fields
// separated by blanks, tabs or commas; parameters read by spice::ParseParameters, so blanks,
// tabs and commas separate them and a {expression} is one whatever it holds):
// - PULSE (delay = 3rd parameter) and SIN/SINE (delay = 4th): the line up to the delay, the
//   shifted delay, the rest up to the ')'; text after it is dropped. A missing delay or ')' is
//   a failure.
// - PWL: every time point shifted; the list may continue on "+" lines (points is then left
//   open); text after the ')' is kept, but a repeat (r=) is refused.
// - EXP: both delays shifted (the first inserted as "{0-startTimeText}" when it is missing;
//   the second, when missing, follows the first as its default does); text after ')' dropped.
// - SFFM(VO VA FC MDI FS PHASEC PHASES): each phase (in degrees, 0 when missing) becomes
//   "{PHASE+360*F*startTimeText}" with F its frequency (FC or FS), numbers written as plain
//   digits and expressions in parentheses; missing phases are appended. FC or FS missing or 0
//   (ngspice then takes them from the window's length) is a failure; text after ')' dropped.
// - AM, TRNOISE, TRRANDOM, PAT: refused.
// - anything else (DC and AC values): the line up to position 120, blank padded; a time
//   function later on the line (after a DC value) is refused.
void WriteTransientSourceLine(CircuitLines& lines, OpenPointList& points);

// Lines after a PWL source line: while its list is open, "+" lines continue it and any other
// line but a comment or blank line is a failure (the list never closed); after it closed, "+"
// lines are copied unless they ask for a repeat. After a DC or AC source, "+" lines are copied
// unless they name a time function, which would go unshifted: that is a failure quoting the "+"
// line. Returns false, with nothing written, for a line that does not belong to the source
// above.
bool WritePointListContinuation(CircuitLines& lines, OpenPointList& points);

// The end of the circuit: a PWL list still open is a failure.
void CheckPointListClosed(const CircuitLines& lines, const OpenPointList& points);

// A behavioural or controlled source (first letter B, E or G) whose expression uses TIME
// restarts its waveform in every window; it is refused.
void CheckTimeDependentExpression(const CircuitLines& lines);

// The edits behind the writers above, one per kind of source: a line's text in (without its
// line end), the text to write out (without its line end). A line that cannot be carried throws
// Failure with the reason alone; the writers add the file's name and quote the line.
namespace source_edit {

// startTime with 10 decimals, cut to 12 characters: the text every shifted time subtracts.
std::string StartTimeText(double startTime);

// A source's fourth field: where it starts (the line's length when there is none) and its name,
// the field up to '(' in upper case ("PULSE", "DC", "5").
struct SourceFunction {
  std::size_t start = 0;
  std::string name;
};
SourceFunction FindSourceFunction(std::string_view line);

// True for the functions whose timing a window shifts (PULSE, SIN, SINE, PWL, EXP, SFFM).
bool IsShiftedFunction(std::string_view name);

// The whole line of an independent source, whatever its function; PWL lists start in points.
std::string SourceLine(std::string_view line, std::string_view startTimeText,
                       OpenPointList& points);

// PULSE and SIN: the parameter at delayIndex (0-based: 2 for PULSE, 3 for SIN) shifted; kind
// ("pulse", "sine") names the source in failures.
std::string DelayedSource(std::string_view line, std::size_t functionStart, std::size_t delayIndex,
                          std::string_view kind, std::string_view startTimeText);
// EXP: both delays shifted.
std::string ExponentialSource(std::string_view line, std::size_t functionStart,
                              std::string_view startTimeText);
// SFFM: both phases moved by the start time.
std::string FrequencyModulatedSource(std::string_view line, std::size_t functionStart,
                                     std::string_view startTimeText);
// A DC or AC source: the line padded to 120 positions; a time function on it is refused.
std::string PlainSource(std::string_view line, std::size_t functionStart);
// The PWL points from offset `from` on (after the '(' or the '+'), every time shifted; the
// list's state carries over from line to line in points.
std::string PointList(std::string_view line, std::size_t from, OpenPointList& points,
                      std::string_view startTimeText);
// A line after a PWL source or a DC or AC source (see WritePointListContinuation): the text to
// write, or nothing when the line does not belong to the source.
std::optional<std::string> PointListContinuation(std::string_view line, OpenPointList& points,
                                                 std::string_view startTimeText);

// True for a B, E or G line whose expression names TIME.
bool UsesTime(std::string_view line);

}  // namespace source_edit

}  // namespace etherm
