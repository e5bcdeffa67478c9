#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/limits.h"
#include "model/problem.h"

namespace etherm {

// Reads the problem file baseName + ".par". The first character of the file selects the
// layout: 'T' or 't' the transient layout, anything else the DC layout. Numbers are read with
// ReadInteger/ReadReal; what the file does not set is zero or empty, whatever was read before.
//
// Failures (nothing is returned): the I/O texts ("File not found: p.par"), "Invalid numeric
// input" with the token, and a refusal naming the device and the value for a file beyond the
// limits: a device count outside 1..10, a name of 8 or more characters or one not followed by
// a blank, fewer than 2 or more than 11 terminals (more node quantities than any analysis
// carries), a coupling entry naming a device outside 1..deviceCount or, in the transient
// layout, the device itself, a term count outside 0..4, a kind code other than 0..3 (DC: the
// text of CheckDcProblem), more than 10 values carried between transient windows, two devices
// of one name, a negative thermal resistance or term weight, a file that ends before its last
// value.
Problem ReadProblemFile(const std::string& baseName);

// Bytes of the file: where a value stands, from its first byte to its last.
struct TextSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Where the reader found the values a sweep may change, so one value's bytes can be replaced
// and every other byte kept. Spans of values the layout lacks stay empty.
struct ProblemValueSpans {
  TextSpan sweepStart, sweepStep, sweepEnd, endTime;
  std::vector<TextSpan> ownResistance;  // per device, in file order
  struct Coupling {
    int device = 0;  // indices into Problem::devices
    int other = 0;
    TextSpan resistance;
  };
  std::vector<Coupling> couplings;  // in file order
};

// As ReadProblemFile for the bytes `text` of the file `fileName`, already read: the spans
// (when not null) then point into those very bytes.
Problem ReadProblemText(const std::string& fileName, std::string text,
                        ProblemValueSpans* spans = nullptr);

// Limits that only one analysis has; the drivers call these when an analysis starts, after
// the problem file is read and before any file is touched. Each throws Failure naming the
// device or the values and what is wrong. Both refuse a file of the other layout.
// DC: kind codes 1, 2 or 3; a sweep step that is not 0, leads from the start towards the end,
// changes the sweep value and gives at most kMaxSweepPoints points.
void CheckDcProblem(const Problem& problem);
// Transient: an end time above 0; every term in use has a time constant above zero.
void CheckTransientProblem(const Problem& problem);

// The problem as a run takes it: its thermal network at the run's ambient (K).
Problem AtAmbient(Problem problem, double ambient);

}  // namespace etherm
