#pragma once
// The fields of a problem file a sweep may change, found where the problem file reader reads
// them, so one number's bytes can be replaced and every other byte kept.

#include <string>
#include <vector>

#include "model/problem_file.h"
#include "sweep/case_table.h"

namespace etherm::sweep {

using Span = TextSpan;

struct ProblemFields {
  bool transient = false;
  std::vector<std::string> devices;  // names as written, in file order
  ProblemValueSpans spans;           // as the problem file reader found them
};

// The layout and device names of a problem read; no spans.
ProblemFields FieldsOf(const Problem& problem);

// Reads the problem file `fileName` from its bytes `text`, read once by the caller, with the
// problem file reader (its refusals come through unchanged), and finds the fields there: the
// spans point into those bytes, whatever the file holds by now.
ProblemFields LocateProblemFields(const std::string& fileName, const std::string& text);

// Where a quantity's value stands in the file: one span, or several when a device holds more
// than one coupling entry for the same device (the reader keeps the last; all are set alike).
// Throws Failure for a device that does not exist, a missing coupling entry, or a field of the
// other layout.
std::vector<Span> SpansOf(const ProblemFields& fields, const Quantity& quantity,
                          const std::string& fileName);

struct Edit {
  Span span;
  std::string text;
};
// The text with each span replaced; spans do not overlap.
std::string ApplyEdits(const std::string& text, std::vector<Edit> edits);

}  // namespace etherm::sweep
