/*
 * Builds the real matrix of order 2n that stands for G + jS and refills it cheaply while only
 * values change. Fill overwrites the stacked values in place when LayoutsHeld finds each row's
 * layout as recorded; otherwise it rebuilds the four blocks and records the layouts anew. The
 * reference returned is to the member matrix, so a later Fill changes what an earlier caller still
 * holds.
 */
#include "numeric/complex_stack.h"

#include <algorithm>

namespace voltrace::numeric {

namespace {

std::uint64_t LayoutOf(const SparseMatrix& m, SparseIndex row) {
  const SparseRow* r = m.Row(row);
  return r == nullptr ? 0 : r->Layout();
}

// The entries of a row in columns 1..n.
std::size_t CountUpTo(const SparseRow* row, SparseIndex n) {
  if (row == nullptr) return 0;
  const auto indexes = row->Indexes();
  return static_cast<std::size_t>(std::upper_bound(indexes.begin(), indexes.end(), n) - indexes.begin());
}

}  // namespace

// The order is compared first: the layout vectors have n + 1 entries for the order last built, so
// r is in range only after that.
bool ComplexStack::LayoutsHeld(const SparseMatrix& g, const SparseMatrix& s, SparseIndex n) const {
  if (!m_built || m_order != n) return false;
  for (SparseIndex r = 1; r <= n; ++r) {
    if (LayoutOf(g, r) != m_gLayout[r] || LayoutOf(s, r) != m_sLayout[r]) return false;
  }
  return true;
}

const SparseMatrix& ComplexStack::Fill(const SparseMatrix& g, const SparseMatrix& s, SparseIndex n) {
  if (LayoutsHeld(g, s, n)) {
    for (SparseIndex r = 1; r <= n; ++r) {
      const SparseRow* gRow = g.Row(r);
      const SparseRow* sRow = s.Row(r);
      const std::size_t gCount = CountUpTo(gRow, n);
      const std::size_t sCount = CountUpTo(sRow, n);
      const auto lower = static_cast<SparseIndex>(r + n);
      // A missing row counts 0 and is not dereferenced. The second block of a stacked row starts
      // after the first one's entries: with 2 entries in G's row and 3 in S's, -S starts at 2 in
      // the upper row and G at 3 in the lower.
      if (gCount > 0) {
        SparseMatrix::OverwriteValues(m_stack.m_rows[r], 0, gRow->Values().first(gCount), false);
        SparseMatrix::OverwriteValues(m_stack.m_rows[lower], sCount, gRow->Values().first(gCount), false);
      }
      if (sCount > 0) {
        SparseMatrix::OverwriteValues(m_stack.m_rows[r], gCount, sRow->Values().first(sCount), true);
        SparseMatrix::OverwriteValues(m_stack.m_rows[lower], 0, sRow->Values().first(sCount), false);
      }
    }
    ++m_stack.m_revision;
    return m_stack;
  }
  const auto n2 = static_cast<SparseIndex>(2 * n);
  const auto lower = static_cast<SparseIndex>(n + 1);
  m_stack.ClearMatrix();
  CopyBlockNew(m_stack, g, 1, n, 1, n, false);
  CopyBlockSet(m_stack, s, 1, n, lower, n2, true);
  CopyBlockNew(m_stack, s, lower, n2, 1, n, false);
  CopyBlockSet(m_stack, g, lower, n2, lower, n2, false);
  m_gLayout.assign(static_cast<std::size_t>(n) + 1, 0);
  m_sLayout.assign(static_cast<std::size_t>(n) + 1, 0);
  for (SparseIndex r = 1; r <= n; ++r) {
    m_gLayout[r] = LayoutOf(g, r);
    m_sLayout[r] = LayoutOf(s, r);
  }
  m_order = n;
  m_built = true;
  return m_stack;
}

}  // namespace voltrace::numeric
