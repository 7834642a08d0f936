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

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// Runs `voltrace-batch run dc --format json` on the netlist text (and `arguments`, shell words): the first run's
// node voltages. A failed run is a test failure (empty result).
[[nodiscard]] DcResult VoltraceDc(std::string_view netlist, std::string_view arguments = "");

// Runs the SPICE text (title line first, no ".end") with an operating point and prints every node voltage; a
// missing ngspice or a failed run is a test failure (empty result).
[[nodiscard]] NodeVoltages NgspiceOperatingPoint(std::string_view spice, SourceModel model);

// The voltages measured against node `reference` instead of ground; ground ("0") becomes a node of its own.
[[nodiscard]] NodeVoltages AgainstNode(const NodeVoltages& voltages, const std::string& reference);

// Runs `voltrace-batch run ANALYSIS FILE --format json ARGUMENTS` on the netlist text (ARGUMENTS as shell
// words); the parsed document. A failed run is a test failure (a null document).
[[nodiscard]] nlohmann::json VoltraceJson(std::string_view analysis, std::string_view netlist,
                                          std::string_view arguments);

// Runs the SPICE text (title line first, no ".end") with one analysis line of the control block ("ac dec 2 10
// 100k", "tran 1u 5m 0 1u") and writes `vectors` ("v(out) v(in)") with wrdata: one row per point, per vector
// the abscissa and the value (real vectors) or the abscissa, real and imaginary part (complex ones). A missing
// ngspice or a failed run is a test failure (no rows).
[[nodiscard]] std::vector<std::vector<double>> NgspiceData(std::string_view spice, SourceModel model,
                                                           std::string_view analysis, std::string_view vectors);

// Linear interpolation of column `column` of `rows` (abscissa in column 0, ascending) at `x`.
[[nodiscard]] double Interpolate(const std::vector<std::vector<double>>& rows, std::size_t column, double x);

// |ours - reference| <= absolute + relative * max(|ours|, |reference|), each side required to hold the node.
void ExpectVoltage(const std::string& node, const NodeVoltages& ours, const NodeVoltages& reference,
                   Tolerance tolerance);

}  // namespace voltrace::crosscheck
