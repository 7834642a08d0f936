// The sources: DC stamps of the Norton forms and transconductances against hand-derived entries, the
// polynomial laws of the controlled sources, the square law, and what the small-signal preparation removes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "stamping_fixture.h"

namespace voltrace::devices {
namespace {

using circuit::line_type::kCCCS;
using circuit::line_type::kCCSource;
using circuit::line_type::kCCVS;
using circuit::line_type::kCVSource;
using circuit::line_type::kSquareLaw;
using circuit::line_type::kVCCS;
using circuit::line_type::kVCVS;
using test::Entries;
using test::MatrixMap;
using test::StampingFixture;
using test::VectorMap;
using testing::DcPhase;

// Builds each source through a StampingFixture, lets it stamp a matrix m and a right-hand side b,
// and compares both with entries worked out by hand. Conductance and Transconductance write the
// expected pattern into a map, and Entries turns the sparse results into the same form. StampDC
// has to come first; NewtonUpdate and PrepareAC then work on the same m and b, because they change
// what it left there. Node 0 is ground and has no row or column; a positive entry in b is current
// into that node.
constexpr std::uint16_t kNominal = 0;
constexpr Extended kReference = 27;

// A node that is not listed stays absent and counts as 0 V, which the polynomial test uses for
// node 4.
SparseRow Voltages(std::initializer_list<std::pair<int, Extended>> values) {
  SparseRow v;
  for (const auto& [node, value] : values) v.SetEntry(static_cast<numeric::SparseIndex>(node), value);
  return v;
}

// With one end grounded only the other diagonal is left: (0, 1, bc) gives m[1,1] = bc and nothing
// else.
void Conductance(MatrixMap& m, int a, int b, Extended g) {
  if (a > 0) m[{a, a}] += g;
  if (b > 0) m[{b, b}] += g;
  if (a > 0 && b > 0) {
    m[{a, b}] -= g;
    m[{b, a}] -= g;
  }
}

// g from the control nodes c, d onto the output nodes a, b.
void Transconductance(MatrixMap& m, int a, int b, int c, int d, Extended g) {
  const auto add = [&](int r, int col, Extended x) {
    // operator[] creates the entry it is asked for, so a grounded pin has to be skipped before the
    // access; a stray key would fail the map comparison even with value 0.
    if (r > 0 && col > 0) m[{r, col}] += x;
  };
  // The current g·(V(c) - V(d)) leaves node a and enters node b, so row b is the negative of row
  // a.
  add(a, c, g);
  add(a, d, -g);
  add(b, c, -g);
  add(b, d, g);
}

TEST(SourceStamps, FullDcStampOfEachSource) {
  const Extended bc = 1e5L;  // Batcond
  struct Case {
    const char* label;
    std::uint16_t type;
    Extended value;
    std::vector<int> nodes;
    std::function<void(MatrixMap&, VectorMap&, Extended gSurface)> expect;
    // What the line reports after StampDC. For the current-controlled types this is per ampere of
    // control current, one factor Batcond below the matrix entry: the CCCS reports 3 and stamps
    // 3e5, the CCVS reports 1e6 and stamps 1e11.
    Extended recordedG, recordedI;
  };
  const std::vector<Case> cases = {
      {"CVSource from ground: node 2 side is E above", kCVSource, 5, {0, 1},
       [&](MatrixMap& m, VectorMap& v, Extended) {
         Conductance(m, 0, 1, bc);
         // Norton form: 5 V · 1e5 S = 5e5 A into node 1, and 5e5 / 1e5 gives the 5 V back.
         v[1] = 5 * bc;
       },
       bc, 5 * bc},
      {"CVSource between nodes", kCVSource, 5, {1, 2},
       [&](MatrixMap& m, VectorMap& v, Extended) {
         Conductance(m, 1, 2, bc);
         v[1] = -5 * bc;
         v[2] = 5 * bc;
       },
       bc, 5 * bc},
      {"CCSource: current into pin 2's node", kCCSource, 0.25L, {1, 2},
       [&](MatrixMap&, VectorMap& v, Extended) {
         v[1] = -0.25L;
         v[2] = 0.25L;
       },
       0, 0.25L},
      {"VCCS", kVCCS, 0.5L, {1, 2, 3, 4},
       [&](MatrixMap& m, VectorMap&, Extended) { Transconductance(m, 1, 2, 3, 4, 0.5L); }, 0.5L, 0},
      {"VCCS with grounded pins", kVCCS, 0.5L, {1, 0, 3, 0},
       [&](MatrixMap& m, VectorMap&, Extended) { m[{1, 3}] = 0.5L; }, 0.5L, 0},
      {"VCVS: gain·Batcond and the output conductance", kVCVS, 2, {1, 2, 3, 4},
       [&](MatrixMap& m, VectorMap&, Extended) {
         Transconductance(m, 1, 2, 3, 4, 2 * bc);
         Conductance(m, 1, 2, bc);
       },
       2 * bc, 0},
      {"VCVS to ground, controlled from another node", kVCVS, 2, {2, 0, 1, 0},
       [&](MatrixMap& m, VectorMap&, Extended) {
         m[{2, 1}] = 2 * bc;
         m[{2, 2}] = bc;
       },
       2 * bc, 0},
      {"CCCS: gain·Batcond and the control short", kCCCS, 3, {1, 2, 3, 4},
       [&](MatrixMap& m, VectorMap&, Extended) {
         Transconductance(m, 1, 2, 3, 4, 3 * bc);
         Conductance(m, 3, 4, bc);
       },
       3, 0},
      {"CCVS: transresistance·Batcond², output conductance, control short", kCCVS, 10, {1, 2, 3, 4},
       [&](MatrixMap& m, VectorMap&, Extended) {
         // The control current is itself Batcond·(V(3) - V(4)), and the output voltage is turned
         // into a current by a second Batcond, hence the square.
         Transconductance(m, 1, 2, 3, 4, 10 * bc * bc);
         Conductance(m, 1, 2, bc);
         Conductance(m, 3, 4, bc);
       },
       10 * bc, 0},
      {"SquareLaw: GSurface only, not recorded", kSquareLaw, 1, {1, 2},
       [&](MatrixMap& m, VectorMap&, Extended gSurface) { Conductance(m, 1, 2, gSurface); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StampingFixture f;
    // The expected values are built on bc, so a different configured Batcond stops the case here
    // instead of showing up as wrong stamps.
    ASSERT_EQ(f.Batcond(), bc);
    auto& line = f.Add(c.type, "S1", c.value, c.nodes);
    SparseMatrix m;
    SparseRow b;
    line.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
    MatrixMap expectedM;
    VectorMap expectedB;
    c.expect(expectedM, expectedB, f.GSurface());
    EXPECT_EQ(Entries(m), expectedM);
    EXPECT_EQ(Entries(b), expectedB);
    EXPECT_EQ(line.GetCompanionConductance(), c.recordedG);
    EXPECT_EQ(line.GetCompanionCurrent(), c.recordedI);
    if (c.type == kCCSource) {
      EXPECT_EQ(m.RowCount(), 0u) << "a current source creates no matrix row";
    }
  }
}

TEST(SourceLaws, ControlledSourcePolynomials) {
  StampingFixture f;
  // VCCS 0.01·(0.5 + 2x + x²): c[0] = 0.005 is a constant current, then the law of x = V(3) - V(4).
  auto& vccs = f.Add(kVCCS, "G1", 0.01L, {1, 2, 3, 4}, "(0.5 2 1)");
  // CCCS 2·(x + 0.5x²) of the control current x = Batcond·(V(5) - V(6)).
  auto& cccs = f.Add(kCCCS, "F1", 2, {7, 0, 5, 6}, "(0 1 0.5)");
  SparseMatrix m;
  SparseRow b;
  vccs.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  cccs.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  EXPECT_EQ(vccs.GetPolyCount(), 2);
  EXPECT_NEAR(vccs.GetPolyCoef(0), 0.005L, 1e-14);
  // The CCCS drives node 7, so nodes 1 and 2 carry c[0] alone. Comparing with the stored
  // coefficient rather than 0.005 allows an exact check.
  EXPECT_EQ(b.GetEntry(1), -vccs.GetPolyCoef(0));
  EXPECT_EQ(b.GetEntry(2), vccs.GetPolyCoef(0));

  // Control values: 3 - 0 = 3 V for the VCCS, 1e5·(2e-5 - 1e-5) = 1 A for the CCCS.
  const SparseRow x = Voltages({{3, 3}, {5, 2e-5L}, {6, 1e-5L}});
  bool converged = true;
  vccs.NewtonUpdate(m, b, x, {.junctionVoltageLimit = 0.8L}, converged);
  cccs.NewtonUpdate(m, b, x, {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_FALSE(converged);
  // The coefficients are stored at 6-byte precision, hence the tolerances.
  EXPECT_NEAR(vccs.GetCompanionConductance(), 0.08L, 1e-13);  // 0.02 + 2·0.01·3
  // The intercept leaves out c[0], which has been in b since StampDC: 0.02·3 + 0.01·9 = 0.15, less
  // the 0.24 of the tangent.
  EXPECT_NEAR(vccs.GetCompanionCurrent(), -0.09L, 1e-13);     // 0.15 - 3·0.08
  EXPECT_NEAR(m.GetMatrixEntry(1, 3), 0.08L, 1e-13);
  EXPECT_NEAR(m.GetMatrixEntry(2, 4), 0.08L, 1e-13);
  // The tangent meets the law at the point itself: 0.005 + 0.08·3 - 0.09 = 0.155.
  EXPECT_NEAR(vccs.BranchCurrent(x), 0.01L * (0.5L + 2 * 3 + 9), 1e-13);

  EXPECT_NEAR(cccs.ControlValue(x), 1, 1e-12);
  EXPECT_NEAR(cccs.GetCompanionConductance(), 4, 1e-11);  // dI/dx = 2 + 2·1·1
  // Matrix columns are voltages, so the slope of 4 is multiplied by Batcond to 4e5; the tolerance
  // is wider to match.
  EXPECT_NEAR(m.GetMatrixEntry(7, 5), 4 * f.Batcond(), 1e-6);
  EXPECT_NEAR(cccs.BranchCurrent(x), 3, 1e-11);
}

TEST(SourceLaws, SingleCoefficientOnlyAddsTheConstantTerm) {
  // VCVS gain 2 with the text (0.5): 0.5·2·Batcond A, an output offset of 1 V; the gain stays linear.
  StampingFixture f;
  auto& e = f.Add(kVCVS, "E1", 2, {1, 0, 2, 0}, "(0.5)");
  SparseMatrix m;
  SparseRow b;
  e.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  EXPECT_EQ(e.GetPolyCount(), 0);
  EXPECT_EQ(e.GetPolyCoef(0), f.Batcond());
  EXPECT_EQ(b.GetEntry(1), -f.Batcond());
  // Read after StampDC, so that only a write by NewtonUpdate can change it; a linear source must
  // leave both the matrix and the flag alone.
  const std::uint64_t revision = m.Revision();
  bool converged = true;
  e.NewtonUpdate(m, b, Voltages({{2, 1}}), {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_EQ(m.Revision(), revision);
  EXPECT_TRUE(converged);
  // At zero output current V(2) - V(1) = gain·x + offset: with x = 1 and node 1 at -3 V, -(2 + 1) = -3.
  EXPECT_NEAR(e.BranchCurrent(Voltages({{1, -3}, {2, 1}})), 0, 1e-9);
}

TEST(SourceLaws, SquareLawSaturatesIntoItsTangent) {
  // The law is K·v·|v| with slope 2·K·|v|, and beyond a limit the tangent at that limit takes
  // over. At 20 V the slope stays 2·10 = 20 and the current is 100 + 20·(20 - 10) = 300, not 400.
  struct Case {
    Extended v;
    Extended g;
    Extended current;  // branch current at v after linearising there
  };
  // K = 1: limits +-sqrt(100) = +-10 V.
  const std::vector<Case> cases = {{3, 6, 9}, {-3, 6, -9}, {20, 20, 300}, {-20, 20, -300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.v));
    StampingFixture f;
    auto& q = f.Add(kSquareLaw, "Q1", 1, {1, 0});
    SparseMatrix m;
    SparseRow b;
    q.StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
    EXPECT_EQ(q.GetUpperLimit(), 10);
    EXPECT_EQ(q.GetLowerLimit(), -10);
    bool converged = true;
    const SparseRow x = Voltages({{1, c.v}});
    q.NewtonUpdate(m, b, x, {.junctionVoltageLimit = 0.8L}, converged);
    EXPECT_FALSE(converged);
    EXPECT_EQ(q.GetCompanionConductance(), c.g);
    EXPECT_EQ(q.BranchCurrent(x), c.current);
    // The slope is added to the GSurface that StampDC left on the diagonal.
    EXPECT_EQ(m.GetMatrixEntry(1, 1), c.g + f.GSurface());
    // Set back by hand so that the false of the first pass cannot linger; a second pass at the
    // same voltage has nothing left to change.
    converged = true;
    q.NewtonUpdate(m, b, x, {.junctionVoltageLimit = 0.8L}, converged);
    EXPECT_TRUE(converged);
  }
}

TEST(SourceStamps, SmallSignalPreparationRemovesEveryConstantCurrent) {
  StampingFixture f;
  auto& v = f.Add(kCVSource, "V1", 5, {0, 1});
  auto& j = f.Add(kCCSource, "I1", 0.002L, {1, 2});
  auto& g = f.Add(kVCCS, "G1", 0.01L, {2, 0, 1, 0}, "(0.5 1)");
  auto& e = f.Add(kVCVS, "E1", 3, {3, 0, 2, 0}, "(0.25 1)");
  SparseMatrix m;
  SparseRow b;
  const std::vector<circuit::Component*> lines = {&v, &j, &g, &e};
  for (circuit::Component* line : lines) {
    line->StampDC(m, b, DcPhase(kNominal, kReference, 0.5L, f.host));
  }
  const MatrixMap before = Entries(m);
  const SparseRow x = Voltages({{1, 5}, {2, 1}, {3, 3}});
  for (circuit::Component* line : lines) {
    line->PrepareAC(m, b, x, {});
  }
  // Large terms cancel only up to rounding, hence the tolerance: node 1 held 5e5 - 0.002 before,
  // node 3 held -0.75·1e5.
  for (const numeric::SparseEntry entry : b) EXPECT_LE(std::fabs(entry.value), 1e-9L) << entry.index;
  EXPECT_EQ(Entries(m), before) << "conductances and transconductances stay";
  EXPECT_EQ(g.GetPolyCoef(0), 0);
  EXPECT_EQ(e.GetPolyCoef(0), 0);
  EXPECT_EQ(j.BranchCurrent(x), 0) << "in AC a current source is open";
  // The pins are ground and node 1, so (0 - 5)·Batcond remains; with its DC term of 5·Batcond the
  // current would be 0.
  EXPECT_EQ(v.BranchCurrent(x), -5 * f.Batcond()) << "and a voltage source a Batcond short";
  // V(1) = 5 V is the control; without c[0] = 0.005 about 5·0.01 = 0.05 A is left.
  EXPECT_EQ(g.BranchCurrent(x), 5 * g.GetActualValue());
}

}  // namespace
}  // namespace voltrace::devices
