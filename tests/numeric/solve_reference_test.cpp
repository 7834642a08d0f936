// The sparse solver against a dense transcription of the same elimination, on random systems: same outcome,
// same entries, same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "numeric/gaussian_elimination.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric {
namespace {

// Dense work matrix in which 0 stands for an absent entry, with the entry rules written out operation by
// operation and the elimination scanning every row in order.
class DenseWork {
 public:
  DenseWork(int rows, int columns)
      : m_rows(rows), m_columns(columns), m_values(static_cast<std::size_t>((rows + 1) * (columns + 1)), 0),
        m_exists(static_cast<std::size_t>(rows + 1), false) {}

  Extended& At(int r, int c) { return m_values[static_cast<std::size_t>(r * (m_columns + 1) + c)]; }
  bool Exists(int r) const { return m_exists[static_cast<std::size_t>(r)]; }
  void MarkExisting(int r) { m_exists[static_cast<std::size_t>(r)] = true; }

  void Set(int r, int c, Extended value) {
    if (!Exists(r)) {
      if (value == 0) return;
      MarkExisting(r);
    }
    At(r, c) = value == 0 ? Extended{0} : value;
  }

  void Add(int r, int c, Extended x) {
    if (!Exists(r)) {
      if (x == 0) return;
      MarkExisting(r);
    }
    Extended& entry = At(r, c);
    if (entry != 0) {
      const Extended sum = entry + x;
      entry = sum == 0 ? Extended{0} : sum;
    } else if (x != 0) {
      entry = x;
    }
  }

  void SwapRows(int a, int b) {
    for (int c = 0; c <= m_columns; ++c) std::swap(At(a, c), At(b, c));
    const bool existsA = Exists(a);
    m_exists[static_cast<std::size_t>(a)] = Exists(b);
    m_exists[static_cast<std::size_t>(b)] = existsA;
  }

  SolveOutcome Solve(int n, int last) {
    for (int q = 1; q <= n; ++q) {
      if (!Exists(q)) return {SolveStatus::kMissingRow, static_cast<SparseIndex>(q)};
      Extended p = At(q, q);
      Extended bestMagnitude = std::fabs(p);
      int best = q;
      for (int l = q + 1; l <= n; ++l) {
        if (!Exists(l)) return {SolveStatus::kMissingRow, static_cast<SparseIndex>(l)};
        if (std::fabs(At(l, q)) > bestMagnitude) {
          bestMagnitude = std::fabs(At(l, q));
          best = l;
          p = At(l, q);
        }
      }
      if (bestMagnitude < 1e-25L) return {SolveStatus::kSmallPivot, static_cast<SparseIndex>(q)};
      if (best > q) SwapRows(q, best);
      for (int t = q + 1; t <= n; ++t) {
        const Extended e = At(t, q);
        if (e == 0) continue;
        const Extended h = e / p;
        for (int j = q + 1; j <= last; ++j) {
          if (At(q, j) != 0) Add(t, j, -h * At(q, j));
        }
      }
    }
    for (int m = n + 1; m <= last; ++m) {
      for (int g = n; g >= 1; --g) {
        if (At(g, m) != 0) Set(g, m, At(g, m) / At(g, g));
        for (int i = 1; i < g; ++i) {
          if (At(i, g) != 0) Add(i, m, -At(g, m) * At(i, g));
        }
      }
    }
    return {};
  }

 private:
  int m_rows;
  int m_columns;
  std::vector<Extended> m_values;
  std::vector<bool> m_exists;
};

bool SameBits(Extended a, Extended b) { return a == b && std::signbit(a) == std::signbit(b); }

struct RandomSystem {
  int order;
  int last;
  int rows;     // may exceed order: rows the elimination must leave alone
  int columns;  // may exceed last: columns it must not update
  SparseMatrix sparse;
  DenseWork dense;
};

class SystemMaker {
 public:
  explicit SystemMaker(std::uint32_t seed) : m_random(seed) {}

  RandomSystem Make() {
    const int order = Chance(0.15) ? Uniform(41, 60) : Uniform(1, 14);
    const int last = order + Uniform(0, 3);
    const int rows = order + (Chance(0.2) ? Uniform(1, 2) : 0);
    const int columns = last + (Chance(0.2) ? Uniform(1, 2) : 0);
    RandomSystem s{order, last, rows, columns, SparseMatrix{}, DenseWork(rows, columns)};
    const double density = Chance(0.5) ? 3.0 / order : (Chance(0.5) ? 0.3 : 0.8);
    const int valueKind = Uniform(0, 2);
    const bool dominant = Chance(0.5);
    for (int r = 1; r <= rows; ++r) {
      if (Chance(0.01)) continue;  // a node no element stamps
      for (int c = 1; c <= columns; ++c) {
        const bool diagonal = r == c && dominant;
        if (!diagonal && !Chance(density)) continue;
        Extended value = Value(valueKind);
        if (diagonal) value = (value < 0 ? -1 : 1) * (std::fabs(value) + 10);
        Stamp(s, r, c, value);
      }
      if (Chance(0.02)) {
        // An entry stamped and cancelled; the row exists even if it stays empty.
        Stamp(s, r, Uniform(1, columns), 0.25L);
        Stamp(s, r, Uniform(1, columns), 0);
      }
    }
    return s;
  }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

  // Small integers give ties and exact cancellations; the others give ordinary and threshold-sized pivots.
  Extended Value(int kind) {
    if (kind == 0) {
      const int v = Uniform(1, 3);
      return Chance(0.5) ? v : -v;
    }
    const Extended mantissa = std::uniform_real_distribution<double>(0.5, 2)(m_random);
    const int exponent = kind == 1 ? Uniform(-3, 3) : Uniform(-30, 2);
    const Extended v = mantissa * std::pow(Extended{10}, exponent);
    return Chance(0.5) ? v : -v;
  }

  static void Stamp(RandomSystem& s, int r, int c, Extended value) {
    const auto row = static_cast<SparseIndex>(r);
    const auto column = static_cast<SparseIndex>(c);
    if (value == 0) {
      // Cancels whatever the entry holds, as an opposite stamp would.
      const Extended old = s.sparse.GetMatrixEntry(row, column);
      s.sparse.AddToMatrixEntry(row, column, -old);
      s.dense.Add(r, c, -old);
      return;
    }
    s.sparse.AddToMatrixEntry(row, column, value);
    s.dense.Add(r, c, value);
  }

  std::mt19937 m_random;
};

void ExpectSameMatrix(const SparseMatrix& sparse, DenseWork& dense, int rows, int columns) {
  for (int r = 1; r <= rows; ++r) {
    const auto row = static_cast<SparseIndex>(r);
    ASSERT_EQ(sparse.RowExists(row), dense.Exists(r)) << "row " << r;
    for (int c = 1; c <= columns; ++c) {
      const auto column = static_cast<SparseIndex>(c);
      ASSERT_EQ(sparse.Row(row) != nullptr && sparse.Row(row)->HasEntry(column), dense.At(r, c) != 0)
          << "entry " << r << "," << c;
      ASSERT_TRUE(SameBits(sparse.GetMatrixEntry(row, column), dense.At(r, c)))
          << "entry " << r << "," << c << ": " << static_cast<double>(sparse.GetMatrixEntry(row, column)) << " vs "
          << static_cast<double>(dense.At(r, c));
    }
  }
  ASSERT_EQ(sparse.HighestRow() <= rows, true);
}

TEST(SolveReferenceTest, RandomSystemsMatchTheDenseEliminationBitForBit) {
  SystemMaker maker(20240601);
  int successes = 0;
  int missingRows = 0;
  int smallPivots = 0;
  for (int trial = 0; trial < 600; ++trial) {
    RandomSystem s = maker.Make();
    SCOPED_TRACE("trial " + std::to_string(trial) + ", order " + std::to_string(s.order));
    const SolveOutcome expected = s.dense.Solve(s.order, s.last);
    const SolveOutcome actual =
        Solve(s.sparse, static_cast<SparseIndex>(s.order), static_cast<SparseIndex>(s.last));
    ASSERT_EQ(actual, expected);
    ExpectSameMatrix(s.sparse, s.dense, s.rows, s.columns);
    if (HasFatalFailure()) return;
    successes += expected.status == SolveStatus::kSuccess;
    missingRows += expected.status == SolveStatus::kMissingRow;
    smallPivots += expected.status == SolveStatus::kSmallPivot;
  }
  // The mix must keep exercising every outcome.
  EXPECT_GE(successes, 200);
  EXPECT_GE(missingRows, 10);
  EXPECT_GE(smallPivots, 30);
}

TEST(SolveReferenceTest, FactorizationReplaysTheSameBitsForNewRightHandSides) {
  SystemMaker maker(77);
  std::mt19937 rng(5);
  int factored = 0;
  for (int trial = 0; trial < 400; ++trial) {
    RandomSystem s = maker.Make();
    const int n = s.order;
    const auto un = static_cast<SparseIndex>(n);
    SparseMatrix m;
    CopyBlockNew(m, s.sparse, 1, un, 1, un, false);
    const auto randomRhs = [&rng, n] {
      SparseRow b;
      for (int i = 1; i <= n; ++i) {
        if (rng() % 3 != 0) b.SetEntry(static_cast<SparseIndex>(i), static_cast<Extended>(rng() % 7) - 3);
      }
      return b;
    };
    const auto fullSolve = [&m, un](const SparseRow& b, Factorization* f) {
      SparseMatrix w;
      CopyBlockNew(w, m, 1, un, 1, un, false);
      VectorToColumn(w, b, 1, un, static_cast<SparseIndex>(un + 1), false);
      const SolveOutcome outcome = f != nullptr ? f->Factor(w, un, static_cast<SparseIndex>(un + 1))
                                                : Solve(w, un, static_cast<SparseIndex>(un + 1));
      SparseRow x;
      ColumnToVector(x, w, static_cast<SparseIndex>(un + 1), 1, un);
      return std::pair{outcome, x};
    };
    Factorization f;
    const SolveOutcome outcome = fullSolve(randomRhs(), &f).first;
    ASSERT_EQ(f.Valid(), outcome.Succeeded());
    if (!outcome) continue;
    ++factored;
    for (int k = 0; k < 3; ++k) {
      const SparseRow b = randomRhs();
      const auto [expectedOutcome, expected] = fullSolve(b, nullptr);
      ASSERT_TRUE(expectedOutcome);
      SparseRow x;
      ASSERT_TRUE(f.SolveFor(b, x));
      ASSERT_EQ(x.Size(), expected.Size()) << "trial " << trial;
      for (std::size_t e = 0; e < x.Size(); ++e) {
        ASSERT_EQ(x.EntryAt(e).index, expected.EntryAt(e).index) << "trial " << trial;
        ASSERT_TRUE(SameBits(x.EntryAt(e).value, expected.EntryAt(e).value)) << "trial " << trial;
      }
    }
  }
  EXPECT_GE(factored, 100);
}

}  // namespace
}  // namespace voltrace::numeric
