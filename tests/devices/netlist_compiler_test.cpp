// The netlist compiler over the full registry: syntax and error places, per-type arguments, embedded settings,
// probe resolution, and text -> objects -> text round trips.
#include "circuit/netlist_compiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/call_line.h"
#include "circuit/circuit_context.h"
#include "circuit/component.h"
#include "circuit/editor_state.h"
#include "circuit/library_call.h"
#include "circuit/netlist.h"
#include "circuit/network.h"
#include "circuit/subcircuit_call.h"
#include "circuit/subcircuit_definition.h"
#include "config/configuration.h"
#include "devices/delayed_sources.h"
#include "devices/register_line_types.h"
#include "devices/signal_generators.h"
#include "devices/switches.h"
#include "devices/transmission_line.h"
#include "support/recording_host.h"

namespace voltrace::devices {
namespace {

using circuit::CompileResult;
using circuit::Component;
using circuit::kDbReferencePair;
using circuit::NetLine;
using circuit::Netlist;
using circuit::PairNode;
using circuit::ProbePair;
using circuit::TextPlace;
using Outcome = CompileResult::Outcome;

// Stored reals hold 40 mantissa bits.
void ExpectNear48(Extended actual, double expected) {
  EXPECT_NEAR(static_cast<double>(actual), expected, std::abs(expected) * 1e-11);
}

struct CompilerFixture {
  CompilerFixture() { RegisterLineTypes(registry); }

  CompileResult Compile(std::string text) {
    editor.text = std::move(text);
    return circuit::CompileNetlist(editor, netlist, network, context, host);
  }

  NetLine& Line(std::size_t index) const {
    EXPECT_TRUE(netlist);
    NetLine* line = netlist ? netlist->LineAt(index) : nullptr;
    EXPECT_NE(line, nullptr) << index;
    return *line;
  }
  // The line as the class that holds the fields a test reads.
  template <class T>
  T& As(std::size_t index) const {
    return dynamic_cast<T&>(Line(index));
  }

  // The editor's text form of the netlist: every line without its last separator, ended by "\r\n".
  std::string Text() const {
    std::string text;
    for (const auto& line : netlist->Lines()) {
      std::string buffer;
      line->BuildText(buffer, '\t', 0);
      buffer.pop_back();
      text += buffer + "\r\n";
    }
    return text;
  }

  config::Configuration config;
  circuit::TypeKeywordTable keywords{config};
  circuit::LineRegistry registry;
  circuit::CircuitContext context{config, keywords, registry};
  testing::RecordingHost host;
  circuit::Network network{config};
  circuit::EditorState editor;
  std::unique_ptr<Netlist> netlist;
};

// --- syntax: accepted lines and error places --------------------------------------------------------------

struct SyntaxCase {
  std::string text;
  std::optional<TextPlace> error;  // none: compiles
};

TEST(NetlistCompiler, SyntaxCasesAndErrorPlaces) {
  const std::string padding(200, ' ');
  const std::vector<SyntaxCase> cases = {
      {"Resistor R1 a b", TextPlace{0, 15}},                  // no value: end of the line
      {"Resistor R1 a b 0", TextPlace{0, 16}},                // below the minimum 1e-15
      {"Resistor R1 a b -5", TextPlace{0, 16}},
      {"Inductor L1 a b", TextPlace{0, 15}},
      {"Line T1 a 0 b 0", TextPlace{0, 15}},
      {"Capacitor C1 a b", std::nullopt},
      {"CVSource V1 a 0 -5", std::nullopt},
      {"Resistor R1 a b 1k 5", std::nullopt},
      {"Resistor R1 a b 1k 5 7", TextPlace{0, 21}},            // no default tag after the tolerance
      {"Resistor R1 a b 1k 100", TextPlace{0, 19}},            // tolerance beyond 99.99
      {"Resistor R1 a", TextPlace{0, 13}},                      // pin 2 missing
      {"Resistor", TextPlace{0, 8}},                            // name missing
      {"  Resistr R1 a b 1k", TextPlace{0, 2}},                 // not a keyword
      {"VCCS G1 o 0 c", TextPlace{0, 13}},                      // four pins expected
      {"Resistor R1 p3:a b 1k", TextPlace{0, 12}},              // a resistor has two pins
      {"Resistor R1 p1: b 1k", TextPlace{0, 12}},               // empty node name
      {"Resistor R1 a b v=1k Te=-300", TextPlace{0, 21}},       // below -273
      {"VGen V1 a 0 1 Sine 1k Df=2", TextPlace{0, 22}},         // duty factor beyond 1
      {"VGen V1 a 0 1 Sine 1k Sp=-181", TextPlace{0, 22}},
      {"VGen V1 a 0 1 Pulse 1k Tr=-1", TextPlace{0, 23}},
      {"Resistor R1 a b 1k Mo=", TextPlace{0, 19}},
      {"Resistor R1 a b 1k (1 2", TextPlace{0, 19}},           // unbalanced parentheses
      {"Resistor R1 a b 1k 1)", TextPlace{0, 19}},
      {"Resistor R1 a b 1k (1 2;3)", std::nullopt},            // ";" inside parentheses is no comment
      {"Resistor R1 a b 1k ;(", std::nullopt},                 // parentheses in a comment do not count
      {"; a comment alone", TextPlace{0, 0}},
      {"ArbGen A1", TextPlace{0, 9}},                           // kind missing
      {"Library U1", TextPlace{0, 10}},
      {".Model M1", TextPlace{0, 9}},
      {".Model M1 D ab", TextPlace{0, 12}},                     // too short for a model text, and no pins
      {".ENDS", TextPlace{0, 0}},
      {"Capacitor C1 a b\r\n .ENDS", TextPlace{1, 1}},
      {".SUBCKT S a b\r\nResistor R1 a b 1k", TextPlace{0, 0}},  // still open at the end: its header
      {".SUBCKT S a b\r\n  .SUBCKT T a\r\n", TextPlace{1, 2}},      // the innermost open header
      // "+" continuations: one logical line, places mapped back to the physical line.
      {"Resistor R1 in out\r\n+  10k  5", std::nullopt},
      {"Resistor R1 in out\r\n+ 10k 5 9", TextPlace{1, 8}},
      {"Resistor R1 a\r\n+ b", TextPlace{1, 3}},
      {"Resistor R1\r\n+ a\r\n+ b\r\n+ 1k 5\r\n+", std::nullopt},
      {"Resistor R1 a b\r\n\r\n+ 1k", TextPlace{0, 15}},        // an empty line ends the logical line
      {"+ Resistor R1 a b 1k", TextPlace{0, 0}},                // nothing to continue
      // Empty lines and lines of separators only are skipped.
      {"\r\n \t,\r\nCapacitor C1 a b\r\n\r\n", std::nullopt},
      {"Capacitor C1 a b\nCapacitor C2 a b 1n\rResistor R1 a b", TextPlace{2, 15}},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.text);
    CompilerFixture f;
    const CompileResult result = f.Compile(c.text);
    if (!c.error) {
      EXPECT_NE(result.outcome, Outcome::kSyntaxError)
          << "stopped at " << result.errorPlace.line << ":" << result.errorPlace.column;
      EXPECT_EQ(f.host.beeps, 0);
      continue;
    }
    ASSERT_EQ(result.outcome, Outcome::kSyntaxError);
    EXPECT_EQ(result.errorPlace.line, c.error->line);
    EXPECT_EQ(result.errorPlace.column, c.error->column);
    EXPECT_EQ(f.editor.errorLine, c.error->line);
    EXPECT_EQ(f.editor.errorColumn, c.error->column);
    EXPECT_EQ(f.host.beeps, 1);
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.netlist, nullptr);
  }
}

// Each mistake says what is wrong after message 1016; a limit or a stray ".ENDS" says nothing more.
TEST(NetlistCompiler, SyntaxErrorsSayWhatIsWrong) {
  struct DetailCase {
    std::string text;
    std::string detail;
  };
  const std::vector<DetailCase> cases = {
      {"  Resistr R1 a b 1k", "unknown line type 'Resistr': the nearest keyword is Resistor"},
      {"Mosfet M1 d g s 0", "unknown line type 'Mosfet': the nearest keyword is JFET"},
      {"resistor R1 a b 1k\r\n.end", "unknown line type '.end'"},  // nothing near enough to name
      {"* a SPICE comment", "unknown line type '*': a remark line starts with the keyword Rem"},
      {"; a comment alone", "a remark line starts with the keyword Rem"},
      {"Resistor R1 a", "expected 2 pins, found 1"},
      {"VCCS G1 o 0 c", "expected 4 pins, found 3"},
      {"Resistor R1 a b c 1k", "expected 2 pins, found 3"},
      {"VCVS E1 o 0 c d x y 10", "expected 4 pins, found 6"},
      {"Resistor R1 a b 10K", "prefix letters are case sensitive: use k"},
      {"Resistor R1 a b 1meg", "'meg' is not a prefix: use M (1M is a million, 1m a thousandth)"},
      {"Resistor R1 a b V=1MEG", "'meg' is not a prefix: use M (1M is a million, 1m a thousandth)"},
      {"Capacitor C1 a b 1uF",
       "the trailing letters 'F' are not part of a value: write the number and its prefix alone (1u, not 1uF)"},
      {"Resistor R1 a b 10kohm",
       "the trailing letters 'ohm' are not part of a value: write the number and its prefix alone (1u, not 1uF)"},
      {"Resistor R1 a b 10 kohm", "unit words are not part of a value: write the number alone (10k, not 10 kohm)"},
      {"Resistor R1 a b 0", "the value is out of its bounds: from 1e-15 to 1e+15"},
      {"Resistor R1 a b 2e15", "the value is out of its bounds: from 1e-15 to 1e+15"},
      {"Resistor R1 a b 1k 100", "the value is out of its bounds: from -99.99 to 99.99"},
      {"VGen V1 a 0 1 Sine 1k Df=2", "the value is out of its bounds: from 0 to 1"},
      {"Resistor R1 a b 1q2", "the number syntax cannot read this value (digits, a decimal point, an exponent, one "
                              "prefix of f p n u m k M G T P)"},
      {"Resistor R1 a b", "this line type needs a value other than 0"},
      {".ENDS", ""},
      {".Model DX D IS=1e-14 FOO=3",
       "model kind D has no keyword FOO; its keywords are CJO, XTI, IBV, IS, RS, BV, TT, VJ, N, M"},
      {".Model SW VSWITCH (RON=1, RONX=2)", "model kind VSWITCH has no keyword RONX; its keywords are RON, ROFF, VON, VOFF"},
      {".Model DX D IS=abc", "model keyword IS cannot take 'abc': the number syntax cannot read this value (digits, "
                             "a decimal point, an exponent, one prefix of f p n u m k M G T P)"},
      {".Model DX D (IS=10fA)", "model keyword IS cannot take '10fA': the trailing letters 'A' are not part of a value: "
                                "write the number and its prefix alone (1u, not 1uF)"},
      {".Model JX NJF VTO=2", "model keyword VTO cannot take '2': the value is out of its bounds: from -1e+15 to 0"},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.text);
    CompilerFixture f;
    const CompileResult result = f.Compile(c.text);
    ASSERT_EQ(result.outcome, Outcome::kSyntaxError);
    EXPECT_EQ(result.detail, c.detail);
  }

  CompilerFixture f;
  const CompileResult result = f.Compile("Resistor R1 a b 1k\r\nCapacitor C1 a b 1uF\r\n");
  EXPECT_EQ(circuit::SyntaxErrorText(result, f.editor.text),
            "Syntax error in the netlist near '1uF': the trailing letters 'F' are not part of a value: write the "
            "number and its prefix alone (1u, not 1uF)");
  // The place is the offending word's, for FILE:LINE:COL.
  const CompileResult model = f.Compile("Resistor R1 a b 1k\r\n.Model  DX  D  IS=1e-14  FOO=3\r\n");
  EXPECT_EQ(model.errorPlace.line, 1);
  EXPECT_EQ(model.errorPlace.column, 25);
  EXPECT_EQ(circuit::SyntaxErrorText(model, f.editor.text).rfind("Syntax error in the netlist near 'FOO=3': model kind D", 0),
            0u);
  const CompileResult stray = f.Compile(".ENDS\r\n");
  EXPECT_EQ(circuit::SyntaxErrorText(stray, f.editor.text), "Syntax error in the netlist near '.ENDS'");
}

TEST(NetlistCompiler, LineLengthLimits) {
  const auto compile = [](const std::string& text) {
    CompilerFixture f;
    return f.Compile(text).outcome;
  };
  // A physical line of 511 characters or more is ignored; 510 are read.
  EXPECT_EQ(compile("Bogus" + std::string(506, ' ')), Outcome::kCompiled);
  EXPECT_EQ(compile("Bogus" + std::string(505, ' ')), Outcome::kSyntaxError);

  // A continuation joins while the joined text stays below 511 characters.
  const std::string head = "Capacitor C1 a b";
  {
    CompilerFixture f;
    ASSERT_TRUE(f.Compile(head + std::string(508 - head.size(), ' ') + "\r\n+2u").Ok());
    ExpectNear48(f.As<Component>(0).GetValue(), 2e-6);
  }
  {
    CompilerFixture f;
    const CompileResult result = f.Compile(head + std::string(509 - head.size(), ' ') + "\r\n+2u");
    ASSERT_EQ(result.outcome, Outcome::kSyntaxError);
    EXPECT_EQ(result.errorPlace, (TextPlace{1, 0}));
    EXPECT_TRUE(result.tooLongLines.empty());
  }
  // A line left out is named, whatever becomes of the rest.
  {
    CompilerFixture f;
    const std::string tooLong = "Resistor R2 a 0 1k ;" + std::string(491, 'x');
    const CompileResult result =
        f.Compile("Resistor R1 a 0 1k\r\n" + tooLong + "\r\nCapacitor C1 a 0 1n\r\n\r\n" + tooLong);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.tooLongLines, (std::vector<int>{1, 4}));
    EXPECT_EQ(f.netlist->Count(), 2u);
    EXPECT_EQ(f.Compile("Bogus\r\n" + tooLong).tooLongLines, (std::vector<int>{1}));
  }
}

TEST(NetlistCompiler, TheLineAfterTheLastANetlistHoldsNamesTheLimit) {
  std::string text;
  for (std::size_t i = 0; i < Netlist::kMaxLines; ++i) text += "Rem x\r\n";
  {
    CompilerFixture f;
    const CompileResult full = f.Compile(text);
    ASSERT_TRUE(full.Ok());
    EXPECT_EQ(full.limitMessage, 0);
  }
  CompilerFixture f;
  const CompileResult over = f.Compile(text + "Resistor R1 a 0 1k\r\n");
  EXPECT_EQ(over.outcome, Outcome::kSyntaxError);
  EXPECT_EQ(over.limitMessage, 1240);
  EXPECT_EQ(over.errorPlace, (TextPlace{static_cast<int>(Netlist::kMaxLines), 0}));
  // A plain syntax error names no limit.
  EXPECT_EQ(f.Compile("Bogus").limitMessage, 0);
}

// --- per-type arguments ------------------------------------------------------------------------------------

TEST(NetlistCompiler, PositionalFormAndDefaultTags) {
  CompilerFixture f;
  ASSERT_TRUE(f.Compile("Capacitor C1 a b\r\n"
                        "Resistor R1 a b 1k 5\r\n"
                        "CVSource V1 a 0 -5\r\n"
                        "Resistor R2 p2:b p1:a Te=50 v=2k %=1 vs=1k vf=3k Tc=100u ;load  \r\n"
                        "SpDiode D1 a 0 DMOD 2\r\n"
                        "BJT Q1 c b e QMOD Tc=1\r\n"
                        "DelVCCS G1 o 0 c d 2 1u Ji=1n\r\n"
                        "Line T1 a 0 b 0 50 1n\r\n"
                        "X X1 a b c Mo=SUB Te=40\r\n"
                        "Library U1 lib a b\r\n"
                        ".Model QMOD NPN BF=100\tIS=1f, VAF=50\r\n"
                        ".SUBCKT SUB a b c\r\n"
                        ".ENDS\r\n"
                        "Resistor R3 a b Te=60 (1 2) 3k 2\r\n")
                  .outcome != Outcome::kSyntaxError);
  EXPECT_EQ(f.As<Component>(0).GetValue(), 0);
  EXPECT_EQ(f.As<Component>(1).GetValue(), 1000);
  ExpectNear48(f.As<Component>(1).GetTolerance(), 0.05);
  EXPECT_EQ(f.As<Component>(2).GetValue(), -5);

  auto& r2 = f.As<Component>(3);
  EXPECT_EQ(r2.GetPinName(1), "a");
  EXPECT_EQ(r2.GetPinName(2), "b");
  EXPECT_EQ(r2.GetValue(), 2000);
  ExpectNear48(r2.GetTolerance(), 0.01);
  EXPECT_EQ(r2.GetTemperature(), 50);
  EXPECT_EQ(r2.GetSweepStart(), 1000);
  EXPECT_EQ(r2.GetSweepEnd(), 3000);
  ExpectNear48(r2.GetTc1(), 100e-6);
  EXPECT_EQ(r2.GetComment(), "load");

  auto& d1 = f.As<Component>(4);  // SpDiode: the model after the pins, then the value
  EXPECT_EQ(d1.GetModelName(), "DMOD");
  EXPECT_EQ(d1.GetValue(), 2);

  auto& q1 = f.As<Component>(5);  // BJT: model after pin 3; Tc1 is always 0
  EXPECT_EQ(q1.GetPinName(3), "e");
  EXPECT_EQ(q1.GetModelName(), "QMOD");
  EXPECT_EQ(q1.GetTc1(), 0);

  auto& g1 = f.As<DelVCCS>(6);  // delayed: the delay follows the value
  EXPECT_EQ(g1.GetValue(), 2);
  ExpectNear48(g1.GetDelay(), 1e-6);
  ExpectNear48(g1.GetJitter(), 1e-9);

  auto& t1 = dynamic_cast<Line&>(f.Line(7));
  EXPECT_EQ(t1.GetValue(), 50);
  ExpectNear48(t1.GetDelaySetting(), 1e-9);

  auto& x1 = dynamic_cast<circuit::SubcircuitCall&>(f.Line(8));
  EXPECT_EQ(x1.GetPinName(3), "c");
  EXPECT_EQ(x1.GetModelName(), "SUB");
  EXPECT_EQ(x1.GetStoredTemperature(), 40);

  auto& u1 = dynamic_cast<circuit::LibraryCall&>(f.Line(9));
  EXPECT_EQ(u1.GetKind(), "lib");
  EXPECT_EQ(u1.GetLibPinName(1), "p1");
  EXPECT_EQ(u1.GetPinName(2), "b");

  NetLine& model = f.Line(10);  // the rest of the line is the model text, tabs as blanks
  EXPECT_EQ(model.GetKind(), "NPN");
  EXPECT_EQ(model.GetModelName(), "(BF=100 IS=1f, VAF=50)");

  auto& sub = dynamic_cast<circuit::SubcircuitDefinition&>(f.Line(11));
  EXPECT_EQ(sub.GetFormalPin(3), "c");
  ASSERT_NE(sub.GetBody(), nullptr);
  EXPECT_EQ(sub.GetBody()->Count(), 0u);

  auto& r3 = f.As<Component>(12);  // explicit tags and inline models leave the default tag as it was
  EXPECT_EQ(r3.GetValue(), 3000);
  ExpectNear48(r3.GetTolerance(), 0.02);
  EXPECT_EQ(r3.GetModelName(), "(1 2)");
}

TEST(NetlistCompiler, Generators) {
  CompilerFixture f;
  ASSERT_TRUE(f.Compile("VGen V1 a 0 1 Square 50\r\n"
                        "VGen V2 a 0 DC 2\r\n"
                        "VGen V3 ADC 0 1 Pulse 1k Tr=1u 2u ;DC 5\r\n"
                        "IGen I1 a 0 dc  -3m\r\n"
                        "VGen V4 a 0 1 Triangle 10 (AM 1k Depth=0.3)\r\n"
                        "Resistor R1 a 0 1k\r\n")
                  .outcome != Outcome::kSyntaxError);
  auto& v1 = f.As<SignalGenerator>(0);
  EXPECT_EQ(v1.GetValue(), 1);
  EXPECT_EQ(v1.GetWaveshape(), waveshape::kSquare);
  EXPECT_EQ(v1.GetFrequency(), 50);

  auto& v2 = f.As<SignalGenerator>(1);  // DC 2: the offset; the default waveshape is the sine
  EXPECT_EQ(v2.GetOffset(), 2);
  EXPECT_EQ(v2.GetValue(), 0);
  EXPECT_EQ(v2.GetWaveshape(), waveshape::kSine);

  // After Tr= the next bare word is the fall time; "DC" in names and comments stays.
  auto& v3 = f.As<SignalGenerator>(2);
  EXPECT_EQ(v3.GetPinName(1), "ADC");
  EXPECT_EQ(v3.GetWaveshape(), waveshape::kPulse);
  EXPECT_EQ(v3.GetFrequency(), 1000);
  ExpectNear48(v3.GetRiseTime(), 1e-6);
  ExpectNear48(v3.GetFallTime(), 2e-6);
  EXPECT_EQ(v3.GetOffset(), 0);
  EXPECT_EQ(v3.GetComment(), "DC 5");

  ExpectNear48(f.As<SignalGenerator>(3).GetOffset(), -3e-3);

  auto& v4 = f.As<SignalGenerator>(4);
  EXPECT_EQ(v4.GetWaveshape(), waveshape::kTriangle);
  EXPECT_EQ(v4.GetModulation(), modulation::kAM);
  ExpectNear48(v4.GetModDepth(), 0.3);
  // The compile leaves the line as a flattening does: the modulation text it has parsed is gone, so that the
  // text form writes the modulation once.
  EXPECT_FALSE(v4.GetModelName().has_value());

  // "DC" with nothing after it leaves an empty offset: an error at the word.
  CompilerFixture g;
  EXPECT_EQ(g.Compile("VGen V1 a 0 1 DC").errorPlace, (TextPlace{0, 14}));

  // "DC=" and its value are the same offset.
  CompilerFixture h;
  ASSERT_TRUE(h.Compile("VGen V1 a 0 DC=2\r\nIGen I1 a 0 1m dc=-3m\r\n").outcome != Outcome::kSyntaxError);
  EXPECT_EQ(h.As<SignalGenerator>(0).GetOffset(), 2);
  EXPECT_EQ(h.As<SignalGenerator>(0).GetValue(), 0);
  ExpectNear48(h.As<SignalGenerator>(1).GetOffset(), -3e-3);
  EXPECT_EQ(g.Compile("VGen V1 a 0 1 DC=").errorPlace, (TextPlace{0, 14}));
  EXPECT_EQ(g.Compile("VGen V1 a 0 DCX=2").outcome, Outcome::kSyntaxError);
}

TEST(NetlistCompiler, ATemperatureAtTheReferenceIsStoredAsUnset) {
  CompilerFixture f;
  f.config.numbers.Set(config::NumericKey::kReferenceTemperature, 40);
  ASSERT_TRUE(f.Compile("Resistor R1 a 0 1k Te=40.005\r\nResistor R2 a 0 1k Te=39.995\r\n"
                        "Resistor R3 a 0 1k Te=40.02\r\nResistor R4 a 0 1k\r\n"
                        ".SUBCKT S p\r\n.ENDS\r\nX X1 a Mo=S Te=40.008\r\nX X2 a Mo=S Te=27")
                  .outcome != Outcome::kSyntaxError);
  const auto stored = [&f](std::size_t index) {
    if (const auto* component = dynamic_cast<const circuit::Component*>(&f.Line(index))) {
      return component->GetStoredTemperature();
    }
    return dynamic_cast<const circuit::CallLine&>(f.Line(index)).GetStoredTemperature();
  };
  EXPECT_EQ(stored(0), circuit::kUnsetTemperature);
  EXPECT_EQ(stored(1), circuit::kUnsetTemperature);
  ExpectNear48(stored(2), 40.02);
  EXPECT_EQ(stored(3), circuit::kUnsetTemperature);
  EXPECT_EQ(stored(5), circuit::kUnsetTemperature);
  EXPECT_EQ(stored(6), 27);
  // The unset ones follow the reference.
  f.config.numbers.Set(config::NumericKey::kReferenceTemperature, 60);
  EXPECT_EQ(f.Line(0).GetTemperature(), 60);
}

TEST(NetlistCompiler, LibraryPinPairs) {
  std::string line = "Library U1 lib";
  for (int i = 0; i < 10; ++i) line += " n" + std::to_string(i);
  {
    CompilerFixture f;
    ASSERT_NE(f.Compile(line).outcome, Outcome::kSyntaxError);
    auto& call = dynamic_cast<circuit::LibraryCall&>(f.Line(0));
    EXPECT_EQ(call.GetLibPinName(10), "p10");
    EXPECT_EQ(call.GetPinName(10), "n9");
  }
  {
    CompilerFixture f;
    ASSERT_NE(f.Compile("Library U1 filters in:a out:b gnd:0 Te=30 ;f").outcome, Outcome::kSyntaxError);
    auto& call = dynamic_cast<circuit::LibraryCall&>(f.Line(0));
    EXPECT_EQ(call.GetLibPinName(2), "out");
    EXPECT_EQ(call.GetPinName(2), "b");
    EXPECT_EQ(call.GetLibPinName(3), "gnd");
    EXPECT_FALSE(call.GetLibPinName(4).has_value());
    EXPECT_EQ(call.GetStoredTemperature(), 30);
    EXPECT_EQ(call.GetComment(), "f");
  }
  const std::vector<std::pair<std::string, int>> rejected = {
      {line + " extra", static_cast<int>(line.size()) + 1},  // an eleventh pair, bare
      {line + " x:y", static_cast<int>(line.size()) + 1},    // an eleventh pair, written out
      {"Library U1 lib :a", 15},
      {"Library U1 lib a:", 15},
  };
  for (const auto& [text, column] : rejected) {
    SCOPED_TRACE(text);
    CompilerFixture f;
    const CompileResult result = f.Compile(text);
    ASSERT_EQ(result.outcome, Outcome::kSyntaxError);
    EXPECT_EQ(result.errorPlace, (TextPlace{0, column}));
  }
}

TEST(NetlistCompiler, SubcircuitBodiesNestTenDeep) {
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += ".SUBCKT S" + std::to_string(i) + " a\r\n";
    text += "Resistor R1 a 0 1k\r\n";
    for (int i = 0; i < depth; ++i) text += ".ENDS\r\n";
    return text;
  };
  CompilerFixture ten;
  ASSERT_TRUE(ten.Compile(nested(10)).Ok());
  const Netlist* body = ten.netlist.get();
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(body->Count(), 1u);
    auto* header = dynamic_cast<circuit::SubcircuitDefinition*>(body->LineAt(0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetBody()->Parent(), body);
    body = header->GetBody();
  }
  EXPECT_EQ(body->LineAt(0)->GetName(), "R1");

  CompilerFixture eleven;
  const CompileResult result = eleven.Compile(nested(11));
  ASSERT_EQ(result.outcome, Outcome::kSyntaxError);
  EXPECT_EQ(result.errorPlace, (TextPlace{10, 13}));  // the end of the eleventh header
}

TEST(NetlistCompiler, OneLetterKeywordFromTheConfiguration) {
  CompilerFixture f;
  f.keywords.SetKeyword(100, "R");
  ASSERT_TRUE(f.Compile("R1 a 0 1k\r\nr r2 a 0 2k\r\nXamp a 0 Mo=SUB\r\n.SUBCKT SUB p n\r\nR1 p n 1k\r\n.ENDS").Ok());
  EXPECT_EQ(f.Line(0).TypeNumber(), 100);
  EXPECT_EQ(f.Line(0).GetName(), "1");
  EXPECT_EQ(f.Line(1).GetName(), "r2");
  EXPECT_EQ(f.Line(2).TypeNumber(), 130);
  EXPECT_EQ(f.Line(2).GetName(), "amp");
}

TEST(NetlistCompiler, RemarksKeepTheirTextVerbatim) {
  CompilerFixture f;
  ASSERT_TRUE(f.Compile("Rem  A, b;c (d  \r\n  rem\t\tx\r\nRemark\r\nRem").Ok());
  EXPECT_EQ(f.Line(0).TypeNumber(), 115);
  EXPECT_EQ(f.Line(0).GetName(), "  A, b;c (d  ");
  EXPECT_EQ(f.Line(1).GetName(), "x");
  EXPECT_EQ(f.Line(2).GetName(), "ark");  // compared on the keyword's length
  EXPECT_FALSE(f.Line(3).GetName().has_value());
}

TEST(NetlistCompiler, RemarksSurviveListRoundTrips) {
  std::string text = "Rem,   x\r\nRem\t,y\r\nRem,,z\r\nRem   w\r\nRem,\r\nRem";
  CompilerFixture f;
  ASSERT_TRUE(f.Compile(text).Ok());
  const std::vector<std::optional<std::string>> names = {"   x", ",y", ",z", "   w", std::nullopt, std::nullopt};
  for (int trip = 0; trip < 3; ++trip) {
    ASSERT_EQ(f.netlist->Count(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(f.Line(i).GetName(), names[i]) << trip << ":" << i;
    std::ostringstream list;
    for (const auto& line : f.netlist->Lines()) line->WriteListLine(list);
    ASSERT_TRUE(f.Compile(list.str()).Ok());
    // The editor's form reads back the same.
    std::string editorText = f.Text();
    CompilerFixture g;
    ASSERT_TRUE(g.Compile(editorText).Ok());
    EXPECT_EQ(g.Text(), editorText);
  }
}

// --- embedded settings -------------------------------------------------------------------------------------

TEST(NetlistCompiler, EmbeddedFrequencyAndTime) {
  const char* circuit = "Resistor R1 a 0 1k\r\n";
  CompilerFixture f;
  const circuit::NetworkSettings before = f.network.Settings();
  ASSERT_TRUE(f.Compile(std::string(circuit) + ".FREQ 10 1k").Ok());
  EXPECT_EQ(f.network.Settings().startFreq, 10);
  EXPECT_EQ(f.network.Settings().stopFreq, 1000);
  EXPECT_EQ(f.network.Settings().spotFreq, before.spotFreq);
  EXPECT_EQ(f.network.Settings().freqSteps, before.freqSteps);
  EXPECT_TRUE(f.host.messages.empty());

  struct Case {
    std::string line;
    int message;  // 0: none
  };
  const std::vector<Case> cases = {
      {".FREQ 1k 10", 69},       {".freq(20,2k,100,50)", 0}, {".FREQ 10", 69},
      {".FREQ 10 1k 100 2", 69}, {".FREQ 10 1k 100 2.5", 69}, {".FREQ 10 1k 0", 69},
      {".TIME 0 10m 1u", 0},     {".TIME 1 1", 68},           {".TIME 0 10m 5m", 68},
      {".TIME 0 10m 2m", 0},     {".TIME 0", 68},              {".TIME 0 10m ; comment", 0},
      // Margins that vanish against a large start still keep stop above start.
      {".FREQ 1e14 1e14", 69},   {".FREQ 1e14 1.0001e14", 0}, {".TIME 1e5 1e5", 68},
      // A step of 1e-15 s is as good as one of 1f.
      {".TIME 0 10f 1e-15", 0},  {".TIME 0 10f 1f", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CompilerFixture g;
    EXPECT_TRUE(g.Compile(std::string(circuit) + c.line).Ok());  // never stops the compile
    EXPECT_EQ(g.host.MessageNumbers(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
  }

  // Values read before the failure stay.
  CompilerFixture g;
  g.Compile(std::string(circuit) + ".FREQ 10 1k 100 2\r\n.TIME 1m 2m 1");
  EXPECT_EQ(g.network.Settings().startFreq, 10);
  EXPECT_EQ(g.network.Settings().spotFreq, 100);
  EXPECT_EQ(g.network.Settings().freqSteps, before.freqSteps);
  ExpectNear48(g.network.Settings().startTime, 1e-3);
  ExpectNear48(g.network.Settings().stopTime, 2e-3);
  EXPECT_EQ(g.network.Settings().stepTime, before.stepTime);
  EXPECT_EQ(g.host.MessageNumbers(), (std::vector<int>{69, 68}));
}

constexpr const char* kDivider =
    "CVSource V1 0 in 1\r\n"
    "Resistor R1 in out 1k\r\n"
    "Resistor R2 out 0 1k\r\n";

TEST(NetlistCompiler, EmbeddedProbes) {
  using namespace circuit::probe_kind;
  CompilerFixture f;
  ASSERT_TRUE(f.Compile(std::string(kDivider) + ".PROBE XV(in,0) V(out,0) I(Resistor R2) W(resistor r1)").Ok());
  const auto& probes = f.network.Settings().probes;
  EXPECT_EQ(f.network.Settings().xyKind, Make(kVoltage, true));
  EXPECT_EQ(probes[0].kind, Make(kVoltage, true));
  EXPECT_EQ(probes[0].outNode, f.network.FindNodeName("in"));
  EXPECT_EQ(probes[0].refNode, 0);
  EXPECT_EQ(probes[1].outNode, f.network.FindNodeName("out"));
  EXPECT_EQ(probes[2].kind, Make(kCurrent, true));
  EXPECT_EQ(probes[2].component, &f.Line(2));
  EXPECT_EQ(probes[2].outNode, f.network.FindNodeName("out"));
  EXPECT_EQ(f.editor.NodeName(ProbePair(2), PairNode::kOut), "out");  // the component's pins become the cached names
  EXPECT_EQ(f.editor.NodeName(ProbePair(2), PairNode::kRef), "0");
  EXPECT_EQ(probes[3].kind, Make(kPower, true));
  EXPECT_EQ(probes[3].component, &f.Line(1));
  EXPECT_TRUE(f.network.ProbesValid());
  EXPECT_TRUE(f.host.notices.empty());

  // The written line reads back as the same probe set.
  std::string written;
  f.network.WriteProbeLine(written, '\t', f.keywords);
  CompilerFixture g;
  ASSERT_TRUE(g.Compile(std::string(kDivider) + written).Ok());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g.network.ProbeAt(i).kind, f.network.ProbeAt(i).kind) << i;
    EXPECT_EQ(g.network.ProbeAt(i).outNode, f.network.ProbeAt(i).outNode) << i;
    EXPECT_EQ(g.network.ProbeAt(i).refNode, f.network.ProbeAt(i).refNode) << i;
  }

  // Bad probe words show message 70 and end the line; probes before them stay, later ones are off.
  const std::vector<std::string> bad = {
      ".PROBE V(out,0) Q(a,b)", ".PROBE V(out,0) I(Bogus R1)", ".PROBE V(out,0) V(out)",
      ".PROBE V(out,0) XV(in,0)", ".PROBE V(out,0) V(in,0) V(in,0) V(in,0) V(in,0)", ".PROBE V(out,0) V(in,0",
  };
  for (const std::string& line : bad) {
    SCOPED_TRACE(line);
    CompilerFixture h;
    EXPECT_TRUE(h.Compile(std::string(kDivider) + line).Ok());
    EXPECT_EQ(h.host.MessageNumbers(), std::vector<int>{70});
    EXPECT_EQ(h.network.ProbeAt(0).kind, Make(kVoltage, true));
    EXPECT_EQ(h.network.ProbeAt(0).outNode, h.network.FindNodeName("out"));
  }
}

TEST(NetlistCompiler, ProbesFollowTheirNodesAndComponents) {
  using namespace circuit::probe_kind;
  CompilerFixture f;
  ASSERT_TRUE(f.Compile(std::string(kDivider) + ".PROBE V(out,0) I(Resistor R1)").Ok());
  ASSERT_EQ(f.network.ProbeAt(0).outNode, 2);

  // The cached names carry the probes into the next compile; a vanished component disables its probe.
  ASSERT_TRUE(f.Compile("CVSource V1 0 out 1\r\nResistor R3 out 0 1k").Ok());
  EXPECT_EQ(f.network.ProbeAt(0).kind, Make(kVoltage, true));
  EXPECT_EQ(f.network.ProbeAt(0).outNode, 1);
  EXPECT_EQ(f.network.ProbeAt(0).refNode, 0);
  EXPECT_EQ(f.network.ProbeAt(1).kind, Make(kCurrent, false));
  EXPECT_EQ(f.network.ProbeAt(1).component, nullptr);

  // A node name that is gone disables the voltage probe (node 0); no probe left: the default probe.
  ASSERT_TRUE(f.Compile("CVSource V1 0 x 1\r\nResistor R3 x y 1k\r\nResistor R4 y 0 1k").Ok());
  EXPECT_EQ(f.host.notices.size(), 1u);
  EXPECT_EQ(f.network.ProbeAt(0).kind, Make(kVoltage, true));
  EXPECT_EQ(f.editor.NodeName(ProbePair(0), PairNode::kOut), "x");
  EXPECT_EQ(f.editor.NodeName(ProbePair(0), PairNode::kRef), "0");

  // The dB reference's nodes are found by their cached names too.
  f.editor.NodeName(kDbReferencePair, PairNode::kOut) = "y";
  f.editor.NodeName(kDbReferencePair, PairNode::kRef) = "nowhere";
  ASSERT_TRUE(f.Compile(f.editor.text).Ok());
  EXPECT_EQ(f.network.Settings().dbRef.plusNode, 2);
  EXPECT_EQ(f.network.Settings().dbRef.minusNode, 0);
}

TEST(NetlistCompiler, DefaultProbeWithNotice) {
  CompilerFixture f;
  for (circuit::Probe& probe : f.network.Settings().probes) probe.kind = 2;
  ASSERT_TRUE(f.Compile(kDivider).Ok());
  ASSERT_EQ(f.host.notices.size(), 1u);
  EXPECT_EQ(f.host.notices[0].stringNumber, 71);
  EXPECT_EQ(f.host.notices[0].milliseconds, 2000);
  EXPECT_EQ(f.network.ProbeAt(0).kind, circuit::probe_kind::Make(circuit::probe_kind::kVoltage, true));
  EXPECT_EQ(f.network.ProbeAt(0).outNode, 1);
  EXPECT_EQ(f.network.ProbeAt(0).refNode, 0);
  EXPECT_TRUE(f.network.ProbesValid());

  // The default probe is kept by the cached names: no second notice.
  ASSERT_TRUE(f.Compile(kDivider).Ok());
  EXPECT_EQ(f.host.notices.size(), 1u);

  // One node is not enough for a default probe.
  CompilerFixture g;
  for (circuit::Probe& probe : g.network.Settings().probes) probe.kind = 2;
  ASSERT_TRUE(g.Compile("Capacitor C1 a a 1n").Ok());
  EXPECT_TRUE(g.host.notices.empty());
}

// --- replacing the netlist -----------------------------------------------------------------------------------

TEST(NetlistCompiler, FailedCompileKeepsThePreviousNetlist) {
  CompilerFixture f;
  ASSERT_TRUE(f.Compile(std::string(kDivider) + ".PROBE I(Resistor R2)").Ok());
  EXPECT_FALSE(f.editor.modified);
  const Netlist* before = f.netlist.get();
  const NetLine* probed = f.network.ProbeAt(0).component;
  const int nodes = f.network.NodeCount();
  f.editor.modified = true;

  const CompileResult result = f.Compile("Resistor R9 a b 1k\r\n.FREQ 5 50\r\nResistor R8 a b");
  ASSERT_EQ(result.outcome, Outcome::kSyntaxError);
  EXPECT_EQ(result.errorPlace, (TextPlace{2, 15}));
  EXPECT_EQ(f.netlist.get(), before);
  EXPECT_EQ(f.netlist->Count(), 3u);
  EXPECT_EQ(f.network.ProbeAt(0).component, probed);
  EXPECT_EQ(f.network.NodeCount(), nodes);
  EXPECT_EQ(f.network.NodeName(1), "in");
  EXPECT_TRUE(f.editor.modified);
  EXPECT_EQ(f.network.Settings().startFreq, 5);  // embedded settings read before the error stay
}

TEST(NetlistCompiler, FailedTrialFlatteningReplacesTheNetlist) {
  CompilerFixture f;
  ASSERT_TRUE(f.Compile(kDivider).Ok());
  const CompileResult result = f.Compile("Resistor R1 a 0 1k\r\nX X1 a 0 Mo=NOWHERE\r\n");
  EXPECT_EQ(result.outcome, Outcome::kFlatteningFailed);
  ASSERT_NE(f.netlist, nullptr);
  EXPECT_EQ(f.netlist->Count(), 2u);
  EXPECT_EQ(f.network.NodeName(0), "a");
  EXPECT_EQ(f.host.beeps, 0);
  EXPECT_FALSE(f.host.messages.empty());
}

TEST(NetlistCompiler, TrialFlatteningCountsNodesAndNamesThem) {
  CompilerFixture f;
  ASSERT_TRUE(f.Compile("CVSource V1 0 in 10\r\n"
                        ".SUBCKT HALF a b\r\nResistor R1 a m 1k\r\nResistor R2 m b 1k\r\n.ENDS HALF\r\n"
                        "X X1 in out Mo=HALF\r\nResistor RL out 0 2k")
                  .Ok());
  EXPECT_EQ(f.network.NodeCount(), 3);  // 0, in, out and X1.m
  EXPECT_EQ(f.network.NodeName(0), "0");
  EXPECT_EQ(f.network.NodeName(1), "in");
  EXPECT_EQ(f.network.NodeName(2), "out");
  EXPECT_FALSE(f.network.NodeName(3).has_value());
}

TEST(NetlistCompiler, AProbeFindsANodeBeyondTheThousandth) {
  // 1101 nodes: the reference and n1 .. n1100.
  std::string text = "CVSource V1 0 n1 1\r\n";
  for (int i = 1; i < 1100; ++i) {
    text += "Resistor R" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) + " 1\r\n";
  }
  text += "Resistor R1100 n1100 0 1\r\n.PROBE V(n1050,0) V(n1100,n1099)\r\n";
  CompilerFixture f;
  ASSERT_TRUE(f.Compile(text).Ok());
  EXPECT_EQ(f.network.NodeCount(), 1100);
  EXPECT_EQ(f.network.NodeName(1100), "n1100");
  const circuit::Probe& first = f.network.ProbeAt(0);
  EXPECT_TRUE(circuit::probe_kind::IsEnabled(first.kind));
  EXPECT_EQ(first.outNode, 1050);
  EXPECT_EQ(first.refNode, 0);
  EXPECT_EQ(f.network.ProbeAt(1).outNode, 1100);
  EXPECT_EQ(f.network.ProbeAt(1).refNode, 1099);
  EXPECT_TRUE(f.host.messages.empty());  // no default probe in its place
}

// --- text -> objects -> text ---------------------------------------------------------------------------------

TEST(NetlistCompiler, RoundTripOfEveryLineType) {
  const std::vector<std::string> lines = {
      "Resistor R1 a b 1k 5 Tc=100u Te=50 vs=500 vf=2k ;load",
      "Conductance G1 a b 1m",
      "CVSource V1 a 0 -5",
      "CCSource I1 a 0 2m",
      "Capacitor C1 a b 10n (1 0.2 Sym)",
      "Inductor L1 a b 1u",
      "Zener Z1 a b 5.1",
      "Diode D1 a b Mo=DMOD",
      "VCCS G2 o 0 c d 2",
      "Switch S1 a b c 0 0.5 Mo=SMOD",
      "SquareLaw Q1 a b 1m",
      "ArbGen A1 wave.gen a b 1",
      "Library U1 lib in:a out:b Te=30",
      "VGen V1 a 0 1 Square 50 Tr=1u Tf=2u Of=5 De=1m Ji=1u Sp=90 Df=0.3",
      "VGen V2 a 0 2 Noise De=1m Of=1",
      "IGen I2 a 0 1m Sine 1k",
      "VGen V3 a 0 1 Sine 10k (AM 1k Depth=0.3)",
      "Rem  some text, kept",
      "VCVS E1 o 0 c d 10",
      "DelVCVS E2 o 0 c d 10 1u Ji=1n",
      "CCCS F1 o 0 c d 2",
      "CCVS H1 o 0 c d 2",
      "DelVCCS G3 o 0 c d 2 1u",
      "DelSwitch S2 a b c 0 0.5 2u",
      "Line T1 a 0 b 0 50 1n",
      ".Model DMOD D IS=1e-14 N=1.05",
      "DelCCCS F2 o 0 c d 2 1u",
      "DelCCVS H2 o 0 c d 2 1u",
      ".Model QMOD NPN BF=100",
      "BJT Q2 c b e QMOD",
      "SpDiode D2 a 0 DMOD",
      ".Model JMOD NJF VTO=-2",
      "JFET J1 d g s JMOD 2",
      ".SUBCKT HALF a b ;two resistors",
      "  Resistor R1 a m 1k",
      "  .SUBCKT INNER p",
      "  .ENDS",
      ".ENDS HALF",
      "X X1 in out Mo=HALF Te=40",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";

  CompilerFixture first;
  ASSERT_NE(first.Compile(text).outcome, Outcome::kSyntaxError);
  const std::string built = first.Text();
  EXPECT_NE(built.find("ArbGen\tA1\twave.gen\tp1:a\tp2:b\tv=1.0000"), std::string::npos) << built;

  CompilerFixture second;
  ASSERT_NE(second.Compile(built).outcome, Outcome::kSyntaxError)
      << second.editor.errorLine << ":" << second.editor.errorColumn << "\n" << built;
  EXPECT_EQ(second.Text(), built);
  ASSERT_EQ(second.netlist->Count(), first.netlist->Count());
}

// --- the language documentation --------------------------------------------------------------------------

TEST(NetlistCompiler, EveryExampleOfTheLanguageDocumentCompiles) {
  std::ifstream file(VOLTRACE_SOURCE_DIR "/docs/netlist.md");
  ASSERT_TRUE(file) << "docs/netlist.md";
  std::vector<std::string> blocks;
  std::optional<std::string> block;
  for (std::string line; std::getline(file, line);) {
    if (!block && line == "```netlist") {
      block.emplace();
    } else if (block && line == "```") {
      blocks.push_back(*block);
      block.reset();
    } else if (block) {
      *block += line + "\r\n";
    }
  }
  EXPECT_FALSE(block.has_value()) << "unterminated block";
  ASSERT_GE(blocks.size(), 8u);
  for (const std::string& text : blocks) {
    SCOPED_TRACE(text);
    CompilerFixture f;
    const CompileResult result = f.Compile(text);
    EXPECT_TRUE(result.Ok()) << result.errorPlace.line << ":" << result.errorPlace.column;
    EXPECT_TRUE(f.host.messages.empty());
  }
}

}  // namespace
}  // namespace voltrace::devices
