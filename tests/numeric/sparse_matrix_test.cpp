#include "numeric/sparse_matrix.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "numeric/sparse_row.h"

namespace voltrace::numeric {
namespace {

std::vector<SparseEntry> Entries(const SparseRow& row) { return {row.begin(), row.end()}; }

struct Step {
  enum Kind { kSet, kAdd } kind;
  Extended value;
};

struct ExistenceCase {
  std::string name;
  std::vector<Step> steps;
  bool present;
  Extended value;
};

const std::vector<ExistenceCase> kExistenceCases = {
    {"set nonzero inserts", {{Step::kSet, 2.5L}}, true, 2.5L},
    {"set zero on absent creates nothing", {{Step::kSet, 0}}, false, 0},
    {"set zero deletes", {{Step::kSet, 2.5L}, {Step::kSet, 0}}, false, 0},
    {"set negative zero deletes", {{Step::kSet, 2.5L}, {Step::kSet, -0.0L}}, false, 0},
    {"set overwrites", {{Step::kSet, 2.5L}, {Step::kSet, -7}}, true, -7},
    {"add on absent inserts", {{Step::kAdd, 3}}, true, 3},
    {"add zero on absent creates nothing", {{Step::kAdd, 0}}, false, 0},
    {"add x then -x deletes", {{Step::kAdd, 0.1L}, {Step::kAdd, -0.1L}}, false, 0},
    {"add accumulates", {{Step::kAdd, 0.1L}, {Step::kAdd, 0.2L}}, true, 0.1L + 0.2L},
    {"add zero keeps the value", {{Step::kSet, 4}, {Step::kAdd, 0}}, true, 4},
    {"deleted entry can come back", {{Step::kAdd, 1}, {Step::kAdd, -1}, {Step::kAdd, 5}}, true, 5},
};

// The low indexes, the first one beyond a 41-slot table, and the top of the range.
const std::vector<SparseIndex> kIndexes = {1, 2, 40, 41, 1000, 32767, 65535};

TEST(SparseRowTest, EntryExistenceAtEveryIndexRange) {
  for (const ExistenceCase& c : kExistenceCases) {
    for (const SparseIndex index : kIndexes) {
      SCOPED_TRACE(c.name + " at index " + std::to_string(index));
      // Neighbours on both sides show that inserting and deleting keeps the other entries intact.
      SparseRow row;
      const bool hasLower = index > 1;
      const bool hasUpper = index < kMaxSparseIndex;
      if (hasLower) {
        row.SetEntry(static_cast<SparseIndex>(index - 1), -1);
      }
      if (hasUpper) {
        row.SetEntry(static_cast<SparseIndex>(index + 1), 9);
      }
      for (const Step& step : c.steps) {
        if (step.kind == Step::kSet) {
          row.SetEntry(index, step.value);
        } else {
          row.AddToEntry(index, step.value);
        }
      }
      EXPECT_EQ(row.HasEntry(index), c.present);
      EXPECT_EQ(row.GetEntry(index), c.value);
      EXPECT_EQ(row.Size(), (c.present ? 1U : 0U) + (hasLower ? 1U : 0U) + (hasUpper ? 1U : 0U));
      if (hasLower) {
        EXPECT_EQ(row.GetEntry(static_cast<SparseIndex>(index - 1)), -1);
      }
      if (hasUpper) {
        EXPECT_EQ(row.GetEntry(static_cast<SparseIndex>(index + 1)), 9);
      }
    }
  }
}

TEST(SparseRowTest, EntriesIterateInIndexOrderWhateverTheInsertionOrder) {
  SparseRow row;
  for (const SparseIndex index : {1000, 3, 41, 40, 32767, 1}) {
    row.AddToEntry(index, index);
  }
  row.SetEntry(40, 0);
  const std::vector<SparseEntry> expected = {{1, 1}, {3, 3}, {41, 41}, {1000, 1000}, {32767, 32767}};
  EXPECT_EQ(Entries(row), expected);
}

TEST(SparseRowTest, IndexZeroIsNeverStoredAndReadsZero) {
  SparseRow row;
  row.SetEntry(0, 5);
  row.AddToEntry(0, 5);
  EXPECT_TRUE(row.Empty());
  EXPECT_EQ(row.GetEntry(0), 0);
  EXPECT_EQ(row.GetEntry(7), 0);
}

TEST(SparseRowTest, ClearVectorRemovesEverything) {
  SparseRow row;
  row.SetEntry(3, 1);
  row.SetEntry(300, 2);
  row.ClearVector();
  EXPECT_TRUE(row.Empty());
  EXPECT_EQ(row.GetEntry(300), 0);
}

TEST(SparseMatrixTest, MissingRowIsCreatedOnlyForNonzeroValues) {
  for (const SparseIndex r : kIndexes) {
    SCOPED_TRACE(r);
    SparseMatrix m;
    m.SetMatrixEntry(r, 5, 0);
    m.AddToMatrixEntry(r, 5, 0);
    EXPECT_FALSE(m.RowExists(r));
    EXPECT_EQ(m.Row(r), nullptr);
    EXPECT_EQ(m.GetMatrixEntry(r, 5), 0);
    m.AddToMatrixEntry(r, 5, 2);
    ASSERT_TRUE(m.RowExists(r));
    EXPECT_EQ(m.Row(r)->RowIndex(), r);
    EXPECT_EQ(m.GetMatrixEntry(r, 5), 2);
    EXPECT_EQ(m.RowCount(), 1U);
    EXPECT_EQ(m.HighestRow(), r);
  }
}

TEST(SparseMatrixTest, RowCancelledToNothingStaysUntilClearMatrix) {
  SparseMatrix m;
  m.AddToMatrixEntry(41, 41, 0.3L);
  m.AddToMatrixEntry(41, 7, 1);
  m.AddToMatrixEntry(41, 41, -0.3L);
  m.SetMatrixEntry(41, 7, 0);
  ASSERT_TRUE(m.RowExists(41));
  EXPECT_TRUE(m.Row(41)->Empty());
  EXPECT_EQ(m.EntryCount(), 0U);
  m.ClearMatrix();
  EXPECT_FALSE(m.RowExists(41));
  EXPECT_EQ(m.HighestRow(), 0);
  m.SetMatrixEntry(41, 2, 8);
  EXPECT_EQ(Entries(*m.Row(41)), (std::vector<SparseEntry>{{2, 8}}));
}

TEST(SparseMatrixTest, RowAndColumnZeroAreIgnored) {
  SparseMatrix m;
  m.SetMatrixEntry(0, 3, 1);
  m.AddToMatrixEntry(3, 0, 1);
  EXPECT_FALSE(m.RowExists(0));
  EXPECT_FALSE(m.RowExists(3));
  EXPECT_EQ(m.GetMatrixEntry(3, 0), 0);
}

TEST(SparseMatrixTest, SwapRowsExchangesIndexesAndMovesALoneRow) {
  SparseMatrix m;
  m.SetMatrixEntry(2, 1, 21);
  m.SetMatrixEntry(1000, 4, 14);
  m.SwapRows(2, 1000);
  EXPECT_EQ(m.GetMatrixEntry(2, 4), 14);
  EXPECT_EQ(m.GetMatrixEntry(1000, 1), 21);
  EXPECT_EQ(m.Row(2)->RowIndex(), 2);
  EXPECT_EQ(m.Row(1000)->RowIndex(), 1000);

  m.SwapRows(2, 32767);
  EXPECT_FALSE(m.RowExists(2));
  ASSERT_TRUE(m.RowExists(32767));
  EXPECT_EQ(m.GetMatrixEntry(32767, 4), 14);
  EXPECT_EQ(m.Row(32767)->RowIndex(), 32767);

  m.SwapRows(5, 6);
  EXPECT_FALSE(m.RowExists(5));
  EXPECT_FALSE(m.RowExists(6));
}

TEST(SparseMatrixTest, ForEachRowVisitsExistingRowsInOrder) {
  SparseMatrix m;
  m.AddToMatrixEntry(50, 1, 1);
  m.AddToMatrixEntry(3, 1, 1);
  m.AddToMatrixEntry(7, 1, 1);
  m.AddToMatrixEntry(7, 1, -1);
  std::vector<SparseIndex> visited;
  m.ForEachRow([&visited](const SparseRow& row) { visited.push_back(row.RowIndex()); });
  EXPECT_EQ(visited, (std::vector<SparseIndex>{3, 7, 50}));
}

TEST(SparseMatrixTest, RevisionMovesOnlyWhenTheContentsChange) {
  SparseMatrix m;
  m.AddToMatrixEntry(1, 1, 2);
  const auto before = m.Revision();
  m.AddToMatrixEntry(1, 1, 0);
  m.SetMatrixEntry(1, 1, 2);
  m.SetMatrixEntry(2, 2, 0);
  m.SwapRows(3, 4);
  EXPECT_EQ(m.Revision(), before);
  m.AddToMatrixEntry(1, 1, 1);
  EXPECT_GT(m.Revision(), before);

  SparseMatrix work;
  work.AddToMatrixEntry(9, 9, 1);
  const auto workBefore = work.Revision();
  work = m;
  EXPECT_GT(work.Revision(), workBefore);
  EXPECT_EQ(work.GetMatrixEntry(1, 1), 3);
  EXPECT_FALSE(work.RowExists(9));
}

// Source rows 1..3 (row 2 stamped and cancelled, so it exists but is empty), four columns.
SparseMatrix Source() {
  SparseMatrix s;
  s.SetMatrixEntry(1, 1, 11);
  s.SetMatrixEntry(1, 2, 12);
  s.SetMatrixEntry(1, 4, 14);
  s.AddToMatrixEntry(2, 2, 1);
  s.AddToMatrixEntry(2, 2, -1);
  s.SetMatrixEntry(3, 1, 31);
  s.SetMatrixEntry(3, 3, 33);
  s.SetMatrixEntry(4, 1, 41);
  return s;
}

TEST(SparseMatrixTest, CopyBlockNewCopiesExistingRowsEvenEmptyOnes) {
  SparseMatrix w;
  CopyBlockNew(w, Source(), 5, 7, 10, 12, true);
  EXPECT_EQ(Entries(*w.Row(5)), (std::vector<SparseEntry>{{10, -11}, {11, -12}}));
  ASSERT_TRUE(w.RowExists(6));
  EXPECT_TRUE(w.Row(6)->Empty());
  EXPECT_EQ(Entries(*w.Row(7)), (std::vector<SparseEntry>{{10, -31}, {12, -33}}));
  EXPECT_EQ(w.RowCount(), 3U);
}

TEST(SparseMatrixTest, CopyBlockSetWritesIntoExistingRowsAndSkipsEmptyOnes) {
  SparseMatrix w;
  w.SetMatrixEntry(1, 1, 99);
  w.SetMatrixEntry(1, 5, 98);
  CopyBlockSet(w, Source(), 1, 3, 4, 6, false);
  EXPECT_EQ(Entries(*w.Row(1)), (std::vector<SparseEntry>{{1, 99}, {4, 11}, {5, 12}}));
  EXPECT_FALSE(w.RowExists(2));
  EXPECT_EQ(Entries(*w.Row(3)), (std::vector<SparseEntry>{{4, 31}, {6, 33}}));
}

TEST(SparseMatrixTest, ComplexSystemLayoutFromBlocksAndColumns) {
  // G + jS with G = [[1, 2], [0, 3]], S = [[4, 0], [5, 6]], B = (7, -8), Bi = (0, 9).
  SparseMatrix g;
  g.SetMatrixEntry(1, 1, 1);
  g.SetMatrixEntry(1, 2, 2);
  g.SetMatrixEntry(2, 2, 3);
  SparseMatrix s;
  s.SetMatrixEntry(1, 1, 4);
  s.SetMatrixEntry(2, 1, 5);
  s.SetMatrixEntry(2, 2, 6);
  SparseRow b;
  b.SetEntry(1, 7);
  b.SetEntry(2, -8);
  SparseRow bi;
  bi.SetEntry(2, 9);

  SparseMatrix w;
  CopyBlockNew(w, g, 1, 2, 1, 2, false);
  CopyBlockSet(w, s, 1, 2, 3, 4, true);
  CopyBlockNew(w, s, 3, 4, 1, 2, false);
  CopyBlockSet(w, g, 3, 4, 3, 4, false);
  VectorToColumn(w, b, 1, 2, 5, false);
  VectorToColumn(w, bi, 3, 4, 5, false);

  const Extended expected[4][5] = {{1, 2, -4, 0, 7}, {0, 3, -5, -6, -8}, {4, 0, 1, 2, 0}, {5, 6, 0, 3, 9}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(w.GetMatrixEntry(static_cast<SparseIndex>(r + 1), static_cast<SparseIndex>(c + 1)), expected[r][c])
          << r + 1 << "," << c + 1;
    }
  }
  EXPECT_EQ(w.EntryCount(), 15U);

  SparseRow im;
  ColumnToVector(im, w, 5, 3, 4);
  EXPECT_EQ(Entries(im), (std::vector<SparseEntry>{{2, 9}}));
}

TEST(SparseMatrixTest, VectorToColumnCreatesRowsForNonzeroValuesOnly) {
  SparseRow v;
  v.SetEntry(1, 2);
  v.SetEntry(3, 4);
  v.SetEntry(5, 6);
  SparseMatrix w;
  VectorToColumn(w, v, 41, 44, 7, true);
  EXPECT_EQ(w.GetMatrixEntry(41, 7), -2);
  EXPECT_FALSE(w.RowExists(42));
  EXPECT_EQ(w.GetMatrixEntry(43, 7), -4);
  EXPECT_FALSE(w.RowExists(45));
}

TEST(SparseRowTest, ACursorUsedForAnotherIndexFindsThatIndex) {
  SparseRow row;
  for (SparseIndex i = 1; i <= 3; ++i) row.SetEntry(i, i);
  SparseRow::Cursor cursor;
  EXPECT_TRUE(row.AddToEntry(2, 10, cursor));
  EXPECT_TRUE(row.AddToEntry(3, 10, cursor));
  EXPECT_TRUE(row.AddToEntry(2, 10, cursor));
  EXPECT_EQ(Entries(row), (std::vector<SparseEntry>{{1, 1}, {2, 22}, {3, 13}}));
}

// Additions through cursors against the same additions without them, while the rows around the cursors change
// shape: entries inserted and deleted before them, rows swapped, cleared, copied over, the row table grown.
// Contents and the revision's moves must agree at every step.
TEST(SparseMatrixTest, CursorAdditionsMatchPlainOnesWhateverHappensAroundThem) {
  std::mt19937 rng(4242);
  const auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  struct Site {
    SparseIndex row, column;
    SparseRow::Cursor cursor;
  };
  std::vector<Site> sites;
  for (int k = 0; k < 12; ++k) sites.push_back({static_cast<SparseIndex>(pick(1, 6)), static_cast<SparseIndex>(pick(1, 8)), {}});
  SparseMatrix plain;
  SparseMatrix cursored;
  SparseRow plainVector;
  SparseRow cursoredVector;
  std::vector<SparseRow::Cursor> vectorCursors(sites.size());
  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int what = pick(0, 99);
    if (what < 60) {
      const std::size_t k = static_cast<std::size_t>(pick(0, static_cast<int>(sites.size()) - 1));
      Site& site = sites[k];
      // Small integers, and now and then exactly what cancels the entry.
      Extended x = pick(-3, 3);
      if (pick(0, 3) == 0) x = -plain.GetMatrixEntry(site.row, site.column);
      const std::uint64_t plainBefore = plain.Revision();
      const std::uint64_t cursoredBefore = cursored.Revision();
      plain.AddToMatrixEntry(site.row, site.column, x);
      cursored.AddToMatrixEntry(site.row, site.column, x, site.cursor);
      ASSERT_EQ(plain.Revision() != plainBefore, cursored.Revision() != cursoredBefore);
      const bool plainChanged = plainVector.AddToEntry(site.column, x);
      ASSERT_EQ(cursoredVector.AddToEntry(site.column, x, vectorCursors[k]), plainChanged);
    } else if (what < 80) {
      const auto row = static_cast<SparseIndex>(pick(1, 6));
      const auto column = static_cast<SparseIndex>(pick(1, 8));
      const Extended value = pick(-1, 1);
      plain.SetMatrixEntry(row, column, value);
      cursored.SetMatrixEntry(row, column, value);
      plainVector.SetEntry(column, value);
      cursoredVector.SetEntry(column, value);
    } else if (what < 88) {
      const auto a = static_cast<SparseIndex>(pick(1, 6));
      const auto b = static_cast<SparseIndex>(pick(1, 6));
      plain.SwapRows(a, b);
      cursored.SwapRows(a, b);
    } else if (what < 92) {
      // A copy taken and written back; a vector replaced by another with one more entry.
      const SparseMatrix copy = cursored;
      cursored = copy;
      const auto index = static_cast<SparseIndex>(pick(1, 8));
      SparseRow other = cursoredVector;
      other.AddToEntry(index, 0.5L);
      cursoredVector = std::move(other);
      plainVector.AddToEntry(index, 0.5L);
    } else if (what < 95) {
      // A row far above the others: the row table grows and its rows move.
      const auto row = static_cast<SparseIndex>(pick(7, 300));
      plain.SetMatrixEntry(row, 1, 1);
      cursored.SetMatrixEntry(row, 1, 1);
    } else if (what < 97) {
      std::vector<Extended> dense(9, Extended{0});
      for (std::size_t i = 1; i < dense.size(); ++i) dense[i] = pick(-1, 1);
      plainVector.AssignDense(dense);
      cursoredVector.AssignDense(dense);
    } else if (what < 99) {
      plain.ClearMatrix();
      cursored.ClearMatrix();
      plainVector.ClearVector();
      cursoredVector.ClearVector();
    }
    ASSERT_EQ(plain.HighestRow(), cursored.HighestRow());
    for (SparseIndex row = 1; row <= plain.HighestRow(); ++row) {
      ASSERT_EQ(plain.RowExists(row), cursored.RowExists(row)) << row;
      if (plain.RowExists(row)) {
        ASSERT_EQ(Entries(*plain.Row(row)), Entries(*cursored.Row(row))) << row;
      }
    }
    ASSERT_EQ(Entries(plainVector), Entries(cursoredVector));
  }
}

}  // namespace
}  // namespace voltrace::numeric
