// The shape of one Gaussian elimination, kept so that a matrix with the same entries (or fewer) can be factored
// again by plain arithmetic over fixed positions: every row with the fill-in it will receive, the rows each step
// chooses its pivot from, and for every row update the positions it reads and writes.
//
// The shape is found from the matrix's entries and a pivot sequence alone, ignoring cancellation, so it holds
// every entry a numeric elimination with that sequence can create. Whether the numbers choose that sequence
// again is for the caller to check step by step (Factorization::Refactor does).
//
// With an ordering, the pattern is that of the permuted matrix P·A·Pᵀ (fill_reducing_ordering.h), and Load reads
// the original matrix through the permutation, so no permuted copy is made.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/extended.h"
#include "numeric/fill_reducing_ordering.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric::detail {

class EliminationPattern {
 public:
  using Slot = std::uint32_t;

  // The elimination of rows and columns 1..order of `matrix` (permuted by `ordering` unless it is null) in which
  // step q exchanges rows q and swapWith[q]. False, leaving no pattern, when a row is missing, a step's pivot row
  // has no entry in the pivot column, or the pattern would hold more slots than a Slot can number.
  bool Build(const SparseMatrix& matrix, SparseIndex order, const std::vector<SparseIndex>& swapWith,
             const Ordering* ordering = nullptr);
  void Clear();
  [[nodiscard]] bool Built() const { return m_built; }
  // The pivot sequence the pattern was built for.
  [[nodiscard]] const std::vector<SparseIndex>& SwapWith() const { return m_swapWith; }
  [[nodiscard]] bool BuiltFor(SparseIndex order, const std::vector<SparseIndex>& swapWith,
                              const Ordering* ordering = nullptr) const {
    return m_built && m_order == order && m_swapWith == swapWith && m_permuted == (ordering != nullptr) &&
           (ordering == nullptr || m_ordering == *ordering);
  }

  // Copies rows and columns 1..order of `matrix` (through the ordering the pattern was built with) into the
  // slots, 0 into the fill-in. False when a row is missing or an entry has no slot.
  bool Load(const SparseMatrix& matrix);

  // Slots held (entries and fill-in) and row-update writes: the memory the pattern keeps grows with these.
  [[nodiscard]] std::size_t SlotCount() const { return m_slotColumn.size(); }
  [[nodiscard]] std::size_t WriteCount() const { return m_destSlot.size(); }

  [[nodiscard]] SparseIndex Order() const { return m_order; }

  // --- what the numeric elimination walks (all slots index Values()) ---------------------------------------
  [[nodiscard]] std::vector<Extended>& Values() { return m_value; }
  [[nodiscard]] const std::vector<SparseIndex>& SlotColumn() const { return m_slotColumn; }
  // Pivot search of step q: [CandidateBegin(q), CandidateBegin(q + 1)) in ascending position, as the rows stood
  // before the step's exchange.
  [[nodiscard]] Slot CandidateBegin(int q) const { return m_candidateStart[static_cast<std::size_t>(q)]; }
  [[nodiscard]] const std::vector<Slot>& CandidateSlot() const { return m_candidateSlot; }
  [[nodiscard]] const std::vector<SparseIndex>& CandidatePosition() const { return m_candidatePosition; }
  // The pivot of step q and the pivot row's entries right of it: (DiagonalSlot(q), TailEnd(q)).
  [[nodiscard]] Slot DiagonalSlot(int q) const { return m_diagonalSlot[static_cast<std::size_t>(q)]; }
  [[nodiscard]] Slot TailEnd(int q) const { return m_tailEnd[static_cast<std::size_t>(q)]; }
  // Row updates of step q: [UpdateBegin(q), UpdateBegin(q + 1)).
  [[nodiscard]] Slot UpdateBegin(int q) const { return m_updateStart[static_cast<std::size_t>(q)]; }
  [[nodiscard]] const std::vector<SparseIndex>& UpdatePosition() const { return m_updatePosition; }  // after the exchange
  [[nodiscard]] const std::vector<Slot>& UpdateSource() const { return m_updateSource; }  // the entry in column q
  // The slots update u writes, one for each pivot tail entry in order: [UpdateDestBegin(u), ...).
  [[nodiscard]] Slot UpdateDestBegin(Slot u) const { return m_updateDestStart[u]; }
  [[nodiscard]] const std::vector<Slot>& DestSlot() const { return m_destSlot; }

 private:
  // Slot of column `column` in row `row` (original index); the column must be in the row.
  [[nodiscard]] Slot SlotOf(SparseIndex row, SparseIndex column) const;
  bool LoadPermuted(const SparseMatrix& matrix);

  bool m_built = false;
  SparseIndex m_order = 0;
  std::vector<SparseIndex> m_swapWith;
  bool m_permuted = false;
  Ordering m_ordering;

  std::vector<Slot> m_rowStart;  // by original row index: slots [start[r], start[r + 1]), ascending columns
  // By row: the layout of the matrix row last found to hold exactly the slots' columns (0: none), so that an
  // unchanged row is copied without comparing its indexes again.
  std::vector<std::uint64_t> m_exactLayout;
  // Permuted: for the entries (columns 1..order) of the matrix row that row r is read from, in their order, the
  // slot each goes to, at [rowStart[r], ...); valid while that row's layout is m_exactLayout[r].
  std::vector<Slot> m_entrySlot;
  std::vector<SparseIndex> m_slotColumn;
  std::vector<Extended> m_value;

  std::vector<Slot> m_candidateStart;
  std::vector<Slot> m_candidateSlot;
  std::vector<SparseIndex> m_candidatePosition;
  std::vector<Slot> m_diagonalSlot;
  std::vector<Slot> m_tailEnd;
  std::vector<Slot> m_updateStart;
  std::vector<SparseIndex> m_updatePosition;
  std::vector<Slot> m_updateSource;
  std::vector<Slot> m_updateDestStart;
  std::vector<Slot> m_destSlot;
};

}  // namespace voltrace::numeric::detail
