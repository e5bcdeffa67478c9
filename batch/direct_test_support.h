#pragma once
// What the tests beside ngspice's own self-heating solution share: the helpers of
// testing/direct_method.h and the shortening of a transient example.

#include <filesystem>
#include <sstream>
#include <string>

#include "testing/direct_method.h"
#include "testing/scratch_folder.h"

namespace etherm::direct_test {

namespace fs = std::filesystem;
using etherm::testing::CompareWithDirect;
using etherm::testing::Difference;
using etherm::testing::NumberRows;
using etherm::testing::ProgramRun;
using etherm::testing::ReadBytes;
using etherm::testing::RunEthermTransient;
using etherm::testing::RunNgspice;
using etherm::testing::ScratchFolder;
using etherm::testing::WindowStarts;
using etherm::testing::WriteBytes;

// The text with CR LF line ends, the third line of a transient problem (its end time) and the
// length of each .TRAN line set to `end`, and `.OPTIONS RELTOL=1e-4` before each .TRAN line
// when `reltol`.
inline std::string WithEndTime(const std::string& text, const std::string& end,
                               bool reltol = false) {
  std::istringstream lines(text);
  std::string out;
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (text.starts_with("TRAN") && n == 3) line = end;
    if (line.starts_with(".TRAN ")) {
      if (reltol) out += ".OPTIONS RELTOL=1e-4\r\n";
      line = line.substr(0, line.rfind(' ') + 1) + end;
    }
    out += line + "\r\n";
  }
  return out;
}

}  // namespace etherm::direct_test
