// The trapezoidal companion that capacitances share: i(n+1) = (2/h)(Q(n+1) - Q(n)) - i(n), with the charge and
// its slope already carrying the factor 2/h. The element keeps the history current; the companion conductance
// and current are its Component fields, stamped as changes from what was stamped before.
#pragma once

#include <cstdint>
#include <type_traits>

#include "circuit/net_line.h"
#include "devices/stamp_sites.h"
#include "numeric/extended.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::devices {

// The companion at the start of a run: conductance g and charge at the branch voltage v0. Templates over the
// element's own (final) class, so its calls bind statically on the time-point path.
template <typename Element>
void StartChargeCompanion(Element& element, numeric::Extended& history, numeric::SparseMatrix& matrix,
                          numeric::SparseRow& rhs, numeric::Extended g, numeric::Extended charge,
                          numeric::Extended v0) {
  const numeric::Extended oldG = element.GetCompanionConductance();
  const numeric::Extended oldTotal = history + element.GetCompanionCurrent();
  element.SetCompanionConductance(g);
  history = -charge;
  element.SetCompanionCurrent(charge - g * v0);
  element.StampGI(matrix, rhs, g - oldG, (history + element.GetCompanionCurrent()) - oldTotal);
}

// After a time point: the history current for the next step from the solved branch voltage.
template <typename Element>
void AdvanceChargeHistory(const Element& element, numeric::Extended& history, StampSites& sites,
                          numeric::SparseRow& rhs, const numeric::SparseRow& solution) {
  const std::int16_t n1 = element.GetNode(1);
  const std::int16_t n2 = element.GetNode(2);
  // Read in place only while the element keeps the plain branch voltage.
  static_assert(std::is_same_v<decltype(&Element::BranchVoltage),
                               numeric::Extended (circuit::NetLine::*)(const numeric::SparseRow&) const>);
  const numeric::Extended v = NodeDifference(solution, n1, n2);
  const numeric::Extended next =
      -history - 2 * (element.GetCompanionConductance() * v + element.GetCompanionCurrent());
  StampIAt(sites, n1, n2, rhs, next - history);
  history = next;
}

}  // namespace voltrace::devices
