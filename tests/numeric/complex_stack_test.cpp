#include <gtest/gtest.h>

#include "numeric/complex_stack.h"
#include "numeric/sparse_matrix.h"

namespace voltrace::numeric {
namespace {

SparseMatrix StackedByBlocks(const SparseMatrix& g, const SparseMatrix& s, SparseIndex n) {
  SparseMatrix w;
  const auto n2 = static_cast<SparseIndex>(2 * n);
  const auto lower = static_cast<SparseIndex>(n + 1);
  CopyBlockNew(w, g, 1, n, 1, n, false);
  CopyBlockSet(w, s, 1, n, lower, n2, true);
  CopyBlockNew(w, s, lower, n2, 1, n, false);
  CopyBlockSet(w, g, lower, n2, lower, n2, false);
  return w;
}

void ExpectSameMatrix(const SparseMatrix& a, const SparseMatrix& b, SparseIndex order) {
  for (SparseIndex r = 1; r <= order; ++r) {
    ASSERT_EQ(a.RowExists(r), b.RowExists(r)) << "row " << r;
    if (a.RowExists(r)) EXPECT_EQ(*a.Row(r), *b.Row(r)) << "row " << r;
  }
}

// Rows of every kind: G and S both, G alone, S alone, an empty G row and an empty S row.
TEST(ComplexStack, FillsAsTheBlockCopiesAndKeepsLayoutsWhileThePatternHolds) {
  SparseMatrix g;
  SparseMatrix s;
  g.SetMatrixEntry(1, 1, 2);
  g.SetMatrixEntry(1, 3, -1);
  g.SetMatrixEntry(3, 1, -1);
  g.SetMatrixEntry(3, 3, 4);
  g.SetMatrixEntry(4, 4, 1);
  g.SetMatrixEntry(4, 4, 0);
  s.SetMatrixEntry(1, 1, 0.5L);
  s.SetMatrixEntry(2, 2, 3);
  s.SetMatrixEntry(3, 3, 1);
  s.SetMatrixEntry(3, 3, 0);
  const SparseIndex n = 4;
  ComplexStack stack;
  ExpectSameMatrix(stack.Fill(g, s, n), StackedByBlocks(g, s, n), 2 * n);
  const std::uint64_t layout = stack.Fill(g, s, n).Row(1)->Layout();

  g.AddToMatrixEntry(1, 1, 0.25L);  // values only
  s.AddToMatrixEntry(2, 2, -1);
  const SparseMatrix& refreshed = stack.Fill(g, s, n);
  ExpectSameMatrix(refreshed, StackedByBlocks(g, s, n), 2 * n);
  EXPECT_EQ(refreshed.Row(1)->Layout(), layout);

  s.AddToMatrixEntry(1, 3, 7);  // a new entry: built again
  ExpectSameMatrix(stack.Fill(g, s, n), StackedByBlocks(g, s, n), 2 * n);
}

}  // namespace
}  // namespace voltrace::numeric
