// Sparse vector of extended reals, also one row of a SparseMatrix. Entries are kept sorted by index in two
// parallel arrays, so a lookup is a binary search over 16-bit indexes and two rows merge in one linear pass.
//
// No entry ever holds 0: storing 0 deletes the entry, and an addition whose sum is exactly 0 deletes it too.
// Index 0 (the reference node) is never stored: writes to it are ignored and it always reads 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "numeric/extended.h"

namespace voltrace::numeric {

using SparseIndex = std::uint16_t;

inline constexpr SparseIndex kMaxSparseIndex = 65535;

namespace detail {
class Eliminator;
}

struct SparseEntry {
  SparseIndex index = 0;
  Extended value = 0;

  friend bool operator==(const SparseEntry&, const SparseEntry&) = default;
};

class SparseRow {
 public:
  // Forward iterator over the entries in ascending index order, yielding them by value.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SparseEntry;
    using difference_type = std::ptrdiff_t;
    using reference = SparseEntry;
    using pointer = void;

    Iterator() = default;
    SparseEntry operator*() const { return {m_row->m_indexes[m_position], m_row->m_values[m_position]}; }
    Iterator& operator++() {
      ++m_position;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++m_position;
      return old;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_position == b.m_position; }

   private:
    friend class SparseRow;
    Iterator(const SparseRow* row, std::size_t position) : m_row(row), m_position(position) {}
    const SparseRow* m_row = nullptr;
    std::size_t m_position = 0;
  };

  SparseRow() = default;

  // Value at index, 0 when absent.
  [[nodiscard]] Extended GetEntry(SparseIndex index) const;
  [[nodiscard]] bool HasEntry(SparseIndex index) const;

  // The three writers return whether the contents changed.
  bool SetEntry(SparseIndex index, Extended value);
  bool AddToEntry(SparseIndex index, Extended x);
  void ClearVector();

  [[nodiscard]] std::size_t Size() const { return m_indexes.size(); }
  [[nodiscard]] bool Empty() const { return m_indexes.empty(); }
  [[nodiscard]] SparseEntry EntryAt(std::size_t position) const { return {m_indexes[position], m_values[position]}; }
  [[nodiscard]] std::span<const SparseIndex> Indexes() const { return m_indexes; }
  [[nodiscard]] std::span<const Extended> Values() const { return m_values; }
  [[nodiscard]] Iterator begin() const { return {this, 0}; }
  [[nodiscard]] Iterator end() const { return {this, m_indexes.size()}; }

  // The row's index in its matrix; 0 for a vector.
  [[nodiscard]] SparseIndex RowIndex() const { return m_rowIndex; }

  // Same entries (the row index is not compared).
  friend bool operator==(const SparseRow& a, const SparseRow& b) {
    return a.m_indexes == b.m_indexes && a.m_values == b.m_values;
  }

 private:
  friend class SparseMatrix;
  friend class detail::Eliminator;

  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  // Position of the entry with that index, or kAbsent.
  [[nodiscard]] std::size_t Find(SparseIndex index) const;
  // Position of the first entry whose index is not below index.
  [[nodiscard]] std::size_t LowerBound(SparseIndex index) const;
  // Position of the first entry whose index is above index.
  [[nodiscard]] std::size_t UpperBound(SparseIndex index) const;
  void InsertAt(std::size_t position, SparseIndex index, Extended value);
  void EraseAt(std::size_t position);

  std::vector<SparseIndex> m_indexes;
  std::vector<Extended> m_values;
  SparseIndex m_rowIndex = 0;
};

}  // namespace voltrace::numeric
