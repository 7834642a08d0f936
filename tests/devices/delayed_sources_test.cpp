// The delayed controlled sources on their own: the DC stamp of the undelayed twin, the effective delay after
// jitter, the hand-over to the delay line at the start of a transient, the delayed output current, the step
// change, the phase-turned gain in AC; and the switch's VSWITCH model.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "devices/delayed_sources.h"
#include "devices/switches.h"
#include "numeric/random_uniform.h"
#include "numeric/real48.h"
#include "stamping_fixture.h"

namespace voltrace::devices {
namespace {

using circuit::line_type::kCCCS;
using circuit::line_type::kCCVS;
using circuit::line_type::kDelCCCS;
using circuit::line_type::kDelCCVS;
using circuit::line_type::kDelSwitch;
using circuit::line_type::kDelVCCS;
using circuit::line_type::kDelVCVS;
using circuit::line_type::kSwitch;
using circuit::line_type::kVCCS;
using circuit::line_type::kVCVS;
using test::Entries;
using test::MatrixMap;
using test::StampingFixture;
using test::ValueAt;
using testing::DcPhase;

constexpr std::uint16_t kNominal = 0;
constexpr Extended kReference = 27;
constexpr Extended kPi = std::numbers::pi_v<Extended>;

SparseRow Voltages(std::initializer_list<std::pair<int, Extended>> values) {
  SparseRow v;
  for (const auto& [node, value] : values) v.SetEntry(static_cast<numeric::SparseIndex>(node), value);
  return v;
}

// The delay fields of a line that must have them.
circuit::DelayFields& DelayOf(circuit::NetLine& line) {
  circuit::DelayFields* delayed = line.AsDelayed();
  EXPECT_NE(delayed, nullptr);
  return *delayed;
}

struct TwinCase {
  const char* label;
  std::uint16_t twin;
  std::uint16_t delayed;
  Extended value;
  bool sensesCurrent;
  bool voltageOutput;
};

const TwinCase kTwins[] = {
    {"DelVCCS", kVCCS, kDelVCCS, 0.01L, false, false},
    {"DelVCVS", kVCVS, kDelVCVS, 2, false, true},
    {"DelCCCS", kCCCS, kDelCCCS, 3, true, false},
    {"DelCCVS", kCCVS, kDelCCVS, 50, true, true},
};

// Output 1 -> 2, control 3 -> 4: every entry of the transconductance block is distinct.
const std::vector<int> kNodes = {1, 2, 3, 4};

// What one volt (or, sensed through the short, Batcond amperes per volt) on the control pins drives out.
Extended ControlScale(const TwinCase& c, Extended batcond) { return c.sensesCurrent ? batcond : 1; }
Extended OutputScale(const TwinCase& c, Extended batcond) { return c.voltageOutput ? batcond : 1; }

TEST(DelayedSources, DcAndNewtonStampsAreThoseOfTheUndelayedTwin) {
  for (const TwinCase& c : kTwins) {
    for (const char* polynomial : {static_cast<const char*>(nullptr), "(0.5 1 0.2)"}) {
      StampingFixture twinSet;
      StampingFixture delayedSet;
      std::optional<std::string> text;
      if (polynomial != nullptr) text = polynomial;
      auto& twin = twinSet.Add(c.twin, "X1", c.value, kNodes, text);
      auto& delayed = delayedSet.Add(c.delayed, "X1", c.value, kNodes, text);
      DelayOf(delayed).SetDelay(1e-3L);
      SparseMatrix mt, md;
      SparseRow bt, bd;
      twin.StampDC(mt, bt, DcPhase(kNominal, kReference, 0, twinSet.host));
      delayed.StampDC(md, bd, DcPhase(kNominal, kReference, 0, delayedSet.host));
      EXPECT_EQ(Entries(md), Entries(mt)) << c.label;
      EXPECT_EQ(Entries(bd), Entries(bt)) << c.label;
      const SparseRow x = Voltages({{1, 0.1L}, {2, -0.2L}, {3, 0.3L}, {4, -0.1L}});
      bool convergedTwin = true;
      bool convergedDelayed = true;
      twin.NewtonUpdate(mt, bt, x, {.junctionVoltageLimit = 0.8L}, convergedTwin);
      delayed.NewtonUpdate(md, bd, x, {.junctionVoltageLimit = 0.8L}, convergedDelayed);
      EXPECT_EQ(Entries(md), Entries(mt)) << c.label << " " << (polynomial ? polynomial : "linear");
      EXPECT_EQ(Entries(bd), Entries(bt)) << c.label;
      EXPECT_EQ(convergedDelayed, convergedTwin);
      EXPECT_EQ(delayed.BranchCurrent(x), twin.BranchCurrent(x)) << c.label;
    }
  }
}

TEST(DelayedSources, EffectiveDelayAfterJitterAtEveryDcStamp) {
  const Extended delay = 10e-6L;
  const Extended jitter = 4e-6L;
  numeric::ResetRandomSequence(12345);
  const Extended u1 = numeric::RandomUniform();
  const Extended u2 = numeric::RandomUniform();
  struct Case {
    std::uint16_t mode;
    Extended fraction;
    Extended jitter;
    Extended expected;
  };
  const Case cases[] = {
      {0x01, 0, jitter, delay},                        // jitter bit clear: the delay, whatever the selection
      {0x03, 0, jitter, delay},
      {0x05, 0.9L, jitter, delay},
      {0x40, 0, jitter, delay},                        // bit set, nominal
      {0x41, 0, jitter, delay + jitter},               // maximum
      {0x42, 0, jitter, delay - jitter},               // minimum
      {0x44, 0.25L, jitter, delay - jitter * 0.5L},    // linear sweep at a quarter
      {0x46, 1, jitter, delay + jitter},               // anti-log sweep at the end
      {0x42, 0, 3 * delay, 0},                         // never negative
      {0x43, 0, -jitter, delay - jitter * (1 - 2 * u1)},  // Monte Carlo: |jitter|, two draws in turn
      {0x43, 0, -jitter, delay - jitter * (1 - 2 * u2)},
  };
  StampingFixture f;
  auto& g = f.Add<DelVCCS>(kDelVCCS, "G1", 1e-3L, kNodes);
  g.SetDelay(delay);
  numeric::ResetRandomSequence(12345);
  for (const Case& c : cases) {
    g.SetJitter(c.jitter);
    SparseMatrix m;
    SparseRow b;
    g.StampDC(m, b, DcPhase(c.mode, kReference, c.fraction, f.host));
    EXPECT_NEAR(g.GetEffectiveDelay(), c.expected, 1e-15L) << std::hex << c.mode;
    EXPECT_EQ(g.GetDelay(), numeric::ClampTo48(delay));
  }
}

const DelayLine* LineOf(const circuit::Component& source) {
  if (const auto* s = dynamic_cast<const DelayedSource<VCCS>*>(&source)) return s->Line();
  if (const auto* s = dynamic_cast<const DelayedSource<VCVS>*>(&source)) return s->Line();
  if (const auto* s = dynamic_cast<const DelayedSource<CCCS>*>(&source)) return s->Line();
  if (const auto* s = dynamic_cast<const DelayedSource<CCVS>*>(&source)) return s->Line();
  return nullptr;
}

// Start of a transient: above half a step the transconductance leaves the matrix and the line takes over;
// at or below half a step nothing changes.
TEST(DelayedSources, BeginTransientHandsTheOutputToTheLineAboveHalfAStep) {
  const Extended h = 1e-6L;
  for (const TwinCase& c : kTwins) {
    for (const Extended delay : {0.4L * h, 0.5L * h, 0.6L * h, 10 * h}) {
      StampingFixture g;
      circuit::Component& source = g.Add(c.delayed, "X1", c.value, kNodes, "(0.5 1)");
      DelayOf(source).SetDelay(delay);
      SparseMatrix m;
      SparseRow b;
      source.StampDC(m, b, DcPhase(kNominal, kReference, 0, g.host));
      const MatrixMap dc = Entries(m);
      const SparseRow x = Voltages({{3, 0.25L}, {4, -0.25L}});
      source.BeginTransient(m, b, x, {.host = &g.host, .step = h});
      const bool delayed = h / 2 < delay;
      const Extended gain = c.value * OutputScale(c, g.Batcond()) * ControlScale(c, g.Batcond());
      const MatrixMap after = Entries(m);
      // Transconductance entry (pin 1 row, pin 3 column): gone with a line, still there without one.
      EXPECT_NEAR(ValueAt(after, 1, 3), delayed ? 0 : gain, std::fabs(gain) * 1e-12L) << c.label << " " << delay;
      EXPECT_EQ(ValueAt(after, 1, 1), ValueAt(dc, 1, 1)) << c.label;  // output conductance, if any, stays
      EXPECT_EQ(ValueAt(after, 3, 3), ValueAt(dc, 3, 3)) << c.label;  // control short, if any, stays
      EXPECT_EQ(source.GetPolyCount(), delayed ? -1 : 1) << c.label;
      EXPECT_EQ(LineOf(source) != nullptr, delayed) << c.label << " " << delay;
      // The next DC stamp drops the line and restores the twin's stamp.
      SparseMatrix again;
      SparseRow rhs;
      source.StampDC(again, rhs, DcPhase(kNominal, kReference, 0, g.host));
      EXPECT_EQ(Entries(again), dc);
      EXPECT_EQ(source.GetPolyCount(), 1);
    }
  }
}

// The delayed output current of a linear and a polynomial DelVCCS, its change stamped at pins 1 and 2, the
// polynomial continued along its tangent beyond the limit.
TEST(DelayedSources, AdvanceHistoryDrivesTheOutputFromTheDelayedControlValue) {
  const Extended h = 1;
  StampingFixture f;
  auto& linear = f.Add<DelVCCS>(kDelVCCS, "G1", 0.5L, {1, 2, 3, 0});
  auto& square = f.Add<DelVCCS>(kDelVCCS, "G2", 2, {5, 0, 3, 0}, "(0.1 1 0.5)");  // 2·(0.1 + x + 0.5x^2)
  linear.SetDelay(2.4L * h);  // n = 1: a value comes back two exchanges later
  square.SetDelay(2.4L * h);
  SparseMatrix m;
  SparseRow b;
  linear.StampDC(m, b, DcPhase(kNominal, kReference, 0, f.host));
  square.StampDC(m, b, DcPhase(kNominal, kReference, 0, f.host));
  square.SetUpperLimit(4);
  EXPECT_NEAR(b.GetEntry(5), -0.2L, 1e-12L);  // c[0] = 2·0.1, out of pin 1's node
  linear.BeginTransient(m, b, Voltages({{3, 1}}), {.host = &f.host, .step = h});
  square.BeginTransient(m, b, Voltages({{3, 1}}), {.host = &f.host, .step = h});
  ASSERT_NE(linear.Line(), nullptr);
  ASSERT_EQ(linear.Line()->Length(), 1);

  const auto law = [](Extended x) {
    const Extended xc = std::min<Extended>(x, 4);
    return 2 * xc + 1 * xc * xc + (2 + 2 * xc) * (x - xc);
  };
  const Extended controls[] = {1, 3, 6, -2};
  const Extended fed[] = {1, 1, 3, 6};  // the fill value, then each control one exchange later
  for (std::size_t k = 0; k < std::size(controls); ++k) {
    linear.AdvanceHistory(b, Voltages({{3, controls[k]}}), {});
    square.AdvanceHistory(b, Voltages({{3, controls[k]}}), {});
    const Extended xd = fed[k];
    EXPECT_NEAR(linear.GetCompanionCurrent(), 0.5L * xd, 1e-12L) << k;
    EXPECT_NEAR(square.GetCompanionCurrent(), law(xd), 1e-12L) << k;
    // Only the change is stamped: the right-hand side holds c[0] plus the present current.
    EXPECT_NEAR(b.GetEntry(1), -0.5L * xd, 1e-12L) << k;
    EXPECT_NEAR(b.GetEntry(2), 0.5L * xd, 1e-12L) << k;
    EXPECT_NEAR(b.GetEntry(5), -(0.2L + law(xd)), 1e-12L) << k;
    // Without the transconductance: the branch current is the delayed current plus c[0].
    EXPECT_NEAR(square.BranchCurrent(Voltages({{3, 100}})), 0.2L + law(xd), 1e-12L) << k;
  }
  EXPECT_EQ(ValueAt(Entries(m), 1, 3), 0);
}

struct RescaleCase {
  Extended delay;
  Extended ratio;
  bool message;
  std::int32_t length;  // of the line afterwards (-1: none)
};

TEST(DelayedSources, StepChangeNeedingATopologyChangeWarnsWithMessage27) {
  const Extended h = 1;
  const RescaleCase cases[] = {
      {10, 0.5L, false, 19},  // line stays and is resampled: trunc((10 - 0.25) / 0.5)
      {3, 8, true, 2},        // h/2 = 4 is no longer below the delay: the line is kept as it was
      {0.4L, 0.5L, true, -1}, // h/2 = 0.25 now below the delay, but there is no line
      {0.4L, 2, false, -1},   // still no line wanted
  };
  for (const RescaleCase& c : cases) {
    StampingFixture f;
    auto& e = f.Add<DelVCVS>(kDelVCVS, "E1", 2, kNodes);
    e.SetDelay(c.delay);
    SparseMatrix m;
    SparseRow b;
    e.StampDC(m, b, DcPhase(kNominal, kReference, 0, f.host));
    e.BeginTransient(m, b, SparseRow{}, {.host = &f.host, .step = h});
    e.RescaleStep(m, b, SparseRow{}, {.host = &f.host, .stepRatio = c.ratio});
    EXPECT_EQ(f.host.MessageNumbers(), c.message ? std::vector<int>{27} : std::vector<int>{}) << c.delay;
    EXPECT_EQ(e.Line() ? e.Line()->Length() : -1, c.length) << c.delay;
    EXPECT_NEAR(e.Step(), h * c.ratio, 1e-12L);
  }
}

TEST(DelayedSources, ExcessiveDelayIsCutWithMessage23) {
  StampingFixture f;
  auto& g = f.Add<DelVCCS>(kDelVCCS, "G1", 1, kNodes);
  g.SetDelay(20000);
  SparseMatrix m;
  SparseRow b;
  g.StampDC(m, b, DcPhase(kNominal, kReference, 0, f.host));
  g.BeginTransient(m, b, SparseRow{}, {.host = &f.host, .step = 1});
  ASSERT_NE(g.Line(), nullptr);
  EXPECT_EQ(g.Line()->Length(), DelayLine::kMaxDelaySteps);
  EXPECT_EQ(f.host.MessageNumbers(), std::vector<int>{23});
}

// In AC the gain turns by -omega·tau: at omega = pi/tau the real part is -gain. Restamping at another
// frequency replaces the stamp instead of adding to it.
TEST(DelayedSources, AcGainIsTurnedByTheDelayPhase) {
  const Extended tau = 1e-6L;
  for (const TwinCase& c : kTwins) {
    StampingFixture f;
    circuit::Component& source = f.Add(c.delayed, "X1", c.value, kNodes);
    DelayOf(source).SetDelay(tau);
    SparseMatrix real;
    SparseMatrix imaginary;
    SparseRow b;
    source.StampDC(real, b, DcPhase(kNominal, kReference, 0, f.host));
    const MatrixMap dc = Entries(real);
    source.PrepareAC(real, b, SparseRow{}, {});
    const Extended gain = c.value * OutputScale(c, f.Batcond());
    EXPECT_NEAR(source.GetActualValue(), gain, std::fabs(gain) * 1e-12L) << c.label;
    const Extended k = ControlScale(c, f.Batcond());  // Batcond again inside the stamp when sensing current
    const Extended scale = std::fabs(gain * k) * 1e-10L;  // the delay and omega are stored to 40 bits
    struct Point {
      Extended omega, re, im;
    };
    const Point points[] = {{kPi / tau, -1, 0}, {kPi / (2 * tau), 0, -1}, {3 * kPi / (2 * tau), 0, 1},
                            {kPi / (3 * tau), 0.5L, -std::sqrt(3.0L) / 2}};
    for (const Point& p : points) {
      source.StampReactive(imaginary, real, {.angularFrequency = p.omega});
      const MatrixMap re = Entries(real);
      const MatrixMap im = Entries(imaginary);
      EXPECT_NEAR(ValueAt(re, 1, 3), p.re * gain * k, scale) << c.label << " " << p.omega;
      EXPECT_NEAR(ValueAt(re, 2, 3), -p.re * gain * k, scale) << c.label;
      EXPECT_NEAR(ValueAt(re, 1, 4), -p.re * gain * k, scale) << c.label;
      EXPECT_NEAR(ValueAt(im, 1, 3), p.im * gain * k, scale) << c.label << " " << p.omega;
      EXPECT_NEAR(ValueAt(im, 2, 4), p.im * gain * k, scale) << c.label;
      EXPECT_EQ(ValueAt(re, 1, 1), ValueAt(dc, 1, 1)) << c.label;  // output conductance untouched
      EXPECT_EQ(ValueAt(re, 3, 3), ValueAt(dc, 3, 3)) << c.label;  // control short untouched

      // (Gre + jGim)·(x_re + j·x_im), plus Batcond times the branch voltage of the voltage outputs.
      const SparseRow vr = Voltages({{1, 0.01L}, {3, 1}, {4, 0.5L}});
      const SparseRow vi = Voltages({{2, 0.02L}, {3, 0.25L}});
      const Extended xr = 0.5L * k;
      const Extended xi = 0.25L * k;
      const Extended gr = p.re * gain;
      const Extended gi = p.im * gain;
      const Extended outRe = c.voltageOutput ? f.Batcond() * 0.01L : 0;
      const Extended outIm = c.voltageOutput ? f.Batcond() * -0.02L : 0;
      const Extended tolerance = std::fabs(gain * k) * 1e-10L + 1e-12L;
      EXPECT_NEAR(source.BranchCurrentRe(vr, vi), xr * gr - xi * gi + outRe, tolerance) << c.label;
      EXPECT_NEAR(source.BranchCurrentIm(vr, vi), xr * gi + xi * gr + outIm, tolerance) << c.label;
    }
  }
}

// Without a delay the AC gain is the twin's: the phase is 0 at every frequency.
TEST(DelayedSources, WithoutDelayTheAcStampIsTheTwins) {
  StampingFixture twinSet;
  StampingFixture delayedSet;
  auto& twin = twinSet.Add(kCCVS, "H1", 20, kNodes, "(0.1 1)");
  auto& delayed = delayedSet.Add(kDelCCVS, "H1", 20, kNodes, "(0.1 1)");
  SparseMatrix mt, md, st, sd;
  SparseRow bt, bd;
  twin.StampDC(mt, bt, DcPhase(kNominal, kReference, 0, twinSet.host));
  delayed.StampDC(md, bd, DcPhase(kNominal, kReference, 0, delayedSet.host));
  const SparseRow x = Voltages({{3, 1e-5L}});
  bool converged = true;
  twin.NewtonUpdate(mt, bt, x, {.junctionVoltageLimit = 0.8L}, converged);
  delayed.NewtonUpdate(md, bd, x, {.junctionVoltageLimit = 0.8L}, converged);
  twin.PrepareAC(mt, bt, x, {});
  delayed.PrepareAC(md, bd, x, {});
  twin.StampReactive(st, mt, {.angularFrequency = 1e6L});
  delayed.StampReactive(sd, md, {.angularFrequency = 1e6L});
  test::ExpectSameEntries(Entries(mt), Entries(md), 1e-15L);
  test::ExpectSameEntries(Entries(bt), Entries(bd), 1e-15L);
  for (const auto& [key, value] : Entries(sd)) EXPECT_EQ(value, 0) << key.first << "," << key.second;
}

// --- the switch's VSWITCH model -------------------------------------------------------------------------

struct SwitchModelCase {
  const char* kind;
  const char* parameters;
  Extended gOn, gOff, threshold, halfWidth;
};

TEST(SwitchModel, VswitchLineSetsConductancesThresholdAndBand) {
  StampingFixture probe;
  const Extended batcond = probe.Batcond();
  const Extended gSurface = probe.GSurface();
  const SwitchModelCase cases[] = {
      {"VSWITCH", "(RON=10 ROFF=1meg VON=2 VOFF=1)", 0.1L, 1e-6L, 1.5L, 0.5L},
      {"vswitch", "ron 4", 0.25L, 1e-6L, 0.5L, 0.5L},              // the rest at the model defaults
      {"VSWITCH", "VON=1 VOFF=1", 1, 1e-6L, 1, 0},                  // abrupt switching
      {"VSWITCH", "VON=0 VOFF=2", 1, 1e-6L, 1, 0},                  // VON below VOFF: no band either
      {"VSWITCH", "RON=0 ROFF=2e16 VON=x", 1, 1e-6L, 0.5L, 0.5L},   // out of range or unreadable: skipped
      {"SW", "RON=10", batcond, gSurface, 0.7L, 0},                 // another kind: configuration defaults
  };
  for (const SwitchModelCase& c : cases) {
    for (const std::uint16_t type : {kSwitch, kDelSwitch}) {
      StampingFixture f;
      f.AddModel("SMOD", c.kind, c.parameters);
      auto& s = f.Add<Switch>(type, "S1", 0.7L, {1, 2, 3, 0}, "SMOD");
      SparseMatrix m;
      SparseRow b;
      s.StampDC(m, b, DcPhase(kNominal, kReference, 0, f.host));
      EXPECT_NEAR(s.GetOnConductance(), c.gOn, c.gOn * 1e-10L) << c.parameters;
      EXPECT_NEAR(s.GetOffConductance(), c.gOff, c.gOff * 1e-10L) << c.parameters;
      EXPECT_NEAR(s.GetActualValue(), c.threshold, 1e-10L) << c.parameters;
      EXPECT_NEAR(s.GetHalfWidth(), c.halfWidth, 1e-10L) << c.parameters;
      EXPECT_NEAR(m.GetMatrixEntry(1, 1), c.gOff, c.gOff * 1e-10L) << c.parameters;  // stamped off
      EXPECT_TRUE(f.host.messages.empty());
    }
  }
}

// With the band of the model, the switch is half on at its threshold and fully on at VON (plus the
// iteration's margin d = TolAbsolute at the full junction limit).
TEST(SwitchModel, NewtonUpdateFollowsTheModelBand) {
  StampingFixture f;
  f.AddModel("SMOD", "VSWITCH", "RON=1 ROFF=1k VON=3 VOFF=1");
  auto& s = f.Add<Switch>(kSwitch, "S1", 0, {1, 0, 3, 0}, "SMOD");
  SparseMatrix m;
  SparseRow b;
  s.StampDC(m, b, DcPhase(kNominal, kReference, 0, f.host));
  bool converged = true;
  s.NewtonUpdate(m, b, Voltages({{3, 2}}), {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), (1 + 1e-3L) / 2, 1e-9L);
  s.NewtonUpdate(m, b, Voltages({{3, 3.1L}}), {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 1, 1e-12L);
  s.NewtonUpdate(m, b, Voltages({{3, 0.9L}}), {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 1e-3L, 1e-12L);
}

}  // namespace
}  // namespace voltrace::devices
