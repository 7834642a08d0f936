// TransientSystem: RC and RL responses against the trapezoidal recurrence and the exact exponential, the step
// machine's codes, step changes (ratio 1 included) against a fresh assembly, and factorization reuse.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analyses/transient_system.h"
#include "numeric/real48.h"
#include "systems_fixture.h"

namespace voltrace::analyses {
namespace {

using namespace circuit::line_type;
using devices::test::AssembleRecorded;
using devices::test::Entries;
using devices::test::ExpectSameEntries;
using test::AddProbe;
using test::IterateToCompletion;
using test::RecordingWindow;
using test::StampingFixture;

constexpr std::uint16_t kNominal = 0;

// One MSG_TIME_STEP and the iterations of its time point.
void TimePoint(TransientSystem& tr, RecordingWindow& window) {
  tr.Advance();
  ASSERT_EQ(window.next, StepCode::MSG_ITERATE);
  ASSERT_EQ(IterateToCompletion(tr, window), IterationResult::kContinue);
  ASSERT_EQ(window.next, StepCode::MSG_TIME_POINT_DONE);
}

TEST(TransientSystem, RcChargingFollowsTheTrapezoidalRule) {
  // 1 V through 1k into 1 uF, from 0 V (no operating point first): tau = 1 ms, h = 10 us.
  StampingFixture f;
  RecordingWindow window;
  f.Add(kCVSource, "V1", 1, {0, 1});
  f.Add(kResistor, "R1", 1000, {1, 2});
  auto& c = f.Add(kCapacitor, "C1", 1e-6L, {2, 0});
  const Extended h = 1e-5L;
  TransientSystem tr(window, f.netlist, 2, kNominal, h, f.host);
  EXPECT_EQ(tr.GetTime(), 0);
  tr.Reset();
  tr.StartTransient();
  EXPECT_EQ(window.next, StepCode::MSG_TIME_STEP);

  // The source's Batcond adds 1/Batcond to R; GSurface (1e-8 of 1/R) is left out of the recurrence.
  // v(n+1)·(1 + k) = v(n)·(1 - k) + 2k, except that the first step starts from the capacitor current of the
  // DC model, 0, rather than 1 mA: v(1)·(1 + k) = k. The response therefore lags the exponential by h/2.
  // From point 200 on the step is 4 us: the companion model is rescaled, the recurrence takes the new k.
  const Extended tau = (1000 + 1 / f.Batcond()) * c.GetValue();
  Extended k = tr.GetStep() / (2 * tau);
  Extended recurrence = 0;
  Extended time = 0;
  for (int n = 1; n <= 300; ++n) {
    if (n == 200) {
      tr.SetStep(4e-6L);
      k = tr.GetStep() / (2 * tau);
    }
    TimePoint(tr, window);
    time += tr.GetStep();
    recurrence = n == 1 ? k / (1 + k) : (recurrence * (1 - k) + 2 * k) / (1 + k);
    const Extended v = tr.NodeVoltage(2, 0);
    ASSERT_NEAR(v, recurrence, 5e-8L) << "point " << n;
    // Against the delayed exponential the error stays below (h/tau)²/4 of the swing, most of it from the
    // first step.
    ASSERT_NEAR(v, 1 - std::exp(-(tr.GetTime() - h / 2) / tau), 2.5e-5L) << "point " << n;
  }
  EXPECT_NEAR(tr.GetTime(), time, 1e-12L) << "t is stored at 6-byte precision after every step";
  EXPECT_NEAR(tr.ComponentCurrent(c), (tr.NodeVoltage(1, 0) - tr.NodeVoltage(2, 0)) / 1000, 1e-9L);
}

TEST(TransientSystem, RlCurrentRiseFollowsTheTrapezoidalRule) {
  // 1 V through 10 ohm into 10 mH from 0 A: tau = L/R = 1 ms.
  StampingFixture f;
  RecordingWindow window;
  f.Add(kCVSource, "V1", 1, {0, 1});
  f.Add(kResistor, "R1", 10, {1, 2});
  auto& l = f.Add(kInductor, "L1", 1e-2L, {2, 0});
  const Extended h = 1e-5L;
  TransientSystem tr(window, f.netlist, 2, kNominal, h, f.host);
  tr.Reset();
  tr.StartTransient();
  const Extended resistance = 10 + 1 / f.Batcond();
  const Extended tau = l.GetValue() / resistance;
  Extended k = tr.GetStep() / (2 * tau);
  // As for the capacitor, the first step starts from the DC model's inductor voltage, 0; from point 100 on
  // the step is 25 us.
  Extended recurrence = 0;
  for (int n = 1; n <= 300; ++n) {
    if (n == 100) {
      tr.SetStep(2.5e-5L);
      k = tr.GetStep() / (2 * tau);
    }
    TimePoint(tr, window);
    recurrence = (recurrence * (1 - k) + (n == 1 ? 1 : 2) * k / resistance) / (1 + k);
    const Extended i = tr.ComponentCurrent(l);
    ASSERT_NEAR(i, recurrence, 1e-10L) << "point " << n;
    ASSERT_NEAR(i, (1 - std::exp(-(tr.GetTime() - h / 2) / tau)) / resistance, 2.5e-6L) << "point " << n;
  }
}

TEST(TransientSystem, PrechargedCircuitsStayAtTheirOperatingPoint) {
  StampingFixture f;
  RecordingWindow window;
  f.Add(kCVSource, "V1", 3, {0, 1});
  f.Add(kResistor, "R1", 1000, {1, 2});
  f.Add(kResistor, "R2", 2000, {2, 0});
  auto& c = f.Add(kCapacitor, "C1", 1e-6L, {2, 0});
  f.Add(kResistor, "R3", 100, {1, 3});
  auto& l = f.Add(kInductor, "L1", 1e-3L, {3, 0});
  TransientSystem tr(window, f.netlist, 3, kNominal, 1e-5L, f.host);
  tr.SetCompletionStep(StepCode::MSG_TRANSIENT_START);
  tr.Reset();
  ASSERT_EQ(IterateToCompletion(tr, window), IterationResult::kContinue);
  ASSERT_EQ(window.next, StepCode::MSG_TRANSIENT_START);
  const Extended v2 = tr.NodeVoltage(2, 0);
  const Extended il = tr.ComponentCurrent(l);
  EXPECT_NEAR(v2, 2, 1e-6L);
  EXPECT_NEAR(il, 0.03L, 1e-6L);
  EXPECT_EQ(tr.ComponentCurrent(c), 0);
  tr.StartTransient();
  for (int n = 0; n < 50; ++n) TimePoint(tr, window);
  EXPECT_NEAR(tr.NodeVoltage(2, 0), v2, 1e-9L);
  EXPECT_NEAR(tr.ComponentCurrent(l), il, 1e-7L);
  EXPECT_NEAR(tr.ComponentCurrent(c), 0, 1e-9L);
}

TEST(TransientSystem, SetStepWithTheSameStepStillRescalesWithRatioOne) {
  StampingFixture f;
  RecordingWindow window;
  f.Add(kCVSource, "V1", 1, {0, 1});
  f.Add(kResistor, "R1", 1000, {1, 2});
  f.Add(kCapacitor, "C1", 1e-6L, {2, 0});
  auto& probe = AddProbe(f);
  TransientSystem tr(window, f.netlist, 2, kNominal, 1e-5L, f.host);
  tr.Reset();
  tr.StartTransient();
  TimePoint(tr, window);
  EXPECT_TRUE(probe.ratios.empty());

  tr.SetStep(tr.GetStep());
  EXPECT_TRUE(tr.StepChanged());
  EXPECT_EQ(tr.StepRatio(), 1);
  const std::uint64_t revision = tr.DC().Matrix().Revision();
  tr.Advance();
  EXPECT_EQ(probe.ratios, std::vector<Extended>{1});
  EXPECT_FALSE(tr.StepChanged());
  EXPECT_EQ(tr.StepRatio(), 0);
  EXPECT_EQ(tr.DC().Matrix().Revision(), revision) << "a ratio of 1 changes no conductance";

  tr.SetStep(tr.GetStep() / 4);
  EXPECT_EQ(tr.StepRatio(), 0.25L);
  EXPECT_EQ(tr.GetStep(), numeric::ClampTo48(1e-5L / 4));
  tr.Advance();
  EXPECT_EQ(probe.ratios, (std::vector<Extended>{1, 0.25L}));
}

// A reactive circuit with a nonlinear capacitor and a voltage-controlled stage.
void BuildReactive(StampingFixture& f, bool nonlinear) {
  f.Add(kCVSource, "V1", 2, {0, 1});
  f.Add(kResistor, "R1", 1000, {1, 2});
  f.Add(kCapacitor, "C1", 1e-6L, {2, 0}, nonlinear ? std::optional<std::string>("(1 0.2)") : std::nullopt);
  f.Add(kResistor, "R2", 100, {1, 3});
  f.Add(kInductor, "L1", 1e-2L, {3, 4});
  f.Add(kCapacitor, "C2", 1e-7L, {4, 0});
  f.Add(kResistor, "R4", 500, {4, 0});
  f.Add(kVCVS, "E1", 2, {0, 5, 4, 0});
  f.Add(kResistor, "R5", 1000, {5, 0});
  f.Add(kCCSource, "J1", 1e-4L, {0, 2});
}

TEST(TransientSystem, StepChangesLeaveTheMatrixOfAFreshAssembly) {
  StampingFixture f;
  BuildReactive(f, true);
  RecordingWindow window;
  TransientSystem tr(window, f.netlist, 5, kNominal, 1e-5L, f.host);
  tr.Reset();
  tr.StartTransient();
  for (int n = 0; n < 20; ++n) TimePoint(tr, window);
  tr.SetStep(2.5e-6L);
  for (int n = 0; n < 5; ++n) TimePoint(tr, window);
  tr.SetStep(3e-5L);
  tr.Advance();

  SparseMatrix m;
  SparseRow b;
  AssembleRecorded(f.netlist, f.Batcond(), f.GSurface(), m, b);
  ExpectSameEntries(Entries(m), Entries(tr.DC().Matrix()), 1e-12L);
  ExpectSameEntries(Entries(b), Entries(tr.DC().RightHandSide()), 1e-12L);

  // For the linear circuit the matrix depends on the present step alone.
  StampingFixture g;
  BuildReactive(g, false);
  StampingFixture fresh;
  BuildReactive(fresh, false);
  TransientSystem stepped(window, g.netlist, 5, kNominal, 1e-5L, g.host);
  stepped.Reset();
  stepped.StartTransient();
  for (int n = 0; n < 10; ++n) TimePoint(stepped, window);
  stepped.SetStep(2.5e-6L);
  TimePoint(stepped, window);
  stepped.SetStep(7e-6L);
  stepped.Advance();
  TransientSystem direct(window, fresh.netlist, 5, kNominal, stepped.GetStep(), fresh.host);
  direct.Reset();
  direct.StartTransient();
  ExpectSameEntries(Entries(direct.DC().Matrix()), Entries(stepped.DC().Matrix()), 1e-11L);
}

// Solves of an unchanged matrix replay the factorization, and a changed one (the nonlinear capacitor's Newton
// updates) is factored again in place: the solutions are those of eliminating a work copy every time.
TEST(TransientSystem, ReSolvingFromTheFactorizationGivesTheSameBits) {
  for (const bool nonlinear : {false, true}) {
    SCOPED_TRACE(nonlinear ? "nonlinear" : "linear");
    StampingFixture a;
    StampingFixture b;
    BuildReactive(a, nonlinear);
    BuildReactive(b, nonlinear);
    RecordingWindow window;
    TransientSystem reuse(window, a.netlist, 5, kNominal, 1e-5L, a.host);
    TransientSystem plain(window, b.netlist, 5, kNominal, 1e-5L, b.host);
    plain.DC().SetFactorizationReuse(false);
    for (TransientSystem* tr : {&reuse, &plain}) {
      tr->SetCompletionStep(StepCode::MSG_TRANSIENT_START);
      tr->Reset();
      ASSERT_EQ(IterateToCompletion(*tr, window), IterationResult::kContinue);
      tr->StartTransient();
    }
    for (int n = 0; n < 40; ++n) {
      if (n == 20) {
        reuse.SetStep(4e-6L);
        plain.SetStep(4e-6L);
      }
      TimePoint(reuse, window);
      TimePoint(plain, window);
      ASSERT_EQ(reuse.DC().Solution(), plain.DC().Solution()) << "point " << n;
    }
    // The linear circuit's matrix changes only with the step; the nonlinear one's at every iteration.
    EXPECT_EQ(reuse.DC().ReusedSolves() > 30u, !nonlinear);
    EXPECT_EQ(reuse.DC().RefactoredSolves() > 30u, nonlinear);
    EXPECT_EQ(plain.DC().ReusedSolves(), 0u);
    EXPECT_EQ(plain.DC().RefactoredSolves(), 0u);
  }
}

}  // namespace
}  // namespace voltrace::analyses
