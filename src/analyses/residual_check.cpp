#include "analyses/residual_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "config/configuration.h"

namespace voltrace::analyses {

namespace {

using numeric::Extended;
using numeric::SparseIndex;

void Raise(std::vector<Extended>& peaks, SparseIndex index, Extended magnitude) {
  if (index >= peaks.size()) peaks.resize(static_cast<std::size_t>(index) + 1, 0);
  // A NaN stays: Satisfied refuses it.
  if (!(peaks[index] >= magnitude)) peaks[index] = magnitude;
}

Extended PeakAt(const std::vector<Extended>& peaks, SparseIndex index) {
  return index < peaks.size() ? peaks[index] : Extended{0};
}

Extended RowMagnitude(const numeric::SparseRow& row) {
  Extended largest = 0;
  for (const Extended value : row.Values()) {
    const Extended magnitude = std::fabs(value);
    if (!(largest >= magnitude)) largest = magnitude;
  }
  return largest;
}

}  // namespace

void ResidualCheck::Clear() {
  m_rowPeak.clear();
  m_rhsPeak.clear();
  m_matrixTracked = false;
}

void ResidualCheck::Track(const numeric::SparseMatrix& matrix, const numeric::SparseRow& rhs) {
  if (!m_matrixTracked || matrix.Revision() != m_trackedRevision) {
    matrix.ForEachRow([this](const numeric::SparseRow& row) { Raise(m_rowPeak, row.RowIndex(), RowMagnitude(row)); });
    m_matrixTracked = true;
    m_trackedRevision = matrix.Revision();
  }
  for (const numeric::SparseEntry entry : rhs) Raise(m_rhsPeak, entry.index, std::fabs(entry.value));
}

bool ResidualCheck::Satisfied(const numeric::SparseMatrix& matrix, const numeric::SparseRow& rhs,
                              const numeric::SparseRow& solution, const config::NumericDefaults& numbers) {
  Track(matrix, rhs);
  std::vector<Extended>& x = m_voltages;
  x.assign(x.size(), 0);
  Extended largestVoltage = 0;
  for (const numeric::SparseEntry entry : solution) {
    if (!std::isfinite(entry.value)) return false;
    if (entry.index >= x.size()) x.resize(static_cast<std::size_t>(entry.index) + 1, 0);
    x[entry.index] = entry.value;
    largestVoltage = std::max(largestVoltage, std::fabs(entry.value));
  }
  const auto voltage = [&x](SparseIndex node) { return node < x.size() ? x[node] : Extended{0}; };
  std::vector<Extended>& currents = m_currents;
  currents.assign(currents.size(), 0);
  for (const numeric::SparseEntry entry : rhs) {
    if (entry.index >= currents.size()) currents.resize(static_cast<std::size_t>(entry.index) + 1, 0);
    currents[entry.index] = entry.value;
  }
  const Extended rounding = kRoundingUlps * std::numeric_limits<Extended>::epsilon();
  // The voltage error the convergence test allows: TolAbsolute, or 1/TolFractional of the circuit's voltages.
  const Extended voltageTolerance = std::max(numbers.TolAbsolute(), largestVoltage / numbers.TolFractional());
  const Extended tolFractional = numbers.TolFractional();

  bool satisfied = true;
  const auto checkNode = [&](SparseIndex node, const numeric::SparseRow* row) {
    const Extended b = node < currents.size() ? currents[node] : Extended{0};
    Extended residual = -b;
    Extended contributions = std::fabs(b);
    Extended conductance = 0;
    Extended voltages = 0;
    if (row != nullptr) {
      // Through the index and value arrays: an entry copied out as a pair would move its value through an
      // 80-bit store and load.
      const auto indexes = row->Indexes();
      const auto values = row->Values();
      for (std::size_t e = 0; e < indexes.size(); ++e) {
        const Extended value = values[e];
        const Extended v = voltage(indexes[e]);
        const Extended current = value * v;
        residual += current;
        contributions += std::fabs(current);
        conductance += std::fabs(value);
        voltages += std::fabs(v);
      }
    }
    const Extended uncertainty =
        rounding * (contributions + PeakAt(m_rowPeak, node) * voltages + PeakAt(m_rhsPeak, node));
    const Extended bound = voltageTolerance * conductance + contributions / tolFractional;
    // Written so that a NaN anywhere fails.
    if (!(std::fabs(residual) + uncertainty <= bound) || !std::isfinite(bound)) satisfied = false;
  };
  matrix.ForEachRow([&](const numeric::SparseRow& row) {
    if (satisfied) checkNode(row.RowIndex(), &row);
  });
  for (const numeric::SparseEntry entry : rhs) {
    if (satisfied && matrix.Row(entry.index) == nullptr) checkNode(entry.index, nullptr);
  }
  return satisfied;
}

}  // namespace voltrace::analyses
