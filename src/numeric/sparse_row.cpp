#include "numeric/sparse_row.h"

#include <algorithm>
#include <iterator>

namespace voltrace::numeric {

std::size_t SparseRow::LowerBound(SparseIndex index) const {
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
  return static_cast<std::size_t>(std::lower_bound(m_indexes.begin(), m_indexes.begin() + static_cast<std::ptrdiff_t>(limit), index) -
                                  m_indexes.begin());
}

std::size_t SparseRow::UpperBound(SparseIndex index) const {
  if (m_indexes.empty() || m_indexes.back() <= index) {
    return m_indexes.size();
  }
  return static_cast<std::size_t>(std::upper_bound(m_indexes.begin(), m_indexes.end(), index) - m_indexes.begin());
}

std::size_t SparseRow::Find(SparseIndex index) const {
  const std::size_t position = LowerBound(index);
  return position < m_indexes.size() && m_indexes[position] == index ? position : kAbsent;
}

void SparseRow::InsertAt(std::size_t position, SparseIndex index, Extended value) {
  const auto offset = static_cast<std::ptrdiff_t>(position);
  m_indexes.insert(m_indexes.begin() + offset, index);
  m_values.insert(m_values.begin() + offset, value);
}

void SparseRow::EraseAt(std::size_t position) {
  const auto offset = static_cast<std::ptrdiff_t>(position);
  m_indexes.erase(m_indexes.begin() + offset);
  m_values.erase(m_values.begin() + offset);
}

Extended SparseRow::GetEntry(SparseIndex index) const {
  const std::size_t position = Find(index);
  return position == kAbsent ? Extended{0} : m_values[position];
}

bool SparseRow::HasEntry(SparseIndex index) const { return Find(index) != kAbsent; }

bool SparseRow::SetEntry(SparseIndex index, Extended value) {
  if (index == 0) {
    return false;
  }
  const std::size_t position = LowerBound(index);
  const bool present = position < m_indexes.size() && m_indexes[position] == index;
  if (value == 0) {
    if (!present) {
      return false;
    }
    EraseAt(position);
    return true;
  }
  if (present) {
    const bool changed = m_values[position] != value;
    m_values[position] = value;
    return changed;
  }
  InsertAt(position, index, value);
  return true;
}

bool SparseRow::AddToEntry(SparseIndex index, Extended x) {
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

void SparseRow::ClearVector() {
  m_indexes.clear();
  m_values.clear();
}

}  // namespace voltrace::numeric
