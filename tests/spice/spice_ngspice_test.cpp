// The SPICE import and export against ngspice:
// - export round trip: a circuit written by export-spice and run by ngspice gives this program's node voltages
//   within 1e-6 relative (the deck carries the Batcond, GSurface and JLeak conductances, so only rounding and,
//   for junctions, the Newton stopping rule separate them);
// - decks as SPICE users write them, imported and run here, against ngspice's run of the original deck: the
//   differences are then those of the element models (10 uOhm in every voltage source and sense, 1e-11 S
//   across capacitors, 1e-8 S across junctions).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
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

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The deck without its ".end" and without the analysis lines that the harness's control block replaces.
std::string WithoutAnalyses(const std::string& deck) {
  std::istringstream lines(deck);
  std::string line, kept;
  while (std::getline(lines, line)) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind(".end", 0) == 0 && lower.rfind(".ends", 0) != 0) continue;
    const std::string command = lower.substr(0, lower.find_first_of(" \t"));
    if (command == ".ac" || command == ".tran" || command == ".op" || command == ".print") continue;
    kept += line + "\n";
  }
  return kept;
}

// Runs voltrace-batch SUBCOMMAND on `input` written to the folder; the text written to OUT, empty (and a test
// failure) when the command fails.
std::string Convert(const voltrace::testing::TestFolder& folder, const char* subcommand, const std::string& inputName,
                    const std::string& input, const std::string& outputName) {
  const std::filesystem::path in = folder.Write(inputName, input);
  const std::filesystem::path out = folder / outputName;
  const voltrace::testing::CommandOutcome run = voltrace::testing::RunShellCommand(
      std::string(VOLTRACE_BATCH) + " " + subcommand + " '" + in.string() + "' '" + out.string() + "' 2>&1");
  if (run.status != 0) {
    ADD_FAILURE() << subcommand << " exited with " << run.status << ":\n" << run.out;
    return {};
  }
  return ReadFile(out);
}

struct RoundTripCase {
  const char* name;
  const char* netlist;
};

std::string Example(const char* name) {
  return ReadFile(std::filesystem::path(VOLTRACE_SOURCE_DIR) / "examples" / name);
}

const std::vector<RoundTripCase>& RoundTrips() {
  static const std::vector<RoundTripCase> kCases{
      {"ControlledSources",
       "CVSource V1 0 in 2\r\n"
       "Resistor R1 in c 1k\r\n"
       "Resistor R2 c 0 1k\r\n"
       "VCVS E1 0 out c 0 10\r\n"
       "Resistor RL out 0 1k\r\n"
       "VCCS G1 0 g c 0 2m\r\n"
       "Resistor RG g 0 1k\r\n"
       "CCCS F1 0 f c s 3\r\n"
       "Resistor RS s 0 2k\r\n"
       "Resistor RF f 0 100\r\n"
       "CCVS H1 0 h in s2 1k\r\n"
       "Resistor RS2 s2 0 3k\r\n"
       "Resistor RH h 0 470\r\n"
       "CCSource I1 0 g 1m\r\n"
       ".PROBE V(out,0)\r\n"},
      {"InductorsAndCapacitors",
       "CVSource V1 0 in 5\r\n"
       "Inductor L1 in a 10m\r\n"
       "Resistor R1 a b 1k\r\n"
       "Capacitor C1 b 0 1u\r\n"
       "Resistor R2 b 0 4.7k\r\n"
       ".PROBE V(b,0)\r\n"},
      {"Subcircuits",
       "CVSource V1 0 in 3\r\n"
       ".SUBCKT DIV a b gnd\r\n"
       "Resistor R1 a b 1k\r\n"
       "Resistor R2 b gnd 2k\r\n"
       ".ENDS DIV\r\n"
       "X X1 in mid 0 Mo=DIV\r\n"
       "X X2 mid out 0 Mo=DIV\r\n"
       ".PROBE V(out,0)\r\n"},
  };
  return kCases;
}

void CompareRoundTrip(const std::string& netlist, Tolerance tolerance, const std::string& arguments = "") {
  const voltrace::testing::TestFolder folder("spice_round_trip");
  const DcResult ours = VoltraceDc(netlist, arguments);
  ASSERT_FALSE(ours.voltages.empty());
  const std::string deck = Convert(folder, "export-spice", "circuit.txt", netlist, "circuit.cir");
  ASSERT_FALSE(deck.empty());
  const NodeVoltages spice =
      AgainstNode(NgspiceOperatingPoint(WithoutAnalyses(deck), SourceModel::kNorton), ours.reference);
  for (const auto& [node, volts] : ours.voltages) ExpectVoltage(node, ours.voltages, spice, tolerance);
}

class SpiceExportRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SpiceExportRoundTrip, NgspiceGivesTheSameNodeVoltages) {
  CompareRoundTrip(GetParam().netlist, Tolerance{1e-12, 1e-6});
}

INSTANTIATE_TEST_SUITE_P(Linear, SpiceExportRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(SpiceExportRoundTrip, Examples) {
  for (const char* name : {"divider.lst", "bridge_amplifier.lst"}) {
    SCOPED_TRACE(name);
    CompareRoundTrip(Example(name), Tolerance{1e-12, 1e-6});
  }
}

// A model diode and a plain diode: JLeak and the series resistance are written out and ngspice runs at the
// temperature of this program's thermal voltage, so the models agree; the Newton loop's stopping rule
// (a step below |V| / 500) leaves up to (0.7 / 500)^2 / (2 n Vt) = 36 uV.
TEST(SpiceExportRoundTrip, Diodes) {
  CompareRoundTrip(
      ".Model DMOD D IS=1e-14 N=1.05 RS=10\r\n"
      "CVSource V1 0 in 5\r\n"
      "Resistor R1 in a 4.3k\r\n"
      "SpDiode D1 a 0 DMOD\r\n"
      "Resistor R2 in b 10k\r\n"
      "Diode D2 b 0\r\n"
      ".PROBE V(a,0)\r\n",
      Tolerance{4e-5, 1e-9});
}

// The frequency response of an exported filter: the leaks and source conductance are in the deck, so the
// responses agree to rounding.
TEST(SpiceExportRoundTrip, FrequencyResponse) {
  const voltrace::testing::TestFolder folder("spice_round_trip_ac");
  const std::string netlist = Example("rlc_bandpass.lst");
  const nlohmann::json ours =
      VoltraceJson("frequency", netlist, "--option db=on --option phase=on --option log-freq=on --db-ref unity --values plot");
  ASSERT_FALSE(ours.is_null());
  const std::string deck = Convert(folder, "export-spice", "circuit.txt", netlist, "circuit.cir");
  ASSERT_NE(deck.find(".ac dec 20 1000 100000"), std::string::npos) << deck;
  const std::vector<std::vector<double>> spice =
      NgspiceData(WithoutAnalyses(deck), SourceModel::kNorton, "ac dec 20 1k 100k", "v(out)");
  const nlohmann::json& rows = ours["runs"][0]["rows"];
  ASSERT_EQ(rows.size(), spice.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::complex<double> value(spice[k][1], spice[k][2]);
    EXPECT_NEAR(rows[k][1].get<double>(), 20 * std::log10(std::abs(value)), 1e-8) << rows[k][0];
    EXPECT_NEAR(rows[k][2].get<double>(), std::arg(value) * 180 / 3.14159265358979323846, 1e-6) << rows[k][0];
  }
}

TEST(SpiceExport, RefusesWhatNgspiceCannotRunTheSame) {
  const voltrace::testing::TestFolder folder("spice_export_refusal");
  const std::filesystem::path in = folder.Write("circuit.txt",
                                                "CVSource V1 0 in 1\r\nResistor R1 in 0 1k\r\n"
                                                "VGen V2 0 b 1 Triangle 1k\r\nResistor R2 b 0 1k\r\n");
  const voltrace::testing::CommandOutcome run = voltrace::testing::RunShellCommand(
      std::string(VOLTRACE_BATCH) + " export-spice '" + in.string() + "' '" + (folder / "out.cir").string() + "' 2>&1");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("this element has no SPICE counterpart: VGen V2"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(folder / "out.cir"));
}

// --- decks as SPICE users write them --------------------------------------------------------------------

// A bridge amplifier with a subcircuit stage, controlled sources, continuations, comments and several
// analyses. Every source sees at least 1 kOhm: its 10 uOhm moves no node by more than 1e-8 relative.
constexpr char kLinearDeck[] =
    "Bridge amplifier\n"
    "* supply and bridge\n"
    "VCC top 0 DC 10V\n"
    "R1 top a 1K\n"
    "R2 a 0 1K ; lower arm\n"
    "R3 top b 1k\n"
    "RG b 0\n"
    "+ 1.01k\n"
    "* differential stage\n"
    ".subckt diffamp inp inn out\n"
    "E1 x 0 inp inn 100\n"
    "Rout x out 100\n"
    ".ends diffamp\n"
    "X1 b a out diffamp\n"
    "RL out 0 10k\n"
    "* a current mirror read through a sense source\n"
    "Vsense out m 0\n"
    "Rm m 0 4.7k\n"
    "F1 0 f Vsense 2\n"
    "Rf f 0 1k\n"
    "H1 h 0 Vsense 500\n"
    "Rh h 0 2k\n"
    ".op\n"
    ".ac dec 10 10 10k\n"
    ".tran 1u 1m\n"
    ".print dc v(out) v(f)\n"
    ".end\n";

TEST(SpiceImportedDeck, LinearOperatingPointMatchesNgspice) {
  const voltrace::testing::TestFolder folder("spice_imported_linear");
  const std::string netlist = Convert(folder, "import-spice", "bridge.cir", kLinearDeck, "bridge.txt");
  ASSERT_FALSE(netlist.empty());
  const DcResult ours = VoltraceDc(netlist);
  ASSERT_FALSE(ours.voltages.empty());
  const NodeVoltages spice =
      AgainstNode(NgspiceOperatingPoint(WithoutAnalyses(kLinearDeck), SourceModel::kIdeal), ours.reference);
  for (const char* node : {"top", "a", "b", "out", "m", "f", "h"}) {
    ExpectVoltage(node, ours.voltages, spice, Tolerance{1e-9, 1e-7});
  }
}

// A diode clamp in a subcircuit whose model is defined at the top level, with a vendor-style model line. The
// model differences: the thermal voltage (T = t + 273 here, t + 273.15 in ngspice: kT/q 5e-4 relative lower at
// 27 degrees C, and the junction voltages with it), JLeak (1e-8 S) across the junction against ngspice's gmin
// (1e-12 S), nothing at these currents, and the Newton stopping rule's (0.65 / 500)^2 / (2 n Vt) = 19 uV.
TEST(SpiceImportedDeck, DiodeClampMatchesNgspice) {
  const char deck[] =
      "Diode clamp\n"
      "V1 in 0 DC 5\n"
      "R1 in b 1k\n"
      "X1 b out clamp\n"
      "RL out 0 10k\n"
      ".subckt clamp p q\n"
      "Rs p q 100\n"
      "D1 q 0 D1N4148\n"
      ".ends clamp\n"
      ".model D1N4148 D(IS=2.52n RS=0.568 N=1.752 BV=100 IBV=100u CJO=4p M=0.4 TT=20n)\n"
      ".op\n"
      ".end\n";
  const voltrace::testing::TestFolder folder("spice_imported_diode");
  const std::string netlist = Convert(folder, "import-spice", "clamp.cir", deck, "clamp.txt");
  ASSERT_FALSE(netlist.empty());
  const DcResult ours = VoltraceDc(netlist);
  ASSERT_FALSE(ours.voltages.empty());
  const NodeVoltages spice =
      AgainstNode(NgspiceOperatingPoint(WithoutAnalyses(deck), SourceModel::kIdeal), ours.reference);
  for (const char* node : {"in", "b", "out"}) ExpectVoltage(node, ours.voltages, spice, Tolerance{2e-5, 5e-4});
}

// A common-emitter bias point from a Gummel-Poon model without an Early effect: with IS scaled by
// (1 - aF aR) / aF the injection model carries the same forward collector current. What remains is the thermal
// voltage (5e-4 relative: 0.4 mV on VBE, and the currents as much), the JLeak of the transport diodes passed
// through the gain loop (a few nA against 1.3 mA) and the terminal resistances' 2 mOhm: 1e-3 of the 1.3 mA
// collector current through 4.7 kOhm is 6 mV.
TEST(SpiceImportedDeck, BipolarBiasPointMatchesNgspice) {
  const char deck[] =
      "Common emitter bias\n"
      "VCC vcc 0 DC 12\n"
      "R1 vcc b 47k\n"
      "R2 b 0 10k\n"
      "RC vcc c 4.7k\n"
      "RE e 0 1k\n"
      "Q1 c b e QN\n"
      ".model QN NPN(IS=1e-15 BF=100 BR=2)\n"
      ".op\n"
      ".end\n";
  const voltrace::testing::TestFolder folder("spice_imported_bipolar");
  const std::string netlist = Convert(folder, "import-spice", "ce.cir", deck, "ce.txt");
  ASSERT_FALSE(netlist.empty());
  const DcResult ours = VoltraceDc(netlist);
  ASSERT_FALSE(ours.voltages.empty());
  const NodeVoltages spice =
      AgainstNode(NgspiceOperatingPoint(WithoutAnalyses(deck), SourceModel::kIdeal), ours.reference);
  for (const char* node : {"b", "c", "e"}) ExpectVoltage(node, ours.voltages, spice, Tolerance{6e-3, 0});
}

// An RC ladder's frequency response, imported: the source's 10 uOhm against at least 1 kOhm and the
// capacitors' 1e-11 S at nodes of at most 3 kOhm move the response by 1e-8 relative: 1e-7 dB and degrees.
TEST(SpiceImportedDeck, FrequencyResponseMatchesNgspice) {
  const char deck[] =
      "RC ladder\n"
      "Vin in 0 AC 1\n"
      "R1 in a 1k\n"
      "C1 a 0 100n\n"
      "R2 a out 1k\n"
      "C2 out 0 100n\n"
      ".ac dec 5 10 100k\n"
      ".print ac vdb(out)\n"
      ".end\n";
  const voltrace::testing::TestFolder folder("spice_imported_ac");
  const std::string netlist = Convert(folder, "import-spice", "ladder.cir", deck, "ladder.txt");
  ASSERT_FALSE(netlist.empty());
  const nlohmann::json ours =
      VoltraceJson("frequency", netlist, "--option db=on --option phase=on --option log-freq=on --db-ref unity --values plot");
  ASSERT_FALSE(ours.is_null());
  const std::vector<std::vector<double>> spice =
      NgspiceData(WithoutAnalyses(deck), SourceModel::kIdeal, "ac dec 5 10 100k", "v(out)");
  const nlohmann::json& rows = ours["runs"][0]["rows"];
  ASSERT_EQ(rows.size(), spice.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::complex<double> value(spice[k][1], spice[k][2]);
    EXPECT_NEAR(rows[k][0].get<double>(), spice[k][0], 1e-9 * spice[k][0]);
    EXPECT_NEAR(rows[k][1].get<double>(), 20 * std::log10(std::abs(value)), 1e-6) << rows[k][0];
    EXPECT_NEAR(rows[k][2].get<double>(), std::arg(value) * 180 / 3.14159265358979323846, 1e-5) << rows[k][0];
  }
}

// A pulse into an RC low pass, imported and run as a transient. Both use the trapezoidal rule; ours takes
// fixed 10 us steps against tau = 1 ms, whose error x^2 / (12 e) at x = h / tau bounds the difference with
// the steps at the edges (1 us rise and fall, two steps of the ramp error each): 1e-4 V.
TEST(SpiceImportedDeck, TransientMatchesNgspice) {
  const char deck[] =
      "pulse into rc\n"
      "V1 in 0 PULSE(0 1 1m 10u 10u 2m 6m)\n"
      "R1 in out 1k\n"
      "C1 out 0 1u\n"
      ".tran 10u 6m\n"
      ".print tran v(out)\n"
      ".end\n";
  const voltrace::testing::TestFolder folder("spice_imported_tran");
  const std::string netlist = Convert(folder, "import-spice", "pulse.cir", deck, "pulse.txt");
  ASSERT_FALSE(netlist.empty());
  const nlohmann::json ours = VoltraceJson("transient", netlist, "--option precharge=on");
  ASSERT_FALSE(ours.is_null());
  const std::vector<std::vector<double>> spice =
      NgspiceData(WithoutAnalyses(deck) + ".options method=trap\n", SourceModel::kIdeal, "tran 10u 6m 0 1u", "v(out)");
  ASSERT_FALSE(spice.empty());
  double worst = 0;
  for (const nlohmann::json& row : ours["runs"][0]["rows"]) {
    worst = std::max(worst, std::fabs(row[1].get<double>() - Interpolate(spice, 1, row[0].get<double>())));
  }
  std::printf("pulse into rc: largest difference %.3g V\n", worst);
  EXPECT_LE(worst, 1e-4);
}

}  // namespace
}  // namespace voltrace::crosscheck

namespace voltrace::crosscheck {
namespace {

// EXP, SFFM and a PWL of several ramps, imported as ArbGen lines with their waveform files beside the netlist
// and run from that folder (the generators folder is the working one), against ngspice's run of the deck.
// The sources' nodes differ by the sampling (kSamplingError of each swing: 1e-4 V for EXP and PWL's exact
// points, 4e-4 V for the SFFM's 4 V) and ngspice's data read between its own points (a step of 0.1 us: 1e-5
// V on the 12 kHz FM); the RC nodes add the fixed 1 us trapezoidal steps against tau = 10 us and 100 us.
TEST(SpiceImportedDeck, SampledWaveformsMatchNgspice) {
  const char deck[] =
      "arbitrary sources into rc\n"
      "V1 a 0 EXP(0 1 0.2m 0.1m 1m 0.2m)\n"
      "R1 a x 1k\n"
      "C1 x 0 100n\n"
      "V2 b 0 SFFM(0 2 10k 2 1k)\n"
      "R2 b y 1k\n"
      "C2 y 0 10n\n"
      "V3 c 0 PWL(0 0 0.5m 1 1m -0.5 1.5m 0.25)\n"
      "R3 c z 1k\n"
      "C3 z 0 100n\n"
      ".tran 1u 2m\n"
      ".print tran v(a) v(b) v(c) v(x)\n"
      ".end\n";
  const voltrace::testing::TestFolder folder("spice_imported_arbitrary");
  const std::string netlist = Convert(folder, "import-spice", "sources.cir", deck, "sources.txt");
  ASSERT_FALSE(netlist.empty());
  for (const char* file : {"sources_v1.gen", "sources_v2.gen", "sources_v3.gen"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
  }
  const voltrace::testing::CommandOutcome run = voltrace::testing::RunShellCommand(
      "cd '" + folder.Path().string() + "' && " + VOLTRACE_BATCH +
      " run transient sources.txt --format json --option precharge=on 2>/dev/null");
  ASSERT_EQ(run.status, 0) << run.out;
  const nlohmann::json ours = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_FALSE(ours.is_discarded()) << run.out;
  const std::vector<std::vector<double>> spice = NgspiceData(
      WithoutAnalyses(deck) + ".options method=trap\n", SourceModel::kIdeal, "tran 1u 2m 0 0.1u", "v(a) v(b) v(c) v(x)");
  ASSERT_FALSE(spice.empty());
  const double tolerance[] = {2e-4, 6e-4, 2e-4, 2e-4};
  for (std::size_t probe = 0; probe < 4; ++probe) {
    double worst = 0;
    for (const nlohmann::json& row : ours["runs"][0]["rows"]) {
      const double t = row[0].get<double>();
      worst = std::max(worst, std::fabs(row[probe + 1].get<double>() - Interpolate(spice, 2 * probe + 1, t)));
    }
    std::printf("probe %zu: largest difference %.3g V\n", probe + 1, worst);
    EXPECT_LE(worst, tolerance[probe]) << "probe " << probe + 1;
  }
}

}  // namespace
}  // namespace voltrace::crosscheck
