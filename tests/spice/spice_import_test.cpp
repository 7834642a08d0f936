// The SPICE import: numbers, the translation of each line type, refusals with their place and what --lenient
// keeps, and files named by .include and .lib. Every translation is also compiled as this program's netlist.
#include "spice/spice_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analyses/workspace.h"
#include "circuit/netlist_compiler.h"
#include "circuit/string_table.h"
#include "circuit/type_keyword_table.h"
#include "spice/spice_number.h"
#include "spice/spice_waveform.h"
#include "support/recording_host.h"
#include "support/test_folder.h"

namespace voltrace::spice {
namespace {

using circuit::StringId;

// Suffixes are read without regard to case, so "1M" and "1m" both mean milli and only "meg" gives
// 1e6. "mil" is a suffix of its own, a thousandth of an inch: 10 * 25.4e-6 = 2.54e-4. Letters
// after the suffix count as a unit and change nothing (2.2uF, 100nH), and an "e" without exponent
// digits leaves the number as it stands, so "1e" is 1.
TEST(SpiceNumber, ReadsSuffixesAndUnits) {
  const struct {
    const char* text;
    double value;
  } kCases[] = {{"10k", 1e4},   {"10K", 1e4},       {"1meg", 1e6},     {"1MEG", 1e6},      {"2.2uF", 2.2e-6},
                {"1M", 1e-3},   {"10mil", 2.54e-4}, {"1e3", 1e3},      {"1.5E-3", 1.5e-3}, {"5V", 5},
                {"-3.3", -3.3}, {".5", 0.5},        {"10ohm", 10},     {"3p", 3e-12},      {"4f", 4e-15},
                {"1G", 1e9},    {"2t", 2e12},       {"100nH", 100e-9}, {"+7", 7},          {"1e", 1}};
  for (const auto& c : kCases) {
    const std::optional<double> value = ParseSpiceNumber(c.text);
    // The value is dereferenced on the next line, so a failed parse has to end the test here.
    ASSERT_TRUE(value) << c.text;
    // The tolerance is relative because the cases run from 4e-15 to 2e12. A case of value 0 would
    // get a tolerance of 0 and have to match exactly.
    EXPECT_NEAR(*value, c.value, 1e-12 * std::fabs(c.value)) << c.text;
  }
  // A number must start with a digit, sign or point that leads to a digit, and no digit may follow
  // a letter that has been taken as suffix or unit: "4k7" is refused, not read as 4.7k.
  for (const char* bad : {"abc", "", "k10", "1.2.3", "4k7", "1x2", "."}) EXPECT_FALSE(ParseSpiceNumber(bad)) << bad;
}

// This is the netlist's notation, not SPICE's: 1e6 is written "1M", which ParseSpiceNumber would
// read back as 1e-3. Text from FormatNumber must therefore not be fed to the SPICE reader. Values
// too small for the "f" suffix fall back to an exponent, as 1e-20 does.
TEST(SpiceNumber, WritesEngineeringNotation) {
  const struct {
    double value;
    const char* text;
  } kCases[] = {{4700, "4.7k"}, {1e-14, "10f"},   {1e6, "1M"},      {0.5, "500m"}, {0, "0"},
                {-12, "-12"},   {1e-20, "1e-20"}, {2.2e-6, "2.2u"}, {1, "1"},      {6.734e-15, "6.734f"}};
  for (const auto& c : kCases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

// The netlist lines after the title remark, and whether the whole text compiles.
struct Imported {
  std::vector<std::string> lines;
  // The netlist in here still has its title remark, so this text, not the joined lines, is what
  // goes to Compiles.
  ImportResult result;
};

// Splits the netlist at each '\n' and drops '\r', so expected lines are written without line ends.
// Text after the last '\n' would not reach the list; a netlist has to end its last line to pass
// the comparisons.
Imported Import(const std::string& deck, bool lenient = false) {
  Imported imported;
  imported.result = ImportSpiceText(deck, "deck.cir", {.lenient = lenient});
  std::string line;
  for (const char c : imported.result.netlist) {
    if (c == '\r') continue;
    if (c == '\n') {
      imported.lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // A refused import has an empty netlist and so no title line to remove; erasing begin() of an
  // empty vector is undefined.
  if (!imported.lines.empty()) imported.lines.erase(imported.lines.begin());
  return imported;
}

// Stricter than a successful compile: a message recorded by the host also counts as failure.
// Workspace and host are new for each call, so nothing carries over from one case to the next.
bool Compiles(const std::string& netlist) {
  analyses::Workspace workspace;
  testing::RecordingHost host;
  workspace.ImportText(netlist);
  // The order matters: && evaluates CompileFirst before it looks at the messages which that call
  // may have recorded.
  return workspace.CompileFirst(host).Ok() && host.messages.empty();
}

struct TranslationCase {
  // Becomes the last part of the test's name, so it must be unique in the table and consist of
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  const char* spice;  // after the title line
  // Compared as whole strings and in order: the two spaces between fields and the position of each
  // line are part of the expectation.
  std::vector<std::string> voltrace;
};

// Where the less obvious numbers come from: PULSE(0 5 1u 1n 2n 10u 20u) has Fr = 1 / 20u = 50k,
// and its duty counts the rise with the width, (1n + 10u) / 20u = 500.05m. The PWL step rises from
// 1m to 1.01m, hence De=1m and Tr=10u. ".ac dec 10 10 100k" covers four decades at 10 points each,
// hence 40, around the geometric centre sqrt(10 * 100k) = 1k.
const std::vector<TranslationCase>& Translations() {
  // Names with '#' are nodes the import adds. In CurrentControlled the sensed branch becomes the
  // chain in, Vs#1, a, with one controlled source's short in each link. In PwlCurrent the waveform
  // is a voltage at I1#w, which a VCCS of gain 1 turns into the current.
  static const std::vector<TranslationCase> kCases{
      {"Resistor", "R1 0 b 10K\n", {"Resistor  R1  0  b  10k"}},
      {"ResistorTemperatureCoefficient",
       "V1 a 0 1\nRt a 0 1k TC1=100u\n",
       {"CVSource  V1  0  a  1", "Resistor  Rt  a  0  1k  Tc=100u"}},
      // The first element that can start on node 0 comes first: it makes node 0 the reference.
      {"GroundFirst", "R1 a b 1k\nR2 b 0 2k\n", {"Resistor  R2  0  b  2k", "Resistor  R1  a  b  1k"}},
      {"GndIsGround", "R1 a GND 1meg\n", {"Resistor  R1  0  a  1M"}},
      {"CapacitorAndInductor", "C1 0 a 10uF\nL1 a b 1mH\n", {"Capacitor  C1  0  a  10u", "Inductor  L1  a  b  1m"}},
      {"Continuation", "R1 0 b\n+ 4.7k\n", {"Resistor  R1  0  b  4.7k"}},
      {"CommentsKept",
       "* the load\nR1 0 b 1k ; inline\nR2 0 b 1k $ inline too\n",
       {"Resistor  R1  0  b  1k", "Rem  the load", "Resistor  R2  0  b  1k"}},
      // Voltage sources have their plus node as pin 2; current sources drive from pin 1 to pin 2 as in SPICE.
      {"DcSources", "V1 in 0 DC 5\nI1 0 a 2mA\n", {"CVSource  V1  0  in  5", "CCSource  I1  0  a  2m"}},
      {"AcSource", "V1 in 0 DC 2 AC 1 90\n", {"VGen  V1  0  in  1  Ex=Sine  Of=2  Sp=90"}},
      {"SineSource", "V1 in 0 SIN(0.5 2 1k 1m)\n", {"VGen  V1  0  in  2  Ex=Sine  Fr=1k  Of=500m  De=1m  Sp=0"}},
      {"DampedSine",
       "V1 in 0 SIN(0 1 1k 0 100)\n",
       {"VGen  V1  0  in  1  Ex=Sine  Fr=1k  Of=0  De=0  Sp=0  (Exp -100)"}},
      {"PulseSource",
       "V1 in 0 PULSE(0 5 1u 1n 2n 10u 20u)\n",
       {"VGen  V1  0  in  5  Ex=Pulse  Fr=50k  Df=500.05m  Tr=1n  Tf=2n  Of=0  De=1u"}},
      {"PwlStep", "I1 0 a PWL(0 0 1m 0 1.01m 1)\n", {"IGen  I1  0  a  1  Ex=Step  De=1m  Tr=10u  Of=0"}},
      {"Vcvs", "E1 out 0 c 0 10\n", {"VCVS  E1  0  out  c  0  10"}},
      {"Vccs", "G1 0 out c 0 2m\n", {"VCCS  G1  0  out  c  0  2m"}},
      {"PolyVcvs", "E1 out 0 POLY(1) c 0 0.5 2\n", {"VCVS  E1  0  out  c  0  1  (500m 2)"}},
      // A 0 V source that only senses is replaced by the controlled sources' own shorts, in series.
      {"CurrentControlled",
       "V1 in 0 1\nVs in a 0\nR1 a 0 1k\nF1 0 out Vs 3\nH1 h 0 Vs 1k\n",
       {"CVSource  V1  0  in  1", "Resistor  R1  a  0  1k", "CCCS  F1  0  out  in  Vs#1  3",
        "CCVS  H1  0  h  Vs#1  a  1k"}},
      // A sensed source with a value keeps it, behind the sense.
      {"SensedSourceKeepsItsValue",
       "V1 in 0 5\nF1 0 out V1 2\n",
       {"CVSource  V1  0  V1#1  5", "CCCS  F1  0  out  in  V1#1  2"}},
      {"Diode",
       "D1 a 0 DMOD 2\n.model DMOD D(IS=1e-14 N=1.05 RS=10 CJO=2p BV=5.6)\n",
       {"SpDiode  D1  a  0  DMOD  2", ".Model  DMOD  D  IS=10f N=1.05 RS=10 CJO=2p BV=5.6"}},
      {"Bipolar",
       "Q1 c b 0 QN\n.model QN NPN(IS=1f BF=200 VA=50 CJE=1p MJE=0.33)\n",
       // IS scaled by (1 - aF aR) / aF = (1 - 200/201 * 1/2) / (200/201): the same forward collector current.
       {"BJT  Q1  c  b  0  QN", ".Model  QN  NPN  IS=5.05e-16 BF=200 VAF=50 CJE=1p MJE=330m"}},
      {"Jfet",
       "J1 d g 0 JN\n.model JN NJF(VTO=-2 BETA=1m LAMBDA=0.01)\n",
       {"JFET  J1  d  g  0  JN", ".Model  JN  NJF  VTO=-2 BETA=1m LAMBDA=10m"}},
      // Node 0 inside a body is SPICE's global ground: the subcircuit gets it as a pin.
      {"SubcircuitWithGround",
       ".subckt rc a b\nR1 a b 1k\nC1 b 0 1n\n.ends\nX1 in 0 rc\n",
       {"X  X1  in  0  0  Mo=rc", ".SUBCKT  rc  a  b  0", "Resistor  R1  a  b  1k", "Capacitor  C1  b  0  1n",
        ".ENDS  rc"}},
      {"SubcircuitCalledBeforeDefined",
       "R0 0 a 1\nX1 a b div\n.subckt div p q\nR1 p q 1k\n.ends div\n",
       {"Resistor  R0  0  a  1", "X  X1  a  b  Mo=div", ".SUBCKT  div  p  q", "Resistor  R1  p  q  1k", ".ENDS  div"}},
      {"Analyses",
       "R1 0 a 1k\n.op\n.ac dec 10 10 100k\n.tran 1u 1m\n.print tran v(a) v(a,0)\n",
       {"Resistor  R1  0  a  1k", ".FREQ  10  100k  1k  40", ".TIME  0  1m  1u", ".PROBE  V(a,0)  V(a,0)"}},
      {"Temperature", "R1 0 a 1k\n.temp 50\n", {"Resistor  R1  0  a  1k  Te=50"}},
      {"ExpSource", "V1 in 0 EXP(0 1 1u 1u 2u 1u)\n", {"ArbGen  V1  deck_v1.gen  0  in  1"}},
      // ArbGen gives 0 V in DC: the value at time 0 is a source of its own, in series (or beside a current).
      {"PwlStartingAway",
       "V1 in 0 PWL(0 2 1m 3 2m 2)\n",
       {"CVSource  V1_dc  0  V1#dc  2", "ArbGen  V1  deck_v1.gen  V1#dc  in  1"}},
      {"PwlCurrent",
       "I1 0 a PWL(0 1m 1m 0 2m 1m)\nR1 a 0 1k\n",
       {"VCCS  I1  0  a  I1#w  0  1", "ArbGen  I1_w  deck_i1.gen  0  I1#w  1", "CCSource  I1_dc  0  a  1m",
        "Resistor  R1  a  0  1k"}},
  };
  return kCases;
}

class SpiceTranslation : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(SpiceTranslation, GivesTheNetlistLines) {
  const TranslationCase& c = GetParam();
  // The first line of a deck is taken as its title whatever it holds, so without this prefix the
  // first element of each case would be lost.
  const Imported imported = Import(std::string("title line\n") + c.spice);
  for (const Diagnostic& d : imported.result.diagnostics) {
    // Warnings are allowed, since some translations are approximate (the scaled IS of a bipolar
    // model, for one); an error fails the case and is printed with its place.
    EXPECT_TRUE(d.warning) << FormatDiagnostic(d);
  }
  EXPECT_EQ(imported.lines, c.voltrace);
  EXPECT_TRUE(Compiles(imported.result.netlist)) << imported.result.netlist;
}

INSTANTIATE_TEST_SUITE_P(Lines, SpiceTranslation, ::testing::ValuesIn(Translations()),
                         [](const ::testing::TestParamInfo<TranslationCase>& info) { return info.param.name; });

// A PWL's own points go to its file (from time 0, holding its first value before its first time); a smooth
// function is sampled so that ArbGen's straight lines stay within kSamplingError of its swing.
TEST(SpiceTranslation, WaveformFilesHoldThePoints) {
  // V1 jumps at 3 ms, which its file must show as two points with the same time, 1 and then -1.
  // The .tran line gives the EXP source the step and end time it is sampled with.
  const Imported pwl = Import("t\nV1 in 0 PWL(1m 0 2m 1 3m 1 3m -1)\nV2 b 0 EXP(0 1 1m 0.1m 2m 0.2m)\n.tran 10u 4m\n");
  ASSERT_TRUE(pwl.result.Ok());
  ASSERT_EQ(pwl.result.waveforms.size(), 2u);
  EXPECT_EQ(pwl.result.waveforms[0].name, "deck_v1.gen");
  EXPECT_EQ(pwl.result.waveforms[0].text, "0 0\r\n0.001 0\r\n0.002 1\r\n0.003 1\r\n0.003 -1\r\n");
  EXPECT_EQ(pwl.result.waveforms[1].name, "deck_v2.gen");

  // Largest distance between the straight lines joining the points and the exact function. It
  // looks at seven places inside each segment and not at the points themselves. It suits smooth
  // functions only: across a vertical jump the interpolated values would count as error.
  const auto worst = [](const Waveform& waveform, const auto& exact) {
    double largest = 0;
    for (std::size_t k = 1; k < waveform.points.size(); ++k) {
      const TimePoint& a = waveform.points[k - 1];
      const TimePoint& b = waveform.points[k];
      // An eighth is exact in binary, so the sum has no rounding and the loop runs for exactly
      // 0.125 to 0.875.
      for (double f = 0.125; f < 1; f += 0.125) {
        const double t = a.time + f * (b.time - a.time);
        largest = std::max(largest, std::fabs(a.value + f * (b.value - a.value) - exact(t)));
      }
    }
    return largest;
  };
  // In the order of the SPICE arguments: from 0 to 1 V, rising from 1 ms with a time constant of
  // 0.1 ms, falling back from 2 ms with 0.2 ms. The swing is 1 V, so the bound below is
  // kSamplingError unscaled.
  const Waveform exp = ExpWaveform({0, 1, 1e-3, 1e-4, 2e-3, 2e-4}, 1e-5, 4e-3);
  EXPECT_LE(worst(exp, [](double t) {
              double v = t > 1e-3 ? 1 - std::exp(-(t - 1e-3) / 1e-4) : 0;
              return t > 2e-3 ? v - (1 - std::exp(-(t - 2e-3) / 2e-4)) : v;
            }),
            kSamplingError);
  // 2 ms + 12 * 0.2 ms = 4.4 ms, beyond the 4 ms passed in. After 12 time constants exp(-12),
  // about 6e-6 of the swing, is left.
  EXPECT_DOUBLE_EQ(exp.points.back().time, 2e-3 + 12 * 2e-4);  // settled past the transient's end
  // Offset 0.5 V, amplitude 2 V, carrier 10 kHz, modulation index 3 and signal 1 kHz, the same
  // numbers as in the exact formula below.
  const Waveform fm = SffmWaveform({0.5, 2, 10e3, 3, 1e3}, 1e-6, 1e-3);
  // The error is relative to the swing, here from -1.5 V to 2.5 V, hence the factor 4.
  EXPECT_LE(worst(fm, [](double t) { return 0.5 + 2 * std::sin(2 * std::numbers::pi * 1e4 * t + 3 * std::sin(2 * std::numbers::pi * 1e3 * t)); }),
            kSamplingError * 4);
}

TEST(SpiceTranslation, TitleBecomesARemark) {
  const ImportResult result = ImportSpiceText("My amplifier\nR1 0 a 1k\n.end\nR2 0 a 1k\n", "deck.cir", {});
  // The whole text is compared, which also shows that lines end in CR LF, that .end writes nothing
  // and that R2, standing after .end, is ignored.
  EXPECT_EQ(result.netlist, "Rem  My amplifier\r\nResistor  R1  0  a  1k\r\n");
}

struct RefusalCase {
  const char* name;
  // Placed third in the deck, after the title and R0, which is why the refusal must name
  // deck.cir:3. It may hold a second line, as SffmWithPhases does.
  const char* line;  // line 2 of the deck, after "R0 0 a 1" on line 1... see Refuse below
  // Number of the string that every error of the strict import must carry; warnings are not
  // compared.
  int message;
};

// A case must be refused for one reason only. SffmWithPhases therefore brings its own .tran:
// without it the missing transient, which has the same message number, would hide whether the
// phases are refused. WrongModelKind names the diode model DMOD from the surrounding deck on a
// transistor.
const std::vector<RefusalCase>& Refusals() {
  static const std::vector<RefusalCase> kCases{
      {"Mosfet", "M1 d g s b NMOS", StringId<1422>()},
      {"Behavioural", "B1 a 0 V=V(a)*2", StringId<1423>()},
      {"BehaviouralVcvs", "E1 a 0 VALUE={V(b)*2}", StringId<1423>()},
      {"ValueWord", "E1 a 0 VALUE V(b)", StringId<1423>()},
      {"Param", ".param rval=1k", StringId<1423>()},
      {"CoupledInductors", "K1 L1 L2 0.99", StringId<1288>()},
      {"Switch", "S1 a 0 c 0 SMOD", StringId<1424>()},
      {"UnknownLetter", "Y1 a 0 1", StringId<1424>()},
      {"DcSweep", ".dc V1 0 5 0.1", StringId<1425>()},
      {"UnreadableValue", "R1 a 0 1x2", StringId<1427>()},
      {"MissingNode", "R1 a", StringId<1428>()},
      {"NoModel", "D1 a 0 NOPE", StringId<1429>()},
      {"WrongModelKind", "Q1 c b 0 DMOD", StringId<1430>()},
      {"UnknownModelParameter", ".model D2 D(FOO=3)", StringId<1432>()},
      {"ModelValueNotANumber", ".model D2 D(IS=abc)", StringId<1434>()},
      {"ModelValueOutOfBounds", ".model J2 NJF(VTO=2)", StringId<1435>()},
      {"ElementParameter", "R1 a 0 1k W=2u", StringId<1437>()},
      {"Poly2", "E1 a 0 POLY(2) b 0 c 0 0 1 1", StringId<1439>()},
      {"PolyConstantOnly", "E1 a 0 POLY(1) b 0 3", StringId<1439>()},
      {"SenseSourceMissing", "F1 a 0 Vnone 2", StringId<1440>()},
      {"UnknownSubcircuit", "X1 a b nosuch", StringId<1442>()},
      {"ExpWithoutTimes", "V2 b 0 EXP(0 1)", StringId<1447>()},
      {"SffmWithoutTransient", "V2 b 0 SFFM(0 1 1k 2 100)", StringId<1447>()},
      {"SffmWithPhases", "V2 b 0 SFFM(0 1 1k 2 100 90 0)\n.tran 1u 1m", StringId<1447>()},
      {"PwlBackInTime", "V2 b 0 PWL(0 0 2u 1 1u 0)", StringId<1447>()},
      {"Substrate", "Q1 c b 0 0 QN", StringId<1463>()},
      {"ZeroResistor", "R1 a 0 0", StringId<1453>()},
  };
  return kCases;
}

class SpiceRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Strict: nothing is written and the refusal names deck.cir:3; lenient: the line is left out with a warning
// and the rest compiles.
TEST_P(SpiceRefusal, NamesTheLineOrLeavesItOut) {
  const RefusalCase& c = GetParam();
  // R0 gives the lenient netlist something to compile on node 0. The two models stand after the
  // tested line, so a reference to them also depends on models being found wherever they are
  // defined.
  const std::string deck =
      std::string("title\nR0 0 a 1\n") + c.line + "\n.model DMOD D(IS=1e-14)\n.model QN NPN(BF=100)\n";
  const ImportResult strict = ImportSpiceText(deck, "deck.cir", {});
  EXPECT_FALSE(strict.Ok());
  EXPECT_TRUE(strict.netlist.empty());
  // Without this flag the loop would pass when there are no errors at all.
  bool named = false;
  for (const Diagnostic& d : strict.diagnostics) {
    if (d.warning) continue;
    EXPECT_EQ(d.message, c.message) << FormatDiagnostic(d);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(FormatDiagnostic(d).rfind("deck.cir:3: ", 0), 0u) << FormatDiagnostic(d);
    named = true;
  }
  EXPECT_TRUE(named);

  const Imported lenient = Import(deck, true);
  EXPECT_TRUE(lenient.result.Ok());
  bool leftOut = false;
  // The message alone is not enough: the diagnostic must also be marked as leaving the line out.
  for (const Diagnostic& d : lenient.result.diagnostics) leftOut = leftOut || (d.leftOut && d.message == c.message);
  EXPECT_TRUE(leftOut);
  ASSERT_FALSE(lenient.lines.empty());
  EXPECT_EQ(lenient.lines[0], "Resistor  R0  0  a  1");
  EXPECT_TRUE(Compiles(lenient.result.netlist)) << lenient.result.netlist;
}

INSTANTIATE_TEST_SUITE_P(Constructs, SpiceRefusal, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// IKF and EG are dropped with a warning each, and the import still succeeds. The scaled IS follows
// from the SPICE defaults BF=100 and BR=1: aF = 100/101 and aR = 1/2 give (1 - 50/101) / (100/101)
// = 0.51, so 1f becomes 5.1e-16.
TEST(SpiceImport, ImperfectModelParametersAreWarnings) {
  const ImportResult result =
      ImportSpiceText("t\nQ1 c b 0 QN\n.model QN NPN(IS=1f IKF=0.1 IKR=0 EG=1.11)\n", "deck.cir", {});
  ASSERT_TRUE(result.Ok());
  std::vector<std::string> warnings;
  for (const Diagnostic& d : result.diagnostics) warnings.push_back(FormatDiagnostic(d));
  // IKR=0 switches the term off in SPICE too: nothing is lost.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "deck.cir:3: warning: this model parameter has no counterpart in the model and is left out: IKF=0.1",
                "deck.cir:3: warning: this model parameter has no counterpart in the model and is left out: EG=1.11",
                "deck.cir:3: warning: the saturation current and forward transit time are scaled so that the "
                "forward-active collector current is the SPICE model's; saturated and reverse operation differ: "
                "IS=5.1e-16"}));
}

// Both directions: a .subckt that is never closed, then an .ends that closes nothing. at(0) throws
// when there is no diagnostic, so an accepted deck fails the test instead of reading past the
// vector.
TEST(SpiceImport, UnbalancedSubcircuitsAreRefused) {
  EXPECT_EQ(ImportSpiceText("t\n.subckt a p q\nR1 p q 1\n", "deck.cir", {}).diagnostics.at(0).message,
            StringId<1443>());
  EXPECT_EQ(ImportSpiceText("t\nR1 0 q 1\n.ends\n", "deck.cir", {}).diagnostics.at(0).message, StringId<1444>());
}

// The paths in the deck are relative to the deck's own folder, not to the working directory of the
// test.
TEST(SpiceImport, IncludeAndLibAreFoundBesideTheDeck) {
  const voltrace::testing::TestFolder folder("spice_include");
  std::filesystem::create_directories(folder / "models");
  folder.Write("models/parts.lib",
               "* vendor library\n.lib diodes\n.model D1N4148 D(IS=2.52n N=1.752 RS=0.568)\n.endl\n"
               ".lib other\n.model DX D(IS=1e-9)\n.endl\n");
  folder.Write("models/filter.inc", ".subckt lp a b\nR1 a b 1k\nC1 b 0 10n\n.ends\n");
  const std::filesystem::path deck =
      folder.Write("deck.cir",
                   "include test\n.lib 'models/parts.lib' diodes\n.include models/filter.inc\nV1 in 0 1\n"
                   "X1 in out lp\nD1 out 0 D1N4148\n");
  const ImportResult result = ImportSpiceFile(deck, {});
  ASSERT_TRUE(result.Ok()) << (result.diagnostics.empty() ? "" : FormatDiagnostic(result.diagnostics[0]));
  EXPECT_NE(result.netlist.find(".Model  D1N4148  D  IS=2.52n N=1.752 RS=568m"), std::string::npos);
  // DX is in the library's other section, so its absence shows that .lib reads only the section it
  // names.
  EXPECT_EQ(result.netlist.find("DX"), std::string::npos);
  // The third pin comes from C1, which uses node 0 inside the included body.
  EXPECT_NE(result.netlist.find(".SUBCKT  lp  a  b  0"), std::string::npos);
  EXPECT_TRUE(Compiles(result.netlist)) << result.netlist;

  folder.Write("missing.cir", "t\n.include nowhere.inc\nR1 0 a 1\n");
  const ImportResult missing = ImportSpiceFile(folder / "missing.cir", {});
  ASSERT_FALSE(missing.Ok());
  EXPECT_EQ(missing.diagnostics[0].message, StringId<1445>());
  // The place is that of the .include line in the deck, since the file it names has no line to
  // point to.
  EXPECT_EQ(missing.diagnostics[0].place.line, 2);
}

TEST(SpiceImport, AnUnreadableDeckIsRefused) {
  const ImportResult result = ImportSpiceFile("/nonexistent/deck.cir", {});
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.diagnostics.at(0).message, StringId<1426>());
  // A title with no element after it is refused too, although the text itself could be read.
  EXPECT_FALSE(ImportSpiceText("only a title\n", "deck.cir", {}).Ok());
}

// A SPICE deck compiled as netlist text fails at its title line; the notice says to import it instead.
TEST(SpiceDeckHint, ASpiceDeckCompiledAsNetlistTextGetsTheImportHint) {
  const char deck[] = "bridge\n* supply\nV1 top 0 10\nR1 top a 10K\nR2 a 0 1meg\n.op\n.end\n";
  const circuit::TypeKeywordTable keywords;
  EXPECT_TRUE(circuit::LooksLikeSpiceDeck(deck, keywords));
  // None of these may be taken for a deck: elements under their type keywords, the same after a
  // Rem title, and a title followed by a single SPICE-style element line.
  for (const char* netlist : {"Resistor R1 a 0 1k\nResistor R2 a b 2k\nCVSource V1 0 b 1\n",
                              "Rem a title\nResistor R1 a 0 1k\n", "just a title\nR1 a 0 1k\n"}) {
    EXPECT_FALSE(circuit::LooksLikeSpiceDeck(netlist, keywords)) << netlist;
  }
  analyses::Workspace workspace;
  testing::RecordingHost host;
  workspace.ImportText(deck);
  EXPECT_FALSE(workspace.CompileFirst(host).Ok());
  // The hint arrives as a notice, apart from the messages of the failed compile, and exactly once.
  // The count must hold before the first entry is read.
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].stringNumber, StringId<1461>());

  // The imported deck compiles without the hint.
  const ImportResult imported = ImportSpiceText(deck, "deck.cir", {});
  ASSERT_TRUE(imported.Ok());
  EXPECT_TRUE(Compiles(imported.netlist));
}

}  // namespace
}  // namespace voltrace::spice
