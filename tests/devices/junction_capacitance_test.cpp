// DepletionCapacitance and DiffusionCapacitance: the defaults of their own stamp, the shapes a model diode
// gives them against the junction formulas, the small-signal capacitance at a clamped operating point, and
// the trapezoidal companion (charge conservation over steps, a step change, the tangent beyond the limits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "devices/diode.h"
#include "devices/junction_capacitance.h"
#include "numeric/real48.h"
#include "stamping_fixture.h"

namespace voltrace::devices {
namespace {

using circuit::line_type::kSpDiode;
using numeric::ClampTo48;
using test::Entries;
using test::ExpectSameEntries;
using test::StampingFixture;
using test::ValueAt;
using testing::DcPhase;

constexpr std::uint16_t kNominal = 0;
constexpr Extended kArea = 2;
constexpr Extended kCjo = 2e-12L;
constexpr Extended kVj = 0.8L;
constexpr Extended kGrading = 0.33L;
constexpr Extended kTt = 5e-9L;
constexpr Extended kIs = 1e-15L;
constexpr Extended kN = 1.2L;

Extended Theta() { return 1.6021892e-19L / (kN * 1.380662e-23L * 300); }

// The junction formulas for the model below, area included.
Extended DepletionC(Extended v) { return kCjo * kArea * std::pow(1 - v / kVj, -kGrading); }
Extended DepletionF(Extended v) {
  return kCjo * kArea * kVj / (kGrading - 1) * std::pow(1 - v / kVj, 1 - kGrading);
}
Extended DiffusionC(Extended v) { return kTt * kIs * kArea * Theta() * std::exp(Theta() * v); }
Extended DiffusionF(Extended v) { return kTt * kIs * kArea * std::exp(Theta() * v); }

SparseRow Across(Extended v) {
  SparseRow x;
  x.SetEntry(1, v);
  return x;
}

// A model diode from node 1 to ground with its internal node 2, stamped for DC.
struct ModelDiode {
  ModelDiode() {
    f.AddModel("DMOD", "D", "IS=1e-15 N=1.2 CJO=2p VJ=0.8 M=0.33 TT=5n");
    d = &f.Add<SpDiode>(kSpDiode, "D1", kArea, {1, 0, 2}, "DMOD");
    d->StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
  }
  StampingFixture f;
  SpDiode* d = nullptr;
  SparseMatrix m;
  SparseRow b;
};

TEST(JunctionCapacitance, DefaultsOfTheirOwnFullStamp) {
  StampingFixture f;
  circuit::LineArguments arguments;
  arguments.value = 3e-12L;
  auto depletionLine = std::make_unique<DepletionCapacitance>(arguments);
  auto diffusionLine = std::make_unique<DiffusionCapacitance>(arguments);
  DepletionCapacitance& depletion = *depletionLine;
  DiffusionCapacitance& diffusion = *diffusionLine;
  f.netlist.Insert(std::move(depletionLine));
  f.netlist.Insert(std::move(diffusionLine));
  for (circuit::Component* part : {static_cast<circuit::Component*>(&depletion),
                                   static_cast<circuit::Component*>(&diffusion)}) {
    part->SetNode(1, 1);
    part->SetNode(2, 0);
  }
  SparseMatrix m;
  SparseRow b;
  depletion.StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
  diffusion.StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
  EXPECT_EQ(depletion.GetPolyCount(), -3);
  EXPECT_EQ(depletion.GetPolyCoef(1), ClampTo48(3e-12L));
  EXPECT_EQ(depletion.GetPolyCoef(2), 1);
  EXPECT_EQ(depletion.GetPolyCoef(3), 0.5L);
  EXPECT_EQ(depletion.GetLowerLimit(), -20);
  EXPECT_EQ(depletion.GetUpperLimit(), 0.25L);
  EXPECT_EQ(diffusion.GetPolyCount(), -2);
  EXPECT_EQ(diffusion.GetPolyCoef(1), ClampTo48(3e-12L));
  EXPECT_EQ(diffusion.GetPolyCoef(2), 0);
  EXPECT_EQ(diffusion.GetLowerLimit(), ClampTo48(-0.51L));
  EXPECT_EQ(diffusion.GetUpperLimit(), ClampTo48(0.8L));
  // Open in DC: GSurface each, never recorded; no Newton update while the count is negative.
  EXPECT_EQ(Entries(m), (test::MatrixMap{{{1, 1}, 2 * f.GSurface()}}));
  EXPECT_TRUE(b.Empty());
  bool converged = true;
  depletion.NewtonUpdate(m, b, Across(0.3L), {.junctionVoltageLimit = 0.8L}, converged);
  diffusion.NewtonUpdate(m, b, Across(0.3L), {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_TRUE(converged);
  EXPECT_EQ(Entries(m), (test::MatrixMap{{{1, 1}, 2 * f.GSurface()}}));
  EXPECT_EQ(depletion.BranchCurrent(Across(0.3L)), 0);
}

TEST(JunctionCapacitance, ModelShapesFollowTheJunctionFormulas) {
  ModelDiode md;
  const DepletionCapacitance& depletion = *md.d->Depletion();
  const DiffusionCapacitance& diffusion = *md.d->Diffusion();
  EXPECT_NEAR(depletion.GetPolyCoef(1), kCjo * kArea * kVj / (kGrading - 1), 1e-11L * kCjo);
  EXPECT_NEAR(depletion.GetPolyCoef(2), kVj, 1e-12L);
  EXPECT_NEAR(depletion.GetPolyCoef(3), kGrading - 1, 1e-12L);
  EXPECT_NEAR(depletion.GetLowerLimit(), -20 * kVj, 1e-10L);
  EXPECT_NEAR(depletion.GetUpperLimit(), kVj / 2, 1e-12L);
  EXPECT_NEAR(diffusion.GetPolyCoef(1), kTt * kIs * kArea, 1e-11L * kTt * kIs);
  EXPECT_NEAR(diffusion.GetPolyCoef(2), Theta(), 1e-10L);
  EXPECT_EQ(diffusion.GetUpperLimit(), ClampTo48(0.8L));
  EXPECT_EQ(diffusion.GetLowerLimit(), ClampTo48(-0.51L));

  for (const Extended v : {-5.0L, -1.0L, 0.0L, 0.2L, 0.39L}) {
    SCOPED_TRACE(static_cast<double>(v));
    EXPECT_NEAR(depletion.Capacitance(v), DepletionC(v), 1e-10L * DepletionC(v));
    EXPECT_NEAR(depletion.Charge(v), DepletionF(v), 1e-10L * std::fabs(DepletionF(v)));
    EXPECT_NEAR(diffusion.Capacitance(v), DiffusionC(v), 1e-9L * DiffusionC(v));
    // dF/dV is the derivative of F.
    const Extended delta = 1e-6L;
    for (const JunctionCapacitance* part : {static_cast<const JunctionCapacitance*>(&depletion),
                                            static_cast<const JunctionCapacitance*>(&diffusion)}) {
      const Extended numeric = (part->Charge(v + delta) - part->Charge(v - delta)) / (2 * delta);
      EXPECT_NEAR(numeric, part->Capacitance(v), 1e-9L * part->Capacitance(v));
    }
  }
}

// The law is kept between calls; it must follow every change of the voltage and of the coefficients (the
// companion rescales c1 with the step), down to the sign of a zero.
TEST(JunctionCapacitance, EvaluateFollowsTheVoltageAndTheShape) {
  ModelDiode md;
  for (JunctionCapacitance* part : {static_cast<JunctionCapacitance*>(md.d->Depletion()),
                                    static_cast<JunctionCapacitance*>(md.d->Diffusion())}) {
    const auto expectFresh = [part](Extended v) {
      const JunctionCapacitance::Law law = part->Evaluate(v);
      EXPECT_EQ(law.charge, part->Charge(v));
      EXPECT_EQ(law.capacitance, part->Capacitance(v));
      EXPECT_EQ(std::signbit(law.charge), std::signbit(part->Charge(v)));
    };
    for (const Extended v : {-1.0L, -1.0L, 0.3L, 0.0L, -0.0L}) expectFresh(v);
    part->SetPolyCoef(1, part->GetPolyCoef(1) * 3);
    expectFresh(-0.0L);
    part->SetPolyCoef(2, part->GetPolyCoef(2) / 2);
    expectFresh(-0.0L);
    part->SetPolyCoef(1, 0.0L);
    expectFresh(0.3L);
    part->SetPolyCoef(1, -0.0L);
    expectFresh(0.3L);
  }
}

TEST(JunctionCapacitance, GradingCoefficientOfOneStaysFinite) {
  StampingFixture f;
  f.AddModel("DMOD", "D", "CJO=1p M=1");
  auto& d = f.Add<SpDiode>(kSpDiode, "D1", 1, {1, 0, 2}, "DMOD");
  SparseMatrix m;
  SparseRow b;
  d.StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
  // Cj0 / (1 - V/VJ) to within the small distance M is kept from 1.
  for (const Extended v : {-3.0L, 0.0L, 0.4L}) {
    const Extended c = d.Depletion()->Capacitance(v);
    EXPECT_TRUE(std::isfinite(c));
    EXPECT_NEAR(c, 1e-12L / (1 - v), 1e-5L * c) << static_cast<double>(v);
    EXPECT_TRUE(std::isfinite(d.Depletion()->Charge(v)));
  }
}

TEST(JunctionCapacitance, SmallSignalCapacitanceAtTheOperatingPoint) {
  struct Case {
    Extended v;
    Extended depletionAt;  // the operating voltage clamped to the part's limits
    Extended diffusionAt;  // the operating voltage above the lower limit: the junction's charge at any current
  };
  const Case cases[] = {{0.3L, 0.3L, 0.3L}, {0.6L, 0.4L, 0.6L}, {0.9L, 0.4L, 0.9L}, {-30, -16, -0.51L}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.v));
    ModelDiode md;
    SparseMatrix mac;
    md.d->PrepareAC(md.m, md.b, Across(c.v), {});
    const Extended omega = 1e6L;
    md.d->StampReactive(mac, md.m, {.angularFrequency = omega});
    const Extended cDep = DepletionC(c.depletionAt);
    const Extended cDiff = DiffusionC(c.diffusionAt);
    EXPECT_NEAR(md.d->Depletion()->GetActualValue(), cDep, 1e-9L * cDep);
    EXPECT_NEAR(md.d->Diffusion()->GetActualValue(), cDiff, 1e-9L * cDiff);
    // Both from node 1 to the internal node 2.
    const test::MatrixMap s = Entries(mac);
    EXPECT_NEAR(ValueAt(s, 1, 1), omega * (cDep + cDiff), 1e-9L * omega * (cDep + cDiff));
    EXPECT_NEAR(ValueAt(s, 1, 2), -omega * (cDep + cDiff), 1e-9L * omega * (cDep + cDiff));
    EXPECT_NEAR(ValueAt(s, 2, 2), omega * (cDep + cDiff), 1e-9L * omega * (cDep + cDiff));
    // jωC·V through each part.
    SparseRow re;
    SparseRow im;
    re.SetEntry(1, 0.5L);
    im.SetEntry(1, -0.25L);
    EXPECT_NEAR(md.d->Depletion()->BranchCurrentRe(re, im), omega * cDep * 0.25L, 1e-9L * omega * cDep);
    EXPECT_NEAR(md.d->Depletion()->BranchCurrentIm(re, im), omega * cDep * 0.5L, 1e-9L * omega * cDep);
  }
}

// i(n+1) + i(n) = (2/h)·(F(V(n+1)) - F(V(n))), F continuing along its tangent beyond the clamp.
TEST(JunctionCapacitance, TrapezoidalCompanionConservesCharge) {
  struct Case {
    const char* label;
    bool depletion;
    Extended v0, v1, v2, v3;
    Extended upperClamp;  // the Newton update's upper clamp: VJ/2, or the junction voltage limit
  };
  const Case cases[] = {
      {"depletion, reverse to forward beyond VJ/2", true, -2, -0.5L, 0.2L, 0.6L, kVj / 2},
      {"depletion starting beyond VJ/2", true, 0.7L, 0.3L, 0.35L, 0.1L, kVj / 2},
      {"diffusion, beyond the junction voltage limit", false, 0.5L, 0.55L, 0.6L, 0.9L, 0.8L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ModelDiode md;
    JunctionCapacitance& part = c.depletion ? static_cast<JunctionCapacitance&>(*md.d->Depletion())
                                            : static_cast<JunctionCapacitance&>(*md.d->Diffusion());
    const std::function<Extended(Extended)> f = c.depletion ? DepletionF : DiffusionF;
    const std::function<Extended(Extended)> cap = c.depletion ? DepletionC : DiffusionC;
    const Extended lower = c.depletion ? -20 * kVj : -0.51L;
    // The clamp of BeginTransient is the part's own upper limit, that of the Newton update as the case says.
    const auto extended = [&](Extended v, Extended upper) {
      const Extended vc = std::clamp(v, lower, upper);
      return f(vc) + cap(vc) * (v - vc);
    };
    const Extended ownUpper = c.depletion ? kVj / 2 : 0.8L;

    SparseMatrix m;
    SparseRow b;
    const Extended h = 1e-9L;
    part.BeginTransient(m, b, Across(c.v0), {.host = &md.f.host, .step = h});
    EXPECT_GT(part.GetPolyCount(), 0);
    EXPECT_NEAR(part.BranchCurrent(Across(c.v0)), 0, 1e-18L) << "no current at the DC operating point";

    // The coefficients are stored reals: 1e-9 of the charge terms covers their rounding.
    const auto expectTrapezoid = [&](Extended sum, Extended step, Extended fNew, Extended fOld) {
      const Extended expected = (2 / step) * (fNew - fOld);
      EXPECT_NEAR(sum, expected, 1e-9L * (2 / step) * (std::fabs(fNew) + std::fabs(fOld)));
    };
    bool converged = true;
    part.NewtonUpdate(m, b, Across(c.v1), {.junctionVoltageLimit = 0.8L}, converged);
    const Extended i1 = part.BranchCurrent(Across(c.v1));
    expectTrapezoid(i1, h, extended(c.v1, c.upperClamp), extended(c.v0, ownUpper));

    part.AdvanceHistory(b, Across(c.v1), {});
    part.NewtonUpdate(m, b, Across(c.v2), {.junctionVoltageLimit = 0.8L}, converged);
    const Extended i2 = part.BranchCurrent(Across(c.v2));
    expectTrapezoid(i2 + i1, h, extended(c.v2, c.upperClamp), extended(c.v1, c.upperClamp));

    // The step doubles at the accepted point v2.
    part.AdvanceHistory(b, Across(c.v2), {});
    part.RescaleStep(m, b, Across(c.v2), {.host = &md.f.host, .stepRatio = 2});
    part.NewtonUpdate(m, b, Across(c.v3), {.junctionVoltageLimit = 0.8L}, converged);
    const Extended i3 = part.BranchCurrent(Across(c.v3));
    expectTrapezoid(i3 + i2, 2 * h, extended(c.v3, c.upperClamp), extended(c.v2, c.upperClamp));

    // Every stamp was a difference: the matrix and right-hand side hold exactly the recorded pair with the
    // history current (GSurface was stamped into the DC matrix, not this one).
    SparseMatrix expectedM;
    SparseRow expectedB;
    part.StampGI(expectedM, expectedB, part.GetCompanionConductance(),
                 part.GetCompanionCurrent() + part.GetHistoryCurrent());
    ExpectSameEntries(Entries(expectedM), Entries(m), 1e-12L);
    ExpectSameEntries(Entries(expectedB), Entries(b), 1e-12L);
  }
}

}  // namespace
}  // namespace voltrace::devices
