// The generators' Waveform: every waveshape at chosen instants, the cycle fraction kept inside the waveform
// for any phase and for FM, each modulation, noise and jitter from a fixed random sequence; and the DC,
// transient and AC stamps on hand-built vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "devices/signal_generators.h"
#include "numeric/random_uniform.h"
#include "numeric/real48.h"
#include "stamping_fixture.h"

namespace voltrace::devices {
namespace {

using circuit::line_type::kIGen;
using circuit::line_type::kVGen;
using numeric::ClampTo48;
using test::Entries;
using test::StampingFixture;
using test::ValueAt;
using testing::DcPhase;

constexpr Extended kPi = std::numbers::pi_v<Extended>;
constexpr std::uint16_t kNominal = 0;

struct Shape {
  std::uint16_t waveshape = waveshape::kNone;
  Extended amplitude = 1;
  Extended frequency = 1000;
  Extended duty = 0.5L;
  Extended phase = 0;
  Extended rise = 0;
  Extended fall = 0;
  Extended offset = 0;
  Extended delay = 0;
};

SignalGenerator& MakeGenerator(StampingFixture& f, const Shape& s, std::uint16_t type = kVGen) {
  auto& g = f.Add<SignalGenerator>(type, "V1", s.amplitude, {0, 1});
  g.SetWaveshape(s.waveshape);
  g.SetFrequency(s.frequency);
  g.SetDutyFactor(s.duty);
  g.SetPhase(s.phase);
  g.SetRiseTime(s.rise);
  g.SetFallTime(s.fall);
  g.SetOffset(s.offset);
  g.SetDelay(s.delay);
  g.ApplyJitter(0, 0);  // the effective delay is the delay
  return g;
}

TEST(Waveform, EveryWaveshapeAtChosenInstants) {
  using namespace waveshape;
  struct Case {
    const char* label;
    Shape shape;
    Extended t;
    Extended expected;
    Extended h = 1e-6L;
  };
  // 1 kHz: a cycle is 1 ms, so t in ms is the cycle fraction.
  const Case cases[] = {
      {"None: the offset", {kNone, 2, 1000, 0.5L, 0, 0, 0, 0.25L}, 0.3e-3L, 0.25L},
      {"Sine before its delay: the offset", {kSine, 1, 1000, 0.5L, 90, 0, 0, 0.25L, 1e-3L}, 0.5e-3L, 0.25L},
      {"Step, rise time 0: V at once", {kStep, 2}, 0, 2},
      {"Step, rise 1 ms, at 0.5 ms", {kStep, 2, 1000, 0.5L, 0, 1e-3L}, 0.5e-3L, 1},
      {"Step, rise 1 ms, at 0.25 ms, delayed 1 ms", {kStep, 2, 1000, 0.5L, 0, 1e-3L, 0, 0, 1e-3L}, 1.25e-3L, 0.5L},
      {"Step after its rise", {kStep, 2, 1000, 0.5L, 0, 1e-3L}, 3e-3L, 2},
      {"Ramp", {kRamp, 3, 1000, 0.5L, 0, 0, 0, 1}, 2, 7},
      {"Sine at a quarter cycle", {kSine, 2}, 0.25e-3L, 2},
      {"Sine, phase 90, at 0", {kSine, 2, 1000, 0.5L, 90}, 0, 2},
      {"Sine, phase -90, at 0", {kSine, 2, 1000, 0.5L, -90}, 0, -2},
      {"Sine, offset", {kSine, 1, 1000, 0.5L, 0, 0, 0, 2}, 0.75e-3L, 1},
      {"Square, D 0.5, no edges: start", {kSquare, 1}, 0, 1},
      {"Square: first half", {kSquare, 1}, 0.49e-3L, 1},
      {"Square: second half", {kSquare, 1}, 0.51e-3L, -1},
      {"Square: late second half", {kSquare, 1}, 0.99e-3L, -1},
      {"Square, 0.1 ms edges: rise centred on the start", {kSquare, 1, 1000, 0.5L, 0, 1e-4L, 1e-4L}, 0.025e-3L, 0.5L},
      {"Square: fall centred on D", {kSquare, 1, 1000, 0.5L, 0, 1e-4L, 1e-4L}, 0.5e-3L, 0},
      {"Square: fall under way", {kSquare, 1, 1000, 0.5L, 0, 1e-4L, 1e-4L}, 0.525e-3L, -0.5L},
      {"Square: rise before the cycle end", {kSquare, 1, 1000, 0.5L, 0, 1e-4L, 1e-4L}, 0.975e-3L, -0.5L},
      {"Square, D 0.2", {kSquare, 1, 1000, 0.2L}, 0.3e-3L, -1},
      {"Pulse, D 0.5, no edges: on", {kPulse, 2}, 0.25e-3L, 2},
      {"Pulse: off", {kPulse, 2}, 0.75e-3L, 0},
      {"Pulse, 0.1 ms edges: rising", {kPulse, 2, 1000, 0.5L, 0, 1e-4L, 1e-4L}, 0.05e-3L, 1},
      {"Pulse: falling", {kPulse, 2, 1000, 0.5L, 0, 1e-4L, 1e-4L}, 0.55e-3L, 1},
      {"Pulse: after the fall", {kPulse, 2, 1000, 0.5L, 0, 1e-4L, 1e-4L}, 0.65e-3L, 0},
      {"Triangle, D 0.5: starts at 0", {kTriangle, 2}, 0, 0},
      {"Triangle: rising", {kTriangle, 2}, 0.125e-3L, 1},
      {"Triangle: +V at a quarter", {kTriangle, 2}, 0.25e-3L, 2},
      {"Triangle: 0 at a half", {kTriangle, 2}, 0.5e-3L, 0},
      {"Triangle: -V at three quarters", {kTriangle, 2}, 0.75e-3L, -2},
      {"Triangle, D 0.2: starts at 0", {kTriangle, 2, 1000, 0.2L}, 0, 0},
      {"Triangle, D 0.2: peak at D/2", {kTriangle, 2, 1000, 0.2L}, 0.1e-3L, 2},
      {"Impulse in its first step", {kImpulse, 2, 1000, 0.5L, 0, 0, 0, 1, 1e-3L}, 1e-3L + 0.5e-6L, 1 + 2 / 1e-6L},
      {"Impulse after its first step", {kImpulse, 2, 1000, 0.5L, 0, 0, 0, 1, 1e-3L}, 1e-3L + 1.5e-6L, 1},
      {"Impulse before its delay", {kImpulse, 2, 1000, 0.5L, 0, 0, 0, 1, 1e-3L}, 0.999e-3L, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StampingFixture f;
    const SignalGenerator& g = MakeGenerator(f, c.shape);
    EXPECT_NEAR(g.Waveform(c.t, c.h), c.expected, 1e-9L * (1 + std::fabs(c.expected)));
  }
}

TEST(Waveform, ImpulseAreaIsVWhateverTheStep) {
  for (const Extended h : {1e-6L, 1e-4L, 3e-3L}) {
    StampingFixture f;
    const SignalGenerator& g = MakeGenerator(f, {waveshape::kImpulse, 2, 1000, 0.5L, 0, 0, 0, 0.5L, 1e-3L});
    // Whatever the grid, exactly one time point falls in the step after the delay.
    Extended area = 0;
    for (int k = 0; k * h < 3e-3L + 2 * h; ++k) area += (g.Waveform(k * h, h) - 0.5L) * h;
    EXPECT_NEAR(area, 2, 1e-12L) << static_cast<double>(h);
  }
}

TEST(Waveform, BeforeTheDelayExactlyTheOffsetUnmodulatedAndWithoutADraw) {
  StampingFixture f;
  for (const std::uint16_t shape : {waveshape::kImpulse, waveshape::kStep, waveshape::kRamp, waveshape::kSine,
                                    waveshape::kSquare, waveshape::kPulse, waveshape::kTriangle,
                                    waveshape::kNoise}) {
    SCOPED_TRACE(shape);
    SignalGenerator& g = MakeGenerator(f, {shape, 3, 1000, 0.5L, 45, 1e-4L, 1e-4L, 0.75L, 2e-3L});
    g.SetModulation(modulation::kNoise);
    g.SetModParameter(0.5L);
    numeric::ResetRandomSequence(11);
    for (const Extended t : {0.0L, 1e-3L, 1.999e-3L}) EXPECT_EQ(g.Waveform(t, 1e-6L), ClampTo48(0.75L));
    EXPECT_EQ(numeric::RandomSeed(), 11u) << "nothing was drawn";
  }
  numeric::ResetRandomSequence();
}

// The periodic shapes stay within their range for every phase down to -180 and with FM near tau = 0, where
// the unreduced cycle fraction is negative.
TEST(Waveform, CycleFractionStaysInsideTheWaveformForAnyPhase) {
  struct Range {
    std::uint16_t shape;
    Extended low;
    Extended high;
  };
  const Range ranges[] = {{waveshape::kSine, -2, 2},
                          {waveshape::kSquare, -2, 2},
                          {waveshape::kPulse, 0, 2},
                          {waveshape::kTriangle, -2, 2}};
  for (const Range& r : ranges) {
    for (const bool fm : {false, true}) {
      for (int phase = -180; phase <= 180; phase += 15) {
        SCOPED_TRACE(std::to_string(r.shape) + (fm ? " FM" : "") + " phase " + std::to_string(phase));
        StampingFixture f;
        SignalGenerator& g = MakeGenerator(f, {r.shape, 2, 1000, 0.3L, static_cast<Extended>(phase), 1e-4L, 2e-4L});
        if (fm) {
          g.SetModulation(modulation::kFM);
          g.SetModParameter(100);
          g.SetModDepth(0.5L);
        }
        for (int k = 0; k <= 40; ++k) {
          const Extended w = g.Waveform(k * 0.05e-3L, 1e-6L);
          EXPECT_GE(w, r.low - 1e-12L) << k;
          EXPECT_LE(w, r.high + 1e-12L) << k;
        }
      }
    }
  }
}

TEST(Waveform, NegativePhaseAndFmAtTheStartGiveTheReducedCycleFraction) {
  struct Case {
    const char* label;
    Shape shape;
    bool fm;
    Extended expected;  // at tau = 0
  };
  // Phase -144 degrees is the cycle fraction -0.4, reduced to 0.6; unreduced, the square's rise segment would
  // give 2V·(-0.4)/0.1 = -8 V, the pulse's -4 V and the triangle -1.6 V.
  // With FM (p1 = 100 Hz, deviation 0.5) at tau = 0 the fraction is -1000·0.5/(2π·100) = -0.7958, reduced 0.2042.
  const Extended fmFraction = 1 - 1000 * 0.5L / (2 * kPi * 100);
  const Case cases[] = {
      {"square", {waveshape::kSquare, 1, 1000, 0.5L, -144, 1e-4L, 1e-4L}, false, -1},
      {"pulse", {waveshape::kPulse, 1, 1000, 0.5L, -144, 1e-4L, 1e-4L}, false, 0},
      {"triangle", {waveshape::kTriangle, 1, 1000, 0.5L, -144}, false, 1 - 2 * (0.85L - 0.5L) / 0.5L},
      {"sine with FM", {waveshape::kSine, 1}, true, std::sin(2 * kPi * fmFraction)},
      {"triangle with FM", {waveshape::kTriangle, 1}, true, 2 * (fmFraction + 0.25L) / 0.5L - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StampingFixture f;
    SignalGenerator& g = MakeGenerator(f, c.shape);
    if (c.fm) {
      g.SetModulation(modulation::kFM);
      g.SetModParameter(100);
      g.SetModDepth(0.5L);
    }
    EXPECT_NEAR(g.Waveform(0, 1e-6L), c.expected, 1e-9L);
  }
}

TEST(Waveform, EachModulation) {
  using namespace modulation;
  struct Case {
    const char* label;
    std::uint16_t kind;
    Extended p1;
    Extended p2;
    Extended tau;
    Extended factor;  // on the unmodulated 2 V step
  };
  const Case cases[] = {
      {"None", kNone, 0, 0.5L, 1e-3L, 1},
      {"AM at a quarter period of 100 Hz", kAM, 100, 0.3L, 2.5e-3L, 1.3L},
      {"AM at three quarters", kAM, 100, 0.3L, 7.5e-3L, 0.7L},
      {"Sine", kSine, 100, 0.5L, 2.5e-3L, 1},
      {"Cos at half a period", kCos, 100, 0.5L, 5e-3L, -1},
      {"Square, first half", kSquare, 100, 0.5L, 2.5e-3L, 1},
      {"Square, second half", kSquare, 100, 0.5L, 7.5e-3L, -1},
      {"Pulse, first half", kPulse, 100, 0.5L, 2.5e-3L, 1},
      {"Pulse, second half", kPulse, 100, 0.5L, 7.5e-3L, 0},
      {"Ramp, growth from zero", kRamp, 1000, 0.5L, 2e-3L, 2},
      {"Ramp, decay from full amplitude", kRamp, -100, 0.5L, 2e-3L, 0.8L},
      {"Exp decay", kExp, -1000, 0.5L, 1e-3L, std::exp(-1.0L)},
      {"FM leaves a step alone", kFM, 100, 0.5L, 1e-3L, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StampingFixture f;
    // Delayed by 1 ms, offset 0.5: the modulation runs on tau and the offset is added after it.
    SignalGenerator& g = MakeGenerator(f, {waveshape::kStep, 2, 1000, 0.5L, 0, 0, 0, 0.5L, 1e-3L});
    g.SetModulation(c.kind);
    g.SetModParameter(c.p1);
    g.SetModDepth(c.p2);
    EXPECT_NEAR(g.Waveform(1e-3L + c.tau, 1e-6L), 0.5L + 2 * c.factor, 1e-9L);
  }

  // FM moves the carrier's phase: at tau = 1.25 ms the cosine term of 200 Hz vanishes.
  StampingFixture f;
  SignalGenerator& sine = MakeGenerator(f, {waveshape::kSine, 2});
  sine.SetModulation(kFM);
  sine.SetModParameter(200);
  sine.SetModDepth(0.5L);
  EXPECT_NEAR(sine.Waveform(1.25e-3L, 1e-6L), 2, 1e-9L);
  const Extended tau = 0.1e-3L;
  const Extended u = 1000 * tau - (1000 * 0.5L / (2 * kPi * 200)) * std::cos(2 * kPi * 200 * tau);
  EXPECT_NEAR(sine.Waveform(tau, 1e-6L), 2 * std::sin(2 * kPi * u), 1e-9L);

  // The exponent stops at ln(1e15) and the result at 1e15 before the offset.
  SignalGenerator& growing = MakeGenerator(f, {waveshape::kStep, 2, 1000, 0.5L, 0, 0, 0, 0.5L});
  growing.SetModulation(kExp);
  growing.SetModParameter(1e6L);
  EXPECT_NEAR(growing.Waveform(1, 1e-6L), 1e15L + 0.5L, 1);
  growing.SetModulation(kRamp);
  growing.SetModParameter(1e15L);
  EXPECT_NEAR(growing.Waveform(10, 1e-6L), 1e15L + 0.5L, 1);
}

TEST(Waveform, NoiseDrawsAtEveryEvaluation) {
  StampingFixture f;
  SignalGenerator& noise = MakeGenerator(f, {waveshape::kNoise, 2, 1000, 0.5L, 0, 0, 0, 1});
  numeric::ResetRandomSequence(5);
  const Extended r1 = numeric::RandomUniform();
  const Extended r2 = numeric::RandomUniform();
  numeric::ResetRandomSequence(5);
  EXPECT_NEAR(noise.Waveform(1e-3L, 1e-6L), 1 + 2 * (2 * r1 - 1), 1e-15L);
  EXPECT_NEAR(noise.Waveform(1e-3L, 1e-6L), 1 + 2 * (2 * r2 - 1), 1e-15L) << "the same instant draws anew";

  // The noise modulation: y·(1 + p1·(2ρ - 1)).
  SignalGenerator& modulated = MakeGenerator(f, {waveshape::kStep, 2});
  modulated.SetModulation(modulation::kNoise);
  modulated.SetModParameter(0.1L);
  numeric::ResetRandomSequence(9);
  const Extended r = numeric::RandomUniform();
  numeric::ResetRandomSequence(9);
  EXPECT_NEAR(modulated.Waveform(1e-3L, 1e-6L), 2 * (1 + ClampTo48(0.1L) * (2 * r - 1)), 1e-15L);
  numeric::ResetRandomSequence();
}

TEST(GeneratorStamps, DcStampIsTheOffsetWhateverTheWaveshape) {
  for (const std::uint16_t type : {kVGen, kIGen}) {
    SCOPED_TRACE(type);
    StampingFixture f;
    SignalGenerator& g = MakeGenerator(f, {waveshape::kSine, 1, 1000, 0.5L, 30, 0, 0, 2}, type);
    g.SetModelName("((AM 1k))");
    SparseMatrix m;
    SparseRow b;
    g.StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
    // Pin 1 is ground, pin 2 node 1: the offset drives node 1.
    if (type == kVGen) {
      EXPECT_EQ(Entries(m), (test::MatrixMap{{{1, 1}, f.Batcond()}}));
      EXPECT_EQ(ValueAt(Entries(b), 1), 2 * f.Batcond());
      EXPECT_EQ(g.GetCompanionConductance(), f.Batcond());
    } else {
      EXPECT_EQ(m.EntryCount(), 0u);
      EXPECT_EQ(ValueAt(Entries(b), 1), 2);
      EXPECT_EQ(g.GetCompanionConductance(), 0);
    }
    EXPECT_EQ(g.GetModelName(), "AM 1k") << "the enclosing parentheses are removed";
  }
}

TEST(GeneratorStamps, TimeSourceStampsOnlyTheChange) {
  for (const std::uint16_t type : {kVGen, kIGen}) {
    SCOPED_TRACE(type);
    StampingFixture f;
    SignalGenerator& g = MakeGenerator(f, {waveshape::kTriangle, 2, 1000, 0.5L, 0, 0, 0, 0.5L}, type);
    SparseMatrix m;
    SparseRow b;
    g.StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
    const auto dcMatrix = Entries(m);
    g.BeginTransient(m, b, b, {.host = &f.host, .step = 1e-6L});
    const Extended scale = type == kVGen ? f.Batcond() : 1;
    for (const Extended t : {0.1e-3L, 0.25e-3L, 0.6e-3L, 0.6e-3L, 0.9e-3L}) {
      g.StampTimeSource(b, {.step = 1e-6L, .time = t});
      EXPECT_NEAR(ValueAt(Entries(b), 1), g.Waveform(t, 1e-6L) * scale, 1e-12L * scale) << static_cast<double>(t);
      EXPECT_EQ(g.GetCompanionCurrent(), g.Waveform(t, 1e-6L) * scale);
    }
    EXPECT_EQ(Entries(m), dcMatrix) << "the conductance stays as stamped in DC";
  }
}

TEST(GeneratorStamps, AcExcitationOfASineAlone) {
  struct Case {
    std::uint16_t type;
    std::uint16_t shape;
    Extended phase;
    Extended delay;
  };
  const Case cases[] = {
      {kVGen, waveshape::kSine, 30, 0},      {kIGen, waveshape::kSine, -90, 0},
      {kVGen, waveshape::kSine, 0, 1e-4L},   {kVGen, waveshape::kSquare, 30, 0},
      {kIGen, waveshape::kTriangle, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " shape " + std::to_string(c.shape));
    StampingFixture f;
    SignalGenerator& g = MakeGenerator(f, {c.shape, 1.5L, 1000, 0.5L, c.phase, 0, 0, 2, c.delay}, c.type);
    SparseMatrix m;
    SparseRow b;
    g.StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
    const SparseRow x;
    g.PrepareAC(m, b, x, {});
    EXPECT_TRUE(b.Empty()) << "the offset leaves the small-signal model";
    EXPECT_EQ(g.GetCompanionCurrent(), 0);
    SparseRow bi;
    g.SetImagExcitation(7);
    g.PrepareAC(m, b, x, {});
    EXPECT_EQ(g.GetImagExcitation(), 0);

    const Extended g0 = c.type == kVGen ? f.Batcond() : 1;
    for (const Extended omega : {2 * kPi * 1000, 2 * kPi * 250, 2 * kPi * 250}) {
      g.StampACSource(b, bi, {.angularFrequency = omega});
      if (c.shape != waveshape::kSine) {
        EXPECT_TRUE(b.Empty());
        EXPECT_TRUE(bi.Empty());
        continue;
      }
      const Extended theta = c.phase * kPi / 180 - omega * c.delay;
      const Extended re = g0 * 1.5L * std::cos(theta);
      const Extended im = g0 * 1.5L * std::sin(theta);
      // Repeated stamping replaces the excitation, it never accumulates.
      EXPECT_NEAR(ValueAt(Entries(b), 1), re, 1e-12L * g0);
      EXPECT_NEAR(ValueAt(Entries(bi), 1), im, 1e-12L * g0);
      EXPECT_NEAR(g.GetCompanionCurrent(), re, 1e-12L * g0);
      EXPECT_NEAR(g.GetImagExcitation(), im, 1e-12L * g0);
      // The branch current: G·V plus the excitation, of each part.
      SparseRow vre;
      SparseRow vim;
      vre.SetEntry(1, 0.5L);
      vim.SetEntry(1, 0.25L);
      EXPECT_NEAR(g.BranchCurrentRe(vre, vim), g.GetCompanionConductance() * -0.5L + re, 1e-12L * g0);
      EXPECT_NEAR(g.BranchCurrentIm(vre, vim), g.GetCompanionConductance() * -0.25L + im, 1e-12L * g0);
    }
  }
}

TEST(GeneratorStamps, JitterFromAFixedSequenceShiftsTheWaveform) {
  StampingFixture f;
  SignalGenerator& g = MakeGenerator(f, {waveshape::kStep, 1, 1000, 0.5L, 0, 0, 0, 0, 1e-3L});
  g.SetJitter(2e-4L);
  numeric::ResetRandomSequence(3);
  const Extended r = numeric::RandomUniform();
  numeric::ResetRandomSequence(3);
  SparseMatrix m;
  SparseRow b;
  g.StampDC(m, b, DcPhase(0x43, 27, 0.5L, f.host));  // jitter active, Monte Carlo
  const Extended delay = ClampTo48(ClampTo48(1e-3L) - ClampTo48(2e-4L) * (1 - 2 * r));
  EXPECT_NEAR(g.GetEffectiveDelay(), delay, 1e-15L);
  EXPECT_EQ(g.Waveform(g.GetEffectiveDelay() * (1 - 1e-9L), 1e-6L), 0);
  EXPECT_EQ(g.Waveform(g.GetEffectiveDelay(), 1e-6L), 1);
  // The next run draws a new delay; all its time points share it.
  g.StampDC(m, b, DcPhase(0x43, 27, 0.5L, f.host));
  EXPECT_NE(g.GetEffectiveDelay(), delay);
  // A nominal run has the delay itself.
  g.StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
  EXPECT_EQ(g.GetEffectiveDelay(), ClampTo48(1e-3L));
  numeric::ResetRandomSequence();
}

}  // namespace
}  // namespace voltrace::devices
