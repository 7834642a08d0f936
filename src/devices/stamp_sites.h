// Component::StampGI, StampG and StampI at remembered entry positions, for the elements that stamp at every
// Newton iteration or time point: the same additions in the same order, without searching the rows for the
// entries (a cursor that no longer fits is taken anew, see SparseRow::Cursor).
#pragma once

#include <cstdint>

#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::devices {

struct StampSites {
  numeric::SparseRow::Cursor rhs1;
  numeric::SparseRow::Cursor rhs2;
  numeric::SparseRow::Cursor m11;
  numeric::SparseRow::Cursor m22;
  numeric::SparseRow::Cursor m12;
  numeric::SparseRow::Cursor m21;
};

// The component's pins 1 and 2 are nodes n1 and n2 (GetNode), read by the caller before its arithmetic: a
// call made while x87 values are live makes them go through memory.
inline void StampGIAt(StampSites& at, std::int16_t n1, std::int16_t n2, numeric::SparseMatrix& matrix,
                      numeric::SparseRow& rhs, numeric::Extended g, numeric::Extended i) {
  const auto k1 = static_cast<numeric::SparseIndex>(n1);
  const auto k2 = static_cast<numeric::SparseIndex>(n2);
  if (n1 > 0) {
    rhs.AddToEntry(k1, -i, at.rhs1);
    matrix.AddToMatrixEntry(k1, k1, g, at.m11);
  }
  if (n2 > 0) {
    rhs.AddToEntry(k2, i, at.rhs2);
    matrix.AddToMatrixEntry(k2, k2, g, at.m22);
  }
  if (n1 > 0 && n2 > 0) {
    matrix.AddToMatrixEntry(k1, k2, -g, at.m12);
    matrix.AddToMatrixEntry(k2, k1, -g, at.m21);
  }
}

// Component::StampG at remembered entry positions (the m11, m22, m12, m21 cursors).
inline void StampGAt(StampSites& at, std::int16_t n1, std::int16_t n2, numeric::SparseMatrix& matrix,
                     numeric::Extended g) {
  const auto k1 = static_cast<numeric::SparseIndex>(n1);
  const auto k2 = static_cast<numeric::SparseIndex>(n2);
  if (n1 > 0) matrix.AddToMatrixEntry(k1, k1, g, at.m11);
  if (n2 > 0) matrix.AddToMatrixEntry(k2, k2, g, at.m22);
  if (n1 > 0 && n2 > 0) {
    matrix.AddToMatrixEntry(k1, k2, -g, at.m12);
    matrix.AddToMatrixEntry(k2, k1, -g, at.m21);
  }
}

// V(n1) - V(n2) of a solution, the arithmetic of NetLine::BranchVoltage without its call (an x87 round trip
// through memory on each side).
inline numeric::Extended NodeDifference(const numeric::SparseRow& voltages, std::int16_t n1, std::int16_t n2) {
  const numeric::Extended v1 = n1 > 0 ? voltages.GetEntry(static_cast<numeric::SparseIndex>(n1)) : 0;
  const numeric::Extended v2 = n2 > 0 ? voltages.GetEntry(static_cast<numeric::SparseIndex>(n2)) : 0;
  return v1 - v2;
}

inline void StampIAt(StampSites& at, std::int16_t n1, std::int16_t n2, numeric::SparseRow& rhs,
                     numeric::Extended i) {
  if (n1 > 0) rhs.AddToEntry(static_cast<numeric::SparseIndex>(n1), -i, at.rhs1);
  if (n2 > 0) rhs.AddToEntry(static_cast<numeric::SparseIndex>(n2), i, at.rhs2);
}

}  // namespace voltrace::devices
