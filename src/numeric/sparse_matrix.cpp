#include "numeric/sparse_matrix.h"

#include <algorithm>
#include <utility>

#include "numeric/extended_bytes.h"

namespace voltrace::numeric {

SparseMatrix& SparseMatrix::operator=(const SparseMatrix& other) {
  if (this != &other) {
    m_rows = other.m_rows;
    m_exists = other.m_exists;
    ++m_revision;
  }
  return *this;
}

SparseMatrix& SparseMatrix::operator=(SparseMatrix&& other) noexcept {
  if (this != &other) {
    m_rows = std::move(other.m_rows);
    m_exists = std::move(other.m_exists);
    m_revision = std::max(m_revision, other.m_revision) + 1;
    other.m_rows.clear();
    other.m_exists.clear();
    ++other.m_revision;
  }
  return *this;
}

void SparseMatrix::FillEmptyRow(SparseRow& row, std::span<const SparseIndex> indexes,
                                std::span<const Extended> values, int shift, bool negate) {
  row.m_indexes.resize(indexes.size());
  row.m_values.resize(values.size());
  for (std::size_t e = 0; e < indexes.size(); ++e) {
    row.m_indexes[e] = static_cast<SparseIndex>(indexes[e] + shift);
  }
  if (negate) {
    std::transform(values.begin(), values.end(), row.m_values.begin(), [](Extended v) { return -v; });
  } else {
    CopyExtended(row.m_values.data(), values.data(), values.size());
  }
  row.LayoutChanged();
}

void SparseMatrix::EnsureSlot(SparseIndex row) {
  if (row >= m_rows.size()) {
    const std::size_t oldSize = m_rows.size();
    m_rows.resize(std::size_t{row} + 1);
    m_exists.resize(std::size_t{row} + 1, 0);
    for (std::size_t i = oldSize; i < m_rows.size(); ++i) {
      m_rows[i].m_rowIndex = static_cast<SparseIndex>(i);
    }
  }
}

void SparseMatrix::AppendToRow(SparseRow& row, std::span<const SparseIndex> indexes, std::span<const Extended> values,
                               int shift, bool negate) {
  for (std::size_t e = 0; e < indexes.size(); ++e) {
    row.m_indexes.push_back(static_cast<SparseIndex>(indexes[e] + shift));
    row.m_values.push_back(negate ? -values[e] : values[e]);
  }
  row.LayoutChanged();
}

void SparseMatrix::OverwriteValues(SparseRow& row, std::size_t at, std::span<const Extended> values, bool negate) {
  if (negate) {
    std::transform(values.begin(), values.end(), row.m_values.begin() + static_cast<std::ptrdiff_t>(at),
                   [](Extended v) { return -v; });
  } else {
    CopyExtended(row.m_values.data() + at, values.data(), values.size());
  }
}

SparseRow& SparseMatrix::CreateRow(SparseIndex row) {
  EnsureSlot(row);
  if (m_exists[row] == 0) {
    m_exists[row] = 1;
    ++m_revision;
  }
  return m_rows[row];
}

void SparseMatrix::SetMatrixEntry(SparseIndex row, SparseIndex column, Extended value) {
  if (row == 0 || column == 0) {
    return;
  }
  if (!RowExists(row)) {
    if (value == 0) {
      return;
    }
    CreateRow(row);
  }
  if (m_rows[row].SetEntry(column, value)) {
    ++m_revision;
  }
}

void SparseMatrix::ClearMatrix() {
  for (std::size_t row = 0; row < m_rows.size(); ++row) {
    if (m_exists[row] != 0) {
      m_rows[row].ClearVector();
      m_exists[row] = 0;
    }
  }
  ++m_revision;
}

void SparseMatrix::SwapRows(SparseIndex a, SparseIndex b) {
  if (a == b || a == 0 || b == 0 || (!RowExists(a) && !RowExists(b))) {
    return;
  }
  EnsureSlot(std::max(a, b));
  std::swap(m_rows[a], m_rows[b]);
  std::swap(m_exists[a], m_exists[b]);
  m_rows[a].m_rowIndex = a;
  m_rows[b].m_rowIndex = b;
  ++m_revision;
}

SparseIndex SparseMatrix::HighestRow() const {
  for (std::size_t row = m_exists.size(); row > 1; --row) {
    if (m_exists[row - 1] != 0) {
      return static_cast<SparseIndex>(row - 1);
    }
  }
  return 0;
}

std::size_t SparseMatrix::RowCount() const {
  return static_cast<std::size_t>(std::count(m_exists.begin(), m_exists.end(), std::uint8_t{1}));
}

std::size_t SparseMatrix::EntryCount() const {
  std::size_t count = 0;
  ForEachRow([&count](const SparseRow& row) { count += row.Size(); });
  return count;
}

void CopyBlockNew(SparseMatrix& target, const SparseMatrix& source, SparseIndex r1, SparseIndex r2, SparseIndex c1,
                  SparseIndex c2, bool negate) {
  if (r2 < r1) {
    return;
  }
  const int rowCount = r2 - r1 + 1;
  const int columnCount = c2 < c1 ? 0 : c2 - c1 + 1;
  const int shift = c1 - 1;
  for (int k = 1; k <= rowCount; ++k) {
    const SparseRow* from = source.Row(static_cast<SparseIndex>(k));
    if (from == nullptr) {
      continue;
    }
    const auto targetRow = static_cast<SparseIndex>(r1 + k - 1);
    if (targetRow == 0) {
      continue;
    }
    const bool existed = target.RowExists(targetRow);
    SparseRow& to = target.CreateRow(targetRow);
    const auto indexes = from->Indexes();
    const auto values = from->Values();
    const auto count = static_cast<std::size_t>(
        std::upper_bound(indexes.begin(), indexes.end(), columnCount) - indexes.begin());
    if (count == 0) {
      continue;
    }
    if (existed || c1 == 0) {
      for (std::size_t e = 0; e < count; ++e) {
        target.SetMatrixEntry(targetRow, static_cast<SparseIndex>(indexes[e] + shift),
                              negate ? -values[e] : values[e]);
      }
      continue;
    }
    SparseMatrix::FillEmptyRow(to, indexes.first(count), values.first(count), shift, negate);
    ++target.m_revision;
  }
}

void CopyBlockSet(SparseMatrix& target, const SparseMatrix& source, SparseIndex r1, SparseIndex r2, SparseIndex c1,
                  SparseIndex c2, bool negate) {
  if (r2 < r1 || c2 < c1) {
    return;
  }
  const int rowCount = r2 - r1 + 1;
  const int columnCount = c2 - c1 + 1;
  const int shift = c1 - 1;
  for (int k = 1; k <= rowCount; ++k) {
    const SparseRow* from = source.Row(static_cast<SparseIndex>(k));
    if (from == nullptr) {
      continue;
    }
    const auto targetRow = static_cast<SparseIndex>(r1 + k - 1);
    const auto indexes = from->Indexes();
    const auto count = static_cast<std::size_t>(
        std::upper_bound(indexes.begin(), indexes.end(), columnCount) - indexes.begin());
    const SparseRow* existing = target.Row(targetRow);
    if (count > 0 && targetRow != 0 && c1 > 0 &&
        (existing == nullptr || existing->Empty() || existing->Indexes().back() < c1)) {
      // Every column lands beyond the row's entries (the blocks of a stacked complex system): appended at once.
      SparseMatrix::AppendToRow(target.CreateRow(targetRow), indexes.first(count), from->Values().first(count), shift,
                                negate);
      ++target.m_revision;
      continue;
    }
    for (const SparseEntry entry : *from) {
      if (entry.index > columnCount) {
        break;
      }
      target.SetMatrixEntry(targetRow, static_cast<SparseIndex>(entry.index + shift),
                            negate ? -entry.value : entry.value);
    }
  }
}

void VectorToColumn(SparseMatrix& target, const SparseRow& source, SparseIndex r1, SparseIndex r2, SparseIndex c,
                    bool negate) {
  if (r2 < r1) {
    return;
  }
  const int count = r2 - r1 + 1;
  for (const SparseEntry entry : source) {
    if (entry.index > count) {
      break;
    }
    target.SetMatrixEntry(static_cast<SparseIndex>(r1 + entry.index - 1), c, negate ? -entry.value : entry.value);
  }
}

void ColumnToVector(SparseRow& target, const SparseMatrix& source, SparseIndex c, SparseIndex r1, SparseIndex r2) {
  for (int row = r1; row <= r2; ++row) {
    const SparseRow* from = source.Row(static_cast<SparseIndex>(row));
    if (from == nullptr) {
      continue;
    }
    const Extended value = from->GetEntry(c);
    if (value != 0) {
      target.SetEntry(static_cast<SparseIndex>(row - r1 + 1), value);
    }
  }
}

}  // namespace voltrace::numeric
