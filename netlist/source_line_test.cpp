#include "netlist/source_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/failure.h"

namespace etherm {
namespace {

using namespace source_edit;

constexpr std::string_view kStart = "0.0000900000";

std::string Padded(std::string text) {
  text.resize(std::max<std::size_t>(text.size(), 120), ' ');
  return text;
}

// The lines as the transient writer edits them one after the other: a line a PWL list claims
// goes to it, any other V or I line is a source line; a line neither takes reads "(not a
// source)". A failure ends the lines with "failure: " and its text.
std::vector<std::string> Edit(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  OpenPointList points;
  try {
    for (const std::string& line : lines) {
      if (std::optional<std::string> text = PointListContinuation(line, points, kStart)) {
        out.push_back(*text);
      } else if (!line.empty() &&
                 (line[0] == 'V' || line[0] == 'v' || line[0] == 'I' || line[0] == 'i')) {
        out.push_back(SourceLine(line, kStart, points));
      } else {
        out.push_back("(not a source)");
      }
    }
    if (points.open) out.push_back("(list open)");
  } catch (const Failure& failure) {
    out.push_back(std::string("failure: ") + failure.what());
  }
  return out;
}

struct SourceCase {
  const char* what;
  std::vector<std::string> in;
  std::vector<std::string> out;
};

const std::string kSffmFrequencies =
    "failure: SFFM source without its carrier frequency FC or signal frequency FS: FC and FS must "
    "be given (not 0), since ngspice would otherwise take them from each time window's length";

TEST(SourceEdits, EachSourceLineIsEditedExactly) {
  // clang-format off
  const SourceCase cases[] = {
      // DC and AC values: copied, padded to 120.
      {"DC value", {"V3 1 0 DC 5"}, {Padded("V3 1 0 DC 5")}},
      {"bare value", {"I3 1 0 1U"}, {Padded("I3 1 0 1U")}},
      {"no value", {"I3 1 0"}, {Padded("I3 1 0")}},
      {"longer than 120: whole", {"V4 1 0 DC 5 AC 1 ; " + std::string(130, 'c')},
       {"V4 1 0 DC 5 AC 1 ; " + std::string(130, 'c')}},
      {"function in a comment", {"V3 1 0 DC 5 ; PULSE(0 1)"}, {Padded("V3 1 0 DC 5 ; PULSE(0 1)")}},
      {"function after a DC value", {"V1 1 0 DC 0 PULSE(0 5 1u 1n 1n 1u 2u)"},
       {"failure: PULSE after the source's DC or AC value: a transient analysis carries a time "
        "function only right after the nodes"}},
      {"function after a tab and a DC value", {"v1 1 0 dc 0\tpwl(0 0 1u 5)"},
       {"failure: PWL after the source's DC or AC value: a transient analysis carries a time "
        "function only right after the nodes"}},
      {"function after a comma", {"V1 1 0 0,sin(0 1 1k 0)"},
       {"failure: SIN after the source's DC or AC value: a transient analysis carries a time "
        "function only right after the nodes"}},

      {"DC source continued on '+' lines", {"V3 1 0", "* c", "+ DC 5", "+ AC 1 ; sin(0 1 1k)"},
       {Padded("V3 1 0"), "* c", "+ DC 5", "+ AC 1 ; sin(0 1 1k)"}},
      {"time function on a '+' line", {"V1 1 0 DC 0", "+ AC 1,sin(0 1 1k 0)"},
       {Padded("V1 1 0 DC 0"),
        "failure: SIN on a \"+\" line after its source's line: a transient analysis carries a "
        "time function only on the source's own line, right after the nodes"}},

      // PULSE and SIN: the delay shifted, text after ')' dropped.
      {"pulse", {"V1 2 0 PULSE(0 5 1u 1n 1n 10u 20u) AC 1"},
       {"V1 2 0 PULSE(0 5 {1u-0.0000900000} 1n 1n 10u 20u)"}},
      {"pulse with commas", {"V1 2 0 PULSE(0,5,1u,1n,1n,10u,20u)"},
       {"V1 2 0 PULSE(0,5,{1u-0.0000900000},1n,1n,10u,20u)"}},
      {"pulse with tabs", {"V1\t2\t0\tPULSE(0\t5\t1u\t1n)"},
       {"V1\t2\t0\tPULSE(0\t5\t{1u-0.0000900000}\t1n)"}},
      {"pulse in lower case, odd spacing", {"i1  2 0  pulse (  0   5  1u )"},
       {"i1  2 0  pulse (  0   5  {1u-0.0000900000} )"}},
      {"pulse with a braced delay", {"V1 2 0 PULSE(0 5 {td + f(1, 2)} 1n)"},
       {"V1 2 0 PULSE(0 5 {(td + f(1, 2))-0.0000900000} 1n)"}},
      {"pulse without its delay", {"V1 1 0 PULSE(0 5)"},
       {"failure: pulse source without its delay (write 0 if it has none)"}},
      {"pulse without ')'", {"V1 1 0 PULSE(0 5 1u 1n 1n"}, {"failure: pulse source without \")\""}},
      {"pulse without parentheses", {"V1 1 0 PULSE 0 5 1u 1n"},
       {"failure: pulse source without \")\""}},
      {"sine", {"V2 1 0 SIN(0 1 1k 2m 0 0)"}, {"V2 1 0 SIN(0 1 1k {2m-0.0000900000} 0 0)"}},
      {"sine with commas, named SINE", {"V2 1 0 sine(0, 1, 1k, 2m)"},
       {"V2 1 0 sine(0, 1, 1k, {2m-0.0000900000})"}},
      {"sine without its delay", {"V1 1 0 SIN(0 1 1k)"},
       {"failure: sine source without its delay (write 0 if it has none)"}},

      // PWL: every time shifted, on its line and on '+' lines.
      {"PWL", {"V5 1 0 PWL(0 0 1u 5 2u 0)"},
       {"V5 1 0 PWL({0-0.0000900000} 0 {1u-0.0000900000} 5 {2u-0.0000900000} 0)"}},
      {"PWL with commas, a braced time and td kept", {"V5 1 0 pwl (0,0, 1u,5 {t2 + 1u},0) td=1u"},
       {"V5 1 0 pwl ({0-0.0000900000},0, {1u-0.0000900000},5 {(t2 + 1u)-0.0000900000},0) td=1u"}},
      {"PWL on '+' lines, comments and blank lines between",
       {"I5 1 0 PWL(0 0", "* ramp", "", "+ 1u 5 2u", "  + 0) ; end", "+ td=1u", "R1 1 0 1k"},
       {"I5 1 0 PWL({0-0.0000900000} 0", "* ramp", "", "+ {1u-0.0000900000} 5 {2u-0.0000900000}",
        "  + 0) ; end", "+ td=1u", "(not a source)"}},
      {"PWL left open", {"V5 1 0 PWL(0 0", "+ 1u 5"},
       {"V5 1 0 PWL({0-0.0000900000} 0", "+ {1u-0.0000900000} 5", "(list open)"}},
      {"PWL not closed before the next element", {"V5 1 0 PWL(0 0", "R1 1 0 1k"},
       {"V5 1 0 PWL({0-0.0000900000} 0", "failure: PWL source without \")\""}},
      {"PWL repeat", {"V5 1 0 PWL(0 0 1u 5) R=0"},
       {"failure: PWL source with a repeat (r=): its timing cannot be carried from one time "
        "window to the next"}},
      {"PWL repeat on a '+' line", {"V5 1 0 PWL(0 0 1u 5)", "+ td=1u, r = 0"},
       {"V5 1 0 PWL({0-0.0000900000} 0 {1u-0.0000900000} 5)",
        "failure: PWL source with a repeat (r=): its timing cannot be carried from one time "
        "window to the next"}},
      {"PWL time without its value", {"V5 1 0 PWL(0 0 1u)"},
       {"failure: PWL source with a time point without its value"}},
      {"PWL without points", {"V5 1 0 PWL( )"}, {"failure: PWL source without points"}},
      {"PWL without '('", {"V5 1 0 PWL 0 0 1u 5"}, {"failure: PWL source without \"(\""}},

      // EXP: both delays shifted.
      {"EXP", {"V7 1 0 EXP(0 1 1u 1u 5u 1u) AC 1"},
       {"V7 1 0 EXP(0 1 {1u-0.0000900000} 1u {5u-0.0000900000} 1u)"}},
      {"EXP without delays gets the first", {"V7 1 0 exp( 0, 1 )"},
       {"V7 1 0 exp( 0, 1 {0-0.0000900000} )"}},
      {"EXP with one value", {"V7 1 0 EXP(1)"}, {"failure: EXP source without its two values"}},
      {"EXP without ')'", {"V7 1 0 EXP(0 1 1u"}, {"failure: EXP source without \")\""}},
      {"EXP without '('", {"V7 1 0 EXP 0 1"}, {"failure: EXP source without \"(\""}},

      // SFFM: both phases moved.
      {"SFFM", {"V6 1 0 SFFM(0 1 40k 1.5 8k 30 10) AC 1"},
       {"V6 1 0 SFFM(0 1 40k 1.5 8k {30+360*40000*0.0000900000} {10+360*8000*0.0000900000})"}},
      {"SFFM without phases", {"I6 1 0 sffm (0 1m 1MEG 2 10k)"},
       {"I6 1 0 sffm (0 1m 1MEG 2 10k {360*1000000*0.0000900000} {360*10000*0.0000900000})"}},
      {"SFFM with braced values and commas", {"V6 1 0 SFFM(0,1,{fc},1.5,2.5e3,{ph*2},-45)"},
       {"V6 1 0 SFFM(0,1,{fc},1.5,2.5e3,{(ph*2)+360*(fc)*0.0000900000},"
        "{(-45)+360*2500*0.0000900000})"}},
      {"SFFM without FS", {"V6 1 0 SFFM(0 1 10k 5)"}, {kSffmFrequencies}},
      {"SFFM with FS 0", {"V6 1 0 SFFM(0 1 10k 5 0MEG 30)"}, {kSffmFrequencies}},
      {"SFFM without ')'", {"V6 1 0 SFFM(0 1 10k 5 1k"}, {"failure: SFFM source without \")\""}},

      // Functions no window can continue.
      {"AM", {"V8 1 0 AM(1 0 1k 10k 0)"},
       {"failure: AM source: its waveform cannot be carried from one time window to the next, so "
        "a transient analysis cannot use it"}},
      {"noise in lower case", {"V8 1 0 trnoise(0 1n 0 0)"},
       {"failure: TRNOISE source: its waveform cannot be carried from one time window to the "
        "next, so a transient analysis cannot use it"}},
  };
  // clang-format on
  for (const SourceCase& c : cases) EXPECT_EQ(Edit(c.in), c.out) << c.what;
}

TEST(SourceEdits, StartTimeTextHasTenDecimalsCutToTwelveCharacters) {
  EXPECT_EQ(StartTimeText(0), "0.0000000000");
  EXPECT_EQ(StartTimeText(9e-5), "0.0000900000");
  EXPECT_EQ(StartTimeText(12.5), "12.500000000");
}

TEST(SourceEdits, FindsTheFunctionAfterTheNodes) {
  const struct {
    std::string_view line;
    std::size_t start;
    std::string_view name;
  } cases[] = {
      {"V1 2 0 PULSE(0 5 1u)", 7, "PULSE"},
      {"v1\t2,0 pwl (0 0)", 7, "PWL"},
      {"I3 1 0 1U", 7, "1U"},
      {"I3 1 0  ", 8, ""},
  };
  for (const auto& c : cases) {
    const SourceFunction function = FindSourceFunction(c.line);
    EXPECT_EQ(function.start, c.start) << c.line;
    EXPECT_EQ(function.name, c.name) << c.line;
  }
}

TEST(SourceEdits, FindsExpressionsOfTime) {
  const struct {
    std::string_view line;
    bool usesTime;
  } cases[] = {
      {"B1 1 0 V=time*2", true},        {"b1 1 0 i='Time'", true},
      {"G1 1 0 cur={sin(TIME)}", true}, {"B1 1 0 V=V(2)*timer", false},
      {"E1 time 0 2 0 1", false},       {"B1 1 0 V=t_time", false},
      {"R1 1 0 {time}", false},         {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UsesTime(c.line), c.usesTime) << c.line;
}

}  // namespace
}  // namespace etherm
