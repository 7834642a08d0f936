// DCSystem: operating points of linear circuits against their analytic node voltages, the readout clamps,
// singular systems naming their node, the damping-level iteration control, and incremental stamping against
// a fresh assembly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analyses/dc_system.h"
#include "circuit/explode.h"
#include "numeric/real48.h"
#include "systems_fixture.h"

namespace voltrace::analyses {
namespace {

using circuit::Component;
using namespace circuit::line_type;
using devices::test::AssembleRecorded;
using devices::test::Entries;
using devices::test::ExpectSameEntries;
using numeric::ClampTo48;
using numeric::SolveStatus;
using test::AddProbe;
using test::IterateToCompletion;
using test::RecordingWindow;
using test::StampingFixture;

constexpr std::uint16_t kNominal = 0;

TEST(DCSystem, LinearCircuitMatchesTheIdealSolutionWithinTheBatcondSag) {
  StampingFixture f;
  RecordingWindow window;
  auto& v1 = f.Add(kCVSource, "V1", 10, {0, 1});
  f.Add(kResistor, "R1", 1000, {1, 2});
  f.Add(kResistor, "R2", 2000, {2, 0});
  f.Add(kCCSource, "J1", 1e-3L, {0, 2});
  f.Add(kVCVS, "E1", 3, {0, 3, 2, 0});  // V(3) = 3·V(2)
  f.Add(kResistor, "RL", 500, {3, 0});
  f.Add(kVCCS, "G1", 1e-3L, {4, 0, 1, 0});  // 1 mS·V(1) out of node 4
  f.Add(kResistor, "R4", 1000, {4, 0});
  f.Add(kResistor, "R5", 1000, {1, 5});
  f.Add(kCCCS, "F1", 2, {6, 0, 5, 0});  // twice the current through R5, out of node 6
  f.Add(kResistor, "R6", 100, {6, 0});
  f.Add(kResistor, "R7", 1000, {1, 7});
  f.Add(kCCVS, "H1", 50, {0, 8, 7, 0});  // V(8) = 50 ohm · current through R7
  f.Add(kResistor, "R8", 1000, {8, 0});

  DCSystem dc(window, f.netlist, 8, kNominal, f.host);
  EXPECT_EQ(dc.GetAnalysisTemperature(), 27);
  EXPECT_EQ(dc.GetSweepFraction(), 0.5L);
  dc.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
  dc.Reset();
  ASSERT_EQ(dc.Iterate(), IterationResult::kContinue);
  EXPECT_EQ(window.next, StepCode::MSG_QUIESCENT_DONE) << "a linear circuit converges at once";
  EXPECT_EQ(dc.JunctionLimit(), ClampTo48(0.8L));
  EXPECT_EQ(dc.Level(), 0);
  EXPECT_EQ(dc.IterationCount(), 0);

  // Ideal: V2 = (10/1k + 1 mA) / (1/1k + 1/2k).
  const Extended v2 = (10 / 1000.0L + 1e-3L) / (1 / 1000.0L + 1 / 2000.0L);
  const std::vector<Extended> ideal = {10, v2, 3 * v2, -10, 0, -2 * 10 / 1000.0L * 100, 0, 50 * 10 / 1000.0L};
  // Each Norton source and control short errs by its own current / Batcond, at most 0.44 uV here (44 mA of
  // the VCVS into 500 ohm), and carries the errors of its control, times its gain (at most 3), downstream:
  // 2 uV bounds every node.
  for (int node = 1; node <= 8; ++node) {
    EXPECT_NEAR(dc.NodeVoltage(node, 0), ideal[node - 1], 2e-6L) << "node " << node;
  }
  // The source itself sags by exactly its current / Batcond.
  const Extended delivered = dc.ComponentCurrent(v1);
  EXPECT_NEAR(delivered, (10 - v2) / 1000 + 2 * 10 / 1000.0L, 1e-9L);
  EXPECT_NEAR(dc.NodeVoltage(1, 0), 10 - delivered / f.Batcond(), 1e-11L);
  EXPECT_LT(dc.NodeVoltage(1, 0), 10);
}

TEST(DCSystem, ACircuitWithoutUnknownsConvergesAtOnce) {
  StampingFixture f;
  RecordingWindow window;
  f.Add(kResistor, "R1", 1000, {0, 0});
  DCSystem dc(window, f.netlist, 0, kNominal, f.host);
  dc.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
  dc.Reset();
  EXPECT_EQ(dc.Iterate(), IterationResult::kContinue);
  EXPECT_EQ(window.next, StepCode::MSG_QUIESCENT_DONE);
  EXPECT_TRUE(dc.Solution().Empty());
}

TEST(DCSystem, SolvesAFlattenedNetlist) {
  // Pins named, not numbered: the flattening numbers the nodes, the first name ("gnd") being the reference.
  StampingFixture f;
  const auto add = [&f](std::uint16_t type, const char* name, Extended value, const char* a, const char* b) {
    circuit::LineArguments arguments;
    arguments.name = name;
    arguments.value = value;
    arguments.pins[0] = a;
    arguments.pins[1] = b;
    f.netlist.Insert(f.registry.Create(type, arguments, f.context, f.host));
  };
  add(kCCSource, "J1", 2e-3L, "gnd", "in");
  add(kResistor, "R1", 1000, "in", "out");
  add(kResistor, "R2", 3000, "out", "gnd");
  circuit::ExplodeResult result = circuit::Explode(f.netlist, circuit::kTrialExplodeDepth, f.host);
  ASSERT_TRUE(result.flat);
  ASSERT_EQ(result.nodeCount, 2);
  RecordingWindow window;
  DCSystem dc(window, *result.flat, static_cast<SparseIndex>(result.nodeCount), kNominal, f.host);
  dc.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
  dc.Reset();
  ASSERT_EQ(dc.Iterate(), IterationResult::kContinue);
  const circuit::NetLine& r2 = *result.flat->LineAt(2);
  EXPECT_NEAR(dc.ComponentVoltage(r2), 6, 1e-10L);
  EXPECT_NEAR(dc.NodeVoltage(r2.GetNode(1), 0), 6, 1e-10L);
  EXPECT_NEAR(dc.NodeVoltage(result.flat->LineAt(1)->GetNode(1), 0), 8, 1e-10L);
  EXPECT_NEAR(dc.ComponentPower(r2), 12e-3L, 1e-12L);
}

TEST(DCSystem, RunSettingsReachEveryStamp) {
  StampingFixture f;
  RecordingWindow window;
  f.Add(kCCSource, "J1", 1, {0, 1});
  auto& r = f.Add(kResistor, "R1", 100, {1, 0});
  r.SetTc1(0.01L);
  r.SetSweepStart(100);
  r.SetSweepEnd(300);
  // Value sweep with selection 4: the sweep fraction picks 100 + 200·0.25 = 150 ohm.
  DCSystem dc(window, f.netlist, 1, circuit::mode::kValueSweep | 4, f.host);
  dc.SetAnalysisTemperature(37);
  dc.SetSweepFraction(0.25L);
  dc.Reset();
  ASSERT_EQ(dc.Iterate(), IterationResult::kContinue);
  EXPECT_NEAR(dc.NodeVoltage(1, 0), 150 * 1.1L, 1e-9L);
}

TEST(DCSystem, ReadoutClamps) {
  StampingFixture f;
  RecordingWindow window;
  auto& r1 = f.Add(kResistor, "R1", 1, {1, 0});
  auto& r2 = f.Add(kResistor, "R2", 1, {2, 0});
  f.Add(kResistor, "R4", 1, {4, 0});
  DCSystem dc(window, f.netlist, 4, kNominal, f.host);
  dc.Reset();
  dc.Solution().SetEntry(1, 2e15L);
  dc.Solution().SetEntry(2, -3e20L);
  dc.Solution().SetEntry(4, 1.0L / 3);
  struct Case {
    int i, j;
    Extended expected;
  };
  for (const Case& c : std::vector<Case>{{1, 0, 1e15L},
                                         {2, 0, -1e15L},
                                         {3, 0, 0},
                                         {1, 1, 0},
                                         {0, 0, 0},
                                         {0, 1, -1e15L},
                                         {1, 2, 1e15L},
                                         {4, 0, ClampTo48(1.0L / 3)}}) {
    EXPECT_EQ(dc.NodeVoltage(c.i, c.j), c.expected) << c.i << "," << c.j;
  }
  EXPECT_NE(dc.NodeVoltage(4, 0), 1.0L / 3) << "stored at 6-byte precision";
  EXPECT_EQ(dc.ComponentVoltage(r1), 1e15L);
  EXPECT_EQ(dc.ComponentCurrent(r1), 1e15L);
  EXPECT_EQ(dc.ComponentPower(r1), ClampTo48(1e30L)) << "the product of two clamped readouts is not clamped";
  EXPECT_EQ(dc.ComponentPower(r2), ClampTo48(1e30L));
}

TEST(DCSystem, SingularSystemsNameTheirNode) {
  struct Case {
    const char* label;
    SolveStatus status;
    int node;
    std::function<void(StampingFixture&)> build;
  };
  const std::vector<Case> cases = {
      // The current source's entry in B gives the work copy a row without a pivot.
      {"a node reached only by a current source", SolveStatus::kSmallPivot, 2,
       [](StampingFixture& f) {
         f.Add(kResistor, "R1", 1000, {1, 0});
         f.Add(kCCSource, "J1", 1e-3L, {1, 2});
         f.Add(kResistor, "R3", 1000, {3, 0});
       }},
      {"a node nothing stamps", SolveStatus::kMissingRow, 2,
       [](StampingFixture& f) {
         f.Add(kResistor, "R1", 1000, {1, 0});
         f.Add(kResistor, "R3", 1000, {3, 0});
       }},
      {"a part without a DC path to the reference", SolveStatus::kSmallPivot, 3,
       [](StampingFixture& f) {
         f.Add(kResistor, "R1", 1000, {1, 0});
         f.Add(kResistor, "R2", 1000, {2, 3});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StampingFixture f;
    RecordingWindow window;
    c.build(f);
    DCSystem dc(window, f.netlist, 3, kNominal, f.host);
    dc.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
    dc.Reset();
    const SolveOutcome outcome = dc.SolveLinear();
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.row, c.node);
    window.next = StepCode::MSG_ITERATE;
    EXPECT_EQ(dc.Iterate(), IterationResult::kSingular);
    EXPECT_EQ(dc.LastSolve(), outcome);
    EXPECT_EQ(window.next, StepCode::MSG_ITERATE) << "the analysis decides what follows";
    EXPECT_EQ(dc.Level(), 0);
    EXPECT_EQ(dc.IterationCount(), 0);
    EXPECT_EQ(dc.IterationLimit(), 15);
  }
}

Extended LimitAt(int level) { return ClampTo48(0.8L * std::pow(0.97L, level)); }

TEST(DCSystem, IterationControlExhaustsEveryLevel) {
  StampingFixture f;
  RecordingWindow window;
  f.Add(kResistor, "R1", 1000, {1, 0});
  auto& probe = AddProbe(f);
  probe.converges = [](Extended) { return false; };
  DCSystem dc(window, f.netlist, 1, kNominal, f.host);
  dc.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
  dc.Reset();
  int iterations = 0;
  IterationResult result = IterationResult::kContinue;
  while (result == IterationResult::kContinue && iterations < 1000) {
    result = dc.Iterate();
    ++iterations;
    if (result == IterationResult::kContinue) {
      EXPECT_EQ(window.next, StepCode::MSG_ITERATE);
    }
  }
  // Levels 0, 9, ..., 126 and 135 get 15 iterations each; the level beyond 126 is the failure.
  EXPECT_EQ(result, IterationResult::kNoConvergence);
  EXPECT_EQ(iterations, 16 * 15);
  ASSERT_EQ(probe.limits.size(), 16u * 15);
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(probe.limits[static_cast<std::size_t>(k * 15)], LimitAt(9 * k), 1e-11L) << "level " << 9 * k;
    EXPECT_EQ(probe.limits[static_cast<std::size_t>(k * 15 + 14)], probe.limits[static_cast<std::size_t>(k * 15)]);
  }
  EXPECT_EQ(window.next, StepCode::MSG_QUIESCENT_DONE);
  EXPECT_EQ(dc.Level(), 0);
  EXPECT_FALSE(dc.LevelTried(0));
  EXPECT_EQ(dc.IterationLimit(), 15);
}

TEST(DCSystem, IterationControlStepsDownFromTheDampedSolution) {
  StampingFixture f;
  RecordingWindow window;
  f.Add(kResistor, "R1", 1000, {1, 0});
  auto& probe = AddProbe(f);
  bool settled = false;
  probe.converges = [&settled](Extended limit) {
    settled = settled || limit < 0.7L;
    return settled;
  };
  DCSystem dc(window, f.netlist, 1, kNominal, f.host);
  dc.SetCompletionStep(StepCode::MSG_AC_START);
  dc.Reset();
  EXPECT_EQ(IterateToCompletion(dc, window), IterationResult::kContinue);
  EXPECT_EQ(window.next, StepCode::MSG_AC_START);
  // 15 iterations at 0.8 V, then one converged iteration at each of the levels 9, 8, ..., 0.
  std::vector<Extended> expected(15, LimitAt(0));
  for (int level = 9; level >= 0; --level) expected.push_back(LimitAt(level));
  ASSERT_EQ(probe.limits.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(probe.limits[k], expected[k], 1e-11L) << k;
  EXPECT_EQ(probe.limits.front(), ClampTo48(0.8L));
  EXPECT_EQ(probe.limits.back(), ClampTo48(0.8L));
  EXPECT_EQ(dc.IterationLimit(), 15);
  EXPECT_FALSE(dc.LevelTried(0));
}

TEST(DCSystem, IterationControlFailsOnReturningToAFailedLevel) {
  StampingFixture f;
  RecordingWindow window;
  f.Add(kResistor, "R1", 1000, {1, 0});
  auto& probe = AddProbe(f);
  probe.converges = [](Extended limit) { return limit < 0.7L; };  // levels 5 and above
  DCSystem dc(window, f.netlist, 1, kNominal, f.host);
  dc.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
  dc.Reset();
  int iterations = 0;
  IterationResult result = IterationResult::kContinue;
  std::uint16_t limitAtLevel4 = 0;
  while (result == IterationResult::kContinue && iterations < 1000) {
    result = dc.Iterate();
    ++iterations;
    if (dc.Level() == 4) limitAtLevel4 = dc.IterationLimit();
  }
  // 15 at level 0; levels 9..5; 80 at level 4; levels 13..5; 80 again at level 4, already tried.
  EXPECT_EQ(result, IterationResult::kNoConvergence);
  EXPECT_EQ(iterations, 15 + 5 + 80 + 9 + 80);
  EXPECT_EQ(limitAtLevel4, 80);
}

// A nonlinear circuit of voltage-controlled laws (conductance, square law, controlled-source polynomial),
// a current-controlled resistor law, reactive elements in their DC form and every source.
void BuildNonlinear(StampingFixture& f, bool withCurrentControlled) {
  f.Add(kCVSource, "V1", 2, {0, 1});
  f.Add(kResistor, "R1", 100, {1, 2});
  f.Add(kConductance, "G1", 0.01L, {2, 0}, "(1 0.5 Sym)");
  f.Add(kSquareLaw, "Q1", 0.01L, {2, 3});
  f.Add(kResistor, "R3", 50, {3, 0});
  f.Add(kVCCS, "G2", 1e-3L, {4, 0, 2, 0}, "(0.1 1 0.2)");
  f.Add(kResistor, "R4", 1000, {4, 0});
  f.Add(kCCCS, "F1", 0.5L, {5, 0, 4, 0});
  f.Add(kResistor, "R5", 200, {5, 0});
  f.Add(kCapacitor, "C1", 1e-6L, {2, 5});
  f.Add(kInductor, "L1", 1e-3L, {3, 6});
  f.Add(kResistor, "R6", 10, {6, 0});
  f.Add(kCCSource, "J1", 1e-3L, {0, 5});
  if (withCurrentControlled) f.Add(kResistor, "R7", 100, {1, 6}, "(1 0.2 0.05)");
}

TEST(DCSystem, NewtonUpdatesLeaveTheMatrixOfAFreshAssembly) {
  StampingFixture a;
  StampingFixture b;
  BuildNonlinear(a, false);
  BuildNonlinear(b, false);
  RecordingWindow windowA;
  RecordingWindow windowB;
  DCSystem dcA(windowA, a.netlist, 6, kNominal, a.host);
  DCSystem dcB(windowB, b.netlist, 6, kNominal, b.host);
  dcA.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
  dcA.Reset();
  ASSERT_EQ(IterateToCompletion(dcA, windowA), IterationResult::kContinue);
  ASSERT_EQ(windowA.next, StepCode::MSG_QUIESCENT_DONE);
  ASSERT_GT(a.netlist.Count(), 0u);

  // The same laws linearised once at A's final solution, straight from the full DC stamp.
  dcB.Reset();
  dcB.Solution() = dcA.Solution();
  bool converged = true;
  dcB.ConvergencePass(converged);
  ExpectSameEntries(Entries(dcB.Matrix()), Entries(dcA.Matrix()), 1e-12L);
  ExpectSameEntries(Entries(dcB.RightHandSide()), Entries(dcA.RightHandSide()), 1e-12L);
}

TEST(DCSystem, IncrementalStampsEqualWhatTheElementsRecorded) {
  StampingFixture f;
  BuildNonlinear(f, true);
  RecordingWindow window;
  DCSystem dc(window, f.netlist, 6, kNominal, f.host);
  dc.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
  dc.Reset();
  ASSERT_EQ(IterateToCompletion(dc, window), IterationResult::kContinue);
  SparseMatrix m;
  SparseRow b;
  AssembleRecorded(f.netlist, f.Batcond(), f.GSurface(), m, b);
  ExpectSameEntries(Entries(m), Entries(dc.Matrix()), 1e-12L);
  ExpectSameEntries(Entries(b), Entries(dc.RightHandSide()), 1e-12L);
  // And the solution satisfies the nonlinear laws: the square law carries K·V·|V| at its own voltage.
  const auto& q = dynamic_cast<const Component&>(*f.netlist.LineAt(3));
  const Extended v = dc.ComponentVoltage(q);
  EXPECT_NEAR(dc.ComponentCurrent(q), 0.01L * v * std::fabs(v), 1e-9L);
}

TEST(DCSystem, ReSolvingAnUnchangedMatrixGivesTheSameBits) {
  StampingFixture a;
  StampingFixture b;
  for (StampingFixture* f : {&a, &b}) {
    f->Add(kCVSource, "V1", 1, {0, 1});
    f->Add(kResistor, "R1", 330, {1, 2});
    f->Add(kResistor, "R2", 470, {2, 3});
    f->Add(kResistor, "R3", 1000, {3, 0});
    f->Add(kResistor, "R4", 220, {2, 0});
  }
  RecordingWindow window;
  DCSystem reuse(window, a.netlist, 3, kNominal, a.host);
  DCSystem plain(window, b.netlist, 3, kNominal, b.host);
  plain.SetFactorizationReuse(false);
  reuse.Reset();
  plain.Reset();
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(reuse.SolveLinear());
    ASSERT_TRUE(plain.SolveLinear());
    EXPECT_EQ(reuse.Solution(), plain.Solution());
    const auto node = static_cast<numeric::SparseIndex>(k % 3 + 1);
    for (DCSystem* dc : {&reuse, &plain}) dc->RightHandSide().AddToEntry(node, 1e-3L / 7);
  }
  EXPECT_EQ(reuse.ReusedSolves(), 3u);
  EXPECT_EQ(plain.ReusedSolves(), 0u);
  // A changed matrix is factored again in place while the pivots stay; an entry that takes the first pivot
  // from row 1 makes it eliminate a work copy, whose pivots the next change keeps; the last one adds an entry,
  // a new pattern, which is ordered and eliminated afresh.
  struct Change {
    numeric::SparseIndex row, column;
    Extended x;
    std::uint64_t refactored;
  };
  const Change changes[] = {{2, 2, 1e-4L, 1}, {2, 1, -1e6L, 1}, {3, 3, 1e-3L, 2}, {3, 1, 5e-4L, 2}};
  for (const Change& change : changes) {
    for (DCSystem* dc : {&reuse, &plain}) dc->Matrix().AddToMatrixEntry(change.row, change.column, change.x);
    ASSERT_TRUE(reuse.SolveLinear());
    ASSERT_TRUE(plain.SolveLinear());
    EXPECT_EQ(reuse.Solution(), plain.Solution()) << change.row << "," << change.column;
    EXPECT_EQ(reuse.RefactoredSolves(), change.refactored) << change.row << "," << change.column;
  }
  EXPECT_EQ(reuse.ReusedSolves(), 3u);
  EXPECT_EQ(plain.RefactoredSolves(), 0u);
}

// The per-pass lists hold exactly the lines whose operation is not idle, and follow a line replaced at its
// place even when the number of lines stays the same.
TEST(IdleLineCache, ListsTheActiveLinesAndFollowsReplacedLines) {
  StampingFixture f;
  f.Add(kCVSource, "V1", 1, {0, 1});
  auto& r1 = f.Add(kResistor, "R1", 1000, {1, 2});
  f.Add(kCapacitor, "C1", 1e-9L, {2, 0});
  f.Add(kZener, "Z1", 5.1L, {2, 0});
  IdleLineCache cache;
  const auto newtonIndexes = [](const IdleLineCache::ActiveLines& active) {
    std::vector<std::size_t> indexes;
    for (const auto& line : active.newton) indexes.push_back(line.index);
    return indexes;
  };
  const IdleLineCache::ActiveLines& before = cache.Active(f.netlist.Lines());
  EXPECT_EQ(before.history, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(before.timeSource, (std::vector<std::size_t>{3}));
  EXPECT_EQ(newtonIndexes(before), (std::vector<std::size_t>{1, 2, 3}));

  f.netlist.Erase(&r1);
  f.Add(kCapacitor, "C2", 1e-9L, {1, 0});
  ASSERT_EQ(f.netlist.Count(), 4u);
  const IdleLineCache::ActiveLines& after = cache.Active(f.netlist.Lines());
  EXPECT_EQ(after.history, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(after.timeSource, (std::vector<std::size_t>{2}));
  EXPECT_EQ(newtonIndexes(after), (std::vector<std::size_t>{1, 2, 3}));
}

}  // namespace
}  // namespace voltrace::analyses
