#include "numeric/complex_factorization.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "numeric/extended_bytes.h"

namespace voltrace::numeric {

namespace {

using Slot = std::uint32_t;

// The two passes (finding the pivots, refactoring over the slots) share these, so that they do the same
// arithmetic operation for operation and choose the same pivots. They take the parts one by one: the x87
// registers keep scalars, while a copy of a pair goes through memory, and a load of a value just stored in
// another width waits for the store.
inline Extended Magnitude(Extended re, Extended im) { return std::max(std::fabs(re), std::fabs(im)); }

// 1 / p, so that a step divides once however many rows it updates, and the solve not at all.
inline void Reciprocal(Extended re, Extended im, Extended& outRe, Extended& outIm) {
  const Extended scale = 1 / (re * re + im * im);
  outRe = re * scale;
  outIm = -im * scale;
}

// v·d, a zero v left as it is (d is a pivot's reciprocal, which the backward solve multiplies by).
inline void MultiplyUnlessZero(Extended& vRe, Extended& vIm, const ComplexExtended& d) {
  if (vRe == 0 && vIm == 0) return;
  const Extended dRe = d.re;
  const Extended dIm = d.im;
  const Extended productRe = vRe * dRe - vIm * dIm;
  const Extended productIm = vRe * dIm + vIm * dRe;
  vRe = productRe;
  vIm = productIm;
}

// v + f·x.
inline void AddProduct(Extended& vRe, Extended& vIm, Extended fRe, Extended fIm, Extended xRe, Extended xIm) {
  vRe = vRe + (fRe * xRe - fIm * xIm);
  vIm = vIm + (fRe * xIm + fIm * xRe);
}

// magnitude < kMinimumPivot, asked first of a float above it: the float is a 4-byte load, the threshold an
// 80-bit one, and nearly every pivot is far above both.
inline bool BelowMinimumPivot(Extended magnitude) {
  constexpr float kAboveMinimumPivot = 1e-24F;
  static_assert(kAboveMinimumPivot > kMinimumPivot);
  return magnitude < kAboveMinimumPivot && magnitude < kMinimumPivot;
}

// Whether the pivot search over two candidates, in their order, takes the recorded pivot p over the other one
// o: the first is taken when nonzero, the second when nonzero and strictly larger. magnitude receives |p|.
inline bool PairTakesPivot(bool pivotFirst, Extended pRe, Extended pIm, Extended oRe, Extended oIm,
                           Extended& magnitude) {
  magnitude = Magnitude(pRe, pIm);
  const Extended otherMagnitude = Magnitude(oRe, oIm);
  const bool pivotCounts = (pRe != 0 || pIm != 0) && magnitude > 0;
  const bool otherCounts = (oRe != 0 || oIm != 0) && otherMagnitude > 0;
  return pivotFirst ? pivotCounts && !(otherCounts && otherMagnitude > magnitude)
                    : pivotCounts && !(otherCounts && !(magnitude > otherMagnitude));
}

// The forward substitution's update of row target by the step whose pivot row is pivotRow, with its multiplier:
// x[target] -= m·x[pivotRow], skipped where either is 0 (as ForwardSubstitution skips it).
inline void ForwardUpdate(ComplexExtended* x, std::size_t pivotRow, std::size_t target, Extended mRe, Extended mIm) {
  const Extended pRe = x[pivotRow].re;
  const Extended pIm = x[pivotRow].im;
  if ((pRe == 0 && pIm == 0) || (mRe == 0 && mIm == 0)) return;
  Extended re = x[target].re;
  Extended im = x[target].im;
  AddProduct(re, im, -mRe, -mIm, pRe, pIm);
  x[target].re = re;
  x[target].im = im;
}

std::uint64_t LayoutOf(const SparseMatrix& m, SparseIndex row) {
  const SparseRow* r = m.Row(row);
  return r == nullptr ? 0 : r->Layout();
}

// The entries of a row in columns 1..order.
std::size_t CountUpTo(const SparseRow* row, SparseIndex order) {
  if (row == nullptr) return 0;
  const auto indexes = row->Indexes();
  return static_cast<std::size_t>(std::upper_bound(indexes.begin(), indexes.end(), order) - indexes.begin());
}

// The sorted union of the columns 1..order of two rows (either may be null).
void UnionOf(const SparseRow* a, const SparseRow* b, SparseIndex order, std::vector<SparseIndex>& out) {
  out.clear();
  const std::size_t na = CountUpTo(a, order);
  const std::size_t nb = CountUpTo(b, order);
  const SparseIndex* ia = na > 0 ? a->Indexes().data() : nullptr;
  const SparseIndex* ib = nb > 0 ? b->Indexes().data() : nullptr;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < na || j < nb) {
    if (j == nb || (i < na && ia[i] < ib[j])) {
      out.push_back(ia[i++]);
    } else if (i == na || ib[j] < ia[i]) {
      out.push_back(ib[j++]);
    } else {
      out.push_back(ia[i++]);
      ++j;
    }
  }
}

// The biased exponent of |x|, read from its bytes: loading every entry into the x87 unit to compare
// magnitudes would cost more than copying them.
inline std::uint16_t ExponentBits(const Extended& x) {
  std::uint16_t signAndExponent = 0;
  std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&x) + sizeof(std::uint64_t),
              sizeof signAndExponent);
  return signAndExponent & 0x7fff;
}

// The power of two of that biased exponent (0 for a zero or subnormal exponent), written as bytes.
inline void PowerOfTwo(std::uint16_t exponent, Extended& out) {
  ZeroExtended(&out, 1);
  if (exponent == 0) return;
  const std::uint64_t significand = std::uint64_t{1} << 63;
  std::memcpy(&out, &significand, sizeof significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&out) + sizeof significand, &exponent, sizeof exponent);
}

Slot CheckedSlot(std::size_t count) {
  if (count > std::numeric_limits<Slot>::max()) throw std::bad_alloc();
  return static_cast<Slot>(count);
}

// A sum of products carried as an unevaluated pair (sum, error): each product is split exactly (Dekker) and
// each addition's rounding error kept (Knuth), so a residual of nearly cancelling terms comes out correct to
// about its own rounding, not to the rounding of its largest term.
class CompensatedSum {
 public:
  explicit CompensatedSum(Extended start) : m_sum(start) {}
  void AddProduct(Extended a, Extended b) {
    const Extended product = a * b;
    Extended aHigh;
    Extended aLow;
    Extended bHigh;
    Extended bLow;
    Split(a, aHigh, aLow);
    Split(b, bHigh, bLow);
    const Extended productError = ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
    const Extended sum = m_sum + product;
    const Extended virtualProduct = sum - m_sum;
    const Extended sumError = (m_sum - (sum - virtualProduct)) + (product - virtualProduct);
    m_sum = sum;
    m_error += sumError + productError;
  }
  [[nodiscard]] Extended Value() const { return m_sum + m_error; }

 private:
  // Halves of 32 significant bits each, whose products are exact in the 64-bit mantissa.
  static void Split(Extended a, Extended& high, Extended& low) {
    constexpr Extended kSplitter = 4294967297.0L;  // 2^32 + 1
    const Extended c = kSplitter * a;
    high = c - (c - a);
    low = a - high;
  }
  Extended m_sum;
  Extended m_error = 0;
};

}  // namespace

void ComplexFactorization::Clear() {
  m_valid = false;
  m_refactored = false;
  m_patternKept = false;
  m_pivotsKept = false;
  m_order = 0;
}

bool ComplexFactorization::PatternChanged(const SparseMatrix& real, const SparseMatrix& imaginary) {
  std::vector<SparseIndex> columns;
  for (SparseIndex r = 1; r <= m_order; ++r) {
    if (LayoutOf(real, r) == m_realLayout[r] && LayoutOf(imaginary, r) == m_imaginaryLayout[r]) continue;
    UnionOf(real.Row(r), imaginary.Row(r), m_order, columns);
    const auto begin = m_unionColumn.begin() + static_cast<std::ptrdiff_t>(m_unionStart[r]);
    const auto end = m_unionColumn.begin() + static_cast<std::ptrdiff_t>(m_unionStart[r + 1]);
    if (!std::equal(columns.begin(), columns.end(), begin, end)) return true;
    MapRowEntries(real, imaginary, r);
  }
  return false;
}

void ComplexFactorization::MapRowEntries(const SparseMatrix& real, const SparseMatrix& imaginary,
                                         SparseIndex row) {
  const std::size_t start = m_unionStart[row];
  const SparseIndex* unionBegin = m_unionColumn.data() + start;
  const SparseIndex* unionEnd = m_unionColumn.data() + m_unionStart[row + 1];
  const auto map = [&](const SparseRow* source, std::vector<Slot>& to, std::vector<Slot>& count) {
    const std::size_t n = CountUpTo(source, m_order);
    for (std::size_t e = 0; e < n; ++e) {
      const SparseIndex column = source->Indexes()[e];
      to[start + e] = static_cast<Slot>(std::lower_bound(unionBegin, unionEnd, column) - unionBegin);
    }
    count[row] = static_cast<Slot>(n);
  };
  map(real.Row(row), m_realMap, m_realCount);
  map(imaginary.Row(row), m_imaginaryMap, m_imaginaryCount);
  m_realLayout[row] = LayoutOf(real, row);
  m_imaginaryLayout[row] = LayoutOf(imaginary, row);
  m_loadPlanned = false;
}

void ComplexFactorization::KeepPattern(const SparseMatrix& real, const SparseMatrix& imaginary) {
  const auto slots = static_cast<std::size_t>(m_order) + 1;
  m_unionStart.assign(slots + 1, 0);
  m_unionColumn.clear();
  std::vector<SparseIndex> columns;
  SparseMatrix pattern;
  for (SparseIndex r = 1; r <= m_order; ++r) {
    m_unionStart[r] = m_unionColumn.size();
    UnionOf(real.Row(r), imaginary.Row(r), m_order, columns);
    m_unionColumn.insert(m_unionColumn.end(), columns.begin(), columns.end());
    for (const SparseIndex column : columns) pattern.SetMatrixEntry(r, column, 1);
  }
  m_unionStart[slots] = m_unionColumn.size();
  m_realLayout.assign(slots, 0);
  m_imaginaryLayout.assign(slots, 0);
  m_realCount.assign(slots, 0);
  m_imaginaryCount.assign(slots, 0);
  m_realMap.assign(m_unionColumn.size(), 0);
  m_imaginaryMap.assign(m_unionColumn.size(), 0);
  for (SparseIndex r = 1; r <= m_order; ++r) MapRowEntries(real, imaginary, r);
  m_ordering = Ordering::FillReducing(pattern, m_order);
  m_patternKept = true;
  m_pivotsKept = false;
}

SolveOutcome ComplexFactorization::Factor(const SparseMatrix& real, const SparseMatrix& imaginary,
                                          SparseIndex order) {
  return FactorWith(real, imaginary, order, nullptr, nullptr);
}

SolveOutcome ComplexFactorization::FactorAndSolve(const SparseMatrix& real, const SparseMatrix& imaginary,
                                                  SparseIndex order, const SparseRow& rhsRe, const SparseRow& rhsIm,
                                                  SparseRow& solutionRe, SparseRow& solutionIm) {
  const SolveOutcome outcome = FactorWith(real, imaginary, order, &rhsRe, &rhsIm);
  if (!outcome) return outcome;
  BackwardSubstitution();
  if (m_refine) Refine(real, imaginary, rhsRe, rhsIm);
  StoreSolution(solutionRe, solutionIm);
  return outcome;
}

SolveOutcome ComplexFactorization::FactorWith(const SparseMatrix& real, const SparseMatrix& imaginary,
                                              SparseIndex order, const SparseRow* rhsRe, const SparseRow* rhsIm) {
  m_valid = false;
  m_refactored = false;
  // The rows the real form [G -S; S G] would lack, its upper half first.
  for (int half = 0; half < 2; ++half) {
    const SparseMatrix& own = half == 0 ? real : imaginary;
    const SparseMatrix& other = half == 0 ? imaginary : real;
    for (SparseIndex r = 1; r <= order; ++r) {
      if (!own.RowExists(r) && CountUpTo(other.Row(r), order) == 0) return {SolveStatus::kMissingRow, r};
    }
  }
  if (!m_patternKept || m_order != order || PatternChanged(real, imaginary)) {
    m_order = order;
    KeepPattern(real, imaginary);
  }
  const bool forward = rhsRe != nullptr;
  if (m_pivotsKept) {
    LoadValues(real, imaginary);
    if (forward) LoadRightHandSide(*rhsRe, *rhsIm);
    if (EliminateOverSlots(forward) == 0) {
      m_valid = true;
      m_refactored = true;
      return {};
    }
    m_pivotsKept = false;
  }
  const SolveOutcome outcome = FindPivots(real, imaginary);
  if (!outcome) return outcome;
  LoadValues(real, imaginary);
  if (forward) LoadRightHandSide(*rhsRe, *rhsIm);
  if (const int step = EliminateOverSlots(forward); step != 0) {
    // Not reached: both passes do the same arithmetic.
    m_pivotsKept = false;
    return {SolveStatus::kSmallPivot, m_ordering.NewToOld(static_cast<SparseIndex>(step))};
  }
  m_valid = true;
  return {};
}

SolveOutcome ComplexFactorization::FindPivots(const SparseMatrix& real, const SparseMatrix& imaginary) {
  struct Entry {
    SparseIndex column;
    ComplexExtended value;
  };
  const int n = m_order;
  const auto slots = static_cast<std::size_t>(n) + 1;
  std::vector<std::vector<Entry>> rows(slots);
  std::vector<std::vector<SparseIndex>> columnRows(slots);
  for (SparseIndex r = 1; r <= n; ++r) {
    std::vector<Entry>& row = rows[m_ordering.OldToNew(r)];
    const std::size_t start = m_unionStart[r];
    const std::size_t count = m_unionStart[r + 1] - start;
    row.resize(count);
    for (std::size_t k = 0; k < count; ++k) row[k] = {m_ordering.OldToNew(m_unionColumn[start + k]), {}};
    const SparseRow* g = real.Row(r);
    for (Slot e = 0; e < m_realCount[r]; ++e) row[m_realMap[start + e]].value.re = g->Values()[e];
    const SparseRow* s = imaginary.Row(r);
    for (Slot e = 0; e < m_imaginaryCount[r]; ++e) row[m_imaginaryMap[start + e]].value.im = s->Values()[e];
    std::sort(row.begin(), row.end(), [](const Entry& a, const Entry& b) { return a.column < b.column; });
  }
  for (int id = 1; id <= n; ++id) {
    for (const Entry& entry : rows[static_cast<std::size_t>(id)]) {
      columnRows[entry.column].push_back(static_cast<SparseIndex>(id));
    }
  }
  const auto find = [&](int id, int column) -> Entry* {
    std::vector<Entry>& row = rows[static_cast<std::size_t>(id)];
    const auto it = std::lower_bound(row.begin(), row.end(), column,
                                     [](const Entry& e, int c) { return e.column < c; });
    return it != row.end() && it->column == column ? &*it : nullptr;
  };

  std::vector<SparseIndex> positionOf(slots);
  std::vector<SparseIndex> idAt(slots);
  for (std::size_t q = 0; q < slots; ++q) positionOf[q] = idAt[q] = static_cast<SparseIndex>(q);
  std::vector<SparseIndex> pivotRow(slots + 1, 0);
  std::vector<Slot> candidateStart(slots + 1, 0);
  std::vector<SparseIndex> candidateRow;
  std::vector<Entry> merged;
  std::vector<std::pair<SparseIndex, SparseIndex>> candidates;  // (position, id)
  for (int q = 1; q <= n; ++q) {
    candidates.clear();
    for (const SparseIndex id : columnRows[static_cast<std::size_t>(q)]) {
      if (positionOf[id] >= q) candidates.emplace_back(positionOf[id], id);
    }
    std::sort(candidates.begin(), candidates.end());
    candidateStart[static_cast<std::size_t>(q)] = CheckedSlot(candidateRow.size());
    int best = 0;
    Extended bestMagnitude = 0;
    ComplexExtended pivot;
    for (const auto& [position, id] : candidates) {
      candidateRow.push_back(id);
      const ComplexExtended v = find(id, q)->value;
      const Extended magnitude = Magnitude(v.re, v.im);
      if ((v.re != 0 || v.im != 0) && magnitude > bestMagnitude) {
        best = id;
        bestMagnitude = magnitude;
        pivot = v;
      }
    }
    if (best == 0 || bestMagnitude < kMinimumPivot) {
      return {SolveStatus::kSmallPivot, m_ordering.NewToOld(static_cast<SparseIndex>(q))};
    }
    const SparseIndex standing = idAt[static_cast<std::size_t>(q)];
    const SparseIndex bestPosition = positionOf[static_cast<std::size_t>(best)];
    idAt[bestPosition] = standing;
    positionOf[standing] = bestPosition;
    idAt[static_cast<std::size_t>(q)] = static_cast<SparseIndex>(best);
    positionOf[static_cast<std::size_t>(best)] = static_cast<SparseIndex>(q);
    pivotRow[static_cast<std::size_t>(q)] = static_cast<SparseIndex>(best);

    const std::vector<Entry>& pivotEntries = rows[static_cast<std::size_t>(best)];
    const auto tailBegin = std::upper_bound(pivotEntries.begin(), pivotEntries.end(), q,
                                            [](int c, const Entry& e) { return c < e.column; });
    ComplexExtended inverse;
    Reciprocal(pivot.re, pivot.im, inverse.re, inverse.im);
    for (const auto& [position, id] : candidates) {
      if (id == best) continue;
      const ComplexExtended e = find(id, q)->value;
      const bool skipped = e.re == 0 && e.im == 0;
      const ComplexExtended factor{-(e.re * inverse.re - e.im * inverse.im), -(e.re * inverse.im + e.im * inverse.re)};
      // The fill-in of a skipped update is made all the same: the slots must hold any later frequency's.
      std::vector<Entry>& target = rows[id];
      merged.clear();
      auto a = target.begin();
      for (auto b = tailBegin; b != pivotEntries.end(); ++b) {
        while (a != target.end() && a->column < b->column) merged.push_back(*a++);
        if (a != target.end() && a->column == b->column) {
          merged.push_back(*a++);
        } else {
          merged.push_back({b->column, {}});
          if (b->column <= n) columnRows[b->column].push_back(id);
        }
        if (!skipped) {
          ComplexExtended& v = merged.back().value;
          AddProduct(v.re, v.im, factor.re, factor.im, b->value.re, b->value.im);
        }
      }
      merged.insert(merged.end(), a, target.end());
      target.swap(merged);
    }
  }
  candidateStart[slots] = CheckedSlot(candidateRow.size());

  // The slots: every row's final entries.
  m_rowStart.assign(slots + 1, 0);
  m_slotColumn.clear();
  for (std::size_t id = 1; id < slots; ++id) {
    m_rowStart[id] = CheckedSlot(m_slotColumn.size());
    for (const Entry& entry : rows[id]) m_slotColumn.push_back(entry.column);
  }
  m_rowStart[slots] = CheckedSlot(m_slotColumn.size());
  rows = {};
  m_value.assign(m_slotColumn.size(), ComplexExtended{});
  const auto slotOf = [&](int id, int column) -> Slot {
    const SparseIndex* begin = m_slotColumn.data() + m_rowStart[static_cast<std::size_t>(id)];
    const SparseIndex* end = m_slotColumn.data() + m_rowStart[static_cast<std::size_t>(id) + 1];
    return static_cast<Slot>(std::lower_bound(begin, end, column) - m_slotColumn.data());
  };
  m_unionSlot.resize(m_unionColumn.size());
  for (SparseIndex r = 1; r <= n; ++r) {
    const SparseIndex id = m_ordering.OldToNew(r);
    for (std::size_t k = m_unionStart[r]; k < m_unionStart[r + 1]; ++k) {
      m_unionSlot[k] = slotOf(id, m_ordering.OldToNew(m_unionColumn[k]));
    }
  }
  m_pivotRow = std::move(pivotRow);
  m_candidateStart = std::move(candidateStart);
  m_candidateRow = std::move(candidateRow);
  m_candidateSlot.resize(m_candidateRow.size());
  m_diagonalSlot.assign(slots, 0);
  m_updateStart.assign(slots + 1, 0);
  m_updateRow.clear();
  m_updateSource.clear();
  m_destStart.clear();
  m_destSlot.clear();
  for (int q = 1; q <= n; ++q) {
    const auto uq = static_cast<std::size_t>(q);
    const SparseIndex pivotId = m_pivotRow[uq];
    const Slot diagonal = slotOf(pivotId, q);
    const Slot tailEnd = m_rowStart[pivotId + 1u];
    m_diagonalSlot[uq] = diagonal;
    m_updateStart[uq] = CheckedSlot(m_updateRow.size());
    for (Slot c = m_candidateStart[uq]; c < m_candidateStart[uq + 1]; ++c) {
      const SparseIndex id = m_candidateRow[c];
      const Slot source = slotOf(id, q);
      m_candidateSlot[c] = source;
      if (id == pivotId) continue;
      m_updateRow.push_back(id);
      m_updateSource.push_back(source);
      m_destStart.push_back(m_destSlot.size());
      Slot at = source + 1;
      for (Slot k = diagonal + 1; k < tailEnd; ++k) {
        while (m_slotColumn[at] < m_slotColumn[k]) ++at;
        m_destSlot.push_back(at);
      }
    }
  }
  m_updateStart[slots] = CheckedSlot(m_updateRow.size());
  m_destStart.push_back(m_destSlot.size());
  m_stepShape.assign(slots + 1, 0);
  for (int q = 1; q < n; ++q) {
    const auto uq = static_cast<std::size_t>(q);
    const Slot u = m_updateStart[uq];
    const Slot diagonal = m_diagonalSlot[uq];
    const bool oneUpdate = m_updateStart[uq + 1] - u == 1;
    const bool oneTail = m_rowStart[m_pivotRow[uq] + 1u] - diagonal == 2;
    std::uint8_t shape = m_candidateSlot[m_candidateStart[uq]] == diagonal ? kPivotFirst : 0;
    if (oneUpdate && oneTail && m_destSlot[m_destStart[u]] == m_diagonalSlot[uq + 1]) shape |= kEliminationLink;
    if (oneUpdate && m_updateRow[u] == m_pivotRow[uq + 1]) shape |= kForwardLink;
    if (oneTail && m_slotColumn[diagonal + 1] == q + 1) shape |= kBackwardLink;
    m_stepShape[uq] = shape;
  }
  m_pivotsKept = true;
  m_loadPlanned = false;
  return {};
}

void ComplexFactorization::PlanLoad() {
  m_realSlot.resize(m_realMap.size());
  m_imaginarySlot.resize(m_imaginaryMap.size());
  std::vector<std::uint8_t> written(2 * m_value.size(), 0);
  for (SparseIndex r = 1; r <= m_order; ++r) {
    const std::size_t start = m_unionStart[r];
    for (std::size_t e = start; e < start + m_realCount[r]; ++e) {
      m_realSlot[e] = m_unionSlot[start + m_realMap[e]];
      written[2 * std::size_t{m_realSlot[e]}] = 1;
    }
    for (std::size_t e = start; e < start + m_imaginaryCount[r]; ++e) {
      m_imaginarySlot[e] = m_unionSlot[start + m_imaginaryMap[e]];
      written[2 * std::size_t{m_imaginarySlot[e]} + 1] = 1;
    }
  }
  m_unwrittenPart.clear();
  for (std::size_t part = 0; part < written.size(); ++part) {
    if (written[part] == 0) m_unwrittenPart.push_back(part);
  }
  m_loadPlanned = true;
}

void ComplexFactorization::LoadValues(const SparseMatrix& real, const SparseMatrix& imaginary) {
  if (!m_loadPlanned) PlanLoad();
  ComplexExtended* value = m_value.data();
  // Every part is written: those G or S hold are copied, the rest (fill-in, the part an entry lacks, and what
  // the last elimination left there) is set to 0.
  for (const std::size_t part : m_unwrittenPart) {
    ComplexExtended& z = value[part >> 1];
    ZeroExtended(part & 1 ? &z.im : &z.re, 1);
  }
  m_rowScale.resize(static_cast<std::size_t>(m_order) + 1);
  for (SparseIndex r = 1; r <= m_order; ++r) {
    const std::size_t start = m_unionStart[r];
    std::uint16_t exponent = 0;
    if (const Slot count = m_realCount[r]; count > 0) {
      const Extended* g = real.Row(r)->Values().data();
      const Slot* slot = m_realSlot.data() + start;
      for (Slot e = 0; e < count; ++e) {
        CopyExtended(value[slot[e]].re, g[e]);
        exponent = std::max(exponent, ExponentBits(g[e]));
      }
    }
    if (const Slot count = m_imaginaryCount[r]; count > 0) {
      const Extended* s = imaginary.Row(r)->Values().data();
      const Slot* slot = m_imaginarySlot.data() + start;
      for (Slot e = 0; e < count; ++e) {
        CopyExtended(value[slot[e]].im, s[e]);
        exponent = std::max(exponent, ExponentBits(s[e]));
      }
    }
    PowerOfTwo(exponent, m_rowScale[m_ordering.OldToNew(r)]);
  }
}

int ComplexFactorization::EliminateChain(int q, Extended& heldRe, Extended& heldIm, bool forward) {
  ComplexExtended* value = m_value.data();
  ComplexExtended* x = m_forward.data();
  // Copies, that the stores of the slots need not be taken to change them.
  Extended pivotRe = heldRe;
  Extended pivotIm = heldIm;
  for (;; ++q) {
    const auto uq = static_cast<std::size_t>(q);
    const std::uint8_t shape = m_stepShape[uq];
    if ((shape & kEliminationLink) == 0) {
      heldRe = pivotRe;
      heldIm = pivotIm;
      return q;
    }
    const Slot diagonal = m_diagonalSlot[uq];
    const Slot source = m_updateSource[m_updateStart[uq]];
    const Extended otherRe = value[source].re;
    const Extended otherIm = value[source].im;
    Extended magnitude;
    if (!PairTakesPivot((shape & kPivotFirst) != 0, pivotRe, pivotIm, otherRe, otherIm, magnitude) ||
        BelowMinimumPivot(magnitude)) {
      return -q;
    }
    if (magnitude * kCancellationLimit < m_rowScale[m_pivotRow[uq]]) m_refine = true;
    Extended inverseRe;
    Extended inverseIm;
    Reciprocal(pivotRe, pivotIm, inverseRe, inverseIm);
    value[diagonal].re = inverseRe;
    value[diagonal].im = inverseIm;
    const Slot next = m_diagonalSlot[uq + 1];
    if (otherRe != 0 || otherIm != 0) {
      const Extended multiplierRe = otherRe * inverseRe - otherIm * inverseIm;
      const Extended multiplierIm = otherRe * inverseIm + otherIm * inverseRe;
      value[source].re = multiplierRe;
      value[source].im = multiplierIm;
      if (forward) ForwardUpdate(x, m_pivotRow[uq], m_updateRow[m_updateStart[uq]], multiplierRe, multiplierIm);
      Extended re = value[next].re;
      Extended im = value[next].im;
      AddProduct(re, im, -multiplierRe, -multiplierIm, value[diagonal + 1].re, value[diagonal + 1].im);
      pivotRe = re;
      pivotIm = im;
    } else {
      pivotRe = value[next].re;
      pivotIm = value[next].im;
    }
  }
}

int ComplexFactorization::EliminateOverSlots(bool forward) {
  ComplexExtended* value = m_value.data();
  ComplexExtended* x = m_forward.data();
  const Slot* candidateSlot = m_candidateSlot.data();
  const SparseIndex* candidateRow = m_candidateRow.data();
  const Slot* updateSource = m_updateSource.data();
  const Slot* destSlot = m_destSlot.data();
  const int n = m_order;
  m_refine = false;
  // The slot written last is held in registers and stored only when the next write comes: the next step's
  // pivot is mostly that entry, read from the registers and then replaced by its reciprocal, so its 80-bit
  // store (the slowest memory operation there is) is mostly never made, nor waited for by a load.
  const auto none = static_cast<Slot>(m_value.size());
  Slot heldSlot = none;
  Extended heldRe = 0;
  Extended heldIm = 0;
  const auto flushHeld = [&] {
    if (heldSlot == none) return;
    value[heldSlot].re = heldRe;
    value[heldSlot].im = heldIm;
  };
  // value[slot] := re + j·im, dropping the held value of that slot (it is overwritten).
  const auto store = [&](Slot slot, Extended re, Extended im) {
    value[slot].re = re;
    value[slot].im = im;
    if (heldSlot == slot) heldSlot = none;
  };
  for (int q = 1; q <= n; ++q) {
    const auto uq = static_cast<std::size_t>(q);
    const std::uint8_t shape = m_stepShape[uq];
    const Slot diagonal = m_diagonalSlot[uq];
    Extended pivotRe = diagonal == heldSlot ? heldRe : value[diagonal].re;
    Extended pivotIm = diagonal == heldSlot ? heldIm : value[diagonal].im;
    if ((shape & kEliminationLink) != 0) {
      // A held pivot needs no store: the chain replaces it by its reciprocal.
      if (heldSlot != diagonal) flushHeld();
      const int next = EliminateChain(q, pivotRe, pivotIm, forward);
      if (next < 0) return -next;
      q = next - 1;
      heldSlot = m_diagonalSlot[static_cast<std::size_t>(next)];
      heldRe = pivotRe;
      heldIm = pivotIm;
      continue;
    }
    int best = 0;
    Extended bestMagnitude = 0;
    const Slot firstCandidate = m_candidateStart[uq];
    const Slot endCandidate = m_candidateStart[uq + 1];
    // With two candidates, the pivot and the one row it updates, the search comes down to comparing the two,
    // and the other's entry, loaded for that, is kept for its update.
    const bool pair = endCandidate - firstCandidate == 2;
    Extended otherRe = 0;
    Extended otherIm = 0;
    if (pair) {
      const Slot other = updateSource[m_updateStart[uq]];
      otherRe = other == heldSlot ? heldRe : value[other].re;
      otherIm = other == heldSlot ? heldIm : value[other].im;
      if (PairTakesPivot((shape & kPivotFirst) != 0, pivotRe, pivotIm, otherRe, otherIm, bestMagnitude)) {
        best = m_pivotRow[uq];
      }
    } else {
      for (Slot c = firstCandidate; c < endCandidate; ++c) {
        const Slot slot = candidateSlot[c];
        const Extended re = slot == heldSlot ? heldRe : value[slot].re;
        const Extended im = slot == heldSlot ? heldIm : value[slot].im;
        const Extended magnitude = Magnitude(re, im);
        if ((re != 0 || im != 0) && magnitude > bestMagnitude) {
          best = candidateRow[c];
          bestMagnitude = magnitude;
        }
      }
    }
    if (best != m_pivotRow[uq] || BelowMinimumPivot(bestMagnitude)) return q;
    if (bestMagnitude * kCancellationLimit < m_rowScale[static_cast<std::size_t>(best)]) m_refine = true;
    Extended inverseRe;
    Extended inverseIm;
    Reciprocal(pivotRe, pivotIm, inverseRe, inverseIm);
    store(diagonal, inverseRe, inverseIm);
    const Slot tailEnd = m_rowStart[static_cast<std::size_t>(best) + 1];
    const auto update = [&](Slot u, Extended eRe, Extended eIm) {
      if (eRe == 0 && eIm == 0) return;
      const Extended multiplierRe = eRe * inverseRe - eIm * inverseIm;
      const Extended multiplierIm = eRe * inverseIm + eIm * inverseRe;
      store(updateSource[u], multiplierRe, multiplierIm);
      if (forward) ForwardUpdate(x, m_pivotRow[uq], m_updateRow[u], multiplierRe, multiplierIm);
      const Extended factorRe = -multiplierRe;
      const Extended factorIm = -multiplierIm;
      const Slot* dest = destSlot + m_destStart[u];
      for (Slot k = diagonal + 1; k < tailEnd; ++k, ++dest) {
        const Slot to = *dest;
        Extended re = to == heldSlot ? heldRe : value[to].re;
        Extended im = to == heldSlot ? heldIm : value[to].im;
        const Extended xRe = k == heldSlot ? heldRe : value[k].re;
        const Extended xIm = k == heldSlot ? heldIm : value[k].im;
        AddProduct(re, im, factorRe, factorIm, xRe, xIm);
        if (to != heldSlot) flushHeld();
        heldSlot = to;
        heldRe = re;
        heldIm = im;
      }
    };
    if (pair) {
      update(m_updateStart[uq], otherRe, otherIm);
    } else {
      for (Slot u = m_updateStart[uq]; u < m_updateStart[uq + 1]; ++u) {
        const Slot source = updateSource[u];
        update(u, source == heldSlot ? heldRe : value[source].re, source == heldSlot ? heldIm : value[source].im);
      }
    }
  }
  flushHeld();
  return 0;
}

bool ComplexFactorization::SolveFor(const SparseMatrix& real, const SparseMatrix& imaginary, const SparseRow& rhsRe,
                                    const SparseRow& rhsIm, SparseRow& solutionRe, SparseRow& solutionIm) const {
  if (!m_valid) return false;
  LoadRightHandSide(rhsRe, rhsIm);
  SolvePermuted();
  if (m_refine) Refine(real, imaginary, rhsRe, rhsIm);
  StoreSolution(solutionRe, solutionIm);
  return true;
}

void ComplexFactorization::Refine(const SparseMatrix& real, const SparseMatrix& imaginary, const SparseRow& rhsRe,
                                  const SparseRow& rhsIm) const {
  const int n = m_order;
  const auto slots = static_cast<std::size_t>(n) + 1;
  // The solution in node order; m_backward, permuted, receives it again at the end.
  std::vector<ComplexExtended>& x = m_solution;
  x.resize(slots);
  for (SparseIndex r = 1; r <= n; ++r) x[r] = m_backward[m_ordering.OldToNew(r)];
  m_rhs.resize(slots);
  ZeroExtended(&m_rhs.data()->re, 2 * slots);
  for (std::size_t e = 0; e < rhsRe.Size() && rhsRe.Indexes()[e] <= n; ++e) {
    m_rhs[rhsRe.Indexes()[e]].re = rhsRe.Values()[e];
  }
  for (std::size_t e = 0; e < rhsIm.Size() && rhsIm.Indexes()[e] <= n; ++e) {
    m_rhs[rhsIm.Indexes()[e]].im = rhsIm.Values()[e];
  }
  Extended previous = std::numeric_limits<Extended>::infinity();
  for (int step = 0; step < kMaxRefinementSteps; ++step) {
    std::vector<ComplexExtended>& residual = m_forward;
    for (SparseIndex r = 1; r <= n; ++r) {
      // (b - (G + jS) x): re = bRe - G xRe + S xIm, im = bIm - G xIm - S xRe.
      CompensatedSum re(m_rhs[r].re);
      CompensatedSum im(m_rhs[r].im);
      if (const SparseRow* g = real.Row(r)) {
        const std::size_t count = CountUpTo(g, n);
        for (std::size_t e = 0; e < count; ++e) {
          const ComplexExtended& v = x[g->Indexes()[e]];
          const Extended a = g->Values()[e];
          re.AddProduct(-a, v.re);
          im.AddProduct(-a, v.im);
        }
      }
      if (const SparseRow* sRow = imaginary.Row(r)) {
        const std::size_t count = CountUpTo(sRow, n);
        for (std::size_t e = 0; e < count; ++e) {
          const ComplexExtended& v = x[sRow->Indexes()[e]];
          const Extended a = sRow->Values()[e];
          re.AddProduct(a, v.im);
          im.AddProduct(-a, v.re);
        }
      }
      ComplexExtended& to = residual[m_ordering.OldToNew(r)];
      to.re = re.Value();
      to.im = im.Value();
    }
    SolvePermuted();
    Extended correction = 0;
    Extended size = 0;
    for (SparseIndex r = 1; r <= n; ++r) {
      const ComplexExtended& d = m_backward[m_ordering.OldToNew(r)];
      correction = std::max(correction, Magnitude(d.re, d.im));
      size = std::max(size, Magnitude(x[r].re, x[r].im));
    }
    // A correction no smaller than the one before is rounding noise: the solution has converged.
    if (!(correction < previous)) break;
    for (SparseIndex r = 1; r <= n; ++r) {
      const ComplexExtended& d = m_backward[m_ordering.OldToNew(r)];
      x[r].re += d.re;
      x[r].im += d.im;
    }
    previous = correction;
    if (correction <= std::numeric_limits<Extended>::epsilon() * size) break;
  }
  for (SparseIndex r = 1; r <= n; ++r) m_backward[m_ordering.OldToNew(r)] = x[r];
}

void ComplexFactorization::LoadRightHandSide(const SparseRow& rhsRe, const SparseRow& rhsIm) const {
  const int n = m_order;
  const auto slots = static_cast<std::size_t>(n) + 1;
  std::vector<ComplexExtended>& x = m_forward;
  x.resize(slots);
  ZeroExtended(&x.data()->re, 2 * slots);
  for (std::size_t e = 0; e < rhsRe.Size() && rhsRe.Indexes()[e] <= n; ++e) {
    CopyExtended(x[m_ordering.OldToNew(rhsRe.Indexes()[e])].re, rhsRe.Values()[e]);
  }
  for (std::size_t e = 0; e < rhsIm.Size() && rhsIm.Indexes()[e] <= n; ++e) {
    CopyExtended(x[m_ordering.OldToNew(rhsIm.Indexes()[e])].im, rhsIm.Values()[e]);
  }
}

int ComplexFactorization::ForwardChain(int q, Extended& heldRe, Extended& heldIm) const {
  ComplexExtended* x = m_forward.data();
  const ComplexExtended* value = m_value.data();
  Extended pivotRe = heldRe;
  Extended pivotIm = heldIm;
  for (;; ++q) {
    const auto uq = static_cast<std::size_t>(q);
    if ((m_stepShape[uq] & kForwardLink) == 0) {
      heldRe = pivotRe;
      heldIm = pivotIm;
      return q;
    }
    const Slot u = m_updateStart[uq];
    ComplexExtended& target = x[m_updateRow[u]];
    Extended re = target.re;
    Extended im = target.im;
    if (pivotRe != 0 || pivotIm != 0) {
      const Extended mRe = value[m_updateSource[u]].re;
      const Extended mIm = value[m_updateSource[u]].im;
      if (mRe != 0 || mIm != 0) {
        AddProduct(re, im, -mRe, -mIm, pivotRe, pivotIm);
        target.re = re;
        target.im = im;
      }
    }
    pivotRe = re;
    pivotIm = im;
  }
}

int ComplexFactorization::BackwardChain(int q, Extended& heldRe, Extended& heldIm) const {
  const ComplexExtended* x = m_forward.data();
  ComplexExtended* y = m_backward.data();
  const ComplexExtended* value = m_value.data();
  Extended nextRe = heldRe;
  Extended nextIm = heldIm;
  for (; q >= 1; --q) {
    const auto uq = static_cast<std::size_t>(q);
    if ((m_stepShape[uq] & kBackwardLink) == 0) break;
    const std::size_t pivotRow = m_pivotRow[uq];
    Extended re = x[pivotRow].re;
    Extended im = x[pivotRow].im;
    const Slot diagonal = m_diagonalSlot[uq];
    AddProduct(re, im, -value[diagonal + 1].re, -value[diagonal + 1].im, nextRe, nextIm);
    MultiplyUnlessZero(re, im, value[diagonal]);
    y[uq].re = re;
    y[uq].im = im;
    nextRe = re;
    nextIm = im;
  }
  heldRe = nextRe;
  heldIm = nextIm;
  return q;
}

void ComplexFactorization::SolvePermuted() const {
  ForwardSubstitution();
  BackwardSubstitution();
}

void ComplexFactorization::ForwardSubstitution() const {
  const int n = m_order;
  std::vector<ComplexExtended>& x = m_forward;
  const ComplexExtended* value = m_value.data();
  // As in the elimination, the value written last is held in registers for the next step that reads it (in a
  // chain, the next pivot or the next unknown).
  std::size_t heldIndex = 0;
  Extended heldRe = 0;
  Extended heldIm = 0;
  for (int q = 1; q <= n; ++q) {
    const auto uq = static_cast<std::size_t>(q);
    const std::size_t pivotRow = m_pivotRow[uq];
    Extended pRe = pivotRow == heldIndex ? heldRe : x[pivotRow].re;
    Extended pIm = pivotRow == heldIndex ? heldIm : x[pivotRow].im;
    if ((m_stepShape[uq] & kForwardLink) != 0) {
      q = ForwardChain(q, pRe, pIm) - 1;
      heldIndex = m_pivotRow[static_cast<std::size_t>(q) + 1];
      heldRe = pRe;
      heldIm = pIm;
      continue;
    }
    if (pRe == 0 && pIm == 0) continue;
    for (Slot u = m_updateStart[uq]; u < m_updateStart[uq + 1]; ++u) {
      const ComplexExtended& multiplier = value[m_updateSource[u]];
      const Extended mRe = multiplier.re;
      const Extended mIm = multiplier.im;
      if (mRe == 0 && mIm == 0) continue;
      const std::size_t target = m_updateRow[u];
      Extended re = target == heldIndex ? heldRe : x[target].re;
      Extended im = target == heldIndex ? heldIm : x[target].im;
      AddProduct(re, im, -mRe, -mIm, pRe, pIm);
      x[target].re = re;
      x[target].im = im;
      heldIndex = target;
      heldRe = re;
      heldIm = im;
    }
  }
}

void ComplexFactorization::BackwardSubstitution() const {
  const int n = m_order;
  const auto slots = static_cast<std::size_t>(n) + 1;
  const std::vector<ComplexExtended>& x = m_forward;
  const ComplexExtended* value = m_value.data();
  std::size_t heldIndex = 0;
  Extended heldRe = 0;
  Extended heldIm = 0;
  std::vector<ComplexExtended>& y = m_backward;
  y.resize(slots);
  for (int q = n; q >= 1; --q) {
    const auto uq = static_cast<std::size_t>(q);
    if ((m_stepShape[uq] & kBackwardLink) != 0) {
      Extended nextRe = heldIndex == uq + 1 ? heldRe : y[uq + 1].re;
      Extended nextIm = heldIndex == uq + 1 ? heldIm : y[uq + 1].im;
      q = BackwardChain(q, nextRe, nextIm) + 1;
      heldIndex = static_cast<std::size_t>(q);
      heldRe = nextRe;
      heldIm = nextIm;
      continue;
    }
    const std::size_t pivotRow = m_pivotRow[uq];
    Extended re = x[pivotRow].re;
    Extended im = x[pivotRow].im;
    const Slot diagonal = m_diagonalSlot[uq];
    const Slot tailEnd = m_rowStart[pivotRow + 1];
    for (Slot k = diagonal + 1; k < tailEnd; ++k) {
      const std::size_t column = m_slotColumn[k];
      const Extended yRe = column == heldIndex ? heldRe : y[column].re;
      const Extended yIm = column == heldIndex ? heldIm : y[column].im;
      AddProduct(re, im, -value[k].re, -value[k].im, yRe, yIm);
    }
    MultiplyUnlessZero(re, im, value[diagonal]);
    y[uq].re = re;
    y[uq].im = im;
    heldIndex = uq;
    heldRe = re;
    heldIm = im;
  }
}

void ComplexFactorization::StoreSolution(SparseRow& solutionRe, SparseRow& solutionIm) const {
  const int n = m_order;
  const auto slots = static_cast<std::size_t>(n) + 1;
  const std::vector<ComplexExtended>& y = m_backward;
  m_partRe.resize(slots);
  m_partIm.resize(slots);
  m_partRe[0] = 0;
  m_partIm[0] = 0;
  for (SparseIndex r = 1; r <= n; ++r) {
    const ComplexExtended& z = y[m_ordering.OldToNew(r)];
    CopyExtended(m_partRe[r], z.re);
    CopyExtended(m_partIm[r], z.im);
  }
  solutionRe.AssignDense(m_partRe);
  solutionIm.AssignDense(m_partIm);
}

}  // namespace voltrace::numeric
