#include "power/power_rows.h"

#include "textio/checked_arithmetic.h"
#include "textio/failure.h"

namespace etherm {

int QuantityCount(double kindCode) {
  if (kindCode == 0 || kindCode == 1) return 2;
  if (kindCode == 2) return 4;
  if (kindCode == 3) return 6;
  return 0;
}

void ReadQuantities(TableReader& table, int count, Quantities& q) {
  for (int n = 1; n <= count; ++n) q[static_cast<std::size_t>(n)] = table.ReadReal();
}

double DirectPower(int kind, const Quantities& q) {
  using checked::Add;
  using checked::Mul;
  using checked::Sub;
  switch (kind) {
    case 2: {
      const double gate = Mul(q[2], q[1]);
      return Add(gate, Mul(q[3], q[4]));
    }
    case 3: {
      const double gate = Mul(q[1], q[2]);
      return Sub(gate, Mul(Add(q[6], q[4]), q[3]));
    }
    default:
      return Mul(q[2], q[1]);
  }
}

void AddHeaderWithNames(const Table& table, Table& power, const Problem& problem,
                        std::string_view word) {
  power.AddHeaderLine(table.HeaderLine(1, 120));
  std::string names(word);
  for (const Device& d : problem.devices) {
    names.append(d.name.chars.data(), 8);  // the result table's names are not used
    names += ' ';
  }
  power.AddHeaderLine(names);
}

}  // namespace etherm
