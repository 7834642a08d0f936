#include "crosscheck/crosscheck_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sstream>

#include "support/shell_command.h"

namespace voltrace::crosscheck {

namespace {

namespace fs = std::filesystem;

// A file in the temporary folder, removed with the object; the name is unique across parallel test processes.
class TempFile {
 public:
  TempFile(std::string_view extension, std::string_view text) {
    static int counter = 0;
    m_path = fs::temp_directory_path() /
             ("voltrace-crosscheck-" + std::to_string(getpid()) + "-" + std::to_string(++counter) +
              std::string(extension));
    std::ofstream out(m_path, std::ios::binary);
    out << text;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ignored;
    fs::remove(m_path, ignored);
  }
  [[nodiscard]] const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool NgspiceInstalled() { return voltrace::testing::RunShellCommand("command -v ngspice >/dev/null 2>&1").status == 0; }

}  // namespace

DcResult VoltraceDc(std::string_view netlist, std::string_view arguments) {
  const nlohmann::json document = VoltraceJson("dc", netlist, arguments);
  if (document.is_null()) return {};
  DcResult result;
  result.reference = Lower(document.value("reference", std::string("0")));
  for (const nlohmann::json& row : document["runs"][0]["rows"]) {
    result.voltages[Lower(row["node"].get<std::string>())] = row["values"][0].get<double>();
  }
  return result;
}

NodeVoltages AgainstNode(const NodeVoltages& voltages, const std::string& reference) {
  NodeVoltages relative = voltages;
  relative["0"] = 0;
  const auto found = relative.find(Lower(reference));
  const double offset = found == relative.end() ? 0 : found->second;
  if (found == relative.end()) ADD_FAILURE() << "no reference node " << reference;
  for (auto& [name, value] : relative) value -= offset;
  return relative;
}

nlohmann::json VoltraceJson(std::string_view analysis, std::string_view netlist, std::string_view arguments) {
  const TempFile circuit(".txt", netlist);
  const TempFile errors(".err", "");
  const voltrace::testing::CommandOutcome run =
      voltrace::testing::RunShellCommand(std::string(VOLTRACE_BATCH) + " run " + std::string(analysis) + " --format json '" +
                 circuit.Path().string() + "' " + std::string(arguments) + " 2>'" + errors.Path().string() + "'");
  if (run.status != 0) {
    ADD_FAILURE() << "voltrace-batch exited with " << run.status << ":\n" << ReadAll(errors.Path());
    return {};
  }
  nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
  if (document.is_discarded() || !document.contains("runs") || document["runs"].empty()) {
    ADD_FAILURE() << "voltrace-batch wrote no runs:\n" << run.out;
    return {};
  }
  return document;
}

namespace {

// The SPICE text with the subcircuit "batr" of `model` appended.
std::string SpiceWithSources(std::string_view spice, SourceModel model) {
  std::ostringstream deck;
  deck << spice;
  if (model == SourceModel::kIdeal) {
    deck << ".subckt batr a b\nvshort a b 0\n.ends\n";
  } else {
    char resistance[32];
    std::snprintf(resistance, sizeof resistance, "%.17g", 1.0 / kBatcond);
    // The 10 uOhm as a current-controlled voltage source, not a resistor: a 1e5 S conductance beside
    // millisiemens would cost ngspice's double-precision solve about 1e-8 of its accuracy.
    deck << ".subckt batr a b\nvsense a m 0\nhbat m b vsense " << resistance << "\n.ends\n";
  }
  return deck.str();
}

}  // namespace

std::vector<std::vector<double>> NgspiceData(std::string_view spice, SourceModel model, std::string_view analysis,
                                             std::string_view vectors) {
  if (!NgspiceInstalled()) {
    ADD_FAILURE() << "ngspice is not installed (Debian package ngspice; ./test and .ci/run install it)";
    return {};
  }
  const TempFile data(".data", "");
  std::ostringstream deck;
  deck << SpiceWithSources(spice, model) << ".control\nset numdgt=17\n" << analysis << "\nwrdata "
       << data.Path().string() << ' ' << vectors << "\nquit 0\n.endc\n.end\n";
  const TempFile circuit(".cir", deck.str());
  const voltrace::testing::CommandOutcome run = voltrace::testing::RunShellCommand("ngspice -b '" + circuit.Path().string() + "' 2>&1");
  if (run.status != 0) {
    ADD_FAILURE() << "ngspice exited with " << run.status << ":\n" << run.out;
    return {};
  }
  std::vector<std::vector<double>> rows;
  std::istringstream lines(ReadAll(data.Path()));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<double> row;
    double value = 0;
    while (words >> value) row.push_back(value);
    if (!row.empty()) rows.push_back(std::move(row));
  }
  if (rows.empty()) ADD_FAILURE() << "ngspice wrote no data:\n" << run.out;
  return rows;
}

double Interpolate(const std::vector<std::vector<double>>& rows, std::size_t column, double x) {
  const auto after = std::lower_bound(rows.begin(), rows.end(), x,
                                      [](const std::vector<double>& row, double at) { return row[0] < at; });
  if (after == rows.begin()) return rows.front()[column];
  if (after == rows.end()) return rows.back()[column];
  const std::vector<double>& a = *(after - 1);
  const std::vector<double>& b = *after;
  if (b[0] == a[0]) return b[column];
  return a[column] + (b[column] - a[column]) * (x - a[0]) / (b[0] - a[0]);
}

NodeVoltages NgspiceOperatingPoint(std::string_view spice, SourceModel model) {
  if (!NgspiceInstalled()) {
    ADD_FAILURE() << "ngspice is not installed (Debian package ngspice; ./test and .ci/run install it)";
    return {};
  }
  std::ostringstream deck;
  deck << SpiceWithSources(spice, model);
  // 17 digits: enough to see the rounding of this program's 40-bit mantissas.
  // `quit 0`: batch mode otherwise exits 1 after a control block; a deck with errors still exits 1.
  deck << ".control\nset numdgt=17\nop\nprint all\nquit 0\n.endc\n.end\n";
  const TempFile circuit(".cir", deck.str());
  const voltrace::testing::CommandOutcome run = voltrace::testing::RunShellCommand("ngspice -b '" + circuit.Path().string() + "' 2>&1");
  if (run.status != 0) {
    ADD_FAILURE() << "ngspice exited with " << run.status << ":\n" << run.out;
    return {};
  }
  // "name = value" lines; branch currents ("v1#branch") and the nodes of the sources' own parts are kept too.
  NodeVoltages voltages;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, equals, value, rest;
    if (!(words >> name >> equals >> value) || equals != "=" || (words >> rest)) continue;
    std::size_t used = 0;
    try {
      const double number = std::stod(value, &used);
      if (used == value.size()) voltages[Lower(name)] = number;
    } catch (const std::logic_error&) {
    }
  }
  if (voltages.empty()) ADD_FAILURE() << "ngspice printed no operating point:\n" << run.out;
  return voltages;
}

void ExpectVoltage(const std::string& node, const NodeVoltages& ours, const NodeVoltages& reference,
                   Tolerance tolerance) {
  const auto mine = ours.find(Lower(node));
  const auto theirs = reference.find(Lower(node));
  if (mine == ours.end() || theirs == reference.end()) {
    ADD_FAILURE() << "node " << node << (mine == ours.end() ? " missing from voltrace-batch" : "")
                  << (theirs == reference.end() ? " missing from ngspice" : "");
    return;
  }
  const double bound =
      tolerance.absolute + tolerance.relative * std::max(std::fabs(mine->second), std::fabs(theirs->second));
  char detail[160];
  std::snprintf(detail, sizeof detail, "V(%s): voltrace %.17g, ngspice %.17g, difference %.3g, bound %.3g",
                node.c_str(), mine->second, theirs->second, mine->second - theirs->second, bound);
  EXPECT_LE(std::fabs(mine->second - theirs->second), bound) << detail;
}

}  // namespace voltrace::crosscheck
