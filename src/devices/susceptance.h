// What capacitances and inductances share in the frequency domain: each draws one susceptance b between its
// pins, stamped as the change from what it stamped before and kept as its companion conductance, so its
// current is j·b times its branch voltage.
#pragma once

#include "circuit/component.h"
#include "numeric/extended.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::devices {

inline void StampSusceptance(circuit::Component& element, numeric::SparseMatrix& imaginary, numeric::Extended b) {
  element.StampG(imaginary, b - element.GetCompanionConductance());
  element.SetCompanionConductance(b);
}

[[nodiscard]] inline numeric::Extended SusceptanceCurrentRe(const circuit::Component& element,
                                                            const numeric::SparseRow& imaginary) {
  return -element.GetCompanionConductance() * element.BranchVoltage(imaginary);
}

[[nodiscard]] inline numeric::Extended SusceptanceCurrentIm(const circuit::Component& element,
                                                            const numeric::SparseRow& real) {
  return element.GetCompanionConductance() * element.BranchVoltage(real);
}

}  // namespace voltrace::devices
