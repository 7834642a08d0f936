// Sparse matrix of extended reals: rows (SparseRow, sorted by column) held in a table indexed by row index, so a
// row is found in constant time and swapping two rows exchanges two slots. It holds the nodal equations of an
// analysis and, as a work copy, the augmented system that Solve (gaussian_elimination.h) eliminates in place.
//
// Existence rules, which the solver's outcome depends on:
//   - no entry holds 0: a write of 0, or an addition whose sum is exactly 0, deletes the entry;
//   - a missing row is created only by a nonzero write (or by CopyBlockNew);
//   - a row, once created, stays even when it becomes empty, until ClearMatrix;
//   - row 0 and column 0 (the reference node) are never stored: writes are ignored, reads give 0.
//
// Recipe:
//   SparseMatrix m;                          // assembled once per run
//   m.AddToMatrixEntry(i, j, g);             // stamps
//   SparseMatrix w;                          // keep it: clearing and refilling reuses its storage
//   w.ClearMatrix();
//   CopyBlockNew(w, m, 1, n, 1, n, false);   // or w = m when m has nothing beyond n
//   VectorToColumn(w, b, 1, n, n + 1, false);
//   SolveOutcome ok = Solve(w, n, n + 1);
//   x.ClearVector();
//   ColumnToVector(x, w, n + 1, 1, n);
//
// Row pointers returned by Row() stay valid until a row is created at an index beyond every earlier one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "numeric/extended.h"
#include "numeric/sparse_row.h"

namespace voltrace::numeric {

class Ordering;

class SparseMatrix {
 public:
  SparseMatrix() = default;
  SparseMatrix(const SparseMatrix&) = default;
  SparseMatrix(SparseMatrix&&) noexcept = default;
  // Assignment reuses the storage already held by the target, so copying into a kept work matrix is cheap.
  SparseMatrix& operator=(const SparseMatrix& other);
  SparseMatrix& operator=(SparseMatrix&& other) noexcept;
  ~SparseMatrix() = default;

  [[nodiscard]] bool RowExists(SparseIndex row) const {
    return row < m_exists.size() && m_exists[row] != 0;
  }
  // The row, or nullptr when it does not exist.
  [[nodiscard]] const SparseRow* Row(SparseIndex row) const { return RowExists(row) ? &m_rows[row] : nullptr; }
  [[nodiscard]] Extended GetMatrixEntry(SparseIndex row, SparseIndex column) const;

  void SetMatrixEntry(SparseIndex row, SparseIndex column, Extended value);
  void AddToMatrixEntry(SparseIndex row, SparseIndex column, Extended x);
  // The same through a cursor kept for that entry (SparseRow::Cursor).
  void AddToMatrixEntry(SparseIndex row, SparseIndex column, Extended x, SparseRow::Cursor& cursor);
  void ClearMatrix();
  // Exchanges the indexes of rows a and b; when only one exists it moves to the other index.
  void SwapRows(SparseIndex a, SparseIndex b);

  // Highest index of an existing row, 0 when there is none.
  [[nodiscard]] SparseIndex HighestRow() const;
  [[nodiscard]] std::size_t RowCount() const;
  [[nodiscard]] std::size_t EntryCount() const;

  // Calls visit(const SparseRow&) for every existing row in ascending row index.
  template <typename Visit>
  void ForEachRow(Visit&& visit) const {
    for (std::size_t row = 1; row < m_rows.size(); ++row) {
      if (m_exists[row] != 0) {
        visit(m_rows[row]);
      }
    }
  }

  // Grows with every change of the contents and never goes back, so an unchanged revision of the same object
  // means unchanged contents (what a caller checks before reusing a Factorization).
  [[nodiscard]] std::uint64_t Revision() const { return m_revision; }

 private:
  friend class detail::Eliminator;
  friend void CopyBlockNew(SparseMatrix& target, const SparseMatrix& source, SparseIndex r1, SparseIndex r2,
                           SparseIndex c1, SparseIndex c2, bool negate);
  friend void CopyBlockSet(SparseMatrix& target, const SparseMatrix& source, SparseIndex r1, SparseIndex r2,
                           SparseIndex c1, SparseIndex c2, bool negate);
  friend void PermuteSymmetric(SparseMatrix& target, const SparseMatrix& source, SparseIndex order,
                               SparseIndex lastColumn, const Ordering& ordering);

  void EnsureSlot(SparseIndex row);
  // The existing row, or a new empty one.
  SparseRow& CreateRow(SparseIndex row);
  // Gives an empty row the entries (indexes + shift, +-values); the source must be sorted, unique and nonzero.
  static void FillEmptyRow(SparseRow& row, std::span<const SparseIndex> indexes, std::span<const Extended> values,
                           int shift, bool negate);
  // Overwrites the row's values from position `at` on with (+-)values; the row keeps its layout.
  static void OverwriteValues(SparseRow& row, std::size_t at, std::span<const Extended> values, bool negate);
  // Appends the same to a row whose entries all lie below the first new index.
  static void AppendToRow(SparseRow& row, std::span<const SparseIndex> indexes, std::span<const Extended> values,
                          int shift, bool negate);

  // Slot i holds row i; slots of deleted rows keep their storage for reuse.
  std::vector<SparseRow> m_rows;
  std::vector<std::uint8_t> m_exists;
  std::uint64_t m_revision = 0;
};

// For each existing source row k = 1..(r2 - r1 + 1): create target row r1 + k - 1 (even when the source row is
// empty) holding the source entries of columns 1..(c2 - c1 + 1) moved to columns c1.., negated when asked. The
// target rows are expected not to exist; an existing one receives the entries as by CopyBlockSet.
void CopyBlockNew(SparseMatrix& target, const SparseMatrix& source, SparseIndex r1, SparseIndex r2, SparseIndex c1,
                  SparseIndex c2, bool negate);

// The same copy done entry by entry with SetMatrixEntry, for target rows that may exist already.
void CopyBlockSet(SparseMatrix& target, const SparseMatrix& source, SparseIndex r1, SparseIndex r2, SparseIndex c1,
                  SparseIndex c2, bool negate);

// For each k = 1..(r2 - r1 + 1) where the vector has entry k: SetMatrixEntry(r1 + k - 1, c, +-value).
void VectorToColumn(SparseMatrix& target, const SparseRow& source, SparseIndex r1, SparseIndex r2, SparseIndex c,
                    bool negate);

// For each row r in r1..r2 with an entry at column c: vector entry r - r1 + 1 := that value. The caller clears
// the vector first.
void ColumnToVector(SparseRow& target, const SparseMatrix& source, SparseIndex c, SparseIndex r1, SparseIndex r2);

inline Extended SparseMatrix::GetMatrixEntry(SparseIndex row, SparseIndex column) const {
  const SparseRow* r = Row(row);
  return r == nullptr ? Extended{0} : r->GetEntry(column);
}

// Inline for the same reason as SparseRow::AddToEntry: the stamps call it.
inline void SparseMatrix::AddToMatrixEntry(SparseIndex row, SparseIndex column, Extended x) {
  if (row == 0 || column == 0) {
    return;
  }
  if (!RowExists(row)) {
    if (x == 0) {
      return;
    }
    CreateRow(row);
  }
  if (m_rows[row].AddToEntry(column, x)) {
    ++m_revision;
  }
}

inline void SparseMatrix::AddToMatrixEntry(SparseIndex row, SparseIndex column, Extended x,
                                           SparseRow::Cursor& cursor) {
  if (row == 0 || column == 0) {
    return;
  }
  if (!RowExists(row)) {
    if (x == 0) {
      return;
    }
    CreateRow(row);
  }
  if (m_rows[row].AddToEntry(column, x, cursor)) {
    ++m_revision;
  }
}

}  // namespace voltrace::numeric
