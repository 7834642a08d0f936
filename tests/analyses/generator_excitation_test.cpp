// The generators in the equation systems: the operating point stands at the offsets, a frequency response
// is excited by Sine generators alone with the magnitude and phase of their phasors, and a transient follows
// the waveform at every time point.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "analyses/ac_system.h"
#include "analyses/dc_system.h"
#include "analyses/transient_system.h"
#include "devices/signal_generators.h"
#include "systems_fixture.h"

namespace voltrace::analyses {
namespace {

using namespace circuit::line_type;
using devices::SignalGenerator;
using test::IterateToCompletion;
using test::RecordingWindow;
using test::StampingFixture;
using Complex = std::complex<Extended>;
namespace waveshape = devices::waveshape;

constexpr std::uint16_t kNominal = 0;
constexpr Extended kPi = std::numbers::pi_v<Extended>;

SignalGenerator& AddGenerator(StampingFixture& f, std::uint16_t type, const char* name, Extended amplitude,
                              std::uint16_t shape, Extended offset, Extended phase, std::vector<int> nodes) {
  auto& g = f.Add<SignalGenerator>(type, name, amplitude, nodes);
  g.SetWaveshape(shape);
  g.SetOffset(offset);
  g.SetPhase(phase);
  return g;
}

// VGen (sine 1 V, offset 2 V, phase 30) from ground to node 1, two 1 kOhm in series to ground; an IGen
// (sine 1 mA, offset 1 mA, phase -90) into node 3 with 1 kOhm; a square VGen into node 4 through 1 kOhm.
struct Circuit {
  explicit Circuit(Extended delay = 0) {
    sine = &AddGenerator(f, kVGen, "V1", 1, waveshape::kSine, 2, 30, {0, 1});
    sine->SetDelay(delay);
    f.Add(kResistor, "R1", 1000, {1, 2});
    f.Add(kResistor, "R2", 1000, {2, 0});
    current = &AddGenerator(f, kIGen, "I1", 1e-3L, waveshape::kSine, 1e-3L, -90, {0, 3});
    f.Add(kResistor, "R3", 1000, {3, 0});
    square = &AddGenerator(f, kVGen, "V2", 5, waveshape::kSquare, 0.5L, 0, {0, 4});
    f.Add(kResistor, "R4", 1000, {4, 5});
    f.Add(kResistor, "R5", 1000, {5, 0});
  }
  StampingFixture f;
  SignalGenerator* sine = nullptr;
  SignalGenerator* current = nullptr;
  SignalGenerator* square = nullptr;
};

TEST(GeneratorExcitation, OperatingPointStandsAtTheOffsets) {
  Circuit c;
  RecordingWindow window;
  DCSystem dc(window, c.f.netlist, 5, kNominal, c.f.host);
  dc.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
  dc.Reset();
  ASSERT_EQ(IterateToCompletion(dc, window), IterationResult::kContinue);
  // A VGen sags by its current / Batcond: 1 mA / 1e5 S here.
  EXPECT_NEAR(dc.NodeVoltage(1, 0), 2, 2e-8L);
  EXPECT_NEAR(dc.NodeVoltage(2, 0), 1, 1e-8L);
  EXPECT_NEAR(dc.NodeVoltage(3, 0), 1, 1e-12L);
  EXPECT_NEAR(dc.NodeVoltage(4, 0), 0.5L, 1e-8L);
  // The branch current from pin 1 to pin 2: the 1 mA the VGen drives into R1 + R2.
  EXPECT_NEAR(dc.ComponentCurrent(*c.sine), 1e-3L, 1e-11L);
}

TEST(GeneratorExcitation, FrequencyResponseSeesTheSineGeneratorsAlone) {
  for (const Extended delay : {0.0L, 1e-4L}) {
    SCOPED_TRACE(static_cast<double>(delay));
    Circuit c(delay);
    RecordingWindow window;
    ACSystem ac(window, c.f.netlist, 5, kNominal, c.f.host);
    EXPECT_TRUE(ac.HasSineGenerator());
    ac.SetCompletionStep(StepCode::MSG_AC_START);
    ac.Reset();
    ASSERT_EQ(IterateToCompletion(ac, window), IterationResult::kContinue);
    ac.PrepareSmallSignal();
    for (const Extended frequency : {1000.0L, 250.0L, 250.0L, 4000.0L}) {
      SCOPED_TRACE(static_cast<double>(frequency));
      const Extended omega = 2 * kPi * frequency;
      ac.SetOmega(omega);
      ac.StampSources();
      ASSERT_TRUE(ac.SolveAC(true));
      // The voltage phasor lags by omega times the delay; the divider halves it. The Batcond sag is 1e-8.
      const Extended lag = ac.GetOmega() * c.sine->GetEffectiveDelay();
      const Complex v1 = std::polar<Extended>(1, 30 * kPi / 180 - lag);
      EXPECT_NEAR(ac.NodeVoltageMag(1, 0), 1, 1e-7L);
      EXPECT_NEAR(ac.NodeVoltageRe(1, 0), v1.real(), 1e-7L);
      EXPECT_NEAR(ac.NodeVoltageIm(1, 0), v1.imag(), 1e-7L);
      EXPECT_NEAR(ac.NodeVoltageRe(2, 0), v1.real() / 2, 1e-7L);
      EXPECT_NEAR(ac.NodeVoltageIm(2, 0), v1.imag() / 2, 1e-7L);
      // The generator's own current: the phasor it drives into 2 kOhm.
      EXPECT_NEAR(ac.ComponentCurrentRe(*c.sine), v1.real() / 2000, 1e-10L);
      EXPECT_NEAR(ac.ComponentCurrentIm(*c.sine), v1.imag() / 2000, 1e-10L);
      // 1 mA at -90 degrees into 1 kOhm.
      EXPECT_NEAR(ac.NodeVoltageRe(3, 0), 0, 1e-12L);
      EXPECT_NEAR(ac.NodeVoltageIm(3, 0), -1, 1e-12L);
      EXPECT_NEAR(ac.NodeVoltagePhase(3, 0), -90, 1e-9L);
      // The square generator is a plain AC short.
      EXPECT_NEAR(ac.NodeVoltageMag(4, 0), 0, 1e-15L);
      EXPECT_NEAR(ac.NodeVoltageMag(5, 0), 0, 1e-15L);
    }
  }
}

TEST(GeneratorExcitation, NoSineNoExcitation) {
  StampingFixture f;
  RecordingWindow window;
  AddGenerator(f, kVGen, "V1", 1, waveshape::kTriangle, 3, 0, {0, 1});
  f.Add(kResistor, "R1", 1000, {1, 0});
  ACSystem ac(window, f.netlist, 1, kNominal, f.host);
  EXPECT_FALSE(ac.HasSineGenerator());
  ac.SetCompletionStep(StepCode::MSG_AC_START);
  ac.Reset();
  ASSERT_EQ(IterateToCompletion(ac, window), IterationResult::kContinue);
  ac.PrepareSmallSignal();
  ac.SetOmega(1000);
  ac.StampSources();
  EXPECT_TRUE(ac.RightHandSide().Empty());
  EXPECT_TRUE(ac.ImagRightHandSide().Empty());
}

// A 2 V, 1 kHz triangle with offset 0.5 behind a divider: every time point of the transient shows half the
// waveform at that instant (within the Batcond sag).
TEST(GeneratorExcitation, TransientFollowsTheWaveform) {
  StampingFixture f;
  RecordingWindow window;
  SignalGenerator& g = AddGenerator(f, kVGen, "V1", 2, waveshape::kTriangle, 0.5L, 0, {0, 1});
  f.Add(kResistor, "R1", 1000, {1, 2});
  f.Add(kResistor, "R2", 1000, {2, 0});
  const Extended h = 50e-6L;
  TransientSystem tr(window, f.netlist, 2, kNominal, h, f.host);
  tr.SetCompletionStep(StepCode::MSG_TRANSIENT_START);
  tr.Reset();
  ASSERT_EQ(IterateToCompletion(tr, window), IterationResult::kContinue);
  EXPECT_NEAR(tr.NodeVoltage(2, 0), 0.25L, 1e-8L);
  tr.StartTransient();
  for (int k = 1; k <= 30; ++k) {
    tr.Advance();
    ASSERT_EQ(IterateToCompletion(tr, window), IterationResult::kContinue);
    ASSERT_EQ(window.next, StepCode::MSG_TIME_POINT_DONE);
    EXPECT_NEAR(tr.NodeVoltage(2, 0), g.Waveform(tr.GetTime(), h) / 2, 1e-7L) << k;
  }
}

}  // namespace
}  // namespace voltrace::analyses
