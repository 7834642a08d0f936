/*
 * Runs a Gaussian elimination on column lists alone to find where fill-in appears, then records
 * the positions as slots in flat arrays, into which later matrices are loaded. Build makes two
 * passes: the first replays the pivot sequence and grows the rows, the second numbers the slots
 * once no row can grow further. Load then copies a matrix's values into those slots and zeroes the
 * rest, through LoadPermuted when an ordering was given. Build must succeed before Load can, and a
 * Load that returns false may have overwritten some rows already.
 */
#include "numeric/elimination_pattern.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "numeric/extended_bytes.h"

namespace voltrace::numeric::detail {

namespace {

struct Candidate {
  SparseIndex row;       // original index
  SparseIndex position;  // before the step's exchange
};

struct Update {
  SparseIndex row;
  SparseIndex position;  // after the exchange
};

}  // namespace

void EliminationPattern::Clear() {
  m_built = false;
  m_order = 0;
  m_swapWith.clear();
}

// The binary search gives the insertion point for a column the row lacks, so the result means
// something only for a column known to be present.
EliminationPattern::Slot EliminationPattern::SlotOf(SparseIndex row, SparseIndex column) const {
  const auto begin = m_slotColumn.begin() + m_rowStart[row];
  const auto end = m_slotColumn.begin() + m_rowStart[static_cast<std::size_t>(row) + 1];
  return static_cast<Slot>(std::lower_bound(begin, end, column) - m_slotColumn.begin());
}

// Rows keep their index throughout and only their positions are exchanged. Every refusal comes
// before m_built is set at the end, so a failed Build leaves the pattern unbuilt.
bool EliminationPattern::Build(const SparseMatrix& matrix, SparseIndex order,
                               const std::vector<SparseIndex>& swapWith, const Ordering* ordering) {
  Clear();
  const int n = order;
  const auto slots = static_cast<std::size_t>(n) + 1;
  // Steps index swapWith directly from 1 to n, so it needs n + 1 entries; entry 0 is not read as a
  // step.
  if (swapWith.size() < slots) return false;

  // Columns of every row (by original index) and, for every column, the rows holding it.
  std::vector<std::vector<SparseIndex>> columns(slots);
  std::vector<std::vector<SparseIndex>> rowsOf(slots);
  for (int r = 1; r <= n; ++r) {
    const auto ur = static_cast<std::size_t>(r);
    const auto source = static_cast<SparseIndex>(ordering != nullptr ? ordering->NewToOld(static_cast<SparseIndex>(r)) : r);
    const SparseRow* row = matrix.Row(source);
    if (row == nullptr) return false;
    for (const SparseIndex c : row->Indexes()) {
      if (c > n) break;
      columns[ur].push_back(ordering != nullptr ? ordering->OldToNew(c) : c);
    }
    // Renumbering breaks the ascending order, which the searches and set operations below depend
    // on.
    if (ordering != nullptr) std::sort(columns[ur].begin(), columns[ur].end());
    for (const SparseIndex c : columns[ur]) rowsOf[c].push_back(static_cast<SparseIndex>(r));
  }

  // These two are inverses of each other: idAt gives the row standing at a position, positionOf
  // the position of a row. Both start as the identity and must change together.
  std::vector<SparseIndex> idAt(slots);
  std::vector<SparseIndex> positionOf(slots);
  for (int i = 0; i <= n; ++i) {
    idAt[static_cast<std::size_t>(i)] = static_cast<SparseIndex>(i);
    positionOf[static_cast<std::size_t>(i)] = static_cast<SparseIndex>(i);
  }

  std::vector<std::vector<Candidate>> candidates(slots);
  std::vector<std::vector<Update>> updates(slots);
  std::vector<SparseIndex> pivotRow(slots, 0);
  std::vector<SparseIndex> merged;
  // Slots and row-update writes must be numbered by a Slot; a pattern that outgrows it is not kept.
  constexpr std::size_t kSlotLimit = std::numeric_limits<Slot>::max();
  std::size_t slotCount = 0;
  for (const auto& row : columns) slotCount += row.size();
  std::size_t writeCount = 0;
  for (int q = 1; q <= n; ++q) {
    const auto uq = static_cast<std::size_t>(q);
    std::vector<Candidate>& step = candidates[uq];
    // The column's list still holds rows that were pivots of earlier steps; their positions lie
    // below q, which filters them out. Fill-in and exchanges leave the list out of position order,
    // hence the sort.
    for (const SparseIndex row : rowsOf[uq]) {
      if (positionOf[row] >= q) step.push_back({row, positionOf[row]});
    }
    std::sort(step.begin(), step.end(), [](const Candidate& a, const Candidate& b) { return a.position < b.position; });

    // The prescribed pivot must stand at or below q and hold an entry in column q, or the sequence
    // does not fit this matrix.
    const SparseIndex best = swapWith[uq];
    if (best < q || best > n ||
        std::none_of(step.begin(), step.end(), [best](const Candidate& c) { return c.position == best; })) {
      return false;
    }
    const SparseIndex idQ = idAt[uq];
    const SparseIndex idBest = idAt[best];
    // When best equals q both rows are the same and these four assignments change nothing.
    idAt[uq] = idBest;
    idAt[best] = idQ;
    positionOf[idBest] = static_cast<SparseIndex>(q);
    positionOf[idQ] = best;
    pivotRow[uq] = idBest;

    const std::vector<SparseIndex>& pivotColumns = columns[idBest];
    // Only columns right of q spread to other rows. The iterator stays valid through the loop
    // because the pivot row itself is skipped and never modified.
    const auto tail = std::upper_bound(pivotColumns.begin(), pivotColumns.end(), static_cast<SparseIndex>(q));
    const auto tailLength = static_cast<std::size_t>(pivotColumns.end() - tail);
    for (const Candidate& c : step) {
      if (c.row == idBest) continue;
      // The position is read after the exchange, so a candidate that stood at q is recorded at
      // best, where it now stands.
      updates[uq].push_back({c.row, positionOf[c.row]});
      writeCount += tailLength;
      std::vector<SparseIndex>& target = columns[c.row];
      // Mostly the target holds every tail column already (a rail's row does): found by search, not by a pass
      // over the whole row.
      std::size_t at = 0;
      bool fills = false;
      for (auto k = tail; k != pivotColumns.end() && !fills; ++k) {
        at = SkipBelow(target.data(), at, target.size(), *k);
        fills = at == target.size() || target[at] != *k;
      }
      if (!fills) continue;
      merged.clear();
      // For example, at step 2 a pivot row with columns {2, 4, 5} and a target with {2, 3, 5}
      // merge to {2, 3, 4, 5}: one slot more, and the target joins the list of column 4. Added
      // columns are always beyond q, so the steps that will search them have not run yet.
      std::set_union(target.begin(), target.end(), tail, pivotColumns.end(), std::back_inserter(merged));
      slotCount += merged.size() - target.size();
      // The fill-in joins the lists of its columns.
      std::vector<SparseIndex> added;
      std::set_difference(merged.begin(), merged.end(), target.begin(), target.end(), std::back_inserter(added));
      for (const SparseIndex column : added) rowsOf[column].push_back(c.row);
      target.swap(merged);
    }
    // Checked at every step, which stops a runaway pattern early and guarantees that the casts to
    // Slot below lose nothing.
    if (slotCount > kSlotLimit || writeCount > kSlotLimit) return false;
  }

  // There are n + 2 entries, so that the last row also finds its end at the index after its own.
  m_rowStart.assign(slots + 1, 0);
  m_slotColumn.clear();
  for (int r = 1; r <= n; ++r) {
    m_rowStart[static_cast<std::size_t>(r)] = static_cast<Slot>(m_slotColumn.size());
    const std::vector<SparseIndex>& row = columns[static_cast<std::size_t>(r)];
    m_slotColumn.insert(m_slotColumn.end(), row.begin(), row.end());
  }
  m_rowStart[slots] = static_cast<Slot>(m_slotColumn.size());
  m_rowStart[0] = 0;
  // Zero matches no remembered layout, so the first Load compares or maps the rows against the new
  // slots.
  m_exactLayout.assign(slots, 0);
  m_value.assign(m_slotColumn.size(), Extended{0});
  m_permuted = ordering != nullptr;
  if (m_permuted) {
    m_ordering = *ordering;
    m_entrySlot.assign(m_slotColumn.size(), 0);
  } else {
    m_ordering = Ordering{};
    m_entrySlot.clear();
  }

  m_candidateStart.assign(slots + 1, 0);
  m_diagonalSlot.assign(slots, 0);
  m_tailEnd.assign(slots, 0);
  m_updateStart.assign(slots + 1, 0);
  m_candidateSlot.clear();
  m_candidatePosition.clear();
  m_updatePosition.clear();
  m_updateSource.clear();
  m_updateDestStart.clear();
  m_destSlot.clear();
  // Slots can be looked up only now: fill-in at a late step would have shifted the slots of all
  // rows after it.
  for (int q = 1; q <= n; ++q) {
    const auto uq = static_cast<std::size_t>(q);
    const auto column = static_cast<SparseIndex>(q);
    m_candidateStart[uq] = static_cast<Slot>(m_candidateSlot.size());
    for (const Candidate& c : candidates[uq]) {
      m_candidateSlot.push_back(SlotOf(c.row, column));
      m_candidatePosition.push_back(c.position);
    }
    const SparseIndex pivot = pivotRow[uq];
    m_diagonalSlot[uq] = SlotOf(pivot, column);
    m_tailEnd[uq] = m_rowStart[static_cast<std::size_t>(pivot) + 1];
    m_updateStart[uq] = static_cast<Slot>(m_updatePosition.size());
    for (const Update& u : updates[uq]) {
      m_updatePosition.push_back(u.position);
      m_updateSource.push_back(SlotOf(u.row, column));
      // No closing entry follows the last update; the number of writes of an update is the tail
      // length of its step, TailEnd - DiagonalSlot - 1.
      m_updateDestStart.push_back(static_cast<Slot>(m_destSlot.size()));
      // Both column lists ascend, and every tail column is in the target by now.
      std::size_t s = m_updateSource.back();
      const std::size_t rowEnd = m_rowStart[static_cast<std::size_t>(u.row) + 1];
      // The search starts at the target's entry in column q and only moves forward, so one sweep
      // over the target's row serves the whole tail.
      for (Slot k = m_diagonalSlot[uq] + 1; k < m_tailEnd[uq]; ++k) {
        s = SkipBelow(m_slotColumn.data(), s, rowEnd, m_slotColumn[k]);
        m_destSlot.push_back(static_cast<Slot>(s));
      }
    }
  }
  m_candidateStart[slots] = static_cast<Slot>(m_candidateSlot.size());
  m_updateStart[slots] = static_cast<Slot>(m_updatePosition.size());

  m_order = order;
  m_swapWith = swapWith;
  m_built = true;
  return true;
}

// Pattern row r is read from original row NewToOld(r). The slot of each entry is searched once per
// layout and kept in m_entrySlot, so a matrix with new values only is scattered without searching.
bool EliminationPattern::LoadPermuted(const SparseMatrix& matrix) {
  const int n = m_order;
  for (int r = 1; r <= n; ++r) {
    const auto ur = static_cast<std::size_t>(r);
    const SparseRow* row = matrix.Row(m_ordering.NewToOld(static_cast<SparseIndex>(r)));
    if (row == nullptr) return false;
    const auto indexes = row->Indexes();
    const auto values = row->Values();
    const Slot begin = m_rowStart[ur];
    const Slot end = m_rowStart[ur + 1];
    const std::size_t count =
        static_cast<std::size_t>(std::upper_bound(indexes.begin(), indexes.end(), static_cast<SparseIndex>(n)) - indexes.begin());
    std::uint64_t& exact = m_exactLayout[ur];
    if (row->Layout() != exact) {
      // Forgotten before the map is rewritten: if an entry turns out to have no slot, the
      // half-made map must not pass for a valid one at the next Load.
      exact = 0;
      // More entries than slots cannot fit, and writing them would run into the next row's part of
      // the map.
      if (count > end - begin) return false;
      const auto first = m_slotColumn.begin() + begin;
      const auto last = m_slotColumn.begin() + end;
      for (std::size_t e = 0; e < count; ++e) {
        const SparseIndex column = m_ordering.OldToNew(indexes[e]);
        const auto at = std::lower_bound(first, last, column);
        if (at == last || *at != column) return false;
        m_entrySlot[begin + e] = static_cast<Slot>(at - m_slotColumn.begin());
      }
      exact = row->Layout();
    }
    // The whole row is cleared first because the scattered entries may leave gaps anywhere:
    // fill-in, or entries this matrix lacks.
    ZeroExtended(m_value.data() + begin, end - begin);
    const Slot* slot = m_entrySlot.data() + begin;
    for (std::size_t e = 0; e < count; ++e) CopyExtended(m_value[slot[e]], values[e]);
  }
  return true;
}

bool EliminationPattern::Load(const SparseMatrix& matrix) {
  if (!m_built) return false;
  if (m_permuted) return LoadPermuted(matrix);
  const int n = m_order;
  for (int r = 1; r <= n; ++r) {
    const SparseRow* row = matrix.Row(static_cast<SparseIndex>(r));
    if (row == nullptr) return false;
    const auto indexes = row->Indexes();
    const auto values = row->Values();
    Slot s = m_rowStart[static_cast<std::size_t>(r)];
    const Slot end = m_rowStart[static_cast<std::size_t>(r) + 1];
    // A row without fill-in holds exactly the slots' columns: one copy.
    std::uint64_t& exact = m_exactLayout[static_cast<std::size_t>(r)];
    // Either the layout is the one remembered, or the columns are compared in full and the layout
    // is then remembered. In both cases the row has as many values as slots and none beyond column
    // n, so copying them all stays within the row.
    if (row->Layout() == exact ||
        (indexes.size() == end - s && (indexes.empty() || indexes.back() <= n) &&
         std::equal(indexes.begin(), indexes.end(), m_slotColumn.begin() + s))) {
      exact = row->Layout();
      CopyExtended(m_value.data() + s, values.data(), values.size());
      continue;
    }
    // Both lists ascend, so one forward walk pairs them and zeroes the slots passed over. With
    // slots for columns {2, 3, 4, 5} and entries in {2, 3, 5}, column 4 gets 0; an entry in column
    // 6 would find no slot and fail the load.
    for (std::size_t e = 0; e < indexes.size() && indexes[e] <= n; ++e) {
      const Slot from = s;
      while (s < end && m_slotColumn[s] < indexes[e]) ++s;
      ZeroExtended(&m_value[from], s - from);
      if (s == end || m_slotColumn[s] != indexes[e]) return false;
      CopyExtended(m_value[s++], values[e]);
    }
    // Slots after the last entry are zeroed too, or values from the previous elimination would
    // remain there.
    ZeroExtended(m_value.data() + s, end - s);
  }
  return true;
}

}  // namespace voltrace::numeric::detail
