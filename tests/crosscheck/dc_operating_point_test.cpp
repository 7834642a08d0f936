// DC operating points of linear circuits, against ngspice: dividers, a bridge, each controlled source and
// current sources. Each circuit is compared twice:
// - with the Norton sources written out in the SPICE text (SourceModel::kNorton), so both programs solve the
//   same equations and only rounding separates them: this program stores every element value and every
//   result as a Real48 (40-bit mantissa, relative rounding at most 2^-40 = 9.1e-13), and a node voltage
//   carries at most a few such roundings; ngspice solves in doubles. Hence kRounding below.
// - against the ideal circuit (SourceModel::kIdeal), within the case's own bound on the Batcond effect. A
//   source of conductance Batcond behaves as an ideal source behind 1/Batcond = 10 uOhm, so it sags by its
//   current I times 1e-5 Ohm; in a network of resistors and independent sources no node moves by more than
//   the sum of these sags. A current-controlled source senses through a 10 uOhm short of its own, and gains
//   scale what they pass on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crosscheck/crosscheck_harness.h"

namespace voltrace::crosscheck {
namespace {

// 1 pV floors the comparison of nodes near 0 V, where a relative bound says nothing.
constexpr Tolerance kRounding{1e-12, 5e-12};

struct DcCase {
  const char* name;
  const char* netlist;
  const char* spice;
  std::vector<std::string> nodes;
  // Volts: the most the Batcond effect moves any of `nodes` from the ideal circuit (worked out per case).
  double batcondBound;
};

const std::vector<DcCase>& Cases() {
  static const std::vector<DcCase> kCases{
      // The source drives 10 kOhm + (10 kOhm || 20 kOhm) = 16.67 kOhm: 0.6 mA, a sag of 6 nV.
      {"LoadedDivider",
       "CVSource V1 0 in 10\r\n"
       "Resistor R1 in out 10k\r\n"
       "Resistor R2 out 0 10k\r\n"
       "Resistor RL out 0 20k\r\n"
       ".PROBE V(out,0)\r\n",
       "loaded divider\n"
       "v1 vs 0 10\n"
       "xb1 vs in batr\n"
       "r1 in out 10k\n"
       "r2 out 0 10k\n"
       "rl out 0 20k\n",
       {"in", "out"},
       1e-8},
      // Two sources, one with its pin 2 on ground (b at -5 V); m = 5.18 V. V1 delivers 6.82 mA and V2 5.09 mA:
      // at most 11.9 mA x 1e-5 Ohm = 0.12 uV.
      {"TwoSourceDivider",
       "CVSource V1 0 a 12\r\n"
       "CVSource V2 b 0 5\r\n"
       "Resistor R1 a m 1k\r\n"
       "Resistor R2 m b 2k\r\n"
       "Resistor R3 m 0 3k\r\n"
       ".PROBE V(m,0)\r\n",
       "two-source divider\n"
       "v1 va 0 12\n"
       "xb1 va a batr\n"
       "v2 0 vb 5\n"
       "xb2 vb b batr\n"
       "r1 a m 1k\n"
       "r2 m b 2k\n"
       "r3 m 0 3k\n",
       {"a", "b", "m"},
       1.5e-7},
      // An unbalanced bridge with a 470 Ohm galvanometer, read against b (probe 1's reference node), so ground
      // is a row too. The source sees 1.75 kOhm (5.7 mA): every node sags at most 57 nV, a difference of two
      // nodes at most twice that.
      {"WheatstoneBridge",
       "CVSource V1 0 top 10\r\n"
       "Resistor R1 top a 1k\r\n"
       "Resistor R2 a 0 2k\r\n"
       "Resistor R3 top b 1.5k\r\n"
       "Resistor R4 b 0 2.7k\r\n"
       "Resistor RG a b 470\r\n"
       ".PROBE V(a,b)\r\n",
       "wheatstone bridge\n"
       "v1 vt 0 10\n"
       "xb1 vt top batr\n"
       "r1 top a 1k\n"
       "r2 a 0 2k\n"
       "r3 top b 1.5k\n"
       "r4 b 0 2.7k\n"
       "rg a b 470\n",
       {"0", "top", "a"},
       1.2e-7},
      // VCVS, pin 2 positive: out = 10 V(c) = 5 V, and out2 = -3 (V(in) - V(c)) = -1.5 V with the output pins
      // swapped and a floating control. V1 (0.5 mA) moves c by 2.5 nV, times 10 at out; the outputs sag by
      // their own 5 mA and 1.5 mA: out 25 nV + 50 nV, out2 7.5 nV + 15 nV.
      {"Vcvs",
       "CVSource V1 0 in 1\r\n"
       "Resistor R1 in c 1k\r\n"
       "Resistor R2 c 0 1k\r\n"
       "VCVS E1 0 out c 0 10\r\n"
       "Resistor RL out 0 1k\r\n"
       "VCVS E2 out2 0 in c 3\r\n"
       "Resistor RL2 out2 0 1k\r\n"
       ".PROBE V(out,0)\r\n",
       "vcvs\n"
       "v1 vs 0 1\n"
       "xb1 vs in batr\n"
       "r1 in c 1k\n"
       "r2 c 0 1k\n"
       "e1 eo1 0 c 0 10\n"
       "xbe1 eo1 out batr\n"
       "rl out 0 1k\n"
       "e2 0 eo2 in c 3\n"
       "xbe2 eo2 out2 batr\n"
       "rl2 out2 0 1k\n",
       {"in", "c", "out", "out2"},
       1e-7},
      // VCCS, current from pin 1 to pin 2 through the source: 2 mA into out (2 V), 1 mA out of out2 (-2 V).
      // V1's 1 mA moves c by 5 nV, passed on times 2 mS x 1 kOhm = 2 and 1 mS x 2 kOhm = 2: 10 nV.
      {"Vccs",
       "CVSource V1 0 in 2\r\n"
       "Resistor R1 in c 1k\r\n"
       "Resistor R2 c 0 1k\r\n"
       "VCCS G1 0 out c 0 2m\r\n"
       "Resistor RL out 0 1k\r\n"
       "VCCS G2 out2 0 in c 1m\r\n"
       "Resistor RL2 out2 0 2k\r\n"
       ".PROBE V(out,0)\r\n",
       "vccs\n"
       "v1 vs 0 2\n"
       "xb1 vs in batr\n"
       "r1 in c 1k\n"
       "r2 c 0 1k\n"
       "g1 0 out c 0 2m\n"
       "rl out 0 1k\n"
       "g2 out2 0 in c 1m\n"
       "rl2 out2 0 2k\n",
       {"in", "c", "out", "out2"},
       3e-8},
      // CCCS, two in series in one 2.5 mA branch (each senses through its own short; two on the same pins would
      // share the current): 7.5 mA into out (0.75 V), 5 mA out of out2 (-1 V). The branch has three 10 uOhm
      // in series with its 2 kOhm (V1's and the two shorts), so its current is 1.5e-8 low: u (2.5 V) moves
      // 37.5 nV, s and t less, out and out2 11 nV and 15 nV.
      {"Cccs",
       "CVSource V1 0 in 5\r\n"
       "Resistor R1 in s 1k\r\n"
       "CCCS F1 0 out s t 3\r\n"
       "CCCS F2 out2 0 t u 2\r\n"
       "Resistor R2 u 0 1k\r\n"
       "Resistor RL out 0 100\r\n"
       "Resistor RL2 out2 0 200\r\n"
       ".PROBE V(out,0)\r\n",
       "cccs\n"
       "v1 vs 0 5\n"
       "xb1 vs in batr\n"
       "r1 in s 1k\n"
       "vf1 s s1 0\n"
       "xbf1 s1 t batr\n"
       "vf2 t t1 0\n"
       "xbf2 t1 u batr\n"
       "r2 u 0 1k\n"
       "f1 0 out vf1 3\n"
       "f2 out2 0 vf2 2\n"
       "rl out 0 100\n"
       "rl2 out2 0 200\n",
       {"in", "s", "t", "u", "out", "out2"},
       5e-8},
      // CCVS, pin 2 positive: out = 1 kOhm x 0.5 mA = 0.5 V, out2 = -2 kOhm x 0.5 mA = -1 V. The control current
      // is 1.5e-8 low (as for the CCCS: 5 nV sag of 1 V, 2e-5 Ohm in 2 kOhm), and each output sags by its own
      // 1 mA: out 7.5 nV + 10 nV, out2 15 nV + 10 nV.
      {"Ccvs",
       "CVSource V1 0 in 1\r\n"
       "Resistor R1 in s 1k\r\n"
       "CCVS H1 0 out s t 1k\r\n"
       "CCVS H2 out2 0 t u 2k\r\n"
       "Resistor R2 u 0 1k\r\n"
       "Resistor RL out 0 500\r\n"
       "Resistor RL2 out2 0 1k\r\n"
       ".PROBE V(out,0)\r\n",
       "ccvs\n"
       "v1 vs 0 1\n"
       "xb1 vs in batr\n"
       "r1 in s 1k\n"
       "vh1 s s1 0\n"
       "xbh1 s1 t batr\n"
       "vh2 t t1 0\n"
       "xbh2 t1 u batr\n"
       "r2 u 0 1k\n"
       "h1 ho1 0 vh1 1k\n"
       "xbo1 ho1 out batr\n"
       "h2 0 ho2 vh2 2k\n"
       "xbo2 ho2 out2 batr\n"
       "rl out 0 500\n"
       "rl2 out2 0 1k\n",
       {"in", "s", "t", "u", "out", "out2"},
       5e-8},
      // Current sources (from pin 1 to pin 2 through the source) into a resistor network: no Batcond anywhere,
      // so the ideal circuit is this one and only rounding remains.
      {"CurrentSources",
       "CCSource I1 0 a 2m\r\n"
       "Resistor R1 a 0 1k\r\n"
       "Resistor R2 a b 2k\r\n"
       "Resistor R3 b 0 3k\r\n"
       "CCSource I2 b a 0.5m\r\n"
       "Resistor R4 b c 4.7k\r\n"
       "Resistor R5 c 0 10k\r\n"
       ".PROBE V(a,0)\r\n",
       "current sources\n"
       "i1 0 a 2m\n"
       "r1 a 0 1k\n"
       "r2 a b 2k\n"
       "r3 b 0 3k\n"
       "i2 b a 0.5m\n"
       "r4 b c 4.7k\n"
       "r5 c 0 10k\n",
       {"a", "b", "c"},
       0},
  };
  return kCases;
}

void PrintTo(const DcCase& circuit, std::ostream* out) { *out << circuit.name; }

class DcOperatingPoint : public testing::TestWithParam<DcCase> {};

TEST_P(DcOperatingPoint, MatchesNgspice) {
  const DcCase& circuit = GetParam();
  const DcResult result = VoltraceDc(circuit.netlist);
  const NodeVoltages& ours = result.voltages;
  ASSERT_FALSE(ours.empty());
  {
    SCOPED_TRACE("ngspice with the Norton sources written out");
    const NodeVoltages norton =
        AgainstNode(NgspiceOperatingPoint(circuit.spice, SourceModel::kNorton), result.reference);
    ASSERT_FALSE(norton.empty());
    for (const std::string& node : circuit.nodes) ExpectVoltage(node, ours, norton, kRounding);
  }
  {
    SCOPED_TRACE("ngspice with ideal sources");
    const NodeVoltages ideal =
        AgainstNode(NgspiceOperatingPoint(circuit.spice, SourceModel::kIdeal), result.reference);
    ASSERT_FALSE(ideal.empty());
    const Tolerance tolerance{kRounding.absolute + circuit.batcondBound, kRounding.relative};
    for (const std::string& node : circuit.nodes) ExpectVoltage(node, ours, ideal, tolerance);
  }
  // Every node of the circuit is listed, and none more (the reference is not a row).
  EXPECT_EQ(ours.size(), circuit.nodes.size());
}

INSTANTIATE_TEST_SUITE_P(Linear, DcOperatingPoint, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DcCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace voltrace::crosscheck
