// ResidualCheck: whether a converged Newton solution satisfies the equations it was solved from. After the
// convergence pass the companion models are linearised at the solution X, so r = M·X - B is the circuit's
// own KCL residual there. Node by node it must stay within what the convergence test itself allows: the
// current of a voltage error of TolAbsolute, or of 1/TolFractional of the circuit's largest voltage, through
// the row's conductance, plus 1/TolFractional of the sum of the absolute current contributions; and every
// value must be finite.
//
// M and B are assembled by difference stamps, so an entry that once held a large companion value keeps the
// rounding of that value after it has been taken out again: a junction limited at a very low temperature
// stamps conductances near 1e36 S, and the 1 mS beside it is lost. Such an entry no longer describes the
// circuit, and M·X - B computed from it says nothing. The check therefore follows the largest magnitude each
// row of M and each entry of B has held since the assembly and counts a few ulps of it, times the solution,
// into the residual: a row whose entries may be mostly rounding does not vouch for the solution.
//
//   ResidualCheck check;
//   check.Clear();                          // with every fresh assembly
//   check.Track(matrix, rhs);               // before every solve
//   if (!check.Satisfied(matrix, rhs, solution, numbers)) ...   // at convergence
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/extended.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::config {
class NumericDefaults;
}

namespace voltrace::analyses {

class ResidualCheck {
 public:
  // The ulps of the largest magnitude held that an entry is taken to carry as rounding.
  static constexpr numeric::Extended kRoundingUlps = 4;

  void Clear();
  // Records the magnitudes M and B hold now (M only when it changed since the last call).
  void Track(const numeric::SparseMatrix& matrix, const numeric::SparseRow& rhs);
  // Every node's residual within its bound and every value finite (the present magnitudes count as held).
  [[nodiscard]] bool Satisfied(const numeric::SparseMatrix& matrix, const numeric::SparseRow& rhs,
                               const numeric::SparseRow& solution, const config::NumericDefaults& numbers);

 private:
  // By node number: the largest |M(i, j)| of row i and the largest |B(i)| seen.
  std::vector<numeric::Extended> m_rowPeak;
  std::vector<numeric::Extended> m_rhsPeak;
  bool m_matrixTracked = false;
  std::uint64_t m_trackedRevision = 0;
  // The solution and the right-hand side by node number, kept to spare allocations per check.
  std::vector<numeric::Extended> m_voltages;
  std::vector<numeric::Extended> m_currents;
};

}  // namespace voltrace::analyses
