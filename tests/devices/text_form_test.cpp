// The text form of every line type, as the editor (tab) and the list file (comma) write it.
#include <gtest/gtest.h>

#include <functional>

#include "devices/switches.h"
#include "devices_fixture.h"

namespace voltrace::devices {
namespace {

using circuit::NetLine;
using test::Fixture;

// Creates lines through Fixture::Add from a set of LineArguments, prints them with Fixture::Text
// and compares the whole string, so the order of the tags counts as much as their values. Args
// fills in name, pins (index 0 prints as p1) and value; a case sets whatever else it needs. The
// first test takes one example per type number, the second steps a VGen through the waveshapes and
// ends with an IGen whose zero values must vanish. Each field is followed by the separator, the
// last one included.
LineArguments Args(std::string name, std::initializer_list<const char*> pins, Extended value = 0) {
  LineArguments arguments;
  arguments.name = std::move(name);
  int i = 0;
  for (const char* pin : pins) arguments.pins[i++] = pin;
  arguments.value = value;
  return arguments;
}

// arguments builds the input of the case; adjust, where it is not null, changes the finished line
// through its setters; tab is the expected text, from which the comma form is derived.
struct Case {
  std::uint16_t type;
  std::function<LineArguments()> arguments;
  std::function<void(NetLine&)> adjust;
  std::string tab;
};

TEST(TextForm, EveryType) {
  const std::vector<Case> cases = {
      {100, [] { return Args("R1", {"a", "b"}, 1000); }, nullptr, "Resistor\tR1\tp1:a\tp2:b\tv=1.000k\t"},
      {101,
       [] {
         auto a = Args("G1", {"a", "b"}, 1e-3L);
         // Given as a fraction, written in percent: 0.01 becomes %=1.00.
         a.tolerance = 0.01L;
         return a;
       },
       nullptr, "Conductance\tG1\tp1:a\tp2:b\tv=1.000m\t%=1.00\t"},
      {102, [] { return Args("V1", {"a", "0"}, -5); }, nullptr, "CVSource\tV1\tp1:a\tp2:0\tv=-5.000\t"},
      {103, [] { return Args("I1", {"a", "0"}, 2e-3L); }, nullptr, "CCSource\tI1\tp1:a\tp2:0\tv=2.000m\t"},
      {104,
       [] {
         auto a = Args("C1", {"a", "b"}, 10e-9L);
         // Values take at most six characters, sign and prefix letter included, so a minus costs
         // digits: 1e-4 prints as 100.0u, but -2e-4 as -200u.
         a.tc1 = -2e-4L;
         return a;
       },
       nullptr, "Capacitor\tC1\tp1:a\tp2:b\tv=10.00n\tTc=-200u\t"},
      {105,
       [] {
         auto a = Args("L1", {"a", "b"}, 1e-6L);
         a.temperature = 50;
         // The comment comes last, marked by a semicolon instead of a tag.
         a.comment = "coil";
         return a;
       },
       nullptr, "Inductor\tL1\tp1:a\tp2:b\tv=1.000u\tTe=50.000\t;coil\t"},
      {106, [] { return Args("Z1", {"a", "b"}, 5.1L); }, nullptr, "Zener\tZ1\tp1:a\tp2:b\tv=5.1000\t"},
      {107,
       [] {
         // The value stays 0, so no v= is written and Mo= follows the pins directly.
         auto a = Args("D1", {"a", "b"});
         a.modelText = "DMOD";
         return a;
       },
       nullptr, "Diode\tD1\tp1:a\tp2:b\tMo=DMOD\t"},
      {108, [] { return Args("G2", {"o", "0", "c", "d"}, 2); }, nullptr,
       "VCCS\tG2\tp1:o\tp2:0\tp3:c\tp4:d\tv=2.0000\t"},
      {109, [] { return Args("S1", {"a", "b", "c", "0"}, 0.5L); }, nullptr,
       "Switch\tS1\tp1:a\tp2:b\tp3:c\tp4:0\tv=500.0m\t"},
      {110,
       [] {
         auto a = Args("Q1", {"a", "b"}, 1e-3L);
         a.sweepStart = 1e-4L;
         a.sweepEnd = 1e-2L;
         return a;
       },
       nullptr, "SquareLaw\tQ1\tp1:a\tp2:b\tv=1.000m\tvs=100.0u\tvf=10.00m\t"},
      {111,
       [] {
         auto a = Args("A1", {"a", "b"}, 1);
         // The kind stands without a tag between the name and the pins.
         a.kind = "wave";
         return a;
       },
       nullptr, "ArbGen\tA1\twave\tp1:a\tp2:b\tv=1.0000\t"},
      {113, [] { return Args("V2", {"a", "0"}, 1); },
       [](NetLine& netLine) {
         // A cast to a reference throws std::bad_cast on the wrong class, so a type 113 that is
         // not a SignalGenerator fails the test here.
         auto& line = dynamic_cast<SignalGenerator&>(netLine);
         line.SetWaveshape(waveshape::kSquare);
         line.SetFrequency(50);
         line.SetDutyFactor(0.5L);
         line.SetRiseTime(1e-6L);
         line.SetOffset(2);
         // Modulation prints as one group in parentheses ahead of Ex=, although it is set after
         // the shape: the order of the setters does not matter to the text.
         line.SetModulation(modulation::kAM);
         line.SetModParameter(1000);
         line.SetModDepth(0.3L);
       },
       "VGen\tV2\tp1:a\tp2:0\tv=1.0000\t(AM 1.000k Depth=300.0m)\tEx=Square\tFr=50.000\tDf=500.0m\t"
       "Tr=1.000u\tOf=2.0000\t"},
      {114,
       [] {
         auto a = Args("I2", {"a", "0"}, 1e-3L);
         // No frequency is given, yet Fr=1.000k is expected: that is what an unset frequency
         // prints. A sine has no Df=.
         a.waveshapeName = "Sine";
         a.phase = 90;
         return a;
       },
       nullptr, "IGen\tI2\tp1:a\tp2:0\tv=1.000m\tEx=Sine\tFr=1.000k\tSp=90.000\t"},
      {116, [] { return Args("E1", {"o", "0", "c", "0"}, 10); }, nullptr,
       "VCVS\tE1\tp1:o\tp2:0\tp3:c\tp4:0\tv=10.000\t"},
      {117,
       [] {
         auto a = Args("E2", {"o", "0", "c", "0"}, 2);
         a.delay = 1e-6L;
         a.jitter = 1e-7L;
         return a;
       },
       nullptr, "DelVCVS\tE2\tp1:o\tp2:0\tp3:c\tp4:0\tv=2.0000\tDe=1.000u\tJi=100.0n\t"},
      {118, [] { return Args("F1", {"o", "0", "c", "0"}, 3); }, nullptr,
       "CCCS\tF1\tp1:o\tp2:0\tp3:c\tp4:0\tv=3.0000\t"},
      {119, [] { return Args("H1", {"o", "0", "c", "0"}, 1000); }, nullptr,
       "CCVS\tH1\tp1:o\tp2:0\tp3:c\tp4:0\tv=1.000k\t"},
      {120,
       [] {
         auto a = Args("G3", {"o", "0", "c", "0"}, 1e-3L);
         a.delay = 2e-9L;
         return a;
       },
       nullptr, "DelVCCS\tG3\tp1:o\tp2:0\tp3:c\tp4:0\tv=1.000m\tDe=2.000n\t"},
      {121,
       [] {
         auto a = Args("S2", {"a", "b", "c", "0"}, 1);
         // Being zero suppresses a tag here, not being negative: the jitter prints as Ji=-1.00m,
         // while the delay of 0 leaves no De=. The Line case that follows does print De=0.0000.
         a.jitter = -1e-3L;
         return a;
       },
       nullptr, "DelSwitch\tS2\tp1:a\tp2:b\tp3:c\tp4:0\tv=1.0000\tJi=-1.00m\t"},
      {122, [] { return Args("T1", {"a", "0", "b", "0"}, 50); }, nullptr,
       "Line\tT1\tp1:a\tp2:0\tp3:b\tp4:0\tv=50.000\tDe=0.0000\t"},
      {123,
       [] {
         // The pin, the value 7 and the temperature 60 must not show up: a .Model line prints its
         // name, kind and text alone.
         auto a = Args("QMOD", {"ignored"}, 7);
         a.kind = "NPN";
         a.modelText = "(BF=100)";
         a.temperature = 60;
         return a;
       },
       nullptr, ".Model\tQMOD\tNPN\t(BF=100)\t"},
      {124,
       [] {
         auto a = Args("F2", {"o", "0", "c", "0"}, 1);
         a.delay = 1e-3L;
         return a;
       },
       nullptr, "DelCCCS\tF2\tp1:o\tp2:0\tp3:c\tp4:0\tv=1.0000\tDe=1.000m\t"},
      {125,
       [] {
         auto a = Args("H2", {"o", "0", "c", "0"}, 1);
         a.delay = 1e-3L;
         a.jitter = 1e-4L;
         return a;
       },
       nullptr, "DelCCVS\tH2\tp1:o\tp2:0\tp3:c\tp4:0\tv=1.0000\tDe=1.000m\tJi=100.0u\t"},
      {126,
       [] {
         // The fourth pin, x, must not appear, as this type prints three.
         auto a = Args("Q2", {"c", "b", "e", "x"});
         a.modelText = "QMOD";
         return a;
       },
       nullptr, "BJT\tQ2\tp1:c\tp2:b\tp3:e\tMo=QMOD\t"},
      {127,
       [] {
         // Only two pins are printed here, so x is dropped.
         auto a = Args("D2", {"a", "k", "x"});
         a.modelText = "DMOD";
         return a;
       },
       nullptr, "SpDiode\tD2\tp1:a\tp2:k\tMo=DMOD\t"},
      {128,
       [] {
         auto a = Args("J1", {"d", "g", "s"});
         a.modelText = "JMOD";
         a.comment = "fet";
         return a;
       },
       nullptr, "JFET\tJ1\tp1:d\tp2:g\tp3:s\tMo=JMOD\t;fet\t"},
  };

  Fixture f;
  for (const Case& c : cases) {
    NetLine& line = f.Add(c.type, c.arguments());
    // Has to run before both prints, so that the tab and comma forms show the same state. An empty
    // std::function tests as false.
    if (c.adjust) c.adjust(line);
    EXPECT_EQ(Fixture::Text(line, '\t'), c.tab) << c.type;
    std::string comma = c.tab;
    // Plain replacement is enough because no expected text has a tab or comma inside a field.
    for (char& ch : comma) {
      if (ch == '\t') ch = ',';
    }
    EXPECT_EQ(Fixture::Text(line, ','), comma) << c.type;
  }
}

TEST(TextForm, GeneratorTagsFollowTheWaveshape) {
  struct ShapeCase {
    std::uint16_t shape;
    std::string tags;
  };
  // Order is part of the check: Step writes Of= before Tr=, Square and Pulse write it after Tr=
  // and Tf=.
  const ShapeCase cases[] = {
      {waveshape::kNone, "Ex=None\tOf=6.0000\t"},
      {waveshape::kImpulse, "Ex=Impulse\tDe=7.0000\tJi=8.0000\tOf=6.0000\t"},
      {waveshape::kStep, "Ex=Step\tDe=7.0000\tJi=8.0000\tOf=6.0000\tTr=4.0000\t"},
      {waveshape::kRamp, "Ex=Ramp\tDe=7.0000\tJi=8.0000\tOf=6.0000\t"},
      {waveshape::kSine, "Ex=Sine\tFr=1.0000\tSp=3.0000\tDe=7.0000\tJi=8.0000\tOf=6.0000\t"},
      {waveshape::kSquare,
       "Ex=Square\tFr=1.0000\tDf=500.0m\tSp=3.0000\tDe=7.0000\tJi=8.0000\tTr=4.0000\tTf=5.0000\tOf=6.0000\t"},
      {waveshape::kPulse,
       "Ex=Pulse\tFr=1.0000\tDf=500.0m\tSp=3.0000\tDe=7.0000\tJi=8.0000\tTr=4.0000\tTf=5.0000\tOf=6.0000\t"},
      {waveshape::kTriangle, "Ex=Triangle\tFr=1.0000\tDf=500.0m\tSp=3.0000\tDe=7.0000\tJi=8.0000\tOf=6.0000\t"},
      {waveshape::kNoise, "Ex=Noise\tDe=7.0000\tJi=8.0000\tOf=6.0000\t"},
  };
  Fixture f;
  for (const ShapeCase& c : cases) {
    LineArguments arguments;
    arguments.name = "V";
    // The fields get distinct non-zero values, so a tag that reads the wrong field shows at once
    // (Tr= must be 4, Tf= 5), and a missing tag can only be due to the shape.
    arguments.frequency = 1;
    arguments.dutyFactor = 0.5L;
    arguments.phase = 3;
    arguments.riseTime = 4;
    arguments.fallTime = 5;
    arguments.offset = 6;
    arguments.delay = 7;
    arguments.jitter = 8;
    auto& line = dynamic_cast<SignalGenerator&>(f.Add(113, arguments));
    line.SetWaveshape(c.shape);
    // Without pins and with a value of 0, the shape's tags follow directly on the name.
    EXPECT_EQ(Fixture::Text(line, '\t'), "VGen\tV\t" + c.tags) << c.shape;
  }

  // Tags of zero value are left out; a modulation other than AM and FM has no depth.
  LineArguments arguments;
  arguments.name = "I";
  arguments.waveshapeName = "Square";
  // Zero has to be set explicitly, since an untouched frequency would print as Fr=1.000k.
  arguments.frequency = 0;
  arguments.dutyFactor = 0;
  auto& line = dynamic_cast<SignalGenerator&>(f.Add(114, arguments));
  line.SetModulation(modulation::kExp);
  line.SetModParameter(-1000);
  // The space before the closing parenthesis stays, although the Depth= that AM writes there is
  // absent.
  EXPECT_EQ(Fixture::Text(line, '\t'), "IGen\tI\t(Exp -1.00k )\tEx=Square\t");
}

}  // namespace
}  // namespace voltrace::devices
