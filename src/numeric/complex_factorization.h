// Sparse LU factorization of a complex matrix G + jS, held as its real part G and imaginary part S (rows and
// columns 1..order of each), in 80-bit extended arithmetic on both parts. It solves the phasor equations of the
// frequency-domain analyses at n complex unknowns instead of the 2n real ones of [G -S; S G].
//
// Pivoting is partial, by column, as in the real elimination (gaussian_elimination.h): step q takes the row of
// largest magnitude among those not yet eliminated with an entry in column q, the earliest position on a tie, the
// row standing at q unless another is strictly larger; a zero or missing entry at q thus brings the exchange
// with a row holding one. The magnitude of a complex entry is max(|re|, |im|): in the real form the first
// of its two columns offers exactly these two numbers as pivots, so a column is refused (kMinimumPivot) when
// every entry in it has both parts below the threshold, as the real form refuses it.
//
// The unknowns are taken in a fill-reducing order (Ordering::FillReducing on the union of the patterns of G and
// S), kept with the pattern it was computed for. The first factorization for a pattern eliminates dynamically
// to find the pivot sequence and the fill-in; from then on the entries live at fixed slots of flat arrays and a
// new matrix of the same pattern (a new frequency) is factored by arithmetic alone, checking at every step that
// the numbers choose the recorded pivot again. When they do not, the pivots are found afresh; the arithmetic is
// the same operation for operation in both passes, so the factors never depend on which one made them.
//
// Pivot growth stays near 1 under this pivoting, but a pivot can still come out far smaller than the entries
// of its row (a 1e5 source conductance beside 1e-11 leaks): the cancellation loses that many digits of the
// solution. When a pivot falls more than kCancellationLimit below its row's largest entry (taken to a power of
// two), the solves refine: the residual b - Ax from the unfactored entries, with compensated sums so that it
// holds its own digits rather than those of the largest terms, is solved with the same factors and added to x
// while the correction shrinks. Well-scaled systems (a ladder's pivots lie within about 10 of their rows' largest
// entries) pay only for finding each row's largest exponent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/extended.h"
#include "numeric/fill_reducing_ordering.h"
#include "numeric/gaussian_elimination.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric {

struct ComplexExtended {
  Extended re = 0;
  Extended im = 0;
};

// Arrays of them are zeroed as arrays of Extended.
static_assert(sizeof(ComplexExtended) == 2 * sizeof(Extended));

class ComplexFactorization {
 public:
  // Factors real + j·imaginary over rows and columns 1..order, reusing the kept ordering, pivot sequence and
  // slots while they hold. A missing row is the lowest node whose real row, then the lowest whose imaginary row,
  // the real form would lack: real row r exists when G has row r or S has an entry in it; imaginary row r when
  // S has row r or G has an entry in it. A small pivot names the node of the column refused. On failure no
  // factorization is held (the ordering is kept).
  [[nodiscard]] SolveOutcome Factor(const SparseMatrix& real, const SparseMatrix& imaginary, SparseIndex order);

  // Factor, then SolveFor the right-hand side, the forward substitution done inside the elimination (where it
  // costs little: the elimination waits on its chain of divisions); the same results as the two calls. On
  // failure, as Factor, the solutions untouched.
  [[nodiscard]] SolveOutcome FactorAndSolve(const SparseMatrix& real, const SparseMatrix& imaginary,
                                            SparseIndex order, const SparseRow& rhsRe, const SparseRow& rhsIm,
                                            SparseRow& solutionRe, SparseRow& solutionIm);

  // The solution for the right-hand side rhsRe + j·rhsIm (indexes 1..order; others are ignored), each part's
  // entries absent where the value is 0; real and imaginary are the parts last factored, unchanged since, from
  // which a refinement takes its residuals. False, leaving the solutions untouched, without a valid
  // factorization.
  [[nodiscard]] bool SolveFor(const SparseMatrix& real, const SparseMatrix& imaginary, const SparseRow& rhsRe,
                              const SparseRow& rhsIm, SparseRow& solutionRe, SparseRow& solutionIm) const;
  // Whether the latest Factor met a pivot cancelled beyond kCancellationLimit, so that its solves refine.
  [[nodiscard]] bool Refines() const { return m_valid && m_refine; }
  static constexpr Extended kCancellationLimit = 1e4L;

  [[nodiscard]] bool Valid() const { return m_valid; }
  [[nodiscard]] SparseIndex Order() const { return m_order; }
  // Forgets everything, so the next Factor orders and pivots afresh.
  void Clear();

  // Whether the latest successful Factor reused the kept pivot sequence and slots.
  [[nodiscard]] bool Refactored() const { return m_refactored; }
  // The ordering in use (the identity where node order is about as cheap).
  [[nodiscard]] const Ordering& CurrentOrdering() const { return m_ordering; }
  // Slots held (entries, fill-in, multipliers) and row-update writes: the memory kept grows with these.
  [[nodiscard]] std::size_t SlotCount() const { return m_slotColumn.size(); }
  [[nodiscard]] std::size_t WriteCount() const { return m_destSlot.size(); }

 private:
  // Whether the union pattern differs from the kept one; when it holds, the entry maps of rows whose layouts
  // changed are made again.
  bool PatternChanged(const SparseMatrix& real, const SparseMatrix& imaginary);
  void KeepPattern(const SparseMatrix& real, const SparseMatrix& imaginary);
  void MapRowEntries(const SparseMatrix& real, const SparseMatrix& imaginary, SparseIndex row);
  // Factor, with the forward substitution of the given right-hand side in the elimination when it is not null.
  SolveOutcome FactorWith(const SparseMatrix& real, const SparseMatrix& imaginary, SparseIndex order,
                          const SparseRow* rhsRe, const SparseRow* rhsIm);
  // The dynamic elimination of the loaded values: the pivot sequence and the fill-in, then the slots.
  SolveOutcome FindPivots(const SparseMatrix& real, const SparseMatrix& imaginary);
  // The slots LoadValues copies G's and S's entries to, and the parts it sets to 0.
  void PlanLoad();
  void LoadValues(const SparseMatrix& real, const SparseMatrix& imaginary);
  // The elimination over the slots: 0, or the first step whose pivot is not the recorded one. With forward,
  // also the forward substitution of the right-hand side loaded in m_forward.
  int EliminateOverSlots(bool forward);
  // Chains (a ladder is one) eliminate and solve step after step through the one value each step makes for
  // the next: its pivot, its forward unknown, or (going down) the backward unknown it needs. These run such
  // steps from q with that value in registers, taken from held and handed back there for the first step that
  // is not one, which they return; EliminateChain returns -q for a step whose pivot is no longer the recorded
  // one.
  int EliminateChain(int q, Extended& heldRe, Extended& heldIm, bool forward);
  int ForwardChain(int q, Extended& heldRe, Extended& heldIm) const;
  int BackwardChain(int q, Extended& heldRe, Extended& heldIm) const;
  // m_forward holds the permuted right-hand side; m_backward receives the permuted solution.
  void LoadRightHandSide(const SparseRow& rhsRe, const SparseRow& rhsIm) const;
  void SolvePermuted() const;
  void ForwardSubstitution() const;
  void BackwardSubstitution() const;
  void StoreSolution(SparseRow& solutionRe, SparseRow& solutionIm) const;
  void Refine(const SparseMatrix& real, const SparseMatrix& imaginary, const SparseRow& rhsRe,
              const SparseRow& rhsIm) const;
  // Each step gains about the digits the cancellation lost; the steps stop earlier once nothing is gained.
  static constexpr int kMaxRefinementSteps = 4;

  bool m_valid = false;
  bool m_refine = false;
  bool m_refactored = false;
  bool m_patternKept = false;
  bool m_pivotsKept = false;
  SparseIndex m_order = 0;
  Ordering m_ordering;

  // The union pattern of G and S by original row, columns in original numbering: [start[r], start[r + 1]).
  std::vector<std::size_t> m_unionStart;
  std::vector<SparseIndex> m_unionColumn;
  // By original row, the layouts of the rows of G and S the entry maps were made for (0: no row).
  std::vector<std::uint64_t> m_realLayout;
  std::vector<std::uint64_t> m_imaginaryLayout;
  // By original row, for each entry of G (columns 1..order) and of S, its position in the row's union pattern,
  // at [unionStart[r], ...); the counts of such entries by row.
  std::vector<std::uint32_t> m_realMap;
  std::vector<std::uint32_t> m_imaginaryMap;
  std::vector<std::uint32_t> m_realCount;
  std::vector<std::uint32_t> m_imaginaryCount;
  // The slot of each union entry (aligned with m_unionColumn), valid while the pivots are kept.
  std::vector<std::uint32_t> m_unionSlot;
  // Composed from the maps and the union slots while both hold: the slot of each entry of G and S (aligned
  // with m_realMap and m_imaginaryMap), and the parts neither writes (2·slot for the real one, 2·slot + 1 for
  // the imaginary one).
  bool m_loadPlanned = false;
  std::vector<std::uint32_t> m_realSlot;
  std::vector<std::uint32_t> m_imaginarySlot;
  std::vector<std::size_t> m_unwrittenPart;

  // Slots: by row id (the permuted index of its equation) [rowStart[id], rowStart[id + 1]), ascending permuted
  // columns. After the elimination a pivot row's tail holds U, its diagonal the pivot's reciprocal, an
  // eliminated entry its multiplier.
  std::vector<std::uint32_t> m_rowStart;
  std::vector<SparseIndex> m_slotColumn;
  std::vector<ComplexExtended> m_value;
  // Step q: the pivot row id, its diagonal slot, and the candidates of the pivot search in ascending position.
  std::vector<SparseIndex> m_pivotRow;
  std::vector<std::uint32_t> m_diagonalSlot;
  std::vector<std::uint32_t> m_candidateStart;
  std::vector<std::uint32_t> m_candidateSlot;
  std::vector<SparseIndex> m_candidateRow;
  // Row updates of step q: [updateStart[q], updateStart[q + 1]); the target row id, the slot of its entry in
  // column q, and its writes, one per pivot tail entry: [destStart[u], destStart[u + 1]).
  std::vector<std::uint32_t> m_updateStart;
  std::vector<SparseIndex> m_updateRow;
  std::vector<std::uint32_t> m_updateSource;
  std::vector<std::size_t> m_destStart;
  std::vector<std::uint32_t> m_destSlot;
  // By step, these bits: whether it is one of a chain in the elimination (two candidates, the
  // update writing only the next step's pivot), in the forward solve (its one update's row is the next
  // pivot row), in the backward solve (its pivot row's tail is the one entry in column q + 1); whether the
  // pivot is the first of its candidates.
  static constexpr std::uint8_t kEliminationLink = 1;
  static constexpr std::uint8_t kForwardLink = 2;
  static constexpr std::uint8_t kBackwardLink = 4;
  static constexpr std::uint8_t kPivotFirst = 8;
  std::vector<std::uint8_t> m_stepShape;

  // By row id, the power of two at or below the largest part of the row's loaded entries, against which its
  // pivot's cancellation is judged.
  std::vector<Extended> m_rowScale;

  mutable std::vector<ComplexExtended> m_forward;
  mutable std::vector<ComplexExtended> m_backward;
  mutable std::vector<ComplexExtended> m_solution;
  mutable std::vector<ComplexExtended> m_rhs;
  mutable std::vector<Extended> m_partRe;
  mutable std::vector<Extended> m_partIm;
};

}  // namespace voltrace::numeric
