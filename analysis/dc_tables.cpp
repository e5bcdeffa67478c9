#include "analysis/dc_tables.h"

#include "model/limits.h"

namespace etherm {

std::string ThirdLine(TextFile& table) {
  SkipLine(table);
  SkipLine(table);
  return ReadString(table, kLineCapacity);
}

}  // namespace etherm
