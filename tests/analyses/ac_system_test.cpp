// ACSystem: phasor solutions of RC and RL circuits against their analytic values, the readouts and their
// limits, singular systems naming their node, repeated runs, and re-solving from the factorization.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "analyses/ac_system.h"
#include "numeric/real48.h"
#include "systems_fixture.h"

namespace voltrace::analyses {
namespace {

using namespace circuit::line_type;
using numeric::ClampTo48;
using numeric::MaxReal48;
using test::IterateToCompletion;
using test::RecordingWindow;
using test::StampingFixture;
using Complex = std::complex<Extended>;

constexpr std::uint16_t kNominal = 0;

Extended Degrees(const Complex& z) { return std::arg(z) * 180 / std::numbers::pi_v<Extended>; }

// Operating point, then the small-signal models.
void ToSmallSignal(ACSystem& ac, RecordingWindow& window) {
  ac.SetCompletionStep(StepCode::MSG_AC_START);
  ac.Reset();
  ASSERT_EQ(IterateToCompletion(ac, window), IterationResult::kContinue);
  ASSERT_EQ(window.next, StepCode::MSG_AC_START);
  ac.PrepareSmallSignal();
}

TEST(ACSystem, ParallelRcDrivenByATestCurrent) {
  StampingFixture f;
  RecordingWindow window;
  auto& r = f.Add(kResistor, "R1", 1000, {1, 0});
  auto& c = f.Add(kCapacitor, "C1", 1e-6L, {1, 0});
  ACSystem ac(window, f.netlist, 1, kNominal, f.host);
  ToSmallSignal(ac, window);
  const Extended j = 1e-3L;
  for (const Extended omega : {100.0L, 1000.0L, 1e4L, 1e5L}) {
    SCOPED_TRACE(static_cast<double>(omega));
    ac.SetOmega(omega);
    ac.RightHandSide().ClearVector();
    ac.RightHandSide().SetEntry(1, j);
    ASSERT_TRUE(ac.SolveAC(true));
    const Complex y(1 / r.GetActualValue() + f.GSurface(), ac.GetOmega() * c.GetActualValue());
    const Complex v = j / y;
    const Extended tolerance = 1e-11L * std::abs(v);  // readouts are stored at 6-byte precision
    EXPECT_NEAR(ac.NodeVoltageRe(1, 0), v.real(), tolerance);
    EXPECT_NEAR(ac.NodeVoltageIm(1, 0), v.imag(), tolerance);
    EXPECT_NEAR(ac.NodeVoltageMag(1, 0), std::abs(v), tolerance);
    EXPECT_NEAR(ac.NodeVoltagePhase(1, 0), Degrees(v), 1e-9L);
    EXPECT_NEAR(ac.NodeVoltageRe(0, 1), -v.real(), tolerance);

    const Complex ic = Complex(0, ac.GetOmega() * c.GetActualValue()) * v;
    EXPECT_NEAR(ac.ComponentCurrentRe(c), ic.real(), 1e-11L * std::abs(ic));
    EXPECT_NEAR(ac.ComponentCurrentIm(c), ic.imag(), 1e-11L * std::abs(ic));
    EXPECT_NEAR(ac.ComponentCurrentPhase(c), Degrees(ic), 1e-9L);
    EXPECT_NEAR(ac.ComponentVoltageIm(c), v.imag(), tolerance);

    // A resistor takes |I|²·R of active power and no reactive power; a capacitor -omega·C·|V|² reactive.
    const Extended iR = std::abs(v) / r.GetActualValue();
    EXPECT_NEAR(ac.ComponentPowerRe(r), iR * iR * r.GetActualValue(), 1e-10L * iR * iR * r.GetActualValue());
    EXPECT_LE(std::fabs(ac.ComponentPowerIm(r)), 1e-10L * ac.ComponentPowerRe(r));
    EXPECT_NEAR(ac.ComponentPowerIm(c), -ac.GetOmega() * c.GetActualValue() * std::norm(v),
                1e-10L * std::fabs(ac.ComponentPowerIm(c)));
    EXPECT_NEAR(ac.ComponentPowerPhase(c), -90, 1e-6L);
  }
}

TEST(ACSystem, RcLowPassBehindANortonSource) {
  // A 1 V phasor behind the Batcond conductance of a 0 V source, R 1k into C 1 uF: H = 1 / (1 + j·omega·RC).
  StampingFixture f;
  RecordingWindow window;
  f.Add(kCVSource, "V1", 0, {0, 1});
  f.Add(kResistor, "R1", 1000, {1, 2});
  auto& c = f.Add(kCapacitor, "C1", 1e-6L, {2, 0});
  ACSystem ac(window, f.netlist, 2, kNominal, f.host);
  ToSmallSignal(ac, window);
  for (const Extended omega : {10.0L, 1000.0L, 1e5L}) {
    SCOPED_TRACE(static_cast<double>(omega));
    ac.SetOmega(omega);
    ac.RightHandSide().ClearVector();
    ac.RightHandSide().SetEntry(1, f.Batcond());
    ASSERT_TRUE(ac.SolveAC(true));
    const Complex h = Extended{1} / Complex(1, ac.GetOmega() * 1000 * c.GetActualValue());
    // The source sags by its current / Batcond: below 1 mA / 1e5 S.
    EXPECT_NEAR(ac.NodeVoltageMag(2, 0), std::abs(h), 1e-8L);
    EXPECT_NEAR(ac.NodeVoltagePhase(2, 0), Degrees(h), 1e-6L);
    const Extended re = ac.NodeVoltageRe(2, 0);
    const Extended im = ac.NodeVoltageIm(2, 0);

    // Another right-hand side at the same frequency: twice the drive, twice the answer.
    ac.RightHandSide().SetEntry(1, 2 * f.Batcond());
    ASSERT_TRUE(ac.SolveAC(false));
    EXPECT_NEAR(ac.NodeVoltageRe(2, 0), 2 * re, 1e-11L);
    EXPECT_NEAR(ac.NodeVoltageIm(2, 0), 2 * im, 1e-11L);
  }
  EXPECT_NEAR(ac.NodeVoltagePhase(1, 0), 0, 1e-3L);
}

TEST(ACSystem, InductorLosesItsShortInTheSmallSignalModel) {
  StampingFixture f;
  RecordingWindow window;
  f.Add(kResistor, "R1", 1000, {1, 0});
  auto& l = f.Add(kInductor, "L1", 1e-3L, {1, 0});
  ACSystem ac(window, f.netlist, 1, kNominal, f.host);
  ToSmallSignal(ac, window);
  ac.SetOmega(1e6L);
  ac.RightHandSide().ClearVector();
  ac.RightHandSide().SetEntry(1, 1e-3L);
  ASSERT_TRUE(ac.SolveAC(true));
  EXPECT_NEAR(ac.Matrix().GetMatrixEntry(1, 1), 1e-3L, 1e-13L) << "only the resistor is left in G";
  EXPECT_NEAR(ac.ImagMatrix().GetMatrixEntry(1, 1), -1e-3L, 1e-14L) << "-1/(omega·L)";
  // V = J / (1/R - j/(omega·L)) = 0.5 + 0.5j; the inductor carries V / (j·omega·L).
  EXPECT_NEAR(ac.NodeVoltageRe(1, 0), 0.5L, 1e-9L);
  EXPECT_NEAR(ac.NodeVoltageIm(1, 0), 0.5L, 1e-9L);
  EXPECT_NEAR(ac.ComponentCurrentRe(l), 5e-4L, 1e-12L);
  EXPECT_NEAR(ac.ComponentCurrentIm(l), -5e-4L, 1e-12L);
}

TEST(ACSystem, ReadoutLimits) {
  StampingFixture f;
  RecordingWindow window;
  auto& r1 = f.Add(kResistor, "R1", 1, {1, 0});
  auto& r2 = f.Add(kResistor, "R2", 1, {2, 0});
  ACSystem ac(window, f.netlist, 3, kNominal, f.host);
  ac.Reset();
  ac.PrepareSmallSignal();
  ac.Solution().SetEntry(1, 2e15L);
  ac.ImagSolution().SetEntry(1, 2e15L);
  ac.ImagSolution().SetEntry(2, 1e40L);
  ac.ImagSolution().SetEntry(3, -1e40L);
  EXPECT_EQ(ac.NodeVoltageRe(1, 0), 1e15L) << "the real part is clamped like a DC readout";
  EXPECT_EQ(ac.NodeVoltageIm(1, 0), 2e15L) << "the imaginary part is not";
  EXPECT_EQ(ac.NodeVoltageIm(2, 0), MaxReal48()) << "beyond the stored range: the largest value";
  EXPECT_EQ(ac.NodeVoltageIm(3, 0), -MaxReal48());
  EXPECT_EQ(ac.NodeVoltageIm(2, 2), 0);
  EXPECT_EQ(ac.ComponentCurrentRe(r1), 2e15L);
  EXPECT_EQ(ac.ComponentCurrentIm(r1), 2e15L);
  EXPECT_EQ(ac.ComponentVoltageRe(r1), 2e15L);
  EXPECT_EQ(ac.ComponentCurrentIm(r2), MaxReal48());
  EXPECT_EQ(ac.ComponentPowerRe(r2), MaxReal48());
  EXPECT_EQ(ac.ComponentPowerMag(r2), MaxReal48());
  EXPECT_EQ(ac.NodeVoltageMag(1, 0), ClampTo48(std::sqrt(1e30L + 4e30L)));
}

TEST(ACSystem, SingularSystemNamesTheNodeOfEitherHalf) {
  struct Case {
    const char* label;
    bool withCurrentSourceNode;
    bool rebuild;
  };
  // N = 2: a node without any row; a node whose real row survives empty (the inductor's Batcond short taken
  // away) without a susceptance stamped, so that its imaginary row N + 2 is missing.
  for (const Case& c : {Case{"no row at all", true, true}, Case{"no imaginary row", false, false}}) {
    SCOPED_TRACE(c.label);
    StampingFixture f;
    RecordingWindow window;
    f.Add(kResistor, "R1", 1000, {1, 0});
    if (c.withCurrentSourceNode) {
      f.Add(kCCSource, "J1", 1e-3L, {1, 2});
    } else {
      f.Add(kInductor, "L1", 1e-3L, {2, 0});
    }
    ACSystem ac(window, f.netlist, 2, kNominal, f.host);
    ac.Reset();
    ac.PrepareSmallSignal();
    ac.SetOmega(1000);
    const SolveOutcome outcome = ac.SolveAC(c.rebuild);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.status, numeric::SolveStatus::kMissingRow);
    EXPECT_EQ(outcome.row, 2);
  }
}

// RC, RL and a VCVS stage, driven by a test current at node 1.
void BuildAcCircuit(StampingFixture& f) {
  f.Add(kResistor, "R1", 1000, {1, 0});
  f.Add(kCapacitor, "C1", 1e-7L, {1, 2});
  f.Add(kResistor, "R2", 2000, {2, 0});
  f.Add(kInductor, "L1", 1e-2L, {2, 3});
  f.Add(kResistor, "R3", 50, {3, 0});
  f.Add(kVCVS, "E1", 10, {0, 4, 3, 0});
  f.Add(kResistor, "R4", 1000, {4, 0});
  f.Add(kCVSource, "V1", 1, {0, 1});
}

TEST(ACSystem, ANewRunStartsFromTheStoredValuesAlone) {
  StampingFixture f;
  BuildAcCircuit(f);
  RecordingWindow window;
  ACSystem ac(window, f.netlist, 4, kNominal, f.host);
  std::vector<SparseRow> first;
  for (int run = 0; run < 2; ++run) {
    ToSmallSignal(ac, window);
    ac.SetOmega(5000);
    ac.RightHandSide().SetEntry(1, 1e-3L);
    ASSERT_TRUE(ac.SolveAC(true));
    if (run == 0) {
      first = {ac.Solution(), ac.ImagSolution()};
    } else {
      EXPECT_EQ(ac.Solution(), first[0]);
      EXPECT_EQ(ac.ImagSolution(), first[1]);
    }
  }
  ac.Reset();
  EXPECT_EQ(ac.ImagMatrix().RowCount(), 0u);
  EXPECT_TRUE(ac.ImagSolution().Empty());
  EXPECT_TRUE(ac.ImagRightHandSide().Empty());
}

TEST(ACSystem, ReSolvingFromTheFactorizationGivesTheSameBits) {
  StampingFixture a;
  StampingFixture b;
  BuildAcCircuit(a);
  BuildAcCircuit(b);
  RecordingWindow window;
  ACSystem reuse(window, a.netlist, 4, kNominal, a.host);
  ACSystem plain(window, b.netlist, 4, kNominal, b.host);
  plain.SetFactorizationReuse(false);
  ToSmallSignal(reuse, window);
  ToSmallSignal(plain, window);
  for (const Extended omega : {300.0L, 3e4L}) {
    for (int k = 0; k < 3; ++k) {
      for (ACSystem* ac : {&reuse, &plain}) {
        ac->SetOmega(omega);
        ac->RightHandSide().SetEntry(1, 1e-3L * (k + 1));
        ac->ImagRightHandSide().SetEntry(2, 1e-4L * k);
      }
      ASSERT_TRUE(reuse.SolveAC(k == 0));
      ASSERT_TRUE(plain.SolveAC(k == 0));
      EXPECT_EQ(reuse.Solution(), plain.Solution());
      EXPECT_EQ(reuse.ImagSolution(), plain.ImagSolution());
    }
  }
  EXPECT_EQ(reuse.ReusedSolves(), 4u) << "two further right-hand sides at each frequency";
  EXPECT_EQ(plain.ReusedSolves(), 0u);
}

// The factors of an RC ladder stay linear in the sections, and every new frequency, also in a new run, is
// factored again over the kept slots, giving the bits of a fresh elimination.
TEST(ACSystem, LongLadderRefactorsAcrossFrequenciesAndRuns) {
  constexpr int kSections = 300;
  StampingFixture a;
  StampingFixture b;
  for (StampingFixture* f : {&a, &b}) {
    f->Add(kCVSource, "V1", 1, {0, 1});
    for (int k = 1; k <= kSections; ++k) {
      f->Add(kResistor, "R", 1000, {k, k + 1});
      f->Add(kCapacitor, "C", 1e-9L, {k + 1, 0});
    }
  }
  constexpr auto kOrder = static_cast<SparseIndex>(kSections + 1);
  RecordingWindow window;
  ACSystem reuse(window, a.netlist, kOrder, kNominal, a.host);
  ACSystem plain(window, b.netlist, kOrder, kNominal, b.host);
  plain.SetFactorizationReuse(false);
  int solves = 0;
  for (int run = 0; run < 2; ++run) {
    ToSmallSignal(reuse, window);
    ToSmallSignal(plain, window);
    for (const Extended omega : {1e3L, 3e4L, 1e5L, 3e5L}) {
      SCOPED_TRACE(static_cast<double>(omega));
      for (ACSystem* ac : {&reuse, &plain}) {
        ac->SetOmega(omega);
        ac->RightHandSide().SetEntry(1, 1e-3L);
      }
      ASSERT_TRUE(reuse.SolveAC(true));
      ASSERT_TRUE(plain.SolveAC(true));
      ++solves;
      EXPECT_EQ(reuse.Solution(), plain.Solution());
      EXPECT_EQ(reuse.ImagSolution(), plain.ImagSolution());
    }
  }
  EXPECT_GE(reuse.RefactoredSolves(), static_cast<std::uint64_t>(solves - 3)) << "pivots may move a few times";
  EXPECT_LT(reuse.Factors().SlotCount(), std::size_t{6} * kOrder);
}

}  // namespace
}  // namespace voltrace::analyses
