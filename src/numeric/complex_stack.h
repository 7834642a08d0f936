// The real form [G -S; S G] (rows and columns 1..2n) of a complex matrix G + jS, as the equation systems solve
// it, built exactly as CopyBlockNew(G), CopyBlockSet(-S), CopyBlockNew(S), CopyBlockSet(G) build it. While the
// rows of G and S keep their sets of indexes (a new frequency changes values only), a new fill copies the
// values alone, so the stacked rows keep their layouts and a factorization's kept pattern reads them without
// searching.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric {

class ComplexStack {
 public:
  // The stack of rows and columns 1..n of g and s.
  const SparseMatrix& Fill(const SparseMatrix& g, const SparseMatrix& s, SparseIndex n);

 private:
  bool LayoutsHeld(const SparseMatrix& g, const SparseMatrix& s, SparseIndex n) const;

  SparseMatrix m_stack;
  bool m_built = false;
  SparseIndex m_order = 0;
  // By row of g and s: the layout it had at the last full build (0: no row).
  std::vector<std::uint64_t> m_gLayout;
  std::vector<std::uint64_t> m_sLayout;
};

}  // namespace voltrace::numeric
