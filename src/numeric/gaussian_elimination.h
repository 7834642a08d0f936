// Gaussian elimination with partial pivoting on a sparse augmented matrix: the one linear solver of the
// simulator. Pivots are chosen by magnitude in natural row order, so results are reproducible bit for bit;
// only the rows holding an entry in the pivot column are visited, and fill-in is created as it arises.
//
// Solve(work, n, last): rows 1..n and columns 1..n hold the matrix, columns n+1..last the right-hand sides.
//   For q = 1..n: every row 1..n must exist; the pivot is the row q..n of largest |W[l,q]| (the earliest on a
//   tie), refused below kMinimumPivot; rows are swapped by index; each row t > q with an entry e at column q
//   gets AddToMatrixEntry(t, j, -(e / p) * W[q,j]) for the columns q < j <= last where row q has an entry
//   (W[t,q] itself stays in place). Back substitution, per right-hand side m and g = n..1: W[g,m] /= W[g,g] when
//   present, then AddToMatrixEntry(i, m, -W[g,m] * W[i,g]) for the rows i < g with an entry at column g.
//   On success columns n+1..last hold the solutions; on failure the work matrix holds the state at the stall.
//
// Recipe (one right-hand side):
//   w.ClearMatrix(); CopyBlockNew(w, m, 1, n, 1, n, false); VectorToColumn(w, b, 1, n, n + 1, false);
//   const SolveOutcome outcome = Solve(w, n, n + 1);
//   x.ClearVector(); ColumnToVector(x, w, n + 1, 1, n);
//   if (!outcome) { report outcome.row }
//
// Factor once, solve many: Factorization::Factor does exactly what Solve does and also records the row swaps,
// the multipliers and the upper triangle. While the matrix is unchanged (compare SparseMatrix::Revision), each
// new right-hand side b is solved by SolveFor(b, x), which replays the recorded operations on b alone and gives
// the same bits as copying, solving and reading column n+1 again.
//
// Factor again, in place: when the matrix has changed, Refactor(m) repeats the elimination of the latest Factor
// on m itself, with plain arithmetic at the fixed positions of a kept pattern of entries and fill-in (found
// again when m has an entry outside it). Every step checks that the numbers choose the recorded pivot again; when
// one does not, the elimination starts over with a kept pattern of an earlier sequence that agrees up to that
// step and takes the numbers' choice there. When none is kept (or a multiplier is not finite), Refactor gives up
// and the caller eliminates a work copy as before. So a refactored factorization holds the very bits Factor
// would have produced.
//
// In a fill-reducing order: a Factorization made with OrderingMethod::kMinimumDegree eliminates P·A·Pᵀ instead
// (fill_reducing_ordering.h), with the same pivot rules applied to the permuted rows and columns. The ordering
// is computed by Factor for the matrix's pattern and kept while the pattern holds; Refactor refuses a matrix
// whose pattern differs, so the factors never depend on which of the two made them. The work matrix and the
// right-hand sides, solutions and stalled unknowns stay in the original numbering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/elimination_pattern.h"
#include "numeric/extended.h"
#include "numeric/fill_reducing_ordering.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric {

inline constexpr Extended kMinimumPivot = 1e-25L;

enum class SolveStatus {
  kSuccess,
  kMissingRow,  // no element stamps the node: row `row` does not exist
  kSmallPivot,  // column `row` has no pivot of magnitude kMinimumPivot or more (a floating part)
};

struct [[nodiscard]] SolveOutcome {
  SolveStatus status = SolveStatus::kSuccess;
  SparseIndex row = 0;  // the unknown (node) the elimination stalled on; 0 on success

  [[nodiscard]] bool Succeeded() const { return status == SolveStatus::kSuccess; }
  explicit operator bool() const { return Succeeded(); }
  friend bool operator==(const SolveOutcome&, const SolveOutcome&) = default;
};

[[nodiscard]] SolveOutcome Solve(SparseMatrix& work, SparseIndex order, SparseIndex lastColumn);

class Factorization {
 public:
  Factorization() = default;
  explicit Factorization(OrderingMethod method) : m_ordering(method) {}

  // Solve(work, order, lastColumn) that also records the factors. The record is kept only on success with
  // lastColumn >= order; otherwise the factorization is left empty. In a fill-reducing order the elimination
  // runs on a permuted copy: on return the right-hand-side columns of work hold what Solve would leave there
  // (the solutions, or the state at the stall), the other columns are as given, and a missing row is the
  // lowest missing one as in Solve.
  [[nodiscard]] SolveOutcome Factor(SparseMatrix& work, SparseIndex order, SparseIndex lastColumn);

  // Factor(copy of rows and columns 1..order of matrix, order, order + 1) without making the copy, for the
  // order and pivot sequence of the latest successful Factor or Refactor: true when every pivot was chosen as
  // then. False, leaving the factorization empty, when it was not (the caller then factors a work copy), when
  // there is no such sequence, or when a row is missing.
  [[nodiscard]] bool Refactor(const SparseMatrix& matrix);

  [[nodiscard]] bool Valid() const { return m_valid; }
  [[nodiscard]] SparseIndex Order() const { return m_order; }
  void Reset();

  [[nodiscard]] OrderingMethod Method() const { return m_ordering.Method(); }
  // The ordering of the latest Factor (the identity in natural order).
  [[nodiscard]] const Ordering& CurrentOrdering() const { return m_ordering.Get(); }
  // Entries of the factors (multipliers, upper triangle and diagonal), and the slots and row-update writes the
  // kept patterns hold together: the memory both keep grows with these.
  [[nodiscard]] std::size_t FactorEntries() const {
    return m_operationTarget.size() + m_upperColumn.size() + m_diagonal.size();
  }
  [[nodiscard]] std::size_t PatternSlots() const;
  [[nodiscard]] std::size_t PatternWrites() const;

  // solution := the solution for right-hand side rhs (indexes 1..order; others are ignored), entries absent
  // where the value is 0. rhs and solution may be the same vector. False, with solution untouched, when there
  // is no valid factorization.
  [[nodiscard]] bool SolveFor(const SparseRow& rhs, SparseRow& solution) const;

 private:
  friend class detail::Eliminator;

  [[nodiscard]] const Ordering* PermutationOrNull() const {
    return m_ordering.IsNatural() ? nullptr : &m_ordering.Get();
  }
  // The kept pattern of the recorded pivot sequence loaded with matrix, built (in place of the one used least
  // recently) when none is kept or the matrix has an entry outside it; null when none can be built.
  detail::EliminationPattern* LoadedPattern(const SparseMatrix& matrix);
  // Refactor's elimination over a loaded pattern of the recorded sequence. On failure, `failedStep` is the step
  // and `chosen` the row the numbers chose there when it was not the recorded one (0 for a pivot too small or
  // not finite, or a multiplier not finite: those are for Factor to judge).
  bool Eliminate(detail::EliminationPattern& loaded, int& failedStep, SparseIndex& chosen);
  // Records the sequence of a kept pattern that agrees with the recorded one before `step` and exchanges with
  // `chosen` at it; false when none is kept.
  bool AdoptKeptSequence(int step, SparseIndex chosen);

  bool m_valid = false;
  SparseIndex m_order = 0;
  std::vector<SparseIndex> m_swapWith;           // step q exchanged rows q and m_swapWith[q]
  std::vector<std::size_t> m_operationStart;     // step q's operations are [start[q], start[q + 1])
  std::vector<SparseIndex> m_operationTarget;    // row t that received -h * row q
  std::vector<Extended> m_operationMultiplier;   // h
  std::vector<std::size_t> m_upperStart;         // row i's entries right of the diagonal: [start[i], start[i + 1])
  std::vector<SparseIndex> m_upperColumn;        // in descending column order, as back substitution uses them
  std::vector<Extended> m_upperValue;
  std::vector<Extended> m_diagonal;
  // SolveFor's working vector, kept to spare an allocation per solve (one solve at a time per object).
  mutable std::vector<Extended> m_scratch;
  mutable std::vector<Extended> m_unpermuted;
  // Survives Reset, as the pattern does.
  KeptOrdering m_ordering;
  SparseMatrix m_permutedWork;
  // Survive Reset: each stays usable as long as later factorizations choose its pivots. A circuit whose
  // operating point moves between regions (a transistor's junctions along a signal swing) cycles through a few
  // dozen pivot sequences, and building a pattern costs far more than a refactorization. Small patterns are kept
  // up to kMostKeptPatterns; beyond kKeptPatternBudget slots and writes in all, only kFewestKeptPatterns, so
  // that the memory stays a small multiple of one pattern's.
  static constexpr std::size_t kMostKeptPatterns = 64;
  static constexpr std::size_t kFewestKeptPatterns = 2;
  static constexpr std::size_t kKeptPatternBudget = std::size_t{1} << 18;
  std::vector<detail::EliminationPattern> m_patterns;
  std::vector<std::uint64_t> m_patternLastUse;
  std::uint64_t m_patternUses = 0;
  std::size_t m_latestPattern = 0;
};

}  // namespace voltrace::numeric
