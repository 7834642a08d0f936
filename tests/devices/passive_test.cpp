// Resistor, Conductance, Capacitor and Inductor: their DC, AC and transient stamps against hand-derived
// values, the polynomial laws and their Newton updates, and the ".Model" parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/susceptance.h"
#include "stamping_fixture.h"

namespace voltrace::devices {
namespace {

using circuit::line_type::kCapacitor;
using circuit::line_type::kConductance;
using circuit::line_type::kInductor;
using circuit::line_type::kResistor;
using test::Entries;
using test::ExpectSameEntries;
using test::MatrixMap;
using test::StampingFixture;
using test::ValueAt;
using test::VectorMap;
using testing::DcPhase;

constexpr std::uint16_t kNominal = 0;
constexpr Extended kReference = 27;

// G between nodes a and b (0 = ground) and the current I from a to b, as the two-pin stamp places them.
void TwoPin(MatrixMap& m, VectorMap& v, int a, int b, Extended g, Extended i) {
  if (a > 0) {
    m[{a, a}] += g;
    v[a] -= i;
  }
  if (b > 0) {
    m[{b, b}] += g;
    v[b] += i;
  }
  if (a > 0 && b > 0) {
    m[{a, b}] -= g;
    m[{b, a}] -= g;
  }
}

SparseRow Voltages(std::initializer_list<std::pair<int, Extended>> values) {
  SparseRow v;
  for (const auto& [node, value] : values) v.SetEntry(static_cast<numeric::SparseIndex>(node), value);
  return v;
}

TEST(PassiveStamps, FullDcStampOfEachElement) {
  struct Case {
    const char* label;
    std::uint16_t type;
    Extended value;
    int a, b;
    Extended stampedG;       // unless the stamp is GSurface or Batcond
    bool gSurface, batcond;
    Extended recordedG;
  };
  const std::vector<Case> cases = {
      {"resistor between nodes", kResistor, 1000, 1, 2, 1.0L / 1000, false, false, 1.0L / 1000},
      {"resistor to ground", kResistor, 250, 0, 1, 1.0L / 250, false, false, 1.0L / 250},
      {"conductance", kConductance, 0.5L, 2, 1, 0.5L, false, false, 0.5L},
      {"capacitor: GSurface only, not recorded", kCapacitor, 1e-6L, 1, 2, 0, true, false, 0},
      {"inductor: a Batcond short", kInductor, 1e-3L, 2, 0, 0, false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StampingFixture f;
    auto& line = f.Add(c.type, "X", c.value, {c.a, c.b});
    SparseMatrix m;
    SparseRow b;
    line.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
    const Extended g = c.gSurface ? f.GSurface() : c.batcond ? f.Batcond() : c.stampedG;
    MatrixMap expectedM;
    VectorMap expectedB;
    TwoPin(expectedM, expectedB, c.a, c.b, g, 0);
    EXPECT_EQ(Entries(m), expectedM);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(line.GetCompanionConductance(), c.batcond ? f.Batcond() : c.recordedG);
    EXPECT_EQ(line.GetCompanionCurrent(), 0);
    const SparseRow v = Voltages({{1, 2}, {2, -1}});
    EXPECT_EQ(line.BranchCurrent(v), c.type == kCapacitor ? 0 : line.GetCompanionConductance() * line.BranchVoltage(v));
  }
}

TEST(PassiveStamps, TemperatureCoefficientScalesTheValue) {
  StampingFixture f;
  auto& r = f.Add(kResistor, "R1", 1000, {1, 0});
  r.SetTc1(0.004L);
  SparseMatrix m;
  SparseRow b;
  r.StampDC(m, b, DcPhase(kNominal, 77, 0.5L, f.host));  // 50 degrees above the reference
  EXPECT_NEAR(r.GetActualValue(), 1200, 1e-8);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 1.0L / 1200, 1e-15);
}

TEST(PassiveStamps, SmallSignalModels) {
  // R1 1-0, C 1-0 with the law C0·(1 + 0.5·v), R2 1-2, L 2-0, at the operating point v(1) = 2.
  StampingFixture f;
  auto& r1 = f.Add(kResistor, "R1", 1000, {1, 0});
  auto& c = f.Add(kCapacitor, "C1", 1e-6L, {1, 0}, "(1 0.5)");
  auto& r2 = f.Add(kResistor, "R2", 500, {1, 2});
  auto& l = f.Add(kInductor, "L1", 1e-3L, {2, 0});
  SparseMatrix m, mac;
  SparseRow b;
  for (auto* line : {&r1, &c, &r2, &l}) line->StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  const SparseRow x = Voltages({{1, 2}, {2, 1e-5L}});
  for (auto* line : {&r1, &c, &r2, &l}) line->PrepareAC(m, b, x, {});
  const Extended omega = 1000;
  for (auto* line : {&r1, &c, &r2, &l}) line->StampReactive(mac, m, {.angularFrequency = omega});

  MatrixMap expectedM;
  VectorMap none;
  TwoPin(expectedM, none, 1, 0, 1.0L / 1000 + f.GSurface(), 0);
  TwoPin(expectedM, none, 1, 2, 1.0L / 500, 0);
  // Removing the Batcond short leaves rounding of the order of Batcond times the precision.
  ExpectSameEntries(expectedM, Entries(m), 1e-9L);
  EXPECT_TRUE(b.Empty());

  const Extended smallSignalC = 1e-6L * (1 + 0.5L * 2);
  EXPECT_NEAR(c.GetActualValue(), smallSignalC, 1e-17);
  EXPECT_EQ(c.GetPolyCount(), 2);
  MatrixMap expectedS;
  TwoPin(expectedS, none, 1, 0, omega * c.GetActualValue(), 0);
  TwoPin(expectedS, none, 2, 0, -1 / (omega * l.GetActualValue()), 0);
  EXPECT_EQ(Entries(mac), expectedS);
  EXPECT_NEAR(ValueAt(Entries(mac), 2, 2), -1.0L, 1e-11);  // -1 / (1000 rad/s · 1 mH)

  // Phasor currents: jωC·V through the capacitor, V / (jωL) through the inductor.
  const SparseRow re = Voltages({{1, 3}, {2, 1}});
  const SparseRow im = Voltages({{1, -1}, {2, 2}});
  EXPECT_NEAR(c.BranchCurrentRe(re, im), omega * smallSignalC * 1, 1e-14);
  EXPECT_NEAR(c.BranchCurrentIm(re, im), omega * smallSignalC * 3, 1e-14);
  EXPECT_NEAR(l.BranchCurrentRe(re, im), 2 / (omega * 1e-3L), 1e-11);
  EXPECT_NEAR(l.BranchCurrentIm(re, im), -1 / (omega * 1e-3L), 1e-11);
}

TEST(PassiveStamps, SusceptanceRestampsMatchTheSearchingStamp) {
  // The frequency restamp goes through remembered entry positions; it must leave S exactly as the stamp that
  // looks every entry up, also after the matrix was emptied under the remembered positions.
  StampingFixture f;
  auto& c1 = f.Add(kCapacitor, "C1", 1e-6L, {1, 2});
  auto& c2 = f.Add(kCapacitor, "C2", 3.3e-9L, {1, 0});
  auto& l = f.Add(kInductor, "L1", 1e-3L, {2, 0});
  StampingFixture g;
  auto& d1 = g.Add(kCapacitor, "C1", 1e-6L, {1, 2});
  auto& d2 = g.Add(kCapacitor, "C2", 3.3e-9L, {1, 0});
  auto& k = g.Add(kInductor, "L1", 1e-3L, {2, 0});
  SparseMatrix m;
  SparseRow b;
  const SparseRow x = Voltages({{1, 2}, {2, 1}});
  for (auto* line : {&c1, &c2, &l, &d1, &d2, &k}) {
    line->StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
    line->PrepareAC(m, b, x, {});
  }
  SparseMatrix s, reference;
  for (const Extended omega : {1e3L, 2.5e5L, 1e3L, 0.0L, 7.7e4L}) {
    for (auto* line : {&c1, &c2, &l}) line->StampReactive(s, s, {.angularFrequency = omega});
    StampSusceptance(d1, reference, omega * d1.GetActualValue());
    StampSusceptance(d2, reference, omega * d2.GetActualValue());
    const Extended reactance = omega * k.GetActualValue();
    StampSusceptance(k, reference, reactance == 0 ? -f.Batcond() : -1 / reactance);
    EXPECT_EQ(Entries(s), Entries(reference)) << omega;
    if (omega == 0) {
      s.ClearMatrix();
      reference.ClearMatrix();
    }
  }
  EXPECT_EQ(c1.GetCompanionConductance(), d1.GetCompanionConductance());
}

TEST(PassiveStamps, CapacitorTrapezoidalCompanion) {
  // 1 uF from node 1 to ground, h = 1 us: Geq = 2C/h = 2 S.
  StampingFixture f;
  auto& c = f.Add<Capacitor>(kCapacitor, "C1", 1e-6L, {1, 0});
  SparseMatrix m;
  SparseRow b;
  c.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  c.BeginTransient(m, b, Voltages({{1, 3}}), {.host = &f.host, .step = 1e-6L});
  // The scaled value is stored at 6-byte precision (relative 2^-40), hence the tolerances.
  EXPECT_NEAR(c.GetCompanionConductance(), 2, 1e-11);
  EXPECT_NEAR(c.GetHistoryCurrent(), -6, 1e-10);
  EXPECT_NEAR(c.GetCompanionCurrent(), 0, 1e-11);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 2 + f.GSurface(), 1e-11);
  EXPECT_NEAR(b.GetEntry(1), 6, 1e-10);
  EXPECT_NEAR(c.BranchCurrent(Voltages({{1, 3}})), 0, 1e-11);  // the DC state carries no current

  // Accepted point v = 2 V: i = 2·2 - 6 = -2 A; the next history is -G·v - i = -2.
  c.AdvanceHistory(b, Voltages({{1, 2}}), {});
  EXPECT_NEAR(c.GetHistoryCurrent(), -2, 1e-10);
  EXPECT_NEAR(b.GetEntry(1), 2, 1e-10);

  // Doubling the step halves Geq; the history becomes -(2C/h')·v - i = -1·2 + 2 = 0.
  c.RescaleStep(m, b, Voltages({{1, 2}}), {.host = &f.host, .stepRatio = 2});
  EXPECT_NEAR(c.GetCompanionConductance(), 1, 1e-11);
  EXPECT_NEAR(c.GetHistoryCurrent(), 0, 1e-10);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 1 + f.GSurface(), 1e-11);
  EXPECT_NEAR(b.GetEntry(1), 0, 1e-10);
  EXPECT_NEAR(c.GetActualValue(), 1, 1e-11);
}

TEST(PassiveStamps, InductorTrapezoidalCompanion) {
  // 1 mH from node 1 to ground, h = 1 us: Req = 2L/h = 2000 ohm; the DC current is Batcond·V0 = 1 A.
  StampingFixture f;
  auto& l = f.Add<Inductor>(kInductor, "L1", 1e-3L, {1, 0});
  SparseMatrix m;
  SparseRow b;
  l.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  const Extended v0 = 1 / f.Batcond();
  l.BeginTransient(m, b, Voltages({{1, v0}}), {.host = &f.host, .step = 1e-6L});
  EXPECT_NEAR(l.GetCompanionConductance(), 5e-4L, 1e-15);
  EXPECT_NEAR(l.GetHistoryCurrent(), 1, 1e-12);
  EXPECT_NEAR(l.GetCompanionCurrent(), 0, 1e-12);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 5e-4L, 1e-13);
  EXPECT_NEAR(b.GetEntry(1), -1, 1e-12);

  // Accepted v = 2 V: i = 5e-4·2 + 1 = 1.001 A; the history becomes i + G·v = 1.002.
  l.AdvanceHistory(b, Voltages({{1, 2}}), {});
  EXPECT_NEAR(l.BranchCurrent(Voltages({{1, 2}})), 1.002L + 1e-3L, 1e-12);
  EXPECT_NEAR(l.GetHistoryCurrent(), 1.002L, 1e-12);
  EXPECT_NEAR(b.GetEntry(1), -1.002L, 1e-12);

  // Halving the step: G' = 2.5e-4, history' = i + G'·v = 1.001 + 5e-4.
  l.RescaleStep(m, b, Voltages({{1, 2}}), {.host = &f.host, .stepRatio = 0.5L});
  EXPECT_NEAR(l.GetCompanionConductance(), 2.5e-4L, 1e-15);
  EXPECT_NEAR(l.GetHistoryCurrent(), 1.0015L, 1e-12);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 2.5e-4L, 1e-13);
  EXPECT_NEAR(b.GetEntry(1), -1.0015L, 1e-12);
  EXPECT_NEAR(l.GetActualValue(), 4000, 1e-6);
}

TEST(PassiveLaws, VoltageControlledNewtonUpdate) {
  // A conductance a = 2 S with the law a·(1 + 0.5·v): current a·(v + v²/4).
  struct Case {
    const char* law;
    Extended v;
    Extended g, i;  // the linearisation expected at v
    bool moved;     // the clamped control value differs from the last one (0 after the DC stamp)
  };
  const std::vector<Case> cases = {
      {"(1 0.5)", 2, 4, -2, true},             // G = 2·2, I = 6 - 2·4
      {"(1 0.5 Sym)", -2, 4, 2, true},         // odd: I(-2) = -6
      {"(1 0.5 Lim 1)", 2, 3, -0.5L, true},    // clamped at 1 V: tangent F(1) + F'(1)·(v - 1) = 5.5
      {"(1 0.5 Rec)", -2, 2, 0, false},        // linear with slope a below 0; x stays clamped at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.law);
    StampingFixture f;
    auto& g = f.Add(kConductance, "G1", 2, {1, 0}, c.law);
    SparseMatrix m;
    SparseRow b;
    g.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
    EXPECT_EQ(m.GetMatrixEntry(1, 1), 2);
    bool converged = true;
    const SparseRow x = Voltages({{1, c.v}});
    g.NewtonUpdate(m, b, x, {.junctionVoltageLimit = 0.8L}, converged);
    EXPECT_EQ(converged, !c.moved);
    EXPECT_NEAR(g.GetCompanionConductance(), c.g, 1e-15);
    EXPECT_NEAR(g.GetCompanionCurrent(), c.i, 1e-15);
    EXPECT_NEAR(m.GetMatrixEntry(1, 1), c.g, 1e-15);
    EXPECT_NEAR(b.GetEntry(1), -c.i, 1e-15);
    converged = true;
    g.NewtonUpdate(m, b, x, {.junctionVoltageLimit = 0.8L}, converged);
    EXPECT_TRUE(converged) << "the same control value again has settled";
  }
}

TEST(PassiveLaws, CurrentControlledResistor) {
  // R(i) = 10·(1 + 0.1·i): V(i) = 10·i + 0.5·i². At 20 V the first update linearises at x = 20 / 10 = 2 A:
  // Rd = 12, Vp = 22, G = 1/12, I = 2 - 22/12.
  StampingFixture f;
  auto& r = f.Add(kResistor, "R1", 10, {1, 0}, "(1 0.1)");
  SparseMatrix m;
  SparseRow b;
  r.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  EXPECT_EQ(r.GetPolyCount(), 2);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 0.1L, 1e-18);
  bool converged = true;
  r.NewtonUpdate(m, b, Voltages({{1, 20}}), {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_FALSE(converged);
  EXPECT_NEAR(r.GetCompanionConductance(), 1.0L / 12, 1e-15);
  EXPECT_NEAR(r.GetCompanionCurrent(), 2 - 22.0L / 12, 1e-15);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 1.0L / 12, 1e-15);
  EXPECT_NEAR(r.ControlValue(Voltages({{1, 22}})), 2, 1e-15);  // the law's own point: V(2 A) = 22 V
  EXPECT_NEAR(r.GetLastValue(), 2 - 22.0L / 12, 1e-15);        // the change of the companion current
}

TEST(PassiveLaws, ReactiveLawsWaitForTheTransient) {
  StampingFixture f;
  auto& c = f.Add<Capacitor>(kCapacitor, "C1", 1e-6L, {1, 0}, "(1 0.5)");
  auto& l = f.Add(kInductor, "L1", 1e-3L, {2, 0}, "(1 0.5)");
  SparseMatrix m;
  SparseRow b;
  c.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  l.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  EXPECT_EQ(c.GetPolyCount(), -2);
  EXPECT_EQ(l.GetPolyCount(), -2);
  const std::uint64_t revision = m.Revision();
  bool converged = true;
  c.NewtonUpdate(m, b, Voltages({{1, 5}, {2, 1}}), {.junctionVoltageLimit = 0.8L}, converged);
  l.NewtonUpdate(m, b, Voltages({{1, 5}, {2, 1}}), {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_TRUE(converged);
  EXPECT_EQ(m.Revision(), revision);

  // In transient the capacitor's law C0·(1 + 0.5·v) at 2 V gives Geq = 2·C(2)/h.
  c.BeginTransient(m, b, Voltages({{1, 2}}), {.host = &f.host, .step = 1e-6L});
  EXPECT_EQ(c.GetPolyCount(), 2);
  EXPECT_NEAR(c.GetCompanionConductance(), 2 * 1e-6L * 2 / 1e-6L, 1e-10);
  // Q = (2/h)·C0·(v + v²/4) = 2·3 = 6 at 2 V; I = Q - Geq·v = 6 - 8.
  EXPECT_NEAR(c.GetHistoryCurrent(), -6, 1e-10);
  EXPECT_NEAR(c.GetCompanionCurrent(), -2, 1e-10);
}

TEST(PassiveModels, ModelParametersReplaceTheElementsOwn) {
  StampingFixture f;
  f.AddModel("RMOD", "res", "(TC1=0.01 TC2=abc, foo R=2)");
  auto& r = f.Add(kResistor, "R1", 100, {1, 0}, "RMOD");
  r.SetTc1(0.5L);
  r.SetTc2(0.3L);
  SparseMatrix m;
  SparseRow b;
  r.StampDC(m, b, DcPhase(kNominal, 37, 0.5L, f.host));  // 10 degrees above the reference
  EXPECT_NEAR(r.GetTc1(), 0.01L, 1e-12);
  EXPECT_EQ(r.GetTc2(), 0);  // reset; the unreadable number is skipped
  EXPECT_NEAR(r.GetActualValue(), 100 * 1.1L * 2, 1e-8);
  EXPECT_NEAR(m.GetMatrixEntry(1, 1), 1 / (100 * 1.1L * 2), 1e-14);
  EXPECT_EQ(r.GetPolyCount(), 0);
  EXPECT_TRUE(f.host.messages.empty());
}

TEST(PassiveModels, ReactiveModelCoefficients) {
  struct Case {
    std::uint16_t type;
    const char* kind;
    const char* parameters;
    int count;       // after the DC stamp (negated)
    Extended value;  // the multiplied value
    Extended c2;     // the integrated second coefficient
  };
  const std::vector<Case> cases = {
      {kCapacitor, "CAP", "C=2", 0, 2e-6L, 0},
      {kCapacitor, "CAP", "VC1=0.5 C=2", -2, 2e-6L, 2e-6L * 0.5L / 2},
      {kCapacitor, "Cap", "VC2=0.3", -3, 1e-6L, 0},
      {kInductor, "IND", "IL1 0.1, L 3", -2, 3e-6L, 3e-6L * 0.1L / 2},
      {kInductor, "RES", "IL1 0.1", 0, 1e-6L, 0},  // another kind: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    StampingFixture f;
    f.AddModel("MOD", c.kind, c.parameters);
    auto& line = f.Add(c.type, "X1", 1e-6L, {1, 0}, "MOD");
    SparseMatrix m;
    SparseRow b;
    line.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
    EXPECT_EQ(line.GetPolyCount(), c.count);
    EXPECT_NEAR(line.GetActualValue(), c.value, 1e-17);
    if (c.count != 0) {
      EXPECT_NEAR(line.GetPolyCoef(1), c.value, 1e-17);
      EXPECT_NEAR(line.GetPolyCoef(2), c.c2, 1e-17);
    }
    EXPECT_TRUE(f.host.messages.empty());
  }
}

TEST(PassiveModels, PolynomialTextIsStoredWithoutParenthesesAndErrorsFallBackToLinear) {
  StampingFixture f;
  auto& g = f.Add(kConductance, "G1", 1, {1, 0}, "((1 0.5 Sym))");
  auto& bad = f.Add(kResistor, "R1", 10, {2, 0}, "(1 +Lim 1 -Lim 5)");
  SparseMatrix m;
  SparseRow b;
  g.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  EXPECT_EQ(g.GetModelName(), "1 0.5 Sym");
  EXPECT_EQ(g.GetPolyCount(), 2);
  EXPECT_EQ(g.GetPolySymmetric(), 1);

  bad.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  EXPECT_EQ(f.host.MessageNumbers(), std::vector<int>{209});
  EXPECT_FALSE(bad.GetModelName().has_value());
  EXPECT_EQ(bad.GetPolyCount(), 0);
  EXPECT_NEAR(m.GetMatrixEntry(2, 2), 0.1L, 1e-18);
  const std::uint64_t revision = m.Revision();
  bool converged = true;
  bad.NewtonUpdate(m, b, Voltages({{2, 7}}), {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_EQ(m.Revision(), revision);
  EXPECT_TRUE(converged);
}

}  // namespace
}  // namespace voltrace::devices
