// Generator and delay data: the modulation syntax, waveshape matching, construction, jitter and the
// transmission line's delay reading.
#include <gtest/gtest.h>

#include "devices/delay_jitter.h"
#include "devices/signal_generators.h"
#include "devices/switches.h"
#include "devices/transmission_line.h"
#include "devices_fixture.h"
#include "numeric/random_uniform.h"

namespace voltrace::devices {
namespace {

using circuit::NetLine;
using test::Fixture;

TEST(ModulationSyntax, Cases) {
  struct Case {
    std::optional<std::string> text;
    std::uint16_t kind;
    Extended parameter;
    Extended depth;
    bool error;
  };
  const Case cases[] = {
      {std::nullopt, modulation::kNone, 0, 0.5L, false},
      {"(AM 1k Depth=0.3)", modulation::kAM, 1000, 0.3L, false},
      {"(AM 1k)", modulation::kAM, 1000, 0.5L, false},
      {"(fm, 10 depth 0.1)", modulation::kFM, 10, 0.1L, false},
      {"(Noise 0.1)", modulation::kNoise, 0.1L, 0.5L, false},
      {"(Exp -1k)", modulation::kExp, -1000, 0.5L, false},
      {"(Ramp=-5)", modulation::kRamp, -5, 0.5L, false},
      {"(Square 2k)", modulation::kSquare, 2000, 0.5L, false},
      {"(Sine 50)", modulation::kSine, 50, 0.5L, false},
      {"(COS 50)", modulation::kCos, 50, 0.5L, false},
      {"(Pulse 1)", modulation::kPulse, 1, 0.5L, false},
      {"(None 5)", modulation::kNone, 0, 0.5L, false},
      {"(XY 1)", modulation::kNone, 0, 0.5L, true},
      {"(Sine -1)", modulation::kNone, 0, 0.5L, true},
      {"(Sine)", modulation::kNone, 0, 0.5L, true},
      {"(AM 1k Depth=2)", modulation::kNone, 1000, 0.5L, true},
      {"(Exp 2e15)", modulation::kNone, 0, 0.5L, true},
  };
  for (const Case& c : cases) {
    testing::RecordingHost host;
    const Modulation m = ParseModulation(c.text, &host);
    const std::string label = c.text.value_or("none");
    EXPECT_EQ(m.kind, c.kind) << label;
    EXPECT_NEAR(m.parameter, c.parameter, std::fabs(c.parameter) * 1e-12L) << label;
    EXPECT_NEAR(m.depth, c.depth, 1e-12L) << label;
    EXPECT_EQ(host.MessageNumbers(), c.error ? std::vector<int>{210} : std::vector<int>{}) << label;
  }
  // Without a host an error is silent.
  EXPECT_EQ(ParseModulation(std::string("(XY 1)"), nullptr).kind, modulation::kNone);
}

TEST(WaveshapeMatching, ComparesTheFirstTwoOrThreeCharacters) {
  struct Case {
    std::string_view name;
    std::uint16_t shape;
  };
  const Case cases[] = {
      {"None", waveshape::kNone},      {"non", waveshape::kNone},       {"Impulse", waveshape::kImpulse},
      {"im", waveshape::kImpulse},     {"STEP", waveshape::kStep},      {"ramp up", waveshape::kRamp},
      {"Si", waveshape::kSine},        {"sq", waveshape::kSquare},      {"Pulse", waveshape::kPulse},
      {"Tri", waveshape::kTriangle},   {"Noi", waveshape::kNoise},      {"noise", waveshape::kNoise},
      {"No", waveshape::kNone},        {"S", waveshape::kNone},         {"xyz", waveshape::kNone},
      {"", waveshape::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchWaveshape(c.name), c.shape) << c.name;
}

TEST(SignalGenerator, ConstructorTakesEveryArgument) {
  Fixture f;
  LineArguments arguments;
  arguments.name = "V1";
  arguments.value = 2;
  arguments.waveshapeName = "pulse";
  arguments.frequency = 5e3L;
  arguments.dutyFactor = 0.2L;
  arguments.phase = 30;
  arguments.riseTime = 1e-6L;
  arguments.fallTime = 2e-6L;
  arguments.offset = 1;
  arguments.delay = 1e-3L;
  arguments.jitter = 1e-4L;
  arguments.modelText = "(FM 100 Depth=0.2)";
  auto& generator = dynamic_cast<SignalGenerator&>(f.Add(113, arguments));
  EXPECT_EQ(generator.GetWaveshape(), waveshape::kPulse);
  EXPECT_EQ(generator.GetWaveshapeText(), "pulse");
  EXPECT_EQ(generator.GetFrequency(), 5000);
  EXPECT_EQ(generator.GetDutyFactor(), *numeric::RoundTo48(0.2L));
  EXPECT_EQ(generator.GetPhase(), 30);
  EXPECT_EQ(generator.GetRiseTime(), *numeric::RoundTo48(1e-6L));
  EXPECT_EQ(generator.GetFallTime(), *numeric::RoundTo48(2e-6L));
  EXPECT_EQ(generator.GetOffset(), 1);
  EXPECT_EQ(generator.GetDelay(), *numeric::RoundTo48(1e-3L));
  EXPECT_EQ(generator.GetEffectiveDelay(), generator.GetDelay());
  EXPECT_EQ(generator.GetJitter(), *numeric::RoundTo48(1e-4L));
  EXPECT_EQ(generator.GetModulation(), modulation::kFM);
  EXPECT_EQ(generator.GetModParameter(), 100);
  EXPECT_EQ(generator.GetModDepth(), *numeric::RoundTo48(0.2L));
  EXPECT_EQ(generator.GetImagExcitation(), 0);
  EXPECT_TRUE(f.host.messages.empty());

  // No waveshape name gives "None"; a bad modulation text shows message 210 and gives none.
  LineArguments plain;
  plain.modelText = "(Wobble 3)";
  auto& second = dynamic_cast<SignalGenerator&>(f.Add(114, plain));
  EXPECT_EQ(second.GetWaveshape(), waveshape::kNone);
  EXPECT_EQ(second.GetModulation(), modulation::kNone);
  EXPECT_EQ(second.GetModDepth(), 0.5L);
  EXPECT_EQ(f.host.MessageNumbers(), std::vector<int>{210});
}

TEST(Jitter, EffectiveDelayByMode) {
  struct Case {
    std::uint16_t mode;
    Extended fraction;
    Extended delay;
    Extended jitter;
    Extended expected;
  };
  const Case cases[] = {
      {0x00, 0, 1, 0.25L, 1},        {0x41, 0, 1, 0.25L, 1.25L},  {0x42, 0, 1, 0.25L, 0.75L},
      {0x44, 0.75L, 1, 0.25L, 1.125L}, {0x47, 0, 1, 0.25L, 0.75L}, {0x40, 0, 1, 0.25L, 1},
      {0x01, 0, 1, 0.25L, 1},        {0x31, 0, 1, 0.25L, 1},      {0x42, 0, 0.1L, 0.25L, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(JitteredDelay(c.delay, c.jitter, c.mode, c.fraction), c.expected, 1e-12L) << c.mode;
  }

  // Monte Carlo: a fresh draw per call, never below 0.
  numeric::ResetRandomSequence(7);
  const Extended r = numeric::RandomUniform();
  numeric::ResetRandomSequence(7);
  EXPECT_NEAR(JitteredDelay(1, -0.25L, 0x43, 0), 1 - 0.25L * (1 - 2 * r), 1e-12L);
  for (int i = 0; i < 200; ++i) EXPECT_GE(JitteredDelay(0.1L, 1, 0x43, 0), 0);
  numeric::ResetRandomSequence();
}

TEST(Jitter, GeneratorsAndDelayedElementsApplyIt) {
  Fixture f;
  LineArguments arguments;
  arguments.delay = 1;
  arguments.jitter = 0.5L;
  for (std::uint16_t type : {113, 114, 117, 120, 121, 124, 125}) {
    circuit::DelayFields* delayed = f.Add(type, arguments).AsDelayed();
    ASSERT_NE(delayed, nullptr) << type;
    circuit::DelayFields& line = *delayed;
    EXPECT_EQ(line.GetEffectiveDelay(), 1) << type;
    line.ApplyJitter(0x41, 0);
    EXPECT_EQ(line.GetEffectiveDelay(), 1.5L) << type;
    line.ApplyJitter(0x01, 0);  // jitter bit clear
    EXPECT_EQ(line.GetEffectiveDelay(), 1) << type;
    line.SetDelay(2);
    line.SetJitter(3);
    EXPECT_EQ(line.GetDelay(), 2);
    EXPECT_EQ(line.GetJitter(), 3);
  }
}

TEST(TransmissionLine, DelaySettingIsADelayOrAQuarterWaveFrequency) {
  struct Case {
    Extended de;
    Extended t;
  };
  const Case cases[] = {{1e-9L, 1e-9L}, {1e6L, 250e-9L}, {0.5L, 0.5L}, {0, 0}, {2, 0.125L}};
  Fixture f;
  for (const Case& c : cases) {
    LineArguments arguments;
    arguments.value = 50;
    arguments.delay = c.de;
    auto& line = dynamic_cast<Line&>(f.Add(122, arguments));
    EXPECT_NEAR(line.OneWayDelay(), c.t, c.t * 1e-11L) << c.de;
  }
}

}  // namespace
}  // namespace voltrace::devices
