// Cross-checks against ngspice: a circuit is run through voltrace-batch (JSON output) and, written in SPICE
// syntax, through `ngspice -b`; named quantities are compared within stated tolerances.
//
// Voltage sources here are Norton sources of conductance Batcond and current sensing is a Batcond short, so
// the SPICE text writes every such place as a call of the subcircuit "batr" between two nodes. The harness
// supplies it in two forms: kIdeal makes it a 0 V source (a short: the textbook circuit), kNorton a resistor of
// 1/Batcond (this program's circuit exactly). kIdeal results differ by the known Batcond effect each test
// bounds; kNorton results differ only by rounding.
//
// Usage:
//   DcResult ours = VoltraceDc(netlistText);
//   NodeVoltages spice = AgainstNode(NgspiceOperatingPoint(spiceText, SourceModel::kNorton), ours.reference);
//   ExpectVoltage("out", ours.voltages, spice, Tolerance{1e-12, 5e-12});
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace voltrace::crosscheck {

// Node name (lower case) -> volts.
using NodeVoltages = std::map<std::string, double>;

enum class SourceModel { kIdeal, kNorton };

// The default Batcond of the configuration, in siemens.
inline constexpr double kBatcond = 1e5;

struct Tolerance {
  double absolute = 0;  // volts
  double relative = 0;  // of the larger magnitude
};

struct DcResult {
  NodeVoltages voltages;  // against `reference`
  std::string reference;  // probe 1's reference node, lower case
};

// Runs `voltrace-batch run dc --format json` on the netlist text: the first run's node voltages. A failed run
// is a test failure (empty result).
[[nodiscard]] DcResult VoltraceDc(std::string_view netlist);

// Runs the SPICE text (title line first, no ".end") with an operating point and prints every node voltage; a
// missing ngspice or a failed run is a test failure (empty result).
[[nodiscard]] NodeVoltages NgspiceOperatingPoint(std::string_view spice, SourceModel model);

// The voltages measured against node `reference` instead of ground; ground ("0") becomes a node of its own.
[[nodiscard]] NodeVoltages AgainstNode(const NodeVoltages& voltages, const std::string& reference);

// |ours - reference| <= absolute + relative * max(|ours|, |reference|), each side required to hold the node.
void ExpectVoltage(const std::string& node, const NodeVoltages& ours, const NodeVoltages& reference,
                   Tolerance tolerance);

}  // namespace voltrace::crosscheck
