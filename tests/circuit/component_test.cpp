/*
 * Exercises a component line from its arguments to its matrix entries: the text form, the
 * temperature rule, the computed actual value, the inline polynomial, the search for other lines
 * and the stamps. A typical test fills a LineArguments, hands the component to a netlist and then
 * works on it through a reference. The netlist links it to the fixture's context, from which the
 * reference temperature and the keywords come, so a test that changes these affects the lines it
 * has already added. Random numbers come from one sequence outside the fixture, so the test that
 * predicts them has to reset it first.
 */
#include "circuit/component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "circuit/no_case.h"
#include "circuit/string_table.h"
#include "circuit_fixture.h"
#include "numeric/random_uniform.h"
#include "numeric/real48.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::circuit {
namespace {

using test::FourPin;
using test::TwoPin;

// GoogleTest builds a new object of this class for each test, so changed keywords, a moved
// reference temperature or collected messages don't reach the next one.
class ComponentTest : public ::testing::Test {
 protected:
  // A two-pin component inserted into the fixture's netlist.
  TwoPin& Add(const LineArguments& arguments) {
    auto line = std::make_unique<TwoPin>(arguments);
    TwoPin& ref = *line;
    netlist.Insert(std::move(line));
    return ref;
  }

  static std::string Text(NetLine& line, char separator, int indent = 0) {
    std::string buffer;
    line.BuildText(buffer, separator, indent);
    return buffer;
  }

  // Declared ahead of the netlist, which holds the address of its context and must therefore be
  // destroyed before it.
  test::Fixture f;
  Netlist netlist{&f.context};
};

// --- text form -------------------------------------------------------------------------------------------

TEST_F(ComponentTest, TextFormTable) {
  struct Case {
    const char* label;
    LineArguments arguments;
    std::string tab;
  };
  LineArguments zero;
  zero.name = "R1";
  zero.kind = "K";
  zero.pins[0] = "in";
  zero.pins[1] = "out";
  zero.comment = "load";

  LineArguments full;
  full.name = "R2";
  full.pins[0] = "a";
  full.pins[1] = "0";
  full.value = 4700;
  full.tolerance = 0.05L;
  full.temperature = 50;
  full.tc1 = 1e-3L;
  full.sweepStart = 1000;
  full.sweepEnd = 10000;
  full.modelText = "RMOD";
  full.comment = "all";

  LineArguments inlineModel;
  inlineModel.name = "G1";
  inlineModel.pins[1] = "b";  // pin 1 not connected
  inlineModel.value = -2.5e-9L;
  inlineModel.modelText = "(1 0.5 Sym)";

  LineArguments tiny;
  tiny.name = "R3";
  // Not zero, but smaller in magnitude than 1e-20. Such numbers count as zero in the text,
  // whatever their sign, so no v=, %= or Tc= is expected.
  tiny.value = 1e-21L;
  tiny.tolerance = -1e-21L;
  tiny.tc1 = 1e-21L;

  // The tolerance is written in percent, so 0.05 becomes 5.00. The other numbers fill six
  // characters with sign and suffix included: 4700 gives 4.700k, 10000 gives 10.00k and -2.5e-9
  // gives -2.50n, one decimal fewer than 2.5e-9 would have.
  const Case cases[] = {
      {"all zero", zero, "Resistor\tR1\tK\tp1:in\tp2:out\t;load\t"},
      {"every tag", full,
       "Resistor\tR2\tp1:a\tp2:0\tv=4.700k\t%=5.00\tTe=50.000\tTc=1.000m\tvs=1.000k\tvf=10.00k\tMo=RMOD\t;all\t"},
      {"inline model", inlineModel, "Resistor\tG1\tp2:b\tv=-2.50n\t(1 0.5 Sym)\t"},
      {"below 1e-20", tiny, "Resistor\tR3\t"},
  };
  for (const Case& c : cases) {
    TwoPin& line = Add(c.arguments);
    EXPECT_EQ(Text(line, '\t'), c.tab) << c.label;
    // The separator is the only difference between the two forms, so the comma text can be derived
    // from the tab text. This works only while no expected field has a tab of its own.
    std::string comma = c.tab;
    for (char& ch : comma) {
      if (ch == '\t') ch = ',';
    }
    EXPECT_EQ(Text(line, ','), comma) << c.label;
  }
}

TEST_F(ComponentTest, IndentAndListLine) {
  LineArguments arguments;
  arguments.name = "R1";
  arguments.pins[0] = "a";
  arguments.value = 10;
  TwoPin& line = Add(arguments);
  // An indent of 2 puts two separators in front of the keyword.
  EXPECT_EQ(Text(line, '\t', 2), "\t\tResistor\tR1\tp1:a\tv=10.000\t");
  std::ostringstream out;
  // The list line uses commas, has no indent, and ends in CR LF where the plain text would have
  // its last separator.
  line.WriteListLine(out);
  EXPECT_EQ(out.str(), "Resistor,R1,p1:a,v=10.000\r\n");
}

TEST_F(ComponentTest, PinsBeyondPinCountAreNeitherWrittenNorStored) {
  LineArguments arguments;
  arguments.name = "R1";
  arguments.pins = {"a", "b", "c", "d"};
  TwoPin& line = Add(arguments);
  EXPECT_EQ(line.GetPinName(3), "c");  // kept in memory
  EXPECT_EQ(Text(line, '\t'), "Resistor\tR1\tp1:a\tp2:b\t");
  // Only as many pins as the component has go into the record, so pin 3, still there in memory,
  // comes back without a value.
  auto read = f.RoundTrip<Component>(line);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetPinName(2), "b");
  EXPECT_FALSE(read->GetPinName(3).has_value());

  // The same arguments in a four-pin component: now c and d are written too, so it is the pin
  // count of the type that decides, not the arguments.
  auto four = std::make_unique<FourPin>(arguments);
  netlist.Insert(std::move(four));
  EXPECT_EQ(Text(*netlist.LineAt(1), '\t'), "VCCS\tR1\tp1:a\tp2:b\tp3:c\tp4:d\t");
}

TEST_F(ComponentTest, KeywordFollowsTheConfiguration) {
  // Keywords are looked up by type number, 100 here, in the configuration that the line reaches
  // through its netlist.
  f.keywords.SetKeyword(100, "R");
  LineArguments arguments;
  arguments.name = "R1";
  EXPECT_EQ(Text(Add(arguments), ','), "R,R1,");
  // Without an owner a line uses the default keywords.
  TwoPin loose(arguments);
  EXPECT_EQ(Text(loose, ','), "Resistor,R1,");
}

// --- temperature -----------------------------------------------------------------------------------------

TEST_F(ComponentTest, TemperatureWithinAHundredthOfTheReferenceStaysUnset) {
  TwoPin& line = Add(LineArguments{});
  line.SetName("R1");
  // Off by 0.005, which is less than a hundredth, so the line keeps the mark for unset instead of
  // the number.
  line.SetTemperature(27.005L);
  EXPECT_EQ(line.GetStoredTemperature(), kUnsetTemperature);
  EXPECT_EQ(line.GetTemperature(), 27);
  EXPECT_EQ(Text(line, '\t'), "Resistor\tR1\t");

  // An unset line follows the reference when it moves, and still writes no Te= field.
  f.config.numbers.Set(config::NumericKey::kReferenceTemperature, 50);
  EXPECT_EQ(line.GetTemperature(), 50);
  EXPECT_EQ(Text(line, '\t'), "Resistor\tR1\t");

  line.SetTemperature(30);
  EXPECT_EQ(line.GetTemperature(), 30);
  EXPECT_EQ(Text(line, '\t'), "Resistor\tR1\tTe=30.000\t");
  // The distance is measured from the reference in force now: 49.995 is 0.005 from 50, so the 30
  // stored before is replaced by the mark for unset.
  line.SetTemperature(49.995L);
  EXPECT_EQ(line.GetStoredTemperature(), kUnsetTemperature);
}

// --- actual value ----------------------------------------------------------------------------------------

TEST_F(ComponentTest, ComputeActualValueModes) {
  struct Case {
    const char* label;
    // Bit 0x10 turns on the sweep and 0x20 the tolerance. The low bits select the point in the
    // range: 1 the maximum, 2 the minimum, 3 a random one, and 4, 5 and 7 the given fraction. With
    // 0, or without either bit, the nominal value is used.
    std::uint16_t mode;
    Extended analysisTemperature;
    Extended fraction;
    Extended elementTemperature;  // kUnsetTemperature: follows the reference
    Extended sweepEnd;
    Extended expected;
  };
  // value 100, tolerance 10 %, sweep 50 .. 200, Tc1 0.01 / °C.
  const Case cases[] = {
      {"nominal", 0x00, 27, 0, kUnsetTemperature, 200, 100},
      {"sweep bit, selection 0", 0x10, 27, 0, kUnsetTemperature, 200, 100},
      {"sweep maximum", 0x11, 27, 0, kUnsetTemperature, 200, 200},
      {"sweep minimum", 0x12, 27, 0, kUnsetTemperature, 200, 50},
      {"sweep fraction", 0x14, 27, 0.25L, kUnsetTemperature, 200, 87.5L},
      {"sweep fraction, selection 7", 0x17, 27, 1, kUnsetTemperature, 200, 200},
      {"sweep end unset: Hi is the value", 0x11, 27, 0, kUnsetTemperature, 0, 100},
      {"selection without its bit", 0x01, 27, 0, kUnsetTemperature, 200, 100},
      {"tolerance maximum", 0x21, 27, 0, kUnsetTemperature, 200, 110},
      {"tolerance minimum", 0x22, 27, 0, kUnsetTemperature, 200, 90},
      {"tolerance fraction", 0x25, 27, 0.75L, kUnsetTemperature, 200, 105},
      {"tolerance bit, selection 0", 0x20, 27, 0, kUnsetTemperature, 200, 100},
      {"sweep and tolerance", 0x31, 27, 0, kUnsetTemperature, 200, 220},
      {"analysis 10 degrees up", 0x00, 37, 0, kUnsetTemperature, 200, 110},
      {"element and analysis", 0x00, 37, 0, 32, 200, 115},
  };
  for (const Case& c : cases) {
    LineArguments arguments;
    arguments.value = 100;
    arguments.tolerance = 0.1L;
    arguments.sweepStart = 50;
    arguments.sweepEnd = c.sweepEnd;
    arguments.tc1 = 0.01L;
    arguments.temperature = c.elementTemperature;
    TwoPin& line = Add(arguments);
    line.ComputeActualValue(c.mode, c.analysisTemperature, c.fraction);
    // The margin is relative because the result is rounded to a 48-bit real and can differ
    // slightly from the exact product.
    EXPECT_NEAR(line.GetActualValue(), c.expected, c.expected * 1e-11L) << c.label;
    // Rounding a second time must change nothing, which shows that the stored result already fits
    // the 48-bit format.
    EXPECT_EQ(*numeric::RoundTo48(line.GetActualValue()), line.GetActualValue()) << c.label;
    // The nominal value is left alone, so a later computation starts from 100 again and not from
    // the last result.
    EXPECT_EQ(line.GetValue(), 100) << c.label;
  }
}

TEST_F(ComponentTest, SecondOrderAndExponentialTemperatureCoefficients) {
  LineArguments arguments;
  arguments.value = 1000;
  TwoPin& line = Add(arguments);
  line.SetTc1(1e-3L);
  line.SetTc2(1e-5L);
  line.SetTce(0.5L);
  line.ComputeActualValue(0, 47, 0);  // dT = 20
  // The linear and quadratic terms are added, 1 + 0.001 * 20 + 0.00001 * 400 = 1.024, and the
  // exponential one multiplies them: 1.01 to the power 0.5 * 20 = 10. The result is about 1131.13.
  const Extended expected = 1000 * (1 + 0.02L + 0.004L) * std::pow(1.01L, 10.0L);
  EXPECT_NEAR(line.GetActualValue(), expected, expected * 1e-11L);
}

TEST_F(ComponentTest, MonteCarloDrawsAFreshFactorForEveryComponentAndCall) {
  LineArguments arguments;
  arguments.value = 100;
  arguments.tolerance = 0.1L;
  TwoPin& a = Add(arguments);
  TwoPin& b = Add(arguments);

  // The first three numbers are drawn here to predict the results, then the sequence is reset so
  // that the components get the same three. Any other draw in between would shift the expected
  // values.
  numeric::ResetRandomSequence();
  const Extended r1 = numeric::RandomUniform();
  const Extended r2 = numeric::RandomUniform();
  const Extended r3 = numeric::RandomUniform();
  numeric::ResetRandomSequence();
  // Maps a draw linearly onto the tolerance band: 0 gives 90, 0.5 gives 100 and 1 gives 110.
  const auto expected = [](Extended r) { return 100 * (1 - 0.1L * (1 - 2 * r)); };

  a.ComputeActualValue(0x23, 27, 0);
  b.ComputeActualValue(0x23, 27, 0);
  // Has to be saved now, because the next computation on the same component overwrites its actual
  // value.
  const Extended first = a.GetActualValue();
  a.ComputeActualValue(0x23, 27, 0);
  EXPECT_NEAR(first, expected(r1), 1e-9L);
  EXPECT_NEAR(b.GetActualValue(), expected(r2), 1e-9L);
  EXPECT_NEAR(a.GetActualValue(), expected(r3), 1e-9L);
  EXPECT_NE(first, b.GetActualValue());
  EXPECT_NE(first, a.GetActualValue());
  for (Extended v : {first, b.GetActualValue(), a.GetActualValue()}) {
    EXPECT_GE(v, 90);
    EXPECT_LE(v, 110);
  }
}

// --- inline polynomial -----------------------------------------------------------------------------------

struct PolyCase {
  const char* text;
  bool error;
  std::int16_t count;
  std::vector<Extended> coefficients;  // 1..count, already multiplied by the actual value 10
  std::uint8_t symmetric;
  Extended upper;
  Extended lower;
};

TEST_F(ComponentTest, ParsePolynomialCases) {
  // Coefficients are multiplied by the value, so 1 0.2 0.01 becomes 10, 2, 0.1. Lim 5 sets both
  // limits, to 5 and -5, while +Lim and -Lim set one each; Rec makes the lower limit 0. Nested
  // parentheses are removed. After 15 coefficients reading stops, so neither the 16th number nor
  // the word behind it matters. Errors are a negative Lim, a lower limit above the upper one, an
  // unknown word, a limit without a number and a number as large as 2e16.
  const PolyCase cases[] = {
      {"(2 Sym)", false, 1, {20}, 1, 10000, -10000},
      {"(1 0.2 0.01 Sym Lim 5)", false, 3, {10, 2, 0.1L}, 1, 5, -5},
      {"(1k, 2m)", false, 2, {10000, 0.02L}, 0, 10000, -10000},
      {"(1 Rec +Lim 3)", false, 1, {10}, 0, 3, 0},
      {"(3 -Lim -2 +Lim=4)", false, 1, {30}, 0, 4, -2},
      {"((4))", false, 1, {40}, 0, 10000, -10000},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 junk", false, 15,
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}, 0, 10000, -10000},
      {"(Lim -1)", true, 0, {}, 0, 10000, -10000},
      {"(+Lim 1 -Lim 2)", true, 0, {}, 0, 10000, -10000},
      {"(1 x)", true, 0, {}, 0, 10000, -10000},
      {"(2 Sym +Lim)", true, 0, {}, 0, 10000, -10000},
      {"(5 2e16)", true, 0, {}, 0, 10000, -10000},
  };
  for (const PolyCase& c : cases) {
    LineArguments arguments;
    arguments.value = 10;
    arguments.modelText = c.text;
    TwoPin& line = Add(arguments);
    // A value other than 0 beforehand, so that the check for 0 below proves that parsing resets
    // it, in the failing cases too.
    line.SetLastValue(7);
    // All cases share one host; without this the messages of earlier errors would be counted
    // again.
    f.host.messages.clear();
    line.ParsePolynomial(f.host);
    EXPECT_EQ(line.GetPolyCount(), c.count) << c.text;
    EXPECT_EQ(line.GetPolySymmetric(), c.symmetric) << c.text;
    EXPECT_EQ(line.GetUpperLimit(), c.upper) << c.text;
    EXPECT_EQ(line.GetLowerLimit(), c.lower) << c.text;
    EXPECT_EQ(line.GetLastValue(), 0) << c.text;
    // Parsed coefficients start at index 1, and index 0 stays 0.
    EXPECT_EQ(line.GetPolyCoef(0), 0) << c.text;
    for (std::size_t i = 0; i < c.coefficients.size(); ++i) {
      const Extended expected = c.coefficients[i];
      EXPECT_NEAR(line.GetPolyCoef(static_cast<int>(i + 1)), expected, std::fabs(expected) * 1e-11L)
          << c.text << " coefficient " << i + 1;
    }
    if (c.error) {
      // One message per failed text, however much of it was still unread. The model text is
      // dropped as well, and count, symmetry and limits hold their defaults.
      EXPECT_EQ(f.host.MessageNumbers(), std::vector<int>{209}) << c.text;
      EXPECT_EQ(f.host.messages.at(0).flags, box::kOk | box::kIconExclamation);
      EXPECT_FALSE(line.GetModelName().has_value()) << c.text;
    } else {
      EXPECT_TRUE(f.host.messages.empty()) << c.text;
      ASSERT_TRUE(line.GetModelName().has_value()) << c.text;
      EXPECT_EQ(line.GetModelName()->find('('), std::string::npos) << c.text;
    }
  }
}

TEST_F(ComponentTest, AModelTextNamingAModelLineIsNotParsed) {
  LineArguments model;
  model.name = "2N3904";
  model.kind = "NPN";
  netlist.Insert(std::make_unique<test::Model>(model));

  // The name matches without regard to case, and with or without parentheses around it. A match
  // leaves the polynomial empty and raises no message.
  for (const char* text : {"2N3904", "(2n3904)"}) {
    LineArguments arguments;
    arguments.value = 10;
    arguments.modelText = text;
    TwoPin& line = Add(arguments);
    line.ParsePolynomial(f.host);
    EXPECT_TRUE(f.host.messages.empty()) << text;
    EXPECT_EQ(line.GetPolyCount(), 0) << text;
    ASSERT_TRUE(line.GetModelName().has_value());
    EXPECT_TRUE(EqualNoCase(*line.GetModelName(), "2N3904")) << text;
  }

  // The same text with no such model line is read as numbers and fails.
  Netlist other(&f.context);
  LineArguments arguments;
  arguments.modelText = "2N3904";
  auto loose = std::make_unique<TwoPin>(arguments);
  TwoPin& line = *loose;
  other.Insert(std::move(loose));
  line.ParsePolynomial(f.host);
  EXPECT_EQ(f.host.MessageNumbers(), std::vector<int>{209});
}

TEST_F(ComponentTest, StripModelParensAndDropFirstPolyCoef) {
  LineArguments arguments;
  arguments.modelText = "((1 2) 3)";
  TwoPin& line = Add(arguments);
  // Each call removes one level and keeps what is inside the first pair. The second call therefore
  // turns (1 2) 3 into 1 2, and the 3 behind the pair is gone. The result tells whether anything
  // was removed.
  EXPECT_TRUE(line.StripModelParens());
  EXPECT_EQ(line.GetModelName(), "(1 2) 3");
  EXPECT_TRUE(line.StripModelParens());
  EXPECT_EQ(line.GetModelName(), "1 2");
  EXPECT_FALSE(line.StripModelParens());
  line.SetModelName("()");
  EXPECT_FALSE(line.StripModelParens());  // nothing inside: the text stays
  EXPECT_EQ(line.GetModelName(), "()");

  line.SetPolyCoef(1, 1);
  line.SetPolyCoef(2, 2);
  line.SetPolyCoef(3, 3);
  line.SetPolyCount(3);
  // Everything moves down by one index, so coefficient 1 lands at index 0, which parsing leaves at
  // 0, and the count falls from 3 to 2.
  line.DropFirstPolyCoef();
  EXPECT_EQ(line.GetPolyCount(), 2);
  EXPECT_EQ(line.GetPolyCoef(0), 1);
  EXPECT_EQ(line.GetPolyCoef(1), 2);
  EXPECT_EQ(line.GetPolyCoef(2), 3);
  line.SetPolyCount(0);
  // With no coefficients left, index 0 is cleared from its former 1 and the count stays at 0
  // instead of becoming negative.
  line.DropFirstPolyCoef();
  EXPECT_EQ(line.GetPolyCoef(0), 0);
  EXPECT_EQ(line.GetPolyCount(), 0);
}

// --- look-up ---------------------------------------------------------------------------------------------

TEST_F(ComponentTest, FindLineAndFindLineByPath) {
  LineArguments model;
  model.name = "QMOD";
  netlist.Insert(std::make_unique<test::Model>(model));
  // A dot is allowed in a line's name, so this model is found only by a path that still contains
  // the X2 part.
  model.name = "X2.QMOD";
  netlist.Insert(std::make_unique<test::Model>(model));
  LineArguments resistor;
  resistor.name = "R1";
  TwoPin& r1 = Add(resistor);
  TwoPin& unnamed = Add(LineArguments{});

  EXPECT_EQ(r1.FindLine(100, "r1"), &r1);
  EXPECT_EQ(r1.FindLine(123, "qmod"), netlist.LineAt(0));
  // The type has to match as well as the name: R1 exists, but not as a line of type 123.
  EXPECT_EQ(r1.FindLine(123, "R1"), nullptr);
  EXPECT_EQ(r1.FindLine(100, std::nullopt), nullptr);
  EXPECT_EQ(unnamed.FindLine(100, ""), nullptr);  // lines without a name never match
  // Type numbers outside the known range, negative ones included, give null rather than an error.
  for (int type : {0, 99, 131, 200, 300, -100}) EXPECT_EQ(r1.FindLine(type, "R1"), nullptr) << type;

  // Leading parts of the path are dropped one at a time and the longest remainder that matches
  // wins: X2.QMOD is found before QMOD would be. In the next check X2 is absent, so the search
  // gets down to the plain QMOD.
  EXPECT_EQ(r1.FindLineByPath(123, "X1.X2.QMOD"), netlist.LineAt(1));
  EXPECT_EQ(r1.FindLineByPath(123, "X1.QMOD"), netlist.LineAt(0));
  EXPECT_EQ(r1.FindLineByPath(123, "X1.OTHER"), nullptr);

  TwoPin loose(resistor);
  EXPECT_EQ(loose.FindLine(100, "R1"), nullptr);  // no owner
}

// --- stamps ----------------------------------------------------------------------------------------------

TEST_F(ComponentTest, ElementaryStampsSkipTheReferenceNode) {
  struct Case {
    std::int16_t n1;
    std::int16_t n2;
  };
  // Both nodes in use, then either one at the reference node 0, then one at -1. Node numbers of 0
  // or less get neither a row nor a column.
  for (const Case c : {Case{1, 2}, Case{0, 2}, Case{1, 0}, Case{3, -1}}) {
    TwoPin& line = Add(LineArguments{});
    line.SetNode(1, c.n1);
    line.SetNode(2, c.n2);
    numeric::SparseMatrix m;
    numeric::SparseRow v;
    // Adds the conductance 2 on the diagonal and -2 off it. The current of 0.5 is subtracted at
    // the first node and added at the second.
    line.StampGI(m, v, 2, 0.5L);
    // Answers 0 itself for a node without a row, since such a number, above all -1, must not be
    // cast to a matrix index.
    const auto at = [&m](std::int16_t r, std::int16_t col) {
      return (r > 0 && col > 0) ? m.GetMatrixEntry(static_cast<numeric::SparseIndex>(r),
                                                    static_cast<numeric::SparseIndex>(col))
                                : Extended{0};
    };
    const bool s1 = c.n1 > 0;
    const bool s2 = c.n2 > 0;
    EXPECT_EQ(at(c.n1, c.n1), s1 ? 2 : 0);
    EXPECT_EQ(at(c.n2, c.n2), s2 ? 2 : 0);
    EXPECT_EQ(at(c.n1, c.n2), s1 && s2 ? -2 : 0);
    EXPECT_EQ(at(c.n2, c.n1), s1 && s2 ? -2 : 0);
    if (s1) {
      EXPECT_EQ(v.GetEntry(static_cast<numeric::SparseIndex>(c.n1)), -0.5L);
    }
    if (s2) {
      EXPECT_EQ(v.GetEntry(static_cast<numeric::SparseIndex>(c.n2)), 0.5L);
    }
    // Two connected nodes make 1 + 1 + 2 = 4 entries and a single one makes 1. Skipped nodes must
    // not leave entries with the value 0 behind.
    EXPECT_EQ(m.EntryCount(), static_cast<std::size_t>(s1) + s2 + 2 * (s1 && s2));

    // StampG and StampI are the two halves; stamping the negation removes every entry again.
    line.StampG(m, -2);
    line.StampI(v, -0.5L);
    EXPECT_EQ(m.EntryCount(), 0u);
    EXPECT_TRUE(v.Empty());
  }
}

TEST_F(ComponentTest, BranchVoltageCurrentAndPrepareAC) {
  TwoPin& line = Add(LineArguments{});
  line.SetNode(1, 1);
  line.SetNode(2, 0);
  numeric::SparseRow v;
  v.SetEntry(1, 3);
  EXPECT_EQ(line.BranchVoltage(v), 3);
  line.SetCompanionConductance(0.5L);
  EXPECT_EQ(line.SetCompanionCurrent(0.25L), 0.25L);
  // Conductance times voltage plus the companion current: 0.5 * 3 + 0.25 = 1.75.
  EXPECT_EQ(line.BranchCurrent(v), 1.75L);
  numeric::SparseRow im;
  im.SetEntry(1, 2);
  EXPECT_EQ(line.BranchCurrentRe(v, im), 1.75L);
  // The companion current is added to the imaginary part too: 0.5 * 2 + 0.25 = 1.25.
  EXPECT_EQ(line.BranchCurrentIm(v, im), 1.25L);
  EXPECT_EQ(line.ControlValue(v), 3);

  numeric::SparseMatrix m;
  numeric::SparseRow rhs;
  // Puts the companion current of 0.25 on the right-hand side first. PrepareAC takes it out again
  // and sets it to 0, so the row is empty only if both amounts agree.
  line.StampI(rhs, 0.25L);
  line.PrepareAC(m, rhs, v, {});
  EXPECT_EQ(line.GetCompanionCurrent(), 0);
  EXPECT_TRUE(rhs.Empty());

  // With the nodes exchanged the same solution gives the opposite sign, as the voltage is that of
  // pin 1 minus that of pin 2.
  line.SetNode(1, 0);
  line.SetNode(2, 1);
  EXPECT_EQ(line.BranchVoltage(v), -3);
}

}  // namespace
}  // namespace voltrace::circuit
