#include "numeric/fill_reducing_ordering.h"

#include <suitesparse/amd.h>

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>
#include <utility>

#include "numeric/extended_bytes.h"

namespace voltrace::numeric {

Ordering Ordering::Natural(SparseIndex order) {
  Ordering ordering;
  ordering.m_newToOld.resize(static_cast<std::size_t>(order) + 1);
  std::iota(ordering.m_newToOld.begin(), ordering.m_newToOld.end(), SparseIndex{0});
  ordering.m_oldToNew = ordering.m_newToOld;
  return ordering;
}

namespace {

// The pattern of A + Aᵀ over rows and columns 1..order without the diagonal, 0-based, as compressed columns.
struct SymmetricPattern {
  std::vector<std::int32_t> start;
  std::vector<std::int32_t> index;
};

SymmetricPattern SymmetrisedPattern(const SparseMatrix& matrix, SparseIndex order) {
  const int n = order;
  std::vector<std::int32_t> degree(static_cast<std::size_t>(n) + 1, 0);
  const auto forEachEntry = [&](auto&& visit) {
    for (int r = 1; r <= n; ++r) {
      const SparseRow* row = matrix.Row(static_cast<SparseIndex>(r));
      if (row == nullptr) continue;
      for (const SparseIndex c : row->Indexes()) {
        if (c > n) break;
        if (c != r) visit(r - 1, c - 1);
      }
    }
  };
  forEachEntry([&](int r, int c) {
    ++degree[static_cast<std::size_t>(r)];
    ++degree[static_cast<std::size_t>(c)];
  });
  SymmetricPattern pattern;
  pattern.start.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 0; k < n; ++k) {
    pattern.start[static_cast<std::size_t>(k) + 1] = pattern.start[static_cast<std::size_t>(k)] + degree[static_cast<std::size_t>(k)];
  }
  pattern.index.resize(static_cast<std::size_t>(pattern.start[static_cast<std::size_t>(n)]));
  std::vector<std::int32_t> next(pattern.start.begin(), pattern.start.end() - 1);
  forEachEntry([&](int r, int c) {
    pattern.index[static_cast<std::size_t>(next[static_cast<std::size_t>(r)]++)] = c;
    pattern.index[static_cast<std::size_t>(next[static_cast<std::size_t>(c)]++)] = r;
  });
  return pattern;
}

// The multiply-subtract pairs of an elimination of the symmetric pattern in the order newToOld (0-based) without
// pivoting, the sum over the columns of L of their count squared, found from the elimination tree (the
// symbolic step of an LDLᵀ factorization). Stops counting once the sum passes `limit`.
std::uint64_t EliminationWork(const SymmetricPattern& pattern, const std::vector<std::int32_t>& newToOld,
                              std::uint64_t limit) {
  const auto n = newToOld.size();
  std::vector<std::int32_t> oldToNew(n);
  for (std::size_t q = 0; q < n; ++q) oldToNew[static_cast<std::size_t>(newToOld[q])] = static_cast<std::int32_t>(q);
  std::vector<std::int32_t> parent(n, -1);
  std::vector<std::int32_t> flag(n, -1);
  std::vector<std::uint64_t> count(n, 0);
  std::uint64_t work = 0;
  for (std::size_t i = 0; i < n; ++i) {
    flag[i] = static_cast<std::int32_t>(i);
    const auto old = static_cast<std::size_t>(newToOld[i]);
    for (std::int32_t p = pattern.start[old]; p < pattern.start[old + 1]; ++p) {
      auto k = oldToNew[static_cast<std::size_t>(pattern.index[static_cast<std::size_t>(p)])];
      if (static_cast<std::size_t>(k) >= i) continue;
      while (flag[static_cast<std::size_t>(k)] != static_cast<std::int32_t>(i)) {
        const auto uk = static_cast<std::size_t>(k);
        if (parent[uk] == -1) parent[uk] = static_cast<std::int32_t>(i);
        work += 2 * count[uk] + 1;
        ++count[uk];
        flag[uk] = static_cast<std::int32_t>(i);
        k = parent[uk];
      }
      if (work > limit) return work;
    }
  }
  return work;
}

// AMD's order of the pattern (0-based), or an empty vector when it refuses the input.
std::vector<std::int32_t> MinimumDegreeOrder(const SymmetricPattern& pattern, int n) {
  std::vector<std::int32_t> permutation(static_cast<std::size_t>(n));
  if (n == 0) return permutation;
  double control[AMD_CONTROL];
  double info[AMD_INFO];
  amd_defaults(control);
  const int status = amd_order(n, pattern.start.data(), pattern.index.data(), permutation.data(), control, info);
  if (status == AMD_OUT_OF_MEMORY) throw std::bad_alloc();
  if (status != AMD_OK && status != AMD_OK_BUT_JUMBLED) permutation.clear();
  return permutation;
}

}  // namespace

Ordering Ordering::FromPermutation(const std::vector<std::int32_t>& permutation) {
  Ordering ordering;
  ordering.m_newToOld.resize(permutation.size() + 1, 0);
  for (std::size_t q = 0; q < permutation.size(); ++q) {
    ordering.m_newToOld[q + 1] = static_cast<SparseIndex>(permutation[q] + 1);
  }
  ordering.FillInverse();
  return ordering;
}

Ordering Ordering::MinimumDegree(const SparseMatrix& matrix, SparseIndex order) {
  const std::vector<std::int32_t> permutation = MinimumDegreeOrder(SymmetrisedPattern(matrix, order), order);
  return order > 0 && permutation.empty() ? Natural(order) : FromPermutation(permutation);
}

Ordering Ordering::FillReducing(const SparseMatrix& matrix, SparseIndex order) {
  const SymmetricPattern pattern = SymmetrisedPattern(matrix, order);
  const std::vector<std::int32_t> permutation = MinimumDegreeOrder(pattern, order);
  if (permutation.size() != order) return Natural(order);
  // Node-number order is kept where it costs at most twice the work of the minimum-degree one: there the
  // results stay those of the plain elimination, bit for bit.
  std::vector<std::int32_t> natural(permutation.size());
  std::iota(natural.begin(), natural.end(), 0);
  const std::uint64_t minimum = EliminationWork(pattern, permutation, std::numeric_limits<std::uint64_t>::max());
  const std::uint64_t limit = 2 * minimum + order;
  if (EliminationWork(pattern, natural, limit) <= limit) return Natural(order);
  return FromPermutation(permutation);
}

void Ordering::FillInverse() {
  m_oldToNew.assign(m_newToOld.size(), 0);
  for (std::size_t q = 1; q < m_newToOld.size(); ++q) m_oldToNew[m_newToOld[q]] = static_cast<SparseIndex>(q);
}

bool Ordering::IsNatural() const {
  for (std::size_t q = 0; q < m_newToOld.size(); ++q) {
    if (m_newToOld[q] != q) return false;
  }
  return true;
}

void PermuteSymmetric(SparseMatrix& target, const SparseMatrix& source, SparseIndex order, SparseIndex lastColumn,
                      const Ordering& ordering) {
  target.ClearMatrix();
  std::vector<std::pair<SparseIndex, std::size_t>> entries;
  std::vector<SparseIndex> indexes;
  std::vector<Extended> values;
  for (int q = 1; q <= order; ++q) {
    const SparseRow* from = source.Row(ordering.NewToOld(static_cast<SparseIndex>(q)));
    if (from == nullptr) continue;
    const auto fromIndexes = from->Indexes();
    const auto fromValues = from->Values();
    entries.clear();
    std::size_t e = 0;
    for (; e < fromIndexes.size() && fromIndexes[e] <= order; ++e) {
      entries.emplace_back(ordering.OldToNew(fromIndexes[e]), e);
    }
    std::sort(entries.begin(), entries.end());
    // The right-hand-side columns are above every permuted column and already ascend.
    for (; e < fromIndexes.size() && fromIndexes[e] <= lastColumn; ++e) entries.emplace_back(fromIndexes[e], e);
    indexes.resize(entries.size());
    values.resize(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
      indexes[k] = entries[k].first;
      CopyExtended(values[k], fromValues[entries[k].second]);
    }
    SparseRow& to = target.CreateRow(static_cast<SparseIndex>(q));
    SparseMatrix::FillEmptyRow(to, indexes, values, 0, false);
    ++target.m_revision;
  }
}

bool KeptOrdering::Holds(const SparseMatrix& matrix, SparseIndex order) {
  if (!m_kept || m_ordering.Order() != order) return false;
  if (m_method == OrderingMethod::kNatural) return true;
  for (int r = 1; r <= order; ++r) {
    const auto ur = static_cast<std::size_t>(r);
    const SparseRow* row = matrix.Row(static_cast<SparseIndex>(r));
    if (row == nullptr) return false;
    if (row->Layout() == m_heldLayout[ur]) continue;
    const auto indexes = row->Indexes();
    const auto end = std::upper_bound(indexes.begin(), indexes.end(), order);
    const auto begin = m_column.begin() + static_cast<std::ptrdiff_t>(m_rowStart[ur]);
    const auto patternEnd = m_column.begin() + static_cast<std::ptrdiff_t>(m_rowStart[ur + 1]);
    if (!std::equal(indexes.begin(), end, begin, patternEnd)) return false;
    m_heldLayout[ur] = row->Layout();
  }
  return true;
}

bool KeptOrdering::Update(const SparseMatrix& matrix, SparseIndex order) {
  if (Holds(matrix, order)) return false;
  m_ordering =
      m_method == OrderingMethod::kNatural ? Ordering::Natural(order) : Ordering::FillReducing(matrix, order);
  m_natural = m_ordering.IsNatural();
  const auto slots = static_cast<std::size_t>(order) + 1;
  m_rowStart.assign(slots + 1, 0);
  m_column.clear();
  m_heldLayout.assign(slots, 0);
  for (int r = 1; r <= order; ++r) {
    const auto ur = static_cast<std::size_t>(r);
    m_rowStart[ur] = m_column.size();
    if (const SparseRow* row = matrix.Row(static_cast<SparseIndex>(r))) {
      const auto indexes = row->Indexes();
      m_column.insert(m_column.end(), indexes.begin(), std::upper_bound(indexes.begin(), indexes.end(), order));
      m_heldLayout[ur] = row->Layout();
    }
  }
  m_rowStart[slots] = m_column.size();
  m_kept = true;
  return true;
}

void KeptOrdering::Clear() {
  m_kept = false;
  m_natural = true;
  m_ordering = Ordering{};
  m_rowStart.clear();
  m_column.clear();
  m_heldLayout.clear();
}

}  // namespace voltrace::numeric
