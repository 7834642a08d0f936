// Sparse vector of extended reals, also one row of a SparseMatrix. Entries are kept sorted by index in two
// parallel arrays, so a lookup is a binary search over 16-bit indexes and two rows merge in one linear pass.
//
// No entry ever holds 0: storing 0 deletes the entry, and an addition whose sum is exactly 0 deletes it too.
// Index 0 (the reference node) is never stored: writes to it are ignored and it always reads 0.
#pragma once

#include <algorithm>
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

// The first position at or after `from` (below `end`) whose index is not below `index`, in ascending indexes: a
// few steps one by one, then a binary search, so that a long row (a supply rail's) is not walked entry by entry.
inline std::size_t SkipBelow(const SparseIndex* indexes, std::size_t from, std::size_t end, SparseIndex index) {
  constexpr std::size_t kLinearSteps = 8;
  for (std::size_t step = 0; step < kLinearSteps; ++step, ++from) {
    if (from == end || indexes[from] >= index) return from;
  }
  return static_cast<std::size_t>(std::lower_bound(indexes + from, indexes + end, index) - indexes);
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

  // The remembered place of one index, for callers that add to the same entries again and again (the stamps
  // of a nonlinear element at every iteration). It holds while the row has neither gained nor lost an entry
  // since it was taken; every use checks that, and a stale cursor only costs the search it would have saved.
  class Cursor {
   private:
    friend class SparseRow;
    const SparseRow* m_row = nullptr;
    std::uint64_t m_layout = 0;
    std::size_t m_position = 0;
    SparseIndex m_index = 0;
  };

  // Every row, every copy and every change of a row's set of indexes gets a layout number never given before,
  // so a cursor cannot mistake another row (or a row later built at the same address) for its own.
  SparseRow() : m_layout(NewLayout()) {}
  SparseRow(const SparseRow& other);
  SparseRow(SparseRow&& other) noexcept;
  SparseRow& operator=(const SparseRow& other);
  SparseRow& operator=(SparseRow&& other) noexcept;
  ~SparseRow() = default;

  // Value at index, 0 when absent.
  [[nodiscard]] Extended GetEntry(SparseIndex index) const;
  [[nodiscard]] bool HasEntry(SparseIndex index) const;

  // The three writers return whether the contents changed.
  bool SetEntry(SparseIndex index, Extended value);
  bool AddToEntry(SparseIndex index, Extended x);
  // AddToEntry(index, x) at the cursor's place when it still holds index; the cursor is taken anew otherwise.
  bool AddToEntry(SparseIndex index, Extended x, Cursor& cursor);
  void ClearVector();
  // The contents become values[i] at index i for every i >= 1 where it is not 0; values[0] is not read.
  void AssignDense(std::span<const Extended> values);

  [[nodiscard]] std::size_t Size() const { return m_indexes.size(); }
  [[nodiscard]] bool Empty() const { return m_indexes.empty(); }
  [[nodiscard]] SparseEntry EntryAt(std::size_t position) const { return {m_indexes[position], m_values[position]}; }
  [[nodiscard]] std::span<const SparseIndex> Indexes() const { return m_indexes; }
  [[nodiscard]] std::span<const Extended> Values() const { return m_values; }
  [[nodiscard]] Iterator begin() const { return {this, 0}; }
  [[nodiscard]] Iterator end() const { return {this, m_indexes.size()}; }

  // The row's index in its matrix; 0 for a vector.
  [[nodiscard]] SparseIndex RowIndex() const { return m_rowIndex; }
  // The layout number (see Cursor): equal numbers mean the same row object with the same set of indexes.
  [[nodiscard]] std::uint64_t Layout() const { return m_layout; }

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
  static std::uint64_t NewLayout();
  // Called by whatever changes the set of indexes, the friends that edit the arrays directly included.
  void LayoutChanged() { m_layout = NewLayout(); }

  std::vector<SparseIndex> m_indexes;
  std::vector<Extended> m_values;
  SparseIndex m_rowIndex = 0;
  std::uint64_t m_layout;
};

// The lookups and the in-place writes are defined here: every stamp goes through them, and a call that passes
// an Extended costs a round trip of 80-bit memory on each side.

inline std::size_t SparseRow::LowerBound(SparseIndex index) const {
  // Stamping mostly appends or hits the last entry; checking the end first skips the search for those.
  const std::size_t size = m_indexes.size();
  if (size == 0 || m_indexes.back() < index) {
    return size;
  }
  // Indexes are distinct and at least 1, so the entry at position p has index p + 1 or more: index i lies at
  // position i - 1 or before. In a dense vector (a solution, a right-hand side) it lies exactly there.
  const std::size_t limit = std::min<std::size_t>(size, index);
  if (limit > 0 && m_indexes[limit - 1] == index) {
    return limit - 1;
  }
  return static_cast<std::size_t>(
      std::lower_bound(m_indexes.begin(), m_indexes.begin() + static_cast<std::ptrdiff_t>(limit), index) -
      m_indexes.begin());
}

inline std::size_t SparseRow::Find(SparseIndex index) const {
  const std::size_t position = LowerBound(index);
  return position < m_indexes.size() && m_indexes[position] == index ? position : kAbsent;
}

inline Extended SparseRow::GetEntry(SparseIndex index) const {
  const std::size_t position = Find(index);
  return position == kAbsent ? Extended{0} : m_values[position];
}

inline bool SparseRow::HasEntry(SparseIndex index) const { return Find(index) != kAbsent; }

inline bool SparseRow::AddToEntry(SparseIndex index, Extended x) {
  if (index == 0) {
    return false;
  }
  const std::size_t position = LowerBound(index);
  if (position < m_indexes.size() && m_indexes[position] == index) {
    const Extended old = m_values[position];
    const Extended sum = old + x;
    if (sum == 0) {
      EraseAt(position);
      return true;
    }
    m_values[position] = sum;
    return sum != old;
  }
  if (x == 0) {
    return false;
  }
  InsertAt(position, index, x);
  return true;
}

inline bool SparseRow::AddToEntry(SparseIndex index, Extended x, Cursor& cursor) {
  if (cursor.m_row == this && cursor.m_layout == m_layout && cursor.m_index == index) {
    Extended& entry = m_values[cursor.m_position];
    const Extended old = entry;
    const Extended sum = old + x;
    if (sum != 0) {
      entry = sum;
      return sum != old;
    }
  }
  const bool changed = AddToEntry(index, x);
  const std::size_t position = Find(index);
  cursor.m_row = position == kAbsent ? nullptr : this;
  cursor.m_layout = m_layout;
  cursor.m_position = position;
  cursor.m_index = index;
  return changed;
}

}  // namespace voltrace::numeric
