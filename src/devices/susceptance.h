// What capacitances and inductances share in the frequency domain: each draws one susceptance b between its
// pins, stamped as the change from what it stamped before and kept as its companion conductance, so its
// current is j·b times its branch voltage.
#pragma once

#include <cstdint>

#include "circuit/component.h"
#include "devices/stamp_sites.h"
#include "numeric/extended.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::devices {

inline void StampSusceptance(circuit::Component& element, numeric::SparseMatrix& imaginary, numeric::Extended b) {
  element.StampG(imaginary, b - element.GetCompanionConductance());
  element.SetCompanionConductance(b);
}

// The same at the entry positions the element remembers for the susceptance matrix, as a frequency sweep
// restamps every reactive element at each point. n1 and n2 are the element's pins' nodes, read by the caller
// before it computes b (see StampGIAt).
inline void StampSusceptance(circuit::Component& element, StampSites& sites, std::int16_t n1, std::int16_t n2,
                             numeric::SparseMatrix& imaginary, numeric::Extended b) {
  StampGAt(sites, n1, n2, imaginary, b - element.GetCompanionConductance());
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
