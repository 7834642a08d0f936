#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numeric/fill_reducing_ordering.h"
#include "numeric/gaussian_elimination.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric {
namespace {

// The nodal matrix of a supply rail (node 1) feeding `loads` nodes, each through 1 mS and with 2 mS to ground,
// neighbouring loads joined by 0.5 mS; the rail is held by a 1e5 S source. Node 1 numbered first is the order
// that fills every row.
SparseMatrix Rail(SparseIndex loads) {
  SparseMatrix m;
  const auto conductance = [&m](SparseIndex a, SparseIndex b, Extended g) {
    m.AddToMatrixEntry(a, a, g);
    if (b != 0) {
      m.AddToMatrixEntry(b, b, g);
      m.AddToMatrixEntry(a, b, -g);
      m.AddToMatrixEntry(b, a, -g);
    }
  };
  conductance(1, 0, 1e5L);
  for (SparseIndex k = 2; k <= loads + 1; ++k) {
    conductance(1, k, 1e-3L);
    conductance(k, 0, 2e-3L);
    if (k > 2) conductance(static_cast<SparseIndex>(k - 1), k, 5e-4L);
  }
  return m;
}

SparseRow RailSources(SparseIndex order) {
  SparseRow b;
  b.SetEntry(1, 5e5L);
  for (SparseIndex k = 3; k <= order; k += 7) b.SetEntry(k, 1e-4L * k);
  return b;
}

// Work copy of rows and columns 1..order with b in column order + 1.
SparseMatrix WorkCopy(const SparseMatrix& m, SparseIndex order, const SparseRow& b) {
  SparseMatrix w;
  CopyBlockNew(w, m, 1, order, 1, order, false);
  VectorToColumn(w, b, 1, order, static_cast<SparseIndex>(order + 1), false);
  return w;
}

SparseRow SolutionColumn(const SparseMatrix& w, SparseIndex order) {
  SparseRow x;
  ColumnToVector(x, w, static_cast<SparseIndex>(order + 1), 1, order);
  return x;
}

void ExpectSameWithinRounding(const SparseRow& a, const SparseRow& b, SparseIndex order) {
  for (SparseIndex i = 1; i <= order; ++i) {
    const Extended x = a.GetEntry(i);
    const Extended y = b.GetEntry(i);
    EXPECT_LE(std::fabs(x - y), 1e-15L * std::max(std::fabs(x), std::fabs(y)) + 1e-30L) << "unknown " << i;
  }
}

TEST(FillReducingOrdering, RailFactorsWithLinearFillAndTheNaturalOrdersSolution) {
  // In natural order the rail's row fills the whole matrix: about n²/2 factor entries.
  const SparseIndex loads = 400;
  const auto n = static_cast<SparseIndex>(loads + 1);
  const SparseMatrix m = Rail(loads);
  const SparseRow b = RailSources(n);
  SparseMatrix natural = WorkCopy(m, n, b);
  Factorization plain;
  ASSERT_TRUE(plain.Factor(natural, n, static_cast<SparseIndex>(n + 1)));
  EXPECT_GT(plain.FactorEntries(), std::size_t{n} * n / 3);

  SparseMatrix ordered = WorkCopy(m, n, b);
  Factorization f(OrderingMethod::kMinimumDegree);
  ASSERT_TRUE(f.Factor(ordered, n, static_cast<SparseIndex>(n + 1)));
  EXPECT_LT(f.FactorEntries(), std::size_t{5} * n);
  EXPECT_FALSE(f.CurrentOrdering().IsNatural());
  EXPECT_EQ(f.CurrentOrdering().OldToNew(1), n) << "the rail goes last";
  ExpectSameWithinRounding(SolutionColumn(ordered, n), SolutionColumn(natural, n), n);

  SparseRow x;
  ASSERT_TRUE(f.SolveFor(b, x));
  EXPECT_EQ(x, SolutionColumn(ordered, n)) << "the replay gives the elimination's bits";
}

TEST(FillReducingOrdering, FillAndKeptPatternGrowLinearlyWithTheRail) {
  std::vector<std::size_t> entries, slots;
  for (const SparseIndex loads : {1000, 4000, 16000}) {
    const auto n = static_cast<SparseIndex>(loads + 1);
    const SparseMatrix m = Rail(loads);
    SparseMatrix w = WorkCopy(m, n, RailSources(n));
    Factorization f(OrderingMethod::kMinimumDegree);
    ASSERT_TRUE(f.Factor(w, n, static_cast<SparseIndex>(n + 1)));
    ASSERT_TRUE(f.Refactor(m));
    entries.push_back(f.FactorEntries());
    slots.push_back(f.PatternSlots() + f.PatternWrites());
    EXPECT_LT(f.FactorEntries(), std::size_t{5} * n);
    EXPECT_LT(f.PatternSlots() + f.PatternWrites(), std::size_t{12} * n);
  }
  for (std::size_t k = 1; k < entries.size(); ++k) {
    EXPECT_LT(entries[k], 5 * entries[k - 1]) << "four times the nodes";
    EXPECT_LT(slots[k], 5 * slots[k - 1]) << "four times the nodes";
  }
}

TEST(FillReducingOrdering, RefactorGivesFactorsBitsAndRefusesAChangedPattern) {
  const SparseIndex n = 301;
  SparseMatrix m = Rail(300);
  const SparseRow b = RailSources(n);
  SparseMatrix w = WorkCopy(m, n, b);
  Factorization f(OrderingMethod::kMinimumDegree);
  ASSERT_TRUE(f.Factor(w, n, static_cast<SparseIndex>(n + 1)));
  const Ordering first = f.CurrentOrdering();

  std::mt19937 random(7);
  std::uniform_real_distribution<double> change(1e-5, 1e-3);
  for (int round = 0; round < 5; ++round) {
    for (SparseIndex k = 2; k <= n; k += 13) m.AddToMatrixEntry(k, k, change(random));
    ASSERT_TRUE(f.Refactor(m)) << round;
    SparseRow x;
    ASSERT_TRUE(f.SolveFor(b, x));
    SparseMatrix fresh = WorkCopy(m, n, b);
    Factorization reference(OrderingMethod::kMinimumDegree);
    ASSERT_TRUE(reference.Factor(fresh, n, static_cast<SparseIndex>(n + 1)));
    EXPECT_EQ(x, SolutionColumn(fresh, n)) << round;
    EXPECT_EQ(f.CurrentOrdering(), first);
  }
  // A new entry is a new pattern: Refactor leaves it to Factor, which orders the new pattern.
  m.AddToMatrixEntry(5, 200, -1e-4L);
  EXPECT_FALSE(f.Refactor(m));
  EXPECT_FALSE(f.Valid());
  SparseMatrix again = WorkCopy(m, n, b);
  ASSERT_TRUE(f.Factor(again, n, static_cast<SparseIndex>(n + 1)));
  ASSERT_TRUE(f.Refactor(m));
}

// Singular systems keep their verdict in any order, and the unknown the elimination stalled on is named in the
// original numbering; a missing row is the lowest one, as in node-number order.
TEST(FillReducingOrdering, SingularVerdictsAndStalledUnknownsInOriginalNumbering) {
  struct Case {
    const char* what;
    SolveStatus status;
    std::vector<SparseIndex> stalls;  // the unknowns the stall may name
    void (*spoil)(SparseMatrix& m, SparseRow& b);
  };
  const Case cases[] = {
      {"a node reached only by a source", SolveStatus::kSmallPivot, {60},
       [](SparseMatrix& m, SparseRow& b) {
         m.AddToMatrixEntry(59, 59, 1e-3L);
         b.SetEntry(60, 1e-3L);
       }},
      {"rows nothing stamps", SolveStatus::kMissingRow, {41}, [](SparseMatrix&, SparseRow&) {}},
      {"a part without a path to the reference", SolveStatus::kSmallPivot, {59, 60},
       [](SparseMatrix& m, SparseRow&) {
         m.AddToMatrixEntry(59, 59, 1e-3L);
         m.AddToMatrixEntry(60, 60, 1e-3L);
         m.AddToMatrixEntry(59, 60, -1e-3L);
         m.AddToMatrixEntry(60, 59, -1e-3L);
       }},
      {"a pivot below the threshold", SolveStatus::kSmallPivot, {60},
       [](SparseMatrix& m, SparseRow&) {
         m.AddToMatrixEntry(59, 59, 1e-3L);
         m.AddToMatrixEntry(60, 60, 1e-26L);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rail's nodes 1..40 and a chain 41..58 hanging from it; 59 and 60 are the case's (all of 41..60 stay
    // missing in the case of missing rows).
    const SparseIndex n = 60;
    SparseMatrix m = Rail(39);
    SparseRow b = RailSources(40);
    if (c.status != SolveStatus::kMissingRow) {
      for (SparseIndex k = 41; k <= 58; ++k) {
        m.AddToMatrixEntry(k, k, 2e-3L);
        m.AddToMatrixEntry(k, static_cast<SparseIndex>(k - 1), -1e-3L);
      }
    }
    c.spoil(m, b);
    SparseMatrix natural = WorkCopy(m, n, b);
    const SolveOutcome reference = Solve(natural, n, n + 1);
    SparseMatrix w = WorkCopy(m, n, b);
    Factorization f(OrderingMethod::kMinimumDegree);
    const SolveOutcome outcome = f.Factor(w, n, n + 1);
    EXPECT_FALSE(reference);
    EXPECT_EQ(outcome.status, reference.status);
    EXPECT_NE(std::find(c.stalls.begin(), c.stalls.end(), outcome.row), c.stalls.end()) << outcome.row;
    EXPECT_FALSE(f.Valid());
  }
  // At the threshold itself the pivot is accepted.
  SparseMatrix m = Rail(10);
  m.AddToMatrixEntry(12, 12, 1e-25L);
  SparseMatrix w = WorkCopy(m, 12, RailSources(12));
  Factorization f(OrderingMethod::kMinimumDegree);
  EXPECT_TRUE(f.Factor(w, 12, 13));
}

// Where node order costs little more than minimum degree (a ladder, a small circuit), it is kept, and with it
// the bits of the plain elimination.
TEST(FillReducingOrdering, CheapNodeOrderIsKeptBitForBit) {
  SparseMatrix ladder;
  const SparseIndex n = 500;
  for (SparseIndex k = 1; k <= n; ++k) {
    ladder.AddToMatrixEntry(k, k, 2e-3L + 1e-9L * k);
    if (k > 1) {
      ladder.AddToMatrixEntry(k, static_cast<SparseIndex>(k - 1), -1e-3L);
      ladder.AddToMatrixEntry(static_cast<SparseIndex>(k - 1), k, -1e-3L);
    }
  }
  SparseRow b;
  b.SetEntry(1, 1e-3L);
  EXPECT_TRUE(Ordering::FillReducing(ladder, n).IsNatural());
  EXPECT_FALSE(Ordering::FillReducing(Rail(n), static_cast<SparseIndex>(n + 1)).IsNatural());
  SparseMatrix plain = WorkCopy(ladder, n, b);
  ASSERT_TRUE(Solve(plain, n, n + 1));
  SparseMatrix w = WorkCopy(ladder, n, b);
  Factorization f(OrderingMethod::kMinimumDegree);
  ASSERT_TRUE(f.Factor(w, n, n + 1));
  EXPECT_EQ(SolutionColumn(w, n), SolutionColumn(plain, n));
}

TEST(FillReducingOrdering, PermutedCopyKeepsRightHandSidesAndEmptyRows) {
  SparseMatrix m;
  m.SetMatrixEntry(1, 1, 4);
  m.SetMatrixEntry(1, 3, 1);
  m.SetMatrixEntry(1, 4, 7);  // a right-hand side
  m.SetMatrixEntry(2, 2, 1);
  m.SetMatrixEntry(2, 2, 0);  // row 2 stays, empty
  m.SetMatrixEntry(3, 1, 2);
  m.SetMatrixEntry(3, 3, 5);
  const Ordering natural = Ordering::Natural(3);
  EXPECT_TRUE(natural.IsNatural());
  SparseMatrix p;
  PermuteSymmetric(p, m, 3, 4, Ordering::MinimumDegree(m, 3));
  const Ordering ordering = Ordering::MinimumDegree(m, 3);
  for (SparseIndex r = 1; r <= 3; ++r) {
    const SparseIndex q = ordering.OldToNew(r);
    EXPECT_EQ(ordering.NewToOld(q), r);
    ASSERT_TRUE(p.RowExists(q));
    EXPECT_EQ(p.GetMatrixEntry(q, 4), m.GetMatrixEntry(r, 4));
    for (SparseIndex c = 1; c <= 3; ++c) {
      EXPECT_EQ(p.GetMatrixEntry(q, ordering.OldToNew(c)), m.GetMatrixEntry(r, c));
    }
  }
  EXPECT_EQ(p.EntryCount(), m.EntryCount());
}

}  // namespace
}  // namespace voltrace::numeric
