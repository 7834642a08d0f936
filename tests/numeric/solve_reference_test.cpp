// The sparse solver against a dense transcription of the same elimination, on random systems: same outcome,
// same entries, same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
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

// Equal and of the same sign; any NaN is the same as any other, since its sign and payload tell only which
// operation made it first (a refactorization holding a zero beside an infinity may make it by another route).
bool SameBits(Extended a, Extended b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Every entry of a matrix, by bits: NaN included, which == would not match.
std::map<std::pair<int, int>, std::pair<std::uint64_t, std::uint16_t>> Entries(const SparseMatrix& matrix) {
  std::map<std::pair<int, int>, std::pair<std::uint64_t, std::uint16_t>> entries;
  matrix.ForEachRow([&](const SparseRow& row) {
    for (const SparseEntry entry : row) {
      std::uint64_t significand = 0;
      std::uint16_t exponent = 0;
      std::memcpy(&significand, &entry.value, sizeof significand);
      std::memcpy(&exponent, reinterpret_cast<const unsigned char*>(&entry.value) + sizeof significand,
                  sizeof exponent);
      entries[{row.RowIndex(), entry.index}] = {significand, exponent};
    }
  });
  return entries;
}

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

// The matrices of a Newton iteration change from solve to solve, mostly in value and seldom in shape. Each
// change below is factored again in place and must either give the bits of a fresh elimination for every
// right-hand side, or refuse (when the pivots change, or a multiplier is not finite) and leave nothing to solve
// with.
TEST(SolveReferenceTest, RefactoringAChangedMatrixGivesTheBitsOfAFreshElimination) {
  SystemMaker maker(31337);
  std::mt19937 rng(11);
  const auto uniform = [&rng](double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); };
  const auto index = [&rng](int n) { return static_cast<SparseIndex>(std::uniform_int_distribution<int>(1, n)(rng)); };
  int refactored = 0;
  int refusedSolvable = 0;
  int refusedSingular = 0;
  for (int trial = 0; trial < 300; ++trial) {
    RandomSystem s = maker.Make();
    const int n = s.order;
    const auto un = static_cast<SparseIndex>(n);
    const auto rhsColumn = static_cast<SparseIndex>(n + 1);
    const auto randomRhs = [&rng, n] {
      SparseRow b;
      for (int i = 1; i <= n; ++i) {
        if (rng() % 3 != 0) b.SetEntry(static_cast<SparseIndex>(i), static_cast<Extended>(rng() % 7) - 3);
      }
      return b;
    };
    // The full elimination of a work copy with right-hand side b: its outcome and column n + 1.
    const auto eliminate = [&](const SparseMatrix& matrix, const SparseRow& b, Factorization* record) {
      SparseMatrix w;
      CopyBlockNew(w, matrix, 1, un, 1, un, false);
      VectorToColumn(w, b, 1, un, rhsColumn, false);
      const SolveOutcome outcome = record != nullptr ? record->Factor(w, un, rhsColumn) : Solve(w, un, rhsColumn);
      SparseRow x;
      ColumnToVector(x, w, rhsColumn, 1, un);
      return std::pair{outcome, x};
    };

    SparseMatrix m;
    CopyBlockNew(m, s.sparse, 1, un, 1, un, false);
    Factorization f;
    if (!eliminate(m, randomRhs(), &f).first) continue;
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", round " + std::to_string(round));
      SparseMatrix changed = m;
      const int kind = static_cast<int>(rng() % 10);
      if (kind < 4) {
        // Every value moves a little: ties among small integers break, ordinary pivots stay.
        for (int r = 1; r <= n; ++r) {
          const SparseRow* row = m.Row(static_cast<SparseIndex>(r));
          if (row == nullptr) continue;
          for (const SparseEntry entry : *row) {
            changed.AddToMatrixEntry(static_cast<SparseIndex>(r), entry.index,
                                     entry.value * static_cast<Extended>(uniform(-1e-9, 1e-9)));
          }
        }
      } else if (kind < 6) {
        // A few values replaced.
        for (int k = 0; k < 3; ++k) {
          const SparseIndex r = index(n);
          const SparseIndex c = index(n);
          changed.AddToMatrixEntry(r, c, static_cast<Extended>(uniform(-2, 2)) - changed.GetMatrixEntry(r, c));
        }
      } else if (kind < 8) {
        // New entries: the shape grows beyond the kept pattern.
        for (int k = 0; k < 2; ++k) changed.AddToMatrixEntry(index(n), index(n), static_cast<Extended>(uniform(-1, 1)));
      } else if (kind < 9) {
        // Entries cancelled to nothing.
        for (int k = 0; k < 2; ++k) {
          const SparseIndex r = index(n);
          const SparseIndex c = index(n);
          changed.AddToMatrixEntry(r, c, -changed.GetMatrixEntry(r, c));
        }
      } else {
        // A value beyond every bound.
        const Extended wild = rng() % 2 == 0 ? std::numeric_limits<Extended>::infinity()
                                             : std::numeric_limits<Extended>::quiet_NaN();
        changed.AddToMatrixEntry(index(n), index(n), wild);
      }

      const SparseMatrix before = changed;
      const bool ok = f.Refactor(changed);
      ASSERT_EQ(Entries(changed), Entries(before));
      Factorization fresh;
      const SolveOutcome freshOutcome = eliminate(changed, randomRhs(), &fresh).first;
      if (ok) {
        ASSERT_TRUE(freshOutcome) << "refactored where the elimination fails";
        ++refactored;
        for (int k = 0; k < 3; ++k) {
          const SparseRow b = randomRhs();
          const auto [expectedOutcome, expected] = eliminate(changed, b, nullptr);
          ASSERT_TRUE(expectedOutcome);
          SparseRow x;
          ASSERT_TRUE(f.SolveFor(b, x));
          ASSERT_EQ(x.Size(), expected.Size());
          for (std::size_t e = 0; e < x.Size(); ++e) {
            ASSERT_EQ(x.EntryAt(e).index, expected.EntryAt(e).index);
            ASSERT_TRUE(SameBits(x.EntryAt(e).value, expected.EntryAt(e).value));
          }
        }
      } else {
        ASSERT_FALSE(f.Valid());
        SparseRow x;
        ASSERT_FALSE(f.SolveFor(randomRhs(), x));
        ASSERT_FALSE(f.Refactor(changed)) << "no pivot sequence to follow until the next Factor";
        (freshOutcome ? refusedSolvable : refusedSingular) += 1;
        if (!eliminate(changed, randomRhs(), &f).first) break;
      }
      m = changed;
    }
  }
  EXPECT_GE(refactored, 300);
  EXPECT_GE(refusedSolvable, 30);
  EXPECT_GE(refusedSingular, 5);
}

// The same matrix object edited in place between refactorizations, as the stamps of an iteration edit the
// assembled matrix: rows whose set of entries is untouched are loaded without comparing their columns again, so
// a row that gains or loses an entry, or a pattern built afresh, must still be seen.
TEST(SolveReferenceTest, RefactoringOneMatrixEditedInPlaceFollowsEveryChangeOfShape) {
  SystemMaker maker(4242);
  std::mt19937 rng(5);
  const auto index = [&rng](int n) { return static_cast<SparseIndex>(std::uniform_int_distribution<int>(1, n)(rng)); };
  int refactored = 0;
  int reshaped = 0;
  for (int trial = 0; trial < 200; ++trial) {
    RandomSystem s = maker.Make();
    const int n = s.order;
    const auto un = static_cast<SparseIndex>(n);
    const auto rhsColumn = static_cast<SparseIndex>(n + 1);
    SparseRow b;
    for (int i = 1; i <= n; ++i) b.SetEntry(static_cast<SparseIndex>(i), static_cast<Extended>(i % 5) - 2);
    const auto eliminate = [&](const SparseMatrix& matrix, Factorization* record) {
      SparseMatrix w;
      CopyBlockNew(w, matrix, 1, un, 1, un, false);
      VectorToColumn(w, b, 1, un, rhsColumn, false);
      const SolveOutcome outcome = record != nullptr ? record->Factor(w, un, rhsColumn) : Solve(w, un, rhsColumn);
      SparseRow x;
      ColumnToVector(x, w, rhsColumn, 1, un);
      return std::pair{outcome, x};
    };

    SparseMatrix m;
    CopyBlockNew(m, s.sparse, 1, un, 1, un, false);
    Factorization f;
    if (!eliminate(m, &f).first) continue;
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", round " + std::to_string(round));
      const int kind = static_cast<int>(rng() % 6);
      const SparseIndex r = index(n);
      const SparseIndex c = index(n);
      if (kind < 3) {
        // A value moves where it stands (or an absent one appears).
        const bool existed = m.GetMatrixEntry(r, c) != 0;
        m.AddToMatrixEntry(r, c, static_cast<Extended>(rng() % 9) / 8 - Extended{0.5L});
        reshaped += existed != (m.GetMatrixEntry(r, c) != 0) ? 1 : 0;
      } else if (kind < 5) {
        // An entry cancelled to nothing and, half of the time, put back at once.
        const Extended old = m.GetMatrixEntry(r, c);
        if (old != 0) {
          m.AddToMatrixEntry(r, c, -old);
          if (rng() % 2 == 0) m.AddToMatrixEntry(r, c, old);
          ++reshaped;
        }
      } else {
        // A whole row scaled in place.
        const SparseRow* row = m.Row(r);
        if (row == nullptr) continue;
        const SparseRow copy = *row;
        for (const SparseEntry entry : copy) m.AddToMatrixEntry(r, entry.index, entry.value / 4);
      }
      const bool ok = f.Refactor(m);
      const auto [expectedOutcome, expected] = eliminate(m, nullptr);
      if (!ok) {
        if (!eliminate(m, &f).first) break;
        continue;
      }
      ASSERT_TRUE(expectedOutcome) << "refactored where the elimination fails";
      ++refactored;
      SparseRow x;
      ASSERT_TRUE(f.SolveFor(b, x));
      ASSERT_EQ(x.Size(), expected.Size());
      for (std::size_t e = 0; e < x.Size(); ++e) {
        ASSERT_EQ(x.EntryAt(e).index, expected.EntryAt(e).index);
        ASSERT_TRUE(SameBits(x.EntryAt(e).value, expected.EntryAt(e).value));
      }
    }
  }
  EXPECT_GE(refactored, 500);
  EXPECT_GE(reshaped, 50);
}

}  // namespace
}  // namespace voltrace::numeric
