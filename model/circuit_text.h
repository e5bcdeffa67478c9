#pragma once

#include <string>

#include "textio/text_file.h"

namespace etherm {

// The user's circuit as a run reads it, once, at its start. Every reader in the run takes this
// value rather than the file, so a circuit the user edits or removes while the run goes on
// cannot change it half-way.
struct CircuitText {
  std::string name;  // the file, as failure texts name it ("c.cir")
  // Every byte as read: the line ends as written (CR LF, CR or LF), a Ctrl-Z and what follows.
  std::string bytes;
};

// Reads the circuit file `name`; failures as TextFile::OpenForReading's ("File not found: c.cir").
inline CircuitText ReadCircuitText(const std::string& name) {
  return {name, ReadFileBytes(name)};
}

// Opens `file` for reading over the circuit's bytes, as if it were the circuit file.
inline void OpenCircuit(TextFile& file, const CircuitText& circuit) {
  file.OpenText(circuit.name, circuit.bytes);
}

}  // namespace etherm
