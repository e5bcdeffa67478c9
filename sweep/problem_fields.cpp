#include "sweep/problem_fields.h"

#include <algorithm>

#include "textio/failure.h"

namespace etherm::sweep {

namespace {

int DeviceIndex(const ProblemFields& fields, const std::string& name, const std::string& quantity,
                const std::string& fileName) {
  const auto it = std::find(fields.devices.begin(), fields.devices.end(), name);
  if (it != fields.devices.end()) return static_cast<int>(it - fields.devices.begin());
  std::string list;
  for (const std::string& d : fields.devices) list += (list.empty() ? "" : ", ") + d;
  throw Failure("quantity \"" + quantity + "\": " + fileName + " has no device " + name +
                " (its devices: " + list + "; names compare with case)");
}

}  // namespace

ProblemFields FieldsOf(const Problem& problem) {
  ProblemFields fields;
  fields.transient = problem.layout == ProblemLayout::kTransient;
  for (const Device& device : problem.devices) fields.devices.push_back(device.name.Trimmed());
  return fields;
}

ProblemFields LocateProblemFields(const std::string& fileName, const std::string& text) {
  ProblemValueSpans spans;
  ProblemFields fields = FieldsOf(ReadProblemText(fileName, text, &spans));
  fields.spans = std::move(spans);
  return fields;
}

std::vector<Span> SpansOf(const ProblemFields& fields, const Quantity& quantity,
                          const std::string& fileName) {
  using Kind = Quantity::Kind;
  const bool sweepField = quantity.kind == Kind::kSweepStart || quantity.kind == Kind::kSweepStep ||
                          quantity.kind == Kind::kSweepStop;
  if (sweepField && fields.transient) {
    throw Failure("quantity \"" + quantity.name + "\": " + fileName +
                  " has the transient layout, without a DC sweep (its end time is \"end\")");
  }
  if (quantity.kind == Kind::kEndTime && !fields.transient) {
    throw Failure("quantity \"" + quantity.name + "\": " + fileName +
                  " has the DC layout, without an end time (its sweep is \"start\", \"step\", "
                  "\"stop\")");
  }
  switch (quantity.kind) {
    case Kind::kEndTime:
      return {fields.spans.endTime};
    case Kind::kSweepStart:
      return {fields.spans.sweepStart};
    case Kind::kSweepStep:
      return {fields.spans.sweepStep};
    case Kind::kSweepStop:
      return {fields.spans.sweepEnd};
    case Kind::kOwnResistance:
      return {fields.spans.ownResistance[static_cast<std::size_t>(
          DeviceIndex(fields, quantity.device, quantity.name, fileName))]};
    case Kind::kMutualResistance: {
      const int i = DeviceIndex(fields, quantity.device, quantity.name, fileName);
      const int j = DeviceIndex(fields, quantity.other, quantity.name, fileName);
      std::vector<Span> spans;
      for (const auto& c : fields.spans.couplings) {
        if (c.device == i && c.other == j) spans.push_back(c.resistance);
      }
      if (spans.empty()) {
        throw Failure("quantity \"" + quantity.name + "\": device " + quantity.device + " of " +
                      fileName + " has no coupling entry for " + quantity.other +
                      "; add one (with any resistance) to vary it");
      }
      return spans;
    }
    case Kind::kParameter:
    case Kind::kAmbient:
      break;
  }
  return {};
}

std::string ApplyEdits(const std::string& text, std::vector<Edit> edits) {
  // From the end backwards, so earlier offsets stay valid.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.span.offset > b.span.offset; });
  std::string result = text;
  for (const Edit& e : edits) result.replace(e.span.offset, e.span.length, e.text);
  return result;
}

}  // namespace etherm::sweep
