#include "power/power_rows.h"
#include "power/power_table.h"

namespace etherm {

DcNodeValues ComputeDcPower(const Problem& problem, const Table& table, Table& power,
                            DcNodeValues nodeValues) {
  AddHeaderWithNames(table, power, problem, "dc ");
  TableReader in(table);
  Quantities q{};
  do {
    // A failure leaves the row as far as it got, unended, as the file had it.
    TableRow& row = power.rows.emplace_back();
    row.end = LineEnd::kNone;
    row.AppendNumber(in.ReadReal());
    for (const Device& d : problem.devices) {
      if (d.kind == DeviceKind::kPlain) continue;
      ReadQuantities(in, QuantityCount(d.kind), q);
      nodeValues[1] = q[1];
      if (d.kind != DeviceKind::kDiode) nodeValues[2] = q[3];
      if (d.kind == DeviceKind::kTransistorB) nodeValues[3] = q[5];
      row.AppendNumber(DirectPower(static_cast<int>(d.kind), q));
    }
    in.SkipLine();
    row.end = LineEnd::kCrLf;
  } while (!in.AtEnd());
  return nodeValues;
}

DcNodeValues ComputeDcPower(const Problem& problem, const std::string& tableName,
                            const std::string& powerTableName, DcNodeValues nodeValues) {
  const Table table = ReadTableFile(tableName);
  Table power;
  power.name = powerTableName;
  return FillTableFile(power, [&] { return ComputeDcPower(problem, table, power, nodeValues); });
}

}  // namespace etherm
