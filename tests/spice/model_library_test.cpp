// The shipped model library: each lib/NAME.lib is found by a library call from any working folder, and its
// bias point in a small circuit matches ngspice's run of the SPICE card it was imported from, lib/spice/NAME.cir
// (called there as a subcircuit of the card's element and model lines).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "crosscheck/crosscheck_harness.h"
#include "support/shell_command.h"
#include "support/test_folder.h"

namespace voltrace::crosscheck {
namespace {

const std::filesystem::path kLibrary = std::filesystem::path(VOLTRACE_SOURCE_DIR) / "lib";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The card of `part` as the subcircuit "part" with the card's pins: its lines without the title and ".end".
std::string CardSubcircuit(const std::string& part, const std::string& pins) {
  std::istringstream lines(ReadFile(kLibrary / "spice" / (part + ".cir")));
  std::string line, body;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.rfind(".end", 0) == 0) break;
    body += line + "\n";
  }
  EXPECT_FALSE(body.empty()) << part;
  return ".subckt part " + pins + "\n" + body + ".ends\n";
}

// One bias circuit, written once for each program: `ours` calls the library as L1 (and L2), `spice` calls the
// card's subcircuit as X1 (and X2). The tolerance is the part's model difference (see the table).
struct BiasCase {
  const char* part;
  const char* pins;
  std::string ours;
  std::string spice;
  std::vector<const char*> nodes;
  Tolerance tolerance;
};

BiasCase Forward(const char* part, Tolerance tolerance) {
  const std::string library = part;
  return {part,
          "A K",
          "CVSource V1 0 in 5\r\nResistor R1 in a 1k\r\nLibrary L1 " + library + " A:a K:0\r\n.PROBE V(a,0)\r\n",
          "V1 in 0 5\nR1 in a 1k\nX1 a 0 part\n",
          {"in", "a"},
          tolerance};
}

// A zener forward at 4.3 mA and in breakdown at `supply` through 1 kOhm.
BiasCase Zener(const char* part, double supply, Tolerance tolerance) {
  const std::string library = part;
  const std::string volts = std::to_string(supply);
  return {part,
          "A K",
          "CVSource V1 0 in 5\r\nResistor R1 in a 1k\r\nLibrary L1 " + library +
              " A:a K:0\r\nCVSource V2 0 top " + volts + "\r\nResistor R2 top z 1k\r\nLibrary L2 " + library +
              " A:0 K:z\r\n.PROBE V(a,0)\r\n",
          "V1 in 0 5\nR1 in a 1k\nX1 a 0 part\nV2 top 0 " + volts + "\nR2 top z 1k\nX2 0 z part\n",
          {"a", "z"},
          tolerance};
}

// A divider-biased stage with emitter degeneration; `supply` is negative for a PNP.
BiasCase Transistor(const char* part, double supply, Tolerance tolerance) {
  const std::string library = part;
  const std::string volts = std::to_string(supply);
  return {part,
          "C B E",
          "CVSource V1 0 vcc " + volts +
              "\r\nResistor R1 vcc b 47k\r\nResistor R2 b 0 10k\r\nResistor RC vcc c 4.7k\r\n"
              "Resistor RE e 0 1k\r\nLibrary L1 " +
              library + " C:c B:b E:e\r\n.PROBE V(c,0)\r\n",
          "V1 vcc 0 " + volts + "\nR1 vcc b 47k\nR2 b 0 10k\nRC vcc c 4.7k\nRE e 0 1k\nX1 c b e part\n",
          {"b", "c", "e"},
          tolerance};
}

// A self-biased stage. Its gate resistor is 10 kOhm, not the usual megohm: JLeak's 1e-8 S across the reverse
// biased gate-drain junction carries 0.1 uA, which through 1 MOhm would lift the gate by 0.1 V.
BiasCase Jfet(const char* part, Tolerance tolerance) {
  const std::string library = part;
  return {part,
          "D G S",
          "CVSource V1 0 vdd 12\r\nResistor RD vdd d 2.2k\r\nResistor RS s 0 470\r\nResistor RG g 0 10k\r\n"
          "Library L1 " +
              library + " D:d G:g S:s\r\n.PROBE V(d,0)\r\n",
          "V1 vdd 0 12\nRD vdd d 2.2k\nRS s 0 470\nRG g 0 10k\nX1 d g s part\n",
          {"g", "d", "s"},
          tolerance};
}

// The model differences, beside the rounding of the Newton loop's stopping rule (tens of microvolts):
// - every junction: the thermal voltage (T = t + 273 here, t + 273.15 in ngspice, 5e-4 relative on junction
//   voltages) and JLeak (1e-8 S across each junction, against ngspice's gmin of 1e-12 S);
// - the transistors: the Gummel-Poon terms the importer leaves out with a warning (IKF, IKR, XTF, VTF, ITF, NK)
//   move the collector current by up to IC/IKF, 2e-2 for the 2N3904 at 1.2 mA, and the base current with it;
//   through the bias network's 8 kOhm that is a few millivolts on the base and the emitter and, on the
//   collector, IC times 4.7 kOhm times that fraction;
// - the junction FET: JLeak across the reverse-biased gate-drain junction (0.1 uA) lifts the gate by 1 mV
//   through its 10 kOhm, which moves the drain current by gm times that (2 uA) and the drain by up to 5 mV;
//   ISR, NR, ALPHA and VK (gate recombination and impact ionisation, left out) carry picoamperes here.
const std::vector<BiasCase>& Cases() {
  static const std::vector<BiasCase> kCases{
      Forward("1N4148", Tolerance{1e-4, 1e-3}),
      Forward("1N4001", Tolerance{1e-4, 1e-3}),
      Zener("1N4728A", 12, Tolerance{1e-4, 1e-3}),
      Zener("1N4733A", 12, Tolerance{1e-4, 1e-3}),
      Zener("1N4742A", 20, Tolerance{1e-4, 1e-3}),
      Transistor("2N3904", 12, Tolerance{1e-3, 2e-2}),
      Transistor("2N2222", 12, Tolerance{1e-3, 2e-2}),
      Transistor("2N3906", -12, Tolerance{1e-3, 2e-2}),
      Jfet("2N5457", Tolerance{3e-3, 1e-3}),
  };
  return kCases;
}

class ShippedModel : public ::testing::TestWithParam<BiasCase> {};

TEST_P(ShippedModel, BiasPointMatchesNgspiceRunningItsCard) {
  const BiasCase& c = GetParam();
  const DcResult ours = VoltraceDc(c.ours);
  ASSERT_FALSE(ours.voltages.empty());
  const NodeVoltages spice = AgainstNode(
      NgspiceOperatingPoint(std::string(c.part) + " bias\n" + c.spice + CardSubcircuit(c.part, c.pins), SourceModel::kIdeal),
      ours.reference);
  for (const char* node : c.nodes) {
    ExpectVoltage(node, ours.voltages, spice, c.tolerance);
    if (ours.voltages.contains(node) && spice.contains(node)) {
      std::printf("%s %s: %.6g V here, %.6g V in ngspice\n", c.part, node, ours.voltages.at(node), spice.at(node));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Library, ShippedModel, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BiasCase>& info) { return std::string("P") + info.param.part; });

// The shipped library is found from the program's own folder, whatever the working folder; a library of the
// same name in the configured folder (the working folder by default) is found first.
TEST(ShippedLibrary, FoundFromAnyWorkingFolderAfterTheConfiguredOne) {
  const voltrace::testing::TestFolder folder("shipped_library");
  folder.Write("circuit.txt",
               "CVSource V1 0 in 5\r\nResistor R1 in a 1k\r\nLibrary L1 1N4148 A:a K:0\r\n.PROBE V(a,0)\r\n");
  const std::string run = "cd '" + folder.Path().string() + "' && " + VOLTRACE_BATCH + " run dc circuit.txt 2>&1";
  const voltrace::testing::CommandOutcome shipped = voltrace::testing::RunShellCommand(run);
  ASSERT_EQ(shipped.status, 0) << shipped.out;

  std::filesystem::copy_file(kLibrary / "1N4001.lib", folder / "1N4148.lib");
  const voltrace::testing::CommandOutcome configured = voltrace::testing::RunShellCommand(run);
  ASSERT_EQ(configured.status, 0) << configured.out;
  EXPECT_NE(shipped.out, configured.out) << "the working folder's 1N4148.lib was not the one called";

  std::filesystem::remove(folder / "1N4148.lib");
  folder.Write("circuit.txt", "CVSource V1 0 in 5\r\nResistor R1 in a 1k\r\nLibrary L1 NOSUCHPART A:a K:0\r\n");
  const voltrace::testing::CommandOutcome missing = voltrace::testing::RunShellCommand(run);
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.out.find("Could not retrieve NOSUCHPART"), std::string::npos) << missing.out;
}

}  // namespace
}  // namespace voltrace::crosscheck
