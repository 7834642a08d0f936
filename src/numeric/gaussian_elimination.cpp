#include "numeric/gaussian_elimination.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "numeric/extended_bytes.h"

namespace voltrace::numeric {

namespace detail {

// One elimination of a work matrix. Rows keep a fixed id (their index at the start) while swaps move them;
// per-column lists of row ids say which rows hold an entry in a column, so the pivot search and the updates of
// step q visit those rows only. A list may hold an id whose entry has since cancelled, or hold it twice after
// the entry was deleted and created again: every visit checks the entry and the row's present position.
class Eliminator {
 public:
  Eliminator(SparseMatrix& work, SparseIndex order, SparseIndex lastColumn, Factorization* record)
      : m_work(work), m_order(order), m_lastColumn(lastColumn), m_record(record) {}

  SolveOutcome Run() {
    ++m_work.m_revision;
    for (int row = 1; row <= m_order; ++row) {
      if (!m_work.RowExists(static_cast<SparseIndex>(row))) {
        return {SolveStatus::kMissingRow, static_cast<SparseIndex>(row)};
      }
    }
    if (m_record != nullptr) {
      StartRecord();
    }
    BuildColumnLists();
    for (int q = 1; q <= m_order; ++q) {
      if (!EliminateColumn(q)) {
        return {SolveStatus::kSmallPivot, static_cast<SparseIndex>(q)};
      }
    }
    BackSubstitute();
    if (m_record != nullptr) {
      FinishRecord();
    }
    return {};
  }

 private:
  static constexpr int kEnd = -1;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  SparseRow& RowAt(int position) { return m_work.m_rows[static_cast<std::size_t>(position)]; }

  void AddToColumnList(int column, int id) {
    m_nodeRow.push_back(static_cast<SparseIndex>(id));
    m_nodeNext.push_back(m_columnHead[static_cast<std::size_t>(column)]);
    m_columnHead[static_cast<std::size_t>(column)] = static_cast<int>(m_nodeRow.size() - 1);
  }

  void BuildColumnLists() {
    const auto slots = static_cast<std::size_t>(m_order) + 1;
    m_columnHead.assign(slots, kEnd);
    m_positionOf.resize(slots);
    m_idAt.resize(slots);
    m_visited.assign(slots, 0);
    std::size_t entries = 0;
    for (int position = 1; position <= m_order; ++position) {
      entries += RowAt(position).Size();
    }
    m_nodeRow.reserve(entries);
    m_nodeNext.reserve(entries);
    for (int position = 1; position <= m_order; ++position) {
      m_positionOf[static_cast<std::size_t>(position)] = static_cast<SparseIndex>(position);
      m_idAt[static_cast<std::size_t>(position)] = static_cast<SparseIndex>(position);
      for (const SparseIndex column : RowAt(position).m_indexes) {
        if (column > m_order) {
          break;
        }
        AddToColumnList(column, position);
      }
    }
  }

  bool EliminateColumn(int q) {
    const auto column = static_cast<SparseIndex>(q);
    Extended pivot = RowAt(q).GetEntry(column);
    Extended bestMagnitude = std::fabs(pivot);
    int best = q;
    // Largest magnitude wins, the lowest position on a tie: the same choice as a scan of rows q+1..n that takes
    // only a strictly larger magnitude. A NaN never wins and a NaN at row q is never displaced, as in that scan.
    for (int node = m_columnHead[column]; node != kEnd; node = m_nodeNext[static_cast<std::size_t>(node)]) {
      const int position = m_positionOf[m_nodeRow[static_cast<std::size_t>(node)]];
      if (position <= q) {
        continue;
      }
      const Extended value = RowAt(position).GetEntry(column);
      const Extended magnitude = std::fabs(value);
      if (value != 0 && (magnitude > bestMagnitude || (magnitude == bestMagnitude && position < best))) {
        best = position;
        bestMagnitude = magnitude;
        pivot = value;
      }
    }
    if (bestMagnitude < kMinimumPivot) {
      return false;
    }
    if (best != q) {
      m_work.SwapRows(column, static_cast<SparseIndex>(best));
      const SparseIndex idQ = m_idAt[static_cast<std::size_t>(q)];
      const SparseIndex idBest = m_idAt[static_cast<std::size_t>(best)];
      m_idAt[static_cast<std::size_t>(q)] = idBest;
      m_idAt[static_cast<std::size_t>(best)] = idQ;
      m_positionOf[idBest] = column;
      m_positionOf[idQ] = static_cast<SparseIndex>(best);
    }
    if (m_record != nullptr) {
      m_record->m_swapWith[column] = static_cast<SparseIndex>(best);
      m_record->m_operationStart[column] = m_record->m_operationTarget.size();
    }

    const SparseRow& pivotRow = RowAt(q);
    const std::size_t tailBegin = pivotRow.UpperBound(column);
    const std::size_t tailEnd = pivotRow.UpperBound(m_lastColumn);

    for (int node = m_columnHead[column]; node != kEnd; node = m_nodeNext[static_cast<std::size_t>(node)]) {
      const SparseIndex id = m_nodeRow[static_cast<std::size_t>(node)];
      const int position = m_positionOf[id];
      if (position <= q || m_visited[id] == column) {
        continue;
      }
      m_visited[id] = column;
      SparseRow& target = RowAt(position);
      const std::size_t at = target.Find(column);
      if (at == SparseRow::kAbsent) {
        continue;
      }
      const Extended multiplier = target.m_values[at] / pivot;
      if (m_record != nullptr) {
        m_record->m_operationTarget.push_back(static_cast<SparseIndex>(position));
        m_record->m_operationMultiplier.push_back(multiplier);
      }
      if (tailBegin < tailEnd) {
        Update(target, at + 1, pivotRow, tailBegin, tailEnd, multiplier, id);
      }
    }
    return true;
  }

  // target[j] += -multiplier * pivotRow[j] for the pivot row's entries [tailBegin, tailEnd), in place: columns
  // up to the first one the target lacks are updated where they stand, the rest is merged from the back into
  // the grown row. Sums (and fill-in products) of exactly 0 are written as 0 and squeezed out afterwards, so no
  // entry is left holding 0.
  void Update(SparseRow& target, std::size_t from, const SparseRow& pivotRow, std::size_t tailBegin,
              std::size_t tailEnd, Extended multiplier, SparseIndex id) {
    auto& indexes = target.m_indexes;
    auto& values = target.m_values;
    const SparseIndex* pivotIndexes = pivotRow.m_indexes.data();
    const Extended* pivotValues = pivotRow.m_values.data();
    const Extended factor = -multiplier;
    const std::size_t oldEnd = indexes.size();
    bool zeroWritten = false;

    std::size_t a = from;
    std::size_t b = tailBegin;
    std::size_t firstWritten = kNone;
    for (; b < tailEnd; ++b) {
      a = SkipBelow(indexes.data(), a, oldEnd, pivotIndexes[b]);
      if (a == oldEnd || indexes[a] != pivotIndexes[b]) {
        break;
      }
      const Extended sum = values[a] + factor * pivotValues[b];
      values[a] = sum;
      zeroWritten |= sum == 0;
      firstWritten = std::min(firstWritten, a);
      ++a;
    }

    if (b < tailEnd) {
      // Target entries from position a on and pivot entries from b on remain; count the new columns.
      std::size_t fillIn = 0;
      for (std::size_t scanA = a, scanB = b; scanB < tailEnd; ++scanB) {
        scanA = SkipBelow(indexes.data(), scanA, oldEnd, pivotIndexes[scanB]);
        if (scanA == oldEnd || indexes[scanA] != pivotIndexes[scanB]) {
          ++fillIn;
        } else {
          ++scanA;
        }
      }
      indexes.resize(oldEnd + fillIn);
      values.resize(oldEnd + fillIn);
      std::size_t read = oldEnd;  // one past the next target entry to place
      std::size_t write = oldEnd + fillIn;
      for (std::size_t k = tailEnd; k > b; --k) {
        const SparseIndex column = pivotIndexes[k - 1];
        while (read > a && indexes[read - 1] > column) {
          --read;
          --write;
          indexes[write] = indexes[read];
          values[write] = values[read];
        }
        --write;
        indexes[write] = column;
        if (read > a && indexes[read - 1] == column) {
          --read;
          const Extended sum = values[read] + factor * pivotValues[k - 1];
          values[write] = sum;
          zeroWritten |= sum == 0;
        } else {
          const Extended x = factor * pivotValues[k - 1];
          values[write] = x;
          if (x == 0) {
            zeroWritten = true;
          } else if (column <= m_order) {
            AddToColumnList(column, id);
          }
        }
      }
      firstWritten = std::min(firstWritten, write);
    }

    if (b < tailEnd || zeroWritten) target.LayoutChanged();
    if (zeroWritten) {
      std::size_t kept = firstWritten;
      for (std::size_t e = firstWritten; e < indexes.size(); ++e) {
        if (values[e] != 0) {
          indexes[kept] = indexes[e];
          values[kept] = values[e];
          ++kept;
        }
      }
      indexes.resize(kept);
      values.resize(kept);
    }
  }

  // Row by row from the bottom, on dense copies of the right-hand sides: row i receives the contributions of
  // columns g = n..i+1 in that order and is then divided, the order in which a column-by-column sweep does it.
  void BackSubstitute() {
    if (m_lastColumn <= m_order) {
      return;
    }
    const int n = m_order;
    const int sides = m_lastColumn - m_order;
    const auto stride = static_cast<std::size_t>(n) + 1;
    std::vector<Extended> dense(stride * static_cast<std::size_t>(sides), Extended{0});
    auto at = [&](int side, int position) -> Extended& {
      return dense[static_cast<std::size_t>(side) * stride + static_cast<std::size_t>(position)];
    };
    for (int position = 1; position <= n; ++position) {
      const SparseRow& row = RowAt(position);
      for (std::size_t e = row.UpperBound(m_order); e < row.Size(); ++e) {
        if (row.m_indexes[e] > m_lastColumn) {
          break;
        }
        at(row.m_indexes[e] - n - 1, position) = row.m_values[e];
      }
    }
    for (int i = n; i >= 1; --i) {
      const SparseRow& row = RowAt(i);
      const std::size_t upperBegin = row.UpperBound(static_cast<SparseIndex>(i));
      const std::size_t upperEnd = row.UpperBound(m_order);
      for (std::size_t e = upperEnd; e > upperBegin; --e) {
        const int g = row.m_indexes[e - 1];
        const Extended coefficient = row.m_values[e - 1];
        for (int side = 0; side < sides; ++side) {
          at(side, i) = at(side, i) + -at(side, g) * coefficient;
        }
      }
      const Extended diagonal = row.GetEntry(static_cast<SparseIndex>(i));
      for (int side = 0; side < sides; ++side) {
        if (at(side, i) != 0) {
          at(side, i) = at(side, i) / diagonal;
        }
      }
    }
    for (int position = 1; position <= n; ++position) {
      SparseRow& row = RowAt(position);
      for (int side = 0; side < sides; ++side) {
        row.SetEntry(static_cast<SparseIndex>(n + 1 + side), at(side, position));
      }
    }
  }

  void StartRecord() {
    Factorization& r = *m_record;
    r.Reset();
    const auto slots = static_cast<std::size_t>(m_order) + 2;
    r.m_swapWith.assign(slots, 0);
    r.m_operationStart.assign(slots, 0);
  }

  void FinishRecord() {
    Factorization& r = *m_record;
    if (m_lastColumn < m_order) {
      r.Reset();
      return;
    }
    const int n = m_order;
    r.m_operationStart[static_cast<std::size_t>(n) + 1] = r.m_operationTarget.size();
    r.m_upperStart.assign(static_cast<std::size_t>(n) + 2, 0);
    r.m_diagonal.assign(static_cast<std::size_t>(n) + 1, Extended{0});
    for (int i = 1; i <= n; ++i) {
      const SparseRow& row = RowAt(i);
      r.m_upperStart[static_cast<std::size_t>(i)] = r.m_upperColumn.size();
      r.m_diagonal[static_cast<std::size_t>(i)] = row.GetEntry(static_cast<SparseIndex>(i));
      const std::size_t upperBegin = row.UpperBound(static_cast<SparseIndex>(i));
      const std::size_t upperEnd = row.UpperBound(m_order);
      for (std::size_t e = upperEnd; e > upperBegin; --e) {
        r.m_upperColumn.push_back(row.m_indexes[e - 1]);
        r.m_upperValue.push_back(row.m_values[e - 1]);
      }
    }
    r.m_upperStart[static_cast<std::size_t>(n) + 1] = r.m_upperColumn.size();
    r.m_order = m_order;
    r.m_valid = true;
  }

  SparseMatrix& m_work;
  const SparseIndex m_order;
  const SparseIndex m_lastColumn;
  Factorization* const m_record;

  std::vector<int> m_columnHead;        // first node of each column's list, kEnd when empty
  std::vector<int> m_nodeNext;          // list links
  std::vector<SparseIndex> m_nodeRow;   // row id of each node
  std::vector<SparseIndex> m_positionOf;  // row id -> present position
  std::vector<SparseIndex> m_idAt;        // position -> row id
  std::vector<SparseIndex> m_visited;     // the last step that updated each row id
};

}  // namespace detail

SolveOutcome Solve(SparseMatrix& work, SparseIndex order, SparseIndex lastColumn) {
  return detail::Eliminator(work, order, lastColumn, nullptr).Run();
}

SolveOutcome Factorization::Factor(SparseMatrix& work, SparseIndex order, SparseIndex lastColumn) {
  // Missing rows are found in the original numbering, the lowest first, before any ordering is made.
  for (int row = 1; row <= order; ++row) {
    if (!work.RowExists(static_cast<SparseIndex>(row))) {
      Reset();
      return {SolveStatus::kMissingRow, static_cast<SparseIndex>(row)};
    }
  }
  m_ordering.Update(work, order);
  if (m_ordering.IsNatural()) {
    const SolveOutcome outcome = detail::Eliminator(work, order, lastColumn, this).Run();
    if (!outcome) {
      Reset();
    }
    return outcome;
  }
  const Ordering& ordering = m_ordering.Get();
  PermuteSymmetric(m_permutedWork, work, order, lastColumn, ordering);
  SolveOutcome outcome = detail::Eliminator(m_permutedWork, order, lastColumn, this).Run();
  for (int row = 1; row <= order; ++row) {
    const SparseIndex permuted = ordering.OldToNew(static_cast<SparseIndex>(row));
    for (int column = order + 1; column <= lastColumn; ++column) {
      work.SetMatrixEntry(static_cast<SparseIndex>(row), static_cast<SparseIndex>(column),
                          m_permutedWork.GetMatrixEntry(permuted, static_cast<SparseIndex>(column)));
    }
  }
  if (!outcome) {
    Reset();
    outcome.row = ordering.NewToOld(outcome.row);
  }
  return outcome;
}

void Factorization::Reset() {
  m_valid = false;
  m_order = 0;
  m_swapWith.clear();
  m_operationStart.clear();
  m_operationTarget.clear();
  m_operationMultiplier.clear();
  m_upperStart.clear();
  m_upperColumn.clear();
  m_upperValue.clear();
  m_diagonal.clear();
}

std::size_t Factorization::PatternSlots() const {
  std::size_t slots = 0;
  for (const detail::EliminationPattern& pattern : m_patterns) slots += pattern.Built() ? pattern.SlotCount() : 0;
  return slots;
}

std::size_t Factorization::PatternWrites() const {
  std::size_t writes = 0;
  for (const detail::EliminationPattern& pattern : m_patterns) writes += pattern.Built() ? pattern.WriteCount() : 0;
  return writes;
}

detail::EliminationPattern* Factorization::LoadedPattern(const SparseMatrix& matrix) {
  const Ordering* ordering = PermutationOrNull();
  const std::size_t kept = m_patterns.size();
  std::size_t chosen = kept;
  // The latest first: most refactorizations repeat the sequence of the one before.
  if (m_latestPattern < kept && m_patterns[m_latestPattern].BuiltFor(m_order, m_swapWith, ordering)) {
    chosen = m_latestPattern;
  }
  for (std::size_t i = 0; i < kept && chosen == kept; ++i) {
    if (m_patterns[i].BuiltFor(m_order, m_swapWith, ordering)) chosen = i;
  }
  if (chosen < kept) {
    m_latestPattern = chosen;
    m_patternLastUse[chosen] = ++m_patternUses;
    detail::EliminationPattern& pattern = m_patterns[chosen];
    if (pattern.Load(matrix)) return &pattern;
    if (pattern.Build(matrix, m_order, m_swapWith, ordering) && pattern.Load(matrix)) return &pattern;
    pattern.Clear();
    return nullptr;
  }

  // A new sequence: a new pattern, in place of the one used least recently when as many are kept as allowed.
  const auto leastRecent = [this](std::size_t except) {
    std::size_t least = except == 0 ? 1 : 0;
    for (std::size_t i = 0; i < m_patterns.size(); ++i) {
      if (i != except && m_patternLastUse[i] < m_patternLastUse[least]) least = i;
    }
    return least;
  };
  if (kept < kMostKeptPatterns) {
    m_patterns.emplace_back();
    m_patternLastUse.push_back(0);
    chosen = kept;
  } else {
    chosen = leastRecent(kept);
  }
  m_latestPattern = chosen;
  m_patternLastUse[chosen] = ++m_patternUses;
  detail::EliminationPattern& pattern = m_patterns[chosen];
  if (!pattern.Build(matrix, m_order, m_swapWith, ordering) || !pattern.Load(matrix)) {
    pattern.Clear();
    return nullptr;
  }
  const auto size = [](const detail::EliminationPattern& p) { return p.SlotCount() + p.WriteCount(); };
  std::size_t total = 0;
  for (const detail::EliminationPattern& p : m_patterns) total += size(p);
  while (total > kKeptPatternBudget && m_patterns.size() > kFewestKeptPatterns) {
    const std::size_t least = leastRecent(m_latestPattern);
    total -= size(m_patterns[least]);
    m_patterns.erase(m_patterns.begin() + static_cast<std::ptrdiff_t>(least));
    m_patternLastUse.erase(m_patternLastUse.begin() + static_cast<std::ptrdiff_t>(least));
    if (least < m_latestPattern) --m_latestPattern;
  }
  return &m_patterns[m_latestPattern];
}

bool Factorization::Refactor(const SparseMatrix& matrix) {
  if (m_swapWith.empty()) return false;
  // A changed pattern would have Factor choose another ordering.
  if (!m_ordering.Holds(matrix, m_order)) {
    Reset();
    return false;
  }
  // When the numbers choose another pivot than the recorded one, a kept pattern whose sequence agrees on the
  // steps before and takes that pivot is tried next. Each attempt repeats the steps the sequences share exactly,
  // so the step at which one can fail only moves on, and the bound is never reached in practice.
  for (std::size_t attempt = 0; attempt <= kMostKeptPatterns; ++attempt) {
    detail::EliminationPattern* loaded = LoadedPattern(matrix);
    if (loaded == nullptr) break;
    int failedStep = 0;
    SparseIndex chosen = 0;
    if (Eliminate(*loaded, failedStep, chosen)) return true;
    if (chosen == 0 || !AdoptKeptSequence(failedStep, chosen)) break;
  }
  Reset();
  return false;
}

bool Factorization::AdoptKeptSequence(int step, SparseIndex chosen) {
  const Ordering* ordering = PermutationOrNull();
  const auto q = static_cast<std::size_t>(step);
  for (std::size_t i = 0; i < m_patterns.size(); ++i) {
    const detail::EliminationPattern& pattern = m_patterns[i];
    const std::vector<SparseIndex>& sequence = pattern.SwapWith();
    if (!pattern.BuiltFor(m_order, sequence, ordering) || sequence.size() != m_swapWith.size()) continue;
    if (sequence[q] != chosen || !std::equal(sequence.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(q),
                                             m_swapWith.begin())) {
      continue;
    }
    m_swapWith = sequence;
    m_latestPattern = i;
    return true;
  }
  return false;
}

bool Factorization::Eliminate(detail::EliminationPattern& loaded, int& failedStep, SparseIndex& chosen) {
  using Slot = detail::EliminationPattern::Slot;
  const detail::EliminationPattern& pattern = loaded;
  std::vector<Extended>& value = loaded.Values();
  const std::vector<Slot>& candidateSlot = pattern.CandidateSlot();
  const std::vector<SparseIndex>& candidatePosition = pattern.CandidatePosition();
  const std::vector<SparseIndex>& updatePosition = pattern.UpdatePosition();
  const std::vector<Slot>& updateSource = pattern.UpdateSource();
  const std::vector<Slot>& destSlot = pattern.DestSlot();
  const int n = m_order;

  // Each row update records at most one operation: the records are written through pointers into buffers of
  // that size, cut to the count at the end (a push_back would store and reload the vector's end beside every
  // 80-bit store).
  const std::size_t mostOperations = pattern.UpdateBegin(n + 1);
  m_operationTarget.resize(mostOperations);
  m_operationMultiplier.resize(mostOperations);
  SparseIndex* const operationTarget = m_operationTarget.data();
  Extended* const operationMultiplier = m_operationMultiplier.data();
  std::size_t operations = 0;
  // The slot written last, also held in a register: the next step's pivot is mostly the entry its update has
  // just written, and reading it back from memory would wait for the 80-bit store (the values are the same).
  Slot heldSlot = static_cast<Slot>(value.size());
  Extended heldValue = 0;
  const auto read = [&](Slot slot) -> Extended { return slot == heldSlot ? heldValue : value[slot]; };
  for (int q = 1; q <= n; ++q) {
    // The pivot search of Eliminator::EliminateColumn, scanning in ascending position: the largest magnitude,
    // the earliest row on a tie; a NaN never wins.
    Slot c = pattern.CandidateBegin(q);
    const Slot candidateEnd = pattern.CandidateBegin(q + 1);
    Extended pivot = 0;
    Extended bestMagnitude = 0;
    int best = q;
    if (c < candidateEnd && candidatePosition[c] == q) {
      pivot = read(candidateSlot[c]);
      bestMagnitude = std::fabs(pivot);
      ++c;
    }
    for (; c < candidateEnd; ++c) {
      const Extended v = read(candidateSlot[c]);
      const Extended magnitude = std::fabs(v);
      if (v != 0 && magnitude > bestMagnitude) {
        best = candidatePosition[c];
        bestMagnitude = magnitude;
        pivot = v;
      }
    }
    const auto uq = static_cast<std::size_t>(q);
    if (!std::isfinite(pivot) || bestMagnitude < kMinimumPivot) {
      failedStep = q;
      return false;
    }
    if (best != m_swapWith[uq]) {
      failedStep = q;
      chosen = static_cast<SparseIndex>(best);
      return false;
    }

    m_operationStart[uq] = operations;
    const Slot tailBegin = pattern.DiagonalSlot(q) + 1;
    const Slot tailEnd = pattern.TailEnd(q);
    // A step's row updates read no slot that another of them writes (each writes the tail columns of its own
    // row), so they go two at a time, the pivot row's entry read once for both: every slot still receives the
    // step's one operation, and the slot written last is the same.
    const Slot updateEnd = pattern.UpdateBegin(q + 1);
    Slot u = pattern.UpdateBegin(q);
    for (;;) {
      std::array<Slot, 2> rows{};
      std::array<Extended, 2> factors{};
      int found = 0;
      for (; u < updateEnd && found < 2; ++u) {
        const Extended e = read(updateSource[u]);
        if (e == 0) continue;
        const Extended multiplier = e / pivot;
        // A product with an infinite or NaN multiplier differs between a 0 held in a slot and an absent entry.
        if (!std::isfinite(multiplier)) {
          failedStep = q;
          return false;
        }
        operationTarget[operations] = updatePosition[u];
        operationMultiplier[operations] = multiplier;
        ++operations;
        rows[static_cast<std::size_t>(found)] = u;
        factors[static_cast<std::size_t>(found)] = -multiplier;
        ++found;
      }
      if (found == 0) break;
      const Slot* first = destSlot.data() + pattern.UpdateDestBegin(rows[0]);
      const Extended firstFactor = factors[0];
      if (found == 1) {
        for (Slot k = tailBegin; k < tailEnd; ++k, ++first) {
          const Extended updated = value[*first] + firstFactor * value[k];
          value[*first] = updated;
          heldSlot = *first;
          heldValue = updated;
        }
        break;
      }
      const Slot* second = destSlot.data() + pattern.UpdateDestBegin(rows[1]);
      const Extended secondFactor = factors[1];
      for (Slot k = tailBegin; k < tailEnd; ++k, ++first, ++second) {
        const Extended pivotRow = value[k];
        value[*first] = value[*first] + firstFactor * pivotRow;
        const Extended updated = value[*second] + secondFactor * pivotRow;
        value[*second] = updated;
        heldSlot = *second;
        heldValue = updated;
      }
    }
  }
  m_operationStart[static_cast<std::size_t>(n) + 1] = operations;
  m_operationTarget.resize(operations);
  m_operationMultiplier.resize(operations);

  // The upper triangle likewise, into buffers as large as the pattern's tails.
  const std::vector<SparseIndex>& slotColumn = pattern.SlotColumn();
  std::size_t mostUpper = 0;
  for (int i = 1; i <= n; ++i) mostUpper += pattern.TailEnd(i) - pattern.DiagonalSlot(i) - 1;
  m_upperColumn.resize(mostUpper);
  m_upperValue.resize(mostUpper);
  SparseIndex* const upperColumn = m_upperColumn.data();
  Extended* const upperValue = m_upperValue.data();
  std::size_t upper = 0;
  for (int i = 1; i <= n; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    m_upperStart[ui] = upper;
    const Slot diagonal = pattern.DiagonalSlot(i);
    CopyExtended(m_diagonal[ui], value[diagonal]);
    for (Slot k = pattern.TailEnd(i); k > diagonal + 1; --k) {
      if (!IsZeroExtended(value[k - 1])) {
        upperColumn[upper] = slotColumn[k - 1];
        CopyExtended(upperValue[upper], value[k - 1]);
        ++upper;
      }
    }
  }
  m_upperStart[static_cast<std::size_t>(n) + 1] = upper;
  m_upperColumn.resize(upper);
  m_upperValue.resize(upper);
  m_valid = true;
  return true;
}

bool Factorization::SolveFor(const SparseRow& rhs, SparseRow& solution) const {
  if (!m_valid) {
    return false;
  }
  const int n = m_order;
  std::vector<Extended>& x = m_scratch;
  x.resize(static_cast<std::size_t>(n) + 1);
  ZeroExtended(x.data(), x.size());
  const auto rhsIndexes = rhs.Indexes();
  const auto rhsValues = rhs.Values();
  const Ordering* ordering = PermutationOrNull();
  for (std::size_t e = 0; e < rhsIndexes.size() && rhsIndexes[e] <= n; ++e) {
    CopyExtended(x[ordering != nullptr ? ordering->OldToNew(rhsIndexes[e]) : rhsIndexes[e]], rhsValues[e]);
  }
  // The value written last is also held in a register and taken from there when the next step reads it (in a
  // chain, the next pivot or the next unknown): an 80-bit store followed by a load of it is slow. The arithmetic
  // is the same, operand for operand.
  std::size_t heldIndex = 0;
  Extended heldValue = 0;
  for (int q = 1; q <= n; ++q) {
    const auto uq = static_cast<std::size_t>(q);
    const SparseIndex other = m_swapWith[uq];
    if (other != q) {
      Extended swapped;
      CopyExtended(swapped, x[uq]);
      CopyExtended(x[uq], x[other]);
      CopyExtended(x[other], swapped);
      heldIndex = 0;
    }
    const Extended pivotValue = heldIndex == uq ? heldValue : x[uq];
    if (pivotValue == 0) {
      continue;
    }
    for (std::size_t op = m_operationStart[uq]; op < m_operationStart[uq + 1]; ++op) {
      const std::size_t target = m_operationTarget[op];
      const Extended updated = x[target] + -m_operationMultiplier[op] * pivotValue;
      x[target] = updated;
      heldIndex = target;
      heldValue = updated;
    }
  }
  heldIndex = 0;
  for (int i = n; i >= 1; --i) {
    const auto ui = static_cast<std::size_t>(i);
    Extended value = x[ui];
    for (std::size_t e = m_upperStart[ui]; e < m_upperStart[ui + 1]; ++e) {
      const std::size_t column = m_upperColumn[e];
      value = value + -(column == heldIndex ? heldValue : x[column]) * m_upperValue[e];
    }
    if (value != 0) {
      value = value / m_diagonal[ui];
    }
    x[ui] = value;
    heldIndex = ui;
    heldValue = value;
  }
  if (ordering == nullptr) {
    solution.AssignDense(x);
    return true;
  }
  m_unpermuted.resize(x.size());
  CopyExtended(m_unpermuted[0], x[0]);
  for (int q = 1; q <= n; ++q) {
    CopyExtended(m_unpermuted[ordering->NewToOld(static_cast<SparseIndex>(q))], x[static_cast<std::size_t>(q)]);
  }
  solution.AssignDense(m_unpermuted);
  return true;
}

}  // namespace voltrace::numeric
