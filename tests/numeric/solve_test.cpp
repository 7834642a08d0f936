#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numeric/gaussian_elimination.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric {
namespace {

// Rows of a dense augmented matrix; zeros are left out.
SparseMatrix Augmented(const std::vector<std::vector<Extended>>& rows) {
  SparseMatrix w;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      w.SetMatrixEntry(static_cast<SparseIndex>(r + 1), static_cast<SparseIndex>(c + 1), rows[r][c]);
    }
  }
  return w;
}

// The solution of the 3×3 system m·x = b by a full elimination, for comparison with a factorization's.
SparseRow FullSolve3(const SparseMatrix& m, const SparseRow& b) {
  SparseMatrix w;
  CopyBlockNew(w, m, 1, 3, 1, 3, false);
  VectorToColumn(w, b, 1, 3, 4, false);
  EXPECT_TRUE(Solve(w, 3, 4));
  SparseRow x;
  ColumnToVector(x, w, 4, 1, 3);
  return x;
}

std::vector<Extended> Column(const SparseMatrix& w, SparseIndex column, SparseIndex order) {
  SparseRow x;
  ColumnToVector(x, w, column, 1, order);
  std::vector<Extended> values;
  for (SparseIndex i = 1; i <= order; ++i) {
    values.push_back(x.GetEntry(i));
  }
  return values;
}

TEST(SolveTest, TwoByTwoWithExactSolution) {
  SparseMatrix w = Augmented({{2, 1, 4}, {1, 3, 7}});
  ASSERT_TRUE(Solve(w, 2, 3));
  EXPECT_EQ(Column(w, 3, 2), (std::vector<Extended>{1, 2}));
}

TEST(SolveTest, ThreeByThreeWithSeveralRightHandSides) {
  // A = [[4, -2, 1], [-2, 4, -2], [1, -2, 4]]; the right-hand sides are A(1,2,3), A(1,0,0) and 0.
  SparseMatrix w = Augmented({{4, -2, 1, 3, 4, 0}, {-2, 4, -2, 0, -2, 0}, {1, -2, 4, 9, 1, 0}});
  ASSERT_TRUE(Solve(w, 3, 6));
  const std::vector<Extended> first = Column(w, 4, 3);
  const std::vector<Extended> second = Column(w, 5, 3);
  const std::vector<Extended> expectedFirst = {1, 2, 3};
  const std::vector<Extended> expectedSecond = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(static_cast<double>(first[i]), static_cast<double>(expectedFirst[i]), 1e-15);
    EXPECT_NEAR(static_cast<double>(second[i]), static_cast<double>(expectedSecond[i]), 1e-15);
  }
  for (SparseIndex r = 1; r <= 3; ++r) {
    EXPECT_FALSE(w.Row(r)->HasEntry(6)) << "a zero right-hand side stays without entries";
  }
}

TEST(SolveTest, ZeroLeadingPivotSwapsTheRows) {
  SparseMatrix w = Augmented({{0, 2, 6}, {4, 1, 11}});
  ASSERT_TRUE(Solve(w, 2, 3));
  // The rows were exchanged: row 1 now holds the old row 2.
  EXPECT_EQ(w.GetMatrixEntry(1, 1), 4);
  EXPECT_EQ(Column(w, 3, 2), (std::vector<Extended>{2, 3}));
}

TEST(SolveTest, PivotingSavesWhatANaiveEliminationLoses) {
  // Without the swap the multiplier 1e20 wipes out the second row and x1 comes out as 0.
  SparseMatrix w = Augmented({{1e-20L, 1, 1}, {1, 1, 2}});
  ASSERT_TRUE(Solve(w, 2, 3));
  const std::vector<Extended> x = Column(w, 3, 2);
  EXPECT_NEAR(static_cast<double>(x[0]), 1.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(x[1]), 1.0, 1e-15);
}

TEST(SolveTest, TiesKeepTheEarlierRowAndOnlyALargerMagnitudeWins) {
  SparseMatrix tie = Augmented({{-2, 1, 0, 1}, {2, 3, 0, 1}, {0, 0, 1, 1}});
  ASSERT_TRUE(Solve(tie, 3, 4));
  EXPECT_EQ(tie.GetMatrixEntry(1, 2), 1) << "equal magnitude: no swap";

  SparseMatrix later = Augmented({{1, 1, 0, 1}, {3, 2, 0, 1}, {-3, 5, 1, 1}});
  ASSERT_TRUE(Solve(later, 3, 4));
  EXPECT_EQ(later.GetMatrixEntry(1, 2), 2) << "the first of the two largest rows is the pivot";
}

TEST(SolveTest, PivotThreshold) {
  struct Case {
    Extended pivot;
    bool solvable;
  };
  const Case cases[] = {
      {1e-25L, true},
      {-1e-25L, true},
      {std::nextafter(1e-25L, Extended{0}), false},
      {1e-26L, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.pivot));
    SparseMatrix w = Augmented({{1, 0, 1}, {0, c.pivot, c.pivot}});
    const SolveOutcome outcome = Solve(w, 2, 3);
    if (c.solvable) {
      ASSERT_TRUE(outcome);
      EXPECT_EQ(w.GetMatrixEntry(2, 3), 1);
    } else {
      EXPECT_EQ(outcome, (SolveOutcome{SolveStatus::kSmallPivot, 2}));
    }
  }
}

TEST(SolveTest, MissingRowFailsAndNamesTheLowestMissingRow) {
  SparseMatrix w = Augmented({{1, 0, 0, 0, 1}});
  w.SetMatrixEntry(4, 4, 1);
  EXPECT_EQ(Solve(w, 4, 5), (SolveOutcome{SolveStatus::kMissingRow, 2}));
  EXPECT_EQ(w.GetMatrixEntry(1, 5), 1) << "nothing was eliminated";

  SparseMatrix high;
  high.SetMatrixEntry(1000, 1000, 1);
  EXPECT_EQ(Solve(high, 1000, 1001), (SolveOutcome{SolveStatus::kMissingRow, 1}));
}

TEST(SolveTest, RowCancelledToNothingIsSingularNotMissing) {
  // The assembled matrix of a node whose stamps cancel: the copy keeps the empty row.
  SparseMatrix m;
  m.AddToMatrixEntry(1, 1, 1);
  m.AddToMatrixEntry(2, 2, 0.5L);
  m.AddToMatrixEntry(2, 2, -0.5L);
  SparseMatrix w;
  CopyBlockNew(w, m, 1, 2, 1, 2, false);
  ASSERT_TRUE(w.RowExists(2));
  EXPECT_EQ(Solve(w, 2, 3), (SolveOutcome{SolveStatus::kSmallPivot, 2}));
}

TEST(SolveTest, FloatingNodeStallsOnItsColumn) {
  // Nodes 1 and 2 joined by a conductance with no path to the reference.
  SparseMatrix w = Augmented({{1, -1, 1}, {-1, 1, -1}});
  EXPECT_EQ(Solve(w, 2, 3), (SolveOutcome{SolveStatus::kSmallPivot, 2}));
}

TEST(SolveTest, EliminationLeavesTheEntryBelowThePivotAndCancelsFillIn) {
  // Row 2 minus row 1 makes W[2,3] exactly 0: the entry goes, W[2,1] stays.
  SparseMatrix w = Augmented({{2, 1, 1, 4}, {2, 3, 1, 6}, {0, 0, 1, 1}});
  ASSERT_TRUE(Solve(w, 3, 4));
  EXPECT_EQ(w.GetMatrixEntry(2, 1), 2);
  EXPECT_FALSE(w.Row(2)->HasEntry(3));
  EXPECT_EQ(Column(w, 4, 3), (std::vector<Extended>{1, 1, 1}));
}

TEST(SolveTest, UpdateThatUnderflowsToZeroCreatesNoEntry) {
  // -h * W[1,2] = -(1e-1000 * 1e-4000) is 0 in extended precision: row 2 gets no entry at column 2.
  SparseMatrix w = Augmented({{1, 1e-4000L, 0, 1}, {1e-1000L, 0, 1, 1}, {0, 1, 0, 1}});
  ASSERT_TRUE(Solve(w, 3, 4));
  EXPECT_EQ(w.GetMatrixEntry(3, 1), 1e-1000L) << "the old row 2, moved below the new pivot row";
  EXPECT_FALSE(w.Row(3)->HasEntry(2));
}

TEST(SolveTest, EmptySystemSucceeds) {
  SparseMatrix w;
  EXPECT_TRUE(Solve(w, 0, 1));
}

// Tridiagonal chains at the top of the index range: order 65534 with its right-hand side in column 65535, the
// largest complex system of 32767 nodes. Each row sums to 1 + 2 = 3 ... so x = 1 everywhere.
TEST(SolveTest, LongChainAtTheTopOfTheIndexRange) {
  for (const int order : {41, 1000, 65534}) {
    SCOPED_TRACE(order);
    const auto n = static_cast<SparseIndex>(order);
    SparseMatrix w;
    for (int i = 1; i <= order; ++i) {
      const auto r = static_cast<SparseIndex>(i);
      Extended sum = 4;
      w.SetMatrixEntry(r, r, 4);
      if (i > 1) {
        w.SetMatrixEntry(r, static_cast<SparseIndex>(i - 1), -1);
        sum -= 1;
      }
      if (i < order) {
        w.SetMatrixEntry(r, static_cast<SparseIndex>(i + 1), -1);
        sum -= 1;
      }
      w.SetMatrixEntry(r, static_cast<SparseIndex>(n + 1), sum);
    }
    ASSERT_TRUE(Solve(w, n, static_cast<SparseIndex>(n + 1)));
    for (const Extended x : Column(w, static_cast<SparseIndex>(n + 1), n)) {
      ASSERT_NEAR(static_cast<double>(x), 1.0, 1e-15);
    }
  }
}

TEST(FactorizationTest, SolvesNewRightHandSidesLikeAFullSolve) {
  SparseMatrix m = Augmented({{0, 2, 1}, {4, 1, 0}, {1, 1, 3}});
  const auto fullSolve = [&m](const SparseRow& b) { return FullSolve3(m, b); };
  SparseRow b;
  b.SetEntry(1, 3);
  b.SetEntry(3, -1);
  SparseMatrix w;
  CopyBlockNew(w, m, 1, 3, 1, 3, false);
  VectorToColumn(w, b, 1, 3, 4, false);
  Factorization f;
  ASSERT_TRUE(f.Factor(w, 3, 4));
  ASSERT_TRUE(f.Valid());

  SparseRow x;
  ASSERT_TRUE(f.SolveFor(b, x));
  EXPECT_EQ(x, fullSolve(b));
  SparseRow other;
  other.SetEntry(2, 0.7L);
  ASSERT_TRUE(f.SolveFor(other, x));
  EXPECT_EQ(x, fullSolve(other));
  ASSERT_TRUE(f.SolveFor(SparseRow{}, x));
  EXPECT_TRUE(x.Empty());
}

TEST(FactorizationTest, FailedFactorLeavesNothingToSolveWith) {
  SparseMatrix w = Augmented({{1, 1, 1}, {1, 1, 1}});
  Factorization f;
  EXPECT_EQ(f.Factor(w, 2, 3), (SolveOutcome{SolveStatus::kSmallPivot, 2}));
  EXPECT_FALSE(f.Valid());
  SparseRow x;
  x.SetEntry(1, 5);
  EXPECT_FALSE(f.SolveFor(x, x));
  EXPECT_EQ(x.GetEntry(1), 5);
}

// A factorization made again in place holds zeros where entries of the kept pattern are absent now; they must
// act as absent, which shows only beside an infinite value (0 times infinity is NaN, an absent term is nothing).
TEST(FactorizationTest, RefactoredPatternZerosActAsAbsentEntries) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  struct Case {
    const char* what;
    std::vector<std::vector<Extended>> first, changed;
    std::vector<Extended> b, expected;
  };
  const Case cases[] = {
      // Entry (1,2) of the upper triangle is gone while x2 is infinite.
      {"upper entry", {{1, 1}, {0, 1}}, {{1, 0}, {0, 1}}, {1, inf}, {1, inf}},
      // Row 2 no longer has an entry below the first pivot, whose row holds an infinity in column 3.
      {"multiplier source",
       {{2, 0, 1}, {1, 4, 0}, {0, 0, 4}},
       {{2, 0, inf}, {0, 4, 0}, {0, 0, 4}},
       {1, 1, 1},
       {-inf, 0.25L, 0.25L}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto n = static_cast<SparseIndex>(c.first.size());
    const SparseMatrix first = Augmented(c.first);
    SparseMatrix w = first;
    Factorization f;
    ASSERT_TRUE(f.Factor(w, n, n));
    // The pattern is taken from the matrix the first Refactor sees.
    ASSERT_TRUE(f.Refactor(first));
    const SparseMatrix changed = Augmented(c.changed);
    ASSERT_TRUE(f.Refactor(changed));
    SparseRow b;
    for (SparseIndex i = 1; i <= n; ++i) b.SetEntry(i, c.b[i - 1]);
    SparseRow x;
    ASSERT_TRUE(f.SolveFor(b, x));
    for (SparseIndex i = 1; i <= n; ++i) EXPECT_EQ(x.GetEntry(i), c.expected[i - 1]) << i;
  }
}

TEST(FactorizationTest, RefactorNeedsAPivotSequenceAndEveryRow) {
  SparseMatrix m = Augmented({{2, 1}, {1, 3}});
  Factorization f;
  EXPECT_FALSE(f.Refactor(m));  // nothing factored yet
  SparseMatrix w = m;
  ASSERT_TRUE(f.Factor(w, 2, 2));
  SparseMatrix missing = Augmented({{2, 1}});
  EXPECT_FALSE(f.Refactor(missing));
  EXPECT_FALSE(f.Valid());
  EXPECT_FALSE(f.Refactor(m));  // the failure dropped the sequence

  w = m;
  ASSERT_TRUE(f.Factor(w, 2, 2));
  m.AddToMatrixEntry(2, 2, 1);
  ASSERT_TRUE(f.Refactor(m));
  SparseRow b;
  b.SetEntry(1, 3);
  b.SetEntry(2, 5);
  SparseRow x;
  ASSERT_TRUE(f.SolveFor(b, x));
  // 2 x1 + x2 = 3, x1 + 4 x2 = 5.
  EXPECT_NEAR(x.GetEntry(1), 1, 1e-18L);
  EXPECT_NEAR(x.GetEntry(2), 1, 1e-18L);
  // A pivot that moves to row 2 is refused.
  m.AddToMatrixEntry(2, 1, 9);
  EXPECT_FALSE(f.Refactor(m));
  EXPECT_FALSE(f.Valid());
}

// A matrix whose pivots move between two sequences is refactored through the pattern kept for each, with the
// bits of a full elimination; a sequence never factored is still refused.
TEST(FactorizationTest, RefactorReturnsToTheSequenceOfAnEarlierFactor) {
  const SparseMatrix diagonal = Augmented({{4, 1, 1}, {1, 3, 1}, {1, 1, 5}});
  const SparseMatrix swapped = Augmented({{1, 1, 1}, {4, 3, 1}, {1, 1, 5}});
  const SparseMatrix unseen = Augmented({{1, 1, 1}, {1, 1, 2}, {4, 1, 5}});
  SparseRow b;
  b.SetEntry(1, 1);
  b.SetEntry(2, -2);
  b.SetEntry(3, 0.3L);
  const auto fullSolve = [&b](const SparseMatrix& m) { return FullSolve3(m, b); };
  Factorization f;
  for (const SparseMatrix* m : {&diagonal, &swapped}) {
    SparseMatrix w = *m;
    ASSERT_TRUE(f.Factor(w, 3, 3));
    ASSERT_TRUE(f.Refactor(*m));
  }
  for (const SparseMatrix* m : {&diagonal, &swapped, &diagonal}) {
    ASSERT_TRUE(f.Refactor(*m));
    SparseRow x;
    ASSERT_TRUE(f.SolveFor(b, x));
    EXPECT_EQ(x, fullSolve(*m));
  }
  EXPECT_FALSE(f.Refactor(unseen));
  EXPECT_FALSE(f.Valid());
}

}  // namespace
}  // namespace voltrace::numeric
