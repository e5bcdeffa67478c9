#include "netlist/source_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/circuit_line.h"
#include "spice_text/ascii_case.h"
#include "spice_text/parameters.h"
#include "spice_text/spice_number.h"
#include "spice_text/words.h"
#include "textio/failure.h"
#include "textio/number_text.h"
#include "textio/text_file.h"

namespace etherm {

namespace source_edit {

namespace {

constexpr int kStartTimeTextLength = 12;

// Functions whose waveform a window cannot continue: an amplitude modulation, and noise and
// pattern sources that restart their sequence.
constexpr std::array<std::string_view, 4> kRefusedFunctions = {"AM", "TRNOISE", "TRRANDOM", "PAT"};
constexpr std::array<std::string_view, 6> kShiftedFunctions = {"PULSE", "SIN", "SINE",
                                                               "PWL",   "EXP", "SFFM"};

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The fields of a source line as the function is looked for: separated by blanks, tabs and
// commas, nothing grouped, so a '(' left open does not hide a function after it.
constexpr spice::WordRules kSourceFields{" \t,", spice::Grouping::kNone};

bool IsTimeFunction(std::string_view name) {
  return IsOneOf(name, kShiftedFunctions) || IsOneOf(name, kRefusedFunctions);
}

// A field's function name: the field up to '(' in upper case.
std::string FunctionName(std::string_view field) {
  return spice::ToUpper(field.substr(0, field.find('(')));
}

// The name of the first time function among the fields from offset `from` on, outside the
// end-of-line comment; empty when there is none.
std::string TimeFunctionFrom(std::string_view line, std::size_t from) {
  const std::string_view code = line.substr(0, spice::CommentStart(line));
  if (from >= code.size()) return "";
  for (const spice::Word& field : spice::SplitWords(code.substr(from), kSourceFields)) {
    std::string name = FunctionName(field.text);
    if (IsTimeFunction(name)) return name;
  }
  return "";
}

std::string ShiftedTime(std::string_view time, std::string_view startTimeText) {
  const std::string start(startTimeText);
  if (time.size() >= 2 && time.front() == '{' && time.back() == '}') {
    return "{(" + std::string(time.substr(1, time.size() - 2)) + ")-" + start + "}";
  }
  return "{" + std::string(time) + "-" + start + "}";
}

// Where the parameters start after the function name: after the '(' that follows it (blanks
// and tabs may stand between), or right after the name when no '(' follows.
struct ListStart {
  std::size_t from = 0;
  bool parenthesis = false;
};

ListStart FindListStart(std::string_view line, std::size_t functionStart) {
  std::size_t p = functionStart;
  while (p < line.size() && line[p] != '(' && !spice::IsBlank(line[p])) ++p;
  const std::size_t nameEnd = p;
  while (p < line.size() && spice::IsBlank(line[p])) ++p;
  if (p < line.size() && line[p] == '(') return {p + 1, true};
  return {nameEnd, false};
}

// The parameter list after '(', or a failure naming the function.
spice::ParameterList ParenthesisedList(std::string_view line, std::size_t functionStart,
                                       std::string_view name, std::size_t* open) {
  const ListStart start = FindListStart(line, functionStart);
  if (!start.parenthesis) throw Failure(std::string(name) + " source without \"(\"");
  *open = start.from - 1;
  spice::ParameterList list = spice::ParseParameters(line, start.from);
  if (!list.close) throw Failure(std::string(name) + " source without \")\"");
  return list;
}

// The line from `from` on with the parameters replaced by edit(i, text) and the text between
// them kept, up to the end offset `to`; `after` is appended after the last parameter.
template <class Edit>
std::string EditParameters(std::string_view line, std::size_t from, std::size_t to,
                           const std::vector<spice::Parameter>& parameters, Edit edit,
                           const std::string& after = "") {
  std::string text;
  std::size_t p = from;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const spice::Field& whole = parameters[i].whole;
    text.append(line.substr(p, whole.offset - p));
    text += edit(i, whole.text);
    p = whole.end();
  }
  text += after;
  text.append(line.substr(p, to - p));
  return text;
}

// A parameter as an operand of a phase expression: a number as plain digits, so the expression
// does not rest on how the expression parser reads scale letters and units; an expression (or
// anything else) in parentheses.
std::string PhaseOperand(std::string_view text) {
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    return "(" + std::string(text.substr(1, text.size() - 2)) + ")";
  }
  const std::optional<double> value = spice::ParseSpiceNumber(text).value;
  if (!value) return "(" + std::string(text) + ")";
  std::array<char, 400> buffer{};
  auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr - buffer.data() > 24) {
    result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value);
  }
  const std::string plain(buffer.data(), result.ptr);
  return *value < 0 ? "(" + plain + ")" : plain;
}

// True when the entries from `from` on ask for a repeat (r=...), which would repeat from a time
// the window shift has moved.
bool AsksForRepeat(std::string_view line, std::size_t from) {
  return spice::FindParameter(spice::ParseParameters(line, from).parameters, "r") != nullptr;
}

[[noreturn]] void RefuseRepeat() {
  throw Failure(
      "PWL source with a repeat (r=): its timing cannot be carried from one time window to the "
      "next");
}

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), spice::IsBlank);
}

bool IsIdentifierChar(char c) {
  return spice::IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string StartTimeText(double startTime) {
  return FormatReal(startTime, kStartTimeTextLength, 10).substr(0, kStartTimeTextLength);
}

SourceFunction FindSourceFunction(std::string_view line) {
  const std::vector<spice::Word> fields = spice::SplitWords(line, kSourceFields);
  if (fields.size() < 4) return {line.size(), ""};
  return {fields[3].offset, FunctionName(fields[3].text)};
}

bool IsShiftedFunction(std::string_view name) {
  return IsOneOf(name, kShiftedFunctions);
}

std::string DelayedSource(std::string_view line, std::size_t functionStart, std::size_t delayIndex,
                          std::string_view kind, std::string_view startTimeText) {
  const spice::ParameterList list =
      spice::ParseParameters(line, FindListStart(line, functionStart).from);
  if (list.parameters.size() <= delayIndex) {
    throw Failure(std::string(kind) + " source without its delay (write 0 if it has none)");
  }
  if (!list.close) throw Failure(std::string(kind) + " source without \")\"");
  const spice::Field& delay = list.parameters[delayIndex].whole;
  return std::string(line.substr(0, delay.offset)) + ShiftedTime(delay.text, startTimeText) +
         std::string(line.substr(delay.end(), *list.close + 1 - delay.end()));
}

// EXP(V1 V2 TD1 TAU1 TD2 TAU2).
std::string ExponentialSource(std::string_view line, std::size_t functionStart,
                              std::string_view startTimeText) {
  std::size_t open = 0;
  const spice::ParameterList list = ParenthesisedList(line, functionStart, "EXP", &open);
  const std::vector<spice::Parameter>& parameters = list.parameters;
  if (parameters.size() < 2) throw Failure("EXP source without its two values");
  // Without a first delay the rise would start again at every window start.
  const std::string firstDelay =
      parameters.size() == 2 ? " " + ShiftedTime("0", startTimeText) : std::string();
  const auto edit = [&](std::size_t i, std::string_view text) {
    return i == 2 || i == 4 ? ShiftedTime(text, startTimeText) : std::string(text);
  };
  return std::string(line.substr(0, open + 1)) +
         EditParameters(line, open + 1, *list.close + 1, parameters, edit, firstDelay);
}

// SFFM(VO VA FC MDI FS PHASEC PHASES), phases in degrees: the waveform at absolute time
// t = t' + start is the window's own waveform with PHASEC + 360 FC start and PHASES + 360 FS start.
// FC or FS missing or 0 would be taken from each window's length, which no phase can carry.
std::string FrequencyModulatedSource(std::string_view line, std::size_t functionStart,
                                     std::string_view startTimeText) {
  std::size_t open = 0;
  const spice::ParameterList list = ParenthesisedList(line, functionStart, "SFFM", &open);
  const std::vector<spice::Parameter>& parameters = list.parameters;
  const auto text = [&](std::size_t i) { return parameters[i].whole.text; };
  const auto isZero = [](std::string_view word) {
    const std::optional<double> value = spice::ParseSpiceNumber(word).value;
    return value && *value == 0.0;
  };
  if (parameters.size() < 5 || isZero(text(2)) || isZero(text(4))) {
    throw Failure(
        "SFFM source without its carrier frequency FC or signal frequency FS: FC and FS must be "
        "given (not 0), since ngspice would otherwise take them from each time window's length");
  }
  const auto shiftedPhase = [&](std::size_t phase, std::size_t frequency) {
    std::string expression = "{";
    if (phase < parameters.size()) expression += PhaseOperand(text(phase)) + "+";
    return expression + "360*" + PhaseOperand(text(frequency)) + "*" + std::string(startTimeText) +
           "}";
  };
  const auto edit = [&](std::size_t i, std::string_view parameter) {
    if (i == 5) return shiftedPhase(5, 2);
    if (i == 6) return shiftedPhase(6, 4);
    return std::string(parameter);
  };
  std::string missing;
  if (parameters.size() < 6) missing += " " + shiftedPhase(5, 2);
  if (parameters.size() < 7) missing += " " + shiftedPhase(6, 4);
  return std::string(line.substr(0, open + 1)) +
         EditParameters(line, open + 1, *list.close + 1, parameters, edit, missing);
}

std::string PlainSource(std::string_view line, std::size_t functionStart) {
  if (const std::string name = TimeFunctionFrom(line, functionStart); !name.empty()) {
    throw Failure(name +
                  " after the source's DC or AC value: a transient analysis carries a time "
                  "function only right after the nodes");
  }
  std::string text(line);
  if (text.size() < static_cast<std::size_t>(kPaddedLineLength)) {
    text.resize(static_cast<std::size_t>(kPaddedLineLength), ' ');
  }
  return text;
}

std::string PointList(std::string_view line, std::size_t from, OpenPointList& points,
                      std::string_view startTimeText) {
  const spice::ParameterList list = spice::ParseParameters(line, from);
  const std::vector<spice::Parameter>& parameters = list.parameters;
  // A list that cannot be carried fails before its state changes.
  if (list.close) {
    const bool oddCount = parameters.size() % 2 == 1;
    const bool endsOnTime = points.nextIsTime == oddCount;
    const int values =
        points.valueCount + static_cast<int>(parameters.size() + (points.nextIsTime ? 0 : 1)) / 2;
    if (values == 0) throw Failure("PWL source without points");
    if (endsOnTime) throw Failure("PWL source with a time point without its value");
    if (AsksForRepeat(line, *list.close + 1)) RefuseRepeat();
  }
  const auto edit = [&](std::size_t, std::string_view text) {
    const bool time = points.nextIsTime;
    points.nextIsTime = !points.nextIsTime;
    if (time) return ShiftedTime(text, startTimeText);
    ++points.valueCount;
    return std::string(text);
  };
  std::string text =
      std::string(line.substr(0, from)) + EditParameters(line, from, line.size(), parameters, edit);
  if (list.close) {
    points.open = false;
    points.closedAbove = true;
  }
  return text;
}

std::optional<std::string> PointListContinuation(std::string_view line, OpenPointList& points,
                                                 std::string_view startTimeText) {
  if (!points.open && !points.closedAbove && !points.plainAbove) return std::nullopt;
  if (IsBlankLine(line) || spice::IsCommentLine(line)) return std::string(line);
  if (spice::IsContinuationLine(line)) {
    const std::size_t from = line.find('+') + 1;
    if (points.plainAbove) {
      // ngspice joins the line to the source's, so the function would run unshifted.
      if (const std::string name = TimeFunctionFrom(line, from); !name.empty()) {
        throw Failure(name +
                      " on a \"+\" line after its source's line: a transient analysis carries "
                      "a time function only on the source's own line, right after the nodes");
      }
      return std::string(line);
    }
    if (points.open) return PointList(line, from, points, startTimeText);
    if (AsksForRepeat(line, from)) RefuseRepeat();
    return std::string(line);
  }
  if (points.open) throw Failure("PWL source without \")\"");
  points.closedAbove = false;
  points.plainAbove = false;
  return std::nullopt;
}

std::string SourceLine(std::string_view line, std::string_view startTimeText,
                       OpenPointList& points) {
  const SourceFunction function = FindSourceFunction(line);
  const std::string& name = function.name;
  if (name == "PULSE") return DelayedSource(line, function.start, 2, "pulse", startTimeText);
  if (name == "SIN" || name == "SINE") {
    return DelayedSource(line, function.start, 3, "sine", startTimeText);
  }
  if (name == "PWL") {
    const ListStart start = FindListStart(line, function.start);
    if (!start.parenthesis) throw Failure("PWL source without \"(\"");
    points = OpenPointList{};
    points.open = true;
    points.sourceLine = std::string(line);
    return PointList(line, start.from, points, startTimeText);
  }
  if (name == "EXP") return ExponentialSource(line, function.start, startTimeText);
  if (name == "SFFM") return FrequencyModulatedSource(line, function.start, startTimeText);
  if (IsOneOf(name, kRefusedFunctions)) {
    throw Failure(name +
                  " source: its waveform cannot be carried from one time window to the next, so "
                  "a transient analysis cannot use it");
  }
  std::string text = PlainSource(line, function.start);
  points = OpenPointList{};
  points.plainAbove = true;
  return text;
}

bool UsesTime(std::string_view line) {
  const char first = line.empty() ? ' ' : spice::UpperChar(line[0]);
  if (first != 'B' && first != 'E' && first != 'G') return false;
  // The expression follows the nodes: after the first '=', '{' or quote.
  const std::size_t start = line.find_first_of("={'");
  if (start == std::string_view::npos) return false;
  for (std::size_t p = start; p + 4 <= line.size(); ++p) {
    if (spice::EqualNoCase(line.substr(p, 4), "TIME") && !IsIdentifierChar(line[p - 1]) &&
        (p + 4 == line.size() || !IsIdentifierChar(line[p + 4]))) {
      return true;
    }
  }
  return false;
}

}  // namespace source_edit

void WriteTransientSourceLine(CircuitLines& lines, OpenPointList& points) {
  const std::string line = lines.lineBuffer.Text();
  const std::string startTimeText = source_edit::StartTimeText(lines.windowStartTime);
  std::string text;
  try {
    text = source_edit::SourceLine(line, startTimeText, points);
  } catch (const Failure& failure) {
    ThrowLineFailure(lines, failure.what());
  }
  if (source_edit::IsShiftedFunction(source_edit::FindSourceFunction(line).name)) {
    lines.startTimeText = startTimeText;
  }
  WriteText(lines.output, text);
  WriteLineEnd(lines.output);
}

bool WritePointListContinuation(CircuitLines& lines, OpenPointList& points) {
  const std::string line = lines.lineBuffer.Text();
  // A PWL list's failures quote its source line, where the list starts.
  const std::string quoted = points.plainAbove ? line : points.sourceLine;
  std::optional<std::string> text;
  try {
    text = source_edit::PointListContinuation(line, points, lines.startTimeText);
  } catch (const Failure& failure) {
    ThrowQuotedFailure(lines, failure.what(), quoted);
  }
  if (!text) return false;
  WriteText(lines.output, *text);
  WriteLineEnd(lines.output);
  return true;
}

void CheckPointListClosed(const CircuitLines& lines, const OpenPointList& points) {
  if (points.open) ThrowQuotedFailure(lines, "PWL source without \")\"", points.sourceLine);
}

void CheckTimeDependentExpression(const CircuitLines& lines) {
  if (source_edit::UsesTime(lines.lineBuffer.Text())) {
    ThrowLineFailure(lines,
                     "source whose expression uses TIME: its waveform would start again in "
                     "every time window, so a transient analysis cannot use it");
  }
}

}  // namespace etherm
