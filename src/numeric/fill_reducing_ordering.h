// The order in which an elimination takes the unknowns, chosen to keep the fill-in small. In node-number order
// a node joined to many others (a supply rail), numbered early, fills every row below it and the work grows as
// n³; approximate minimum degree (SuiteSparse AMD, on the pattern of A + Aᵀ) takes such a node last. Where node
// order is about as cheap (small circuits, chains, ladders in time) it is kept, and with it the results of the
// plain elimination bit for bit.
//
// The matrix is eliminated as P·A·Pᵀ: row and column q of the permuted matrix are row and column NewToOld(q) of
// the original, so the diagonal stays the diagonal and the pivot rules of the elimination keep their meaning.
//
// An ordering is computed for one pattern (the set of entries in rows and columns 1..order) and kept while the
// pattern holds: KeptOrdering::Holds compares a matrix's pattern with the one it was computed for.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric {

class Ordering {
 public:
  // The identity of the given order.
  static Ordering Natural(SparseIndex order);
  // Approximate minimum degree on the pattern of A + Aᵀ over rows and columns 1..order (a missing row counts
  // as empty). Throws std::bad_alloc when the ordering's workspace cannot be had.
  static Ordering MinimumDegree(const SparseMatrix& matrix, SparseIndex order);
  // MinimumDegree, unless node-number order costs at most twice its work (multiply-subtract pairs of an
  // elimination without pivoting): then the identity, which leaves the results of small and banded systems
  // exactly those of the plain elimination.
  static Ordering FillReducing(const SparseMatrix& matrix, SparseIndex order);

  [[nodiscard]] SparseIndex Order() const { return static_cast<SparseIndex>(m_newToOld.empty() ? 0 : m_newToOld.size() - 1); }
  // The original index of the unknown eliminated at step q (1..order); 0 for 0.
  [[nodiscard]] SparseIndex NewToOld(SparseIndex q) const { return m_newToOld[q]; }
  // The step at which original unknown i (1..order) is eliminated; 0 for 0.
  [[nodiscard]] SparseIndex OldToNew(SparseIndex i) const { return m_oldToNew[i]; }
  [[nodiscard]] bool IsNatural() const;

  friend bool operator==(const Ordering&, const Ordering&) = default;

 private:
  static Ordering FromPermutation(const std::vector<std::int32_t>& permutation);
  void FillInverse();

  std::vector<SparseIndex> m_newToOld;
  std::vector<SparseIndex> m_oldToNew;
};

// target := P·source·Pᵀ over rows and columns 1..order; the columns order+1..lastColumn (right-hand sides) keep
// their index, the row moving with its equation. A row is created wherever the source row exists, even empty.
void PermuteSymmetric(SparseMatrix& target, const SparseMatrix& source, SparseIndex order, SparseIndex lastColumn,
                      const Ordering& ordering);

enum class OrderingMethod {
  kNatural,        // node-number order: the elimination exactly as Solve does it
  kMinimumDegree,  // Ordering::FillReducing, kept while the pattern holds
};

// An ordering together with the pattern it was computed for.
class KeptOrdering {
 public:
  explicit KeptOrdering(OrderingMethod method = OrderingMethod::kNatural) : m_method(method) {}

  [[nodiscard]] OrderingMethod Method() const { return m_method; }
  // Whether an ordering is kept and rows and columns 1..order of matrix have exactly the pattern it was
  // computed for (a missing row does not hold).
  [[nodiscard]] bool Holds(const SparseMatrix& matrix, SparseIndex order);
  // Keeps the ordering when it holds, computes one for the matrix's pattern otherwise. True when it changed.
  bool Update(const SparseMatrix& matrix, SparseIndex order);
  [[nodiscard]] const Ordering& Get() const { return m_ordering; }
  // Whether the kept ordering is the identity (then no permutation needs applying).
  [[nodiscard]] bool IsNatural() const { return m_natural; }
  void Clear();

 private:
  OrderingMethod m_method;
  bool m_kept = false;
  bool m_natural = true;
  Ordering m_ordering;
  // The pattern, row by row in original numbering: columns [start[r], start[r + 1]).
  std::vector<std::size_t> m_rowStart;
  std::vector<SparseIndex> m_column;
  // By row: the layout of the matrix row last found to hold the pattern (0: none), so that an unchanged row is
  // not compared again.
  std::vector<std::uint64_t> m_heldLayout;
};

}  // namespace voltrace::numeric
