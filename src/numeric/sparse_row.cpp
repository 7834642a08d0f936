#include "numeric/sparse_row.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

#include "numeric/extended_bytes.h"

namespace voltrace::numeric {

std::uint64_t SparseRow::NewLayout() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

SparseRow::SparseRow(const SparseRow& other)
    : m_indexes(other.m_indexes), m_values(other.m_values), m_rowIndex(other.m_rowIndex), m_layout(NewLayout()) {}

SparseRow::SparseRow(SparseRow&& other) noexcept
    : m_indexes(std::move(other.m_indexes)),
      m_values(std::move(other.m_values)),
      m_rowIndex(other.m_rowIndex),
      m_layout(NewLayout()) {
  other.m_indexes.clear();
  other.m_values.clear();
  other.LayoutChanged();
}

SparseRow& SparseRow::operator=(const SparseRow& other) {
  if (this != &other) {
    m_indexes = other.m_indexes;
    m_values = other.m_values;
    m_rowIndex = other.m_rowIndex;
    LayoutChanged();
  }
  return *this;
}

SparseRow& SparseRow::operator=(SparseRow&& other) noexcept {
  if (this != &other) {
    m_indexes = std::move(other.m_indexes);
    m_values = std::move(other.m_values);
    m_rowIndex = other.m_rowIndex;
    other.m_indexes.clear();
    other.m_values.clear();
    LayoutChanged();
    other.LayoutChanged();
  }
  return *this;
}

std::size_t SparseRow::UpperBound(SparseIndex index) const {
  if (m_indexes.empty() || m_indexes.back() <= index) {
    return m_indexes.size();
  }
  return static_cast<std::size_t>(std::upper_bound(m_indexes.begin(), m_indexes.end(), index) - m_indexes.begin());
}

void SparseRow::InsertAt(std::size_t position, SparseIndex index, Extended value) {
  const auto offset = static_cast<std::ptrdiff_t>(position);
  m_indexes.insert(m_indexes.begin() + offset, index);
  m_values.insert(m_values.begin() + offset, value);
  LayoutChanged();
}

void SparseRow::EraseAt(std::size_t position) {
  const auto offset = static_cast<std::ptrdiff_t>(position);
  m_indexes.erase(m_indexes.begin() + offset);
  m_values.erase(m_values.begin() + offset);
  LayoutChanged();
}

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

void SparseRow::ClearVector() {
  m_indexes.clear();
  m_values.clear();
  LayoutChanged();
}

void SparseRow::AssignDense(std::span<const Extended> values) {
  const std::size_t end = std::min<std::size_t>(values.size(), std::size_t{kMaxSparseIndex} + 1);
  // One pass: room for every index first, cut to the entries written after.
  const std::size_t room = end > 1 ? end - 1 : 0;
  m_indexes.resize(room);
  m_values.resize(room);
  std::size_t position = 0;
  for (std::size_t i = 1; i < end; ++i) {
    if (!IsZeroExtended(values[i])) {
      m_indexes[position] = static_cast<SparseIndex>(i);
      CopyExtended(m_values[position], values[i]);
      ++position;
    }
  }
  m_indexes.resize(position);
  m_values.resize(position);
  LayoutChanged();
}

}  // namespace voltrace::numeric
