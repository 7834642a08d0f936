#include "analyses/residual_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "config/configuration.h"
#include "numeric/extended_bytes.h"

namespace voltrace::analyses {

namespace {

using numeric::Extended;
using numeric::SparseIndex;

// A magnitude read from the bits of an Extended: the biased exponent above the significand orders the magnitudes
// of every encoding arithmetic produces (zeros, denormals, normals, infinities), so the peaks are followed
// without moving values through the x87 unit. NaNs and the encodings no arithmetic makes are not ordinary; they
// are compared as floating point.
struct Magnitude {
  std::uint64_t significand = 0;
  std::uint16_t exponent = 0;

  [[nodiscard]] bool Ordinary() const {
    constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
    const bool integerBit = (significand & kIntegerBit) != 0;
    if (exponent == 0x7fff) return significand == kIntegerBit;
    return exponent == 0 ? !integerBit : integerBit;
  }
  [[nodiscard]] bool Below(const Magnitude& other) const {
    return exponent < other.exponent || (exponent == other.exponent && significand < other.significand);
  }
};

Magnitude MagnitudeOf(const Extended& x) {
  Magnitude m;
  std::uint16_t signAndExponent = 0;
  std::memcpy(&m.significand, &x, sizeof m.significand);
  std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&x) + sizeof m.significand,
              sizeof signAndExponent);
  m.exponent = static_cast<std::uint16_t>(signAndExponent & 0x7fff);
  return m;
}

// |x| written as the bits of `m` (the sign cleared, the padding zero).
void Store(Extended& x, const Magnitude& m) {
  numeric::ZeroExtended(&x, 1);
  std::memcpy(&x, &m.significand, sizeof m.significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&x) + sizeof m.significand, &m.exponent, sizeof m.exponent);
}

// peaks[index] := magnitude when it is larger; a NaN stays until a number follows (Satisfied refuses it). `x` is
// the value whose magnitude it is, for the comparison in floating point.
void Raise(std::vector<Extended>& peaks, SparseIndex index, const Magnitude& magnitude, const Extended& x) {
  if (index >= peaks.size()) peaks.resize(static_cast<std::size_t>(index) + 1, 0);
  Extended& peak = peaks[index];
  const Magnitude held = MagnitudeOf(peak);
  if (held.Ordinary() && magnitude.Ordinary()) {
    if (held.Below(magnitude)) Store(peak, magnitude);
    return;
  }
  const Extended value = std::fabs(x);
  if (!(peak >= value)) peak = value;
}

// The largest |value| in floating point, as `!(largest >= |v|)` from 0 keeps it: a NaN is taken, and then
// replaced by the next value.
Extended ComparedMagnitude(std::span<const Extended> values) {
  Extended largest = 0;
  for (const Extended value : values) {
    const Extended magnitude = std::fabs(value);
    if (!(largest >= magnitude)) largest = magnitude;
  }
  return largest;
}

// Raises the row's peak to its largest |value|, found from the bits; a row holding a NaN or an encoding no
// arithmetic makes is compared in floating point.
void RaiseRow(std::vector<Extended>& peaks, const numeric::SparseRow& row) {
  const std::span<const Extended> values = row.Values();
  Magnitude largest;
  std::size_t at = values.size();
  for (std::size_t e = 0; e < values.size(); ++e) {
    const Magnitude m = MagnitudeOf(values[e]);
    if (!m.Ordinary()) {
      const Extended compared = ComparedMagnitude(values);
      Raise(peaks, row.RowIndex(), MagnitudeOf(compared), compared);
      return;
    }
    if (largest.Below(m)) {
      largest = m;
      at = e;
    }
  }
  if (at == values.size()) {
    const Extended zero = 0;
    Raise(peaks, row.RowIndex(), MagnitudeOf(zero), zero);
    return;
  }
  Raise(peaks, row.RowIndex(), largest, values[at]);
}

Extended PeakAt(const std::vector<Extended>& peaks, SparseIndex index) {
  return index < peaks.size() ? peaks[index] : Extended{0};
}

}  // namespace

void ResidualCheck::Clear() {
  m_rowPeak.clear();
  m_rhsPeak.clear();
  m_matrixTracked = false;
}

void ResidualCheck::Track(const numeric::SparseMatrix& matrix, const numeric::SparseRow& rhs) {
  if (!m_matrixTracked || matrix.Revision() != m_trackedRevision) {
    matrix.ForEachRow([this](const numeric::SparseRow& row) { RaiseRow(m_rowPeak, row); });
    m_matrixTracked = true;
    m_trackedRevision = matrix.Revision();
  }
  const auto indexes = rhs.Indexes();
  const auto values = rhs.Values();
  for (std::size_t e = 0; e < indexes.size(); ++e) Raise(m_rhsPeak, indexes[e], MagnitudeOf(values[e]), values[e]);
}

bool ResidualCheck::Satisfied(const numeric::SparseMatrix& matrix, const numeric::SparseRow& rhs,
                              const numeric::SparseRow& solution, const config::NumericDefaults& numbers) {
  Track(matrix, rhs);
  // The solution and the right-hand side move into the dense arrays as bytes, and the largest |voltage| is
  // found from the bits, unless a value is not ordinary: then as floating point, where a value that is not
  // finite fails.
  std::vector<Extended>& x = m_voltages;
  numeric::ZeroExtended(x.data(), x.size());
  const auto solutionIndexes = solution.Indexes();
  const auto solutionValues = solution.Values();
  Magnitude largest;
  std::size_t largestAt = solutionValues.size();
  bool ordinary = true;
  for (std::size_t e = 0; e < solutionValues.size(); ++e) {
    const Magnitude m = MagnitudeOf(solutionValues[e]);
    if (m.exponent == 0x7fff) return false;
    if (!m.Ordinary()) {
      if (!std::isfinite(solutionValues[e])) return false;
      ordinary = false;
    }
    if (largest.Below(m)) {
      largest = m;
      largestAt = e;
    }
    const SparseIndex index = solutionIndexes[e];
    if (index >= x.size()) x.resize(static_cast<std::size_t>(index) + 1, 0);
    numeric::CopyExtended(x[index], solutionValues[e]);
  }
  Extended largestVoltage = 0;
  if (!ordinary) {
    for (const Extended value : solutionValues) largestVoltage = std::max(largestVoltage, std::fabs(value));
  } else if (largestAt < solutionValues.size()) {
    largestVoltage = std::fabs(solutionValues[largestAt]);
  }
  const auto voltage = [&x](SparseIndex node) { return node < x.size() ? x[node] : Extended{0}; };
  std::vector<Extended>& currents = m_currents;
  numeric::ZeroExtended(currents.data(), currents.size());
  const auto rhsIndexes = rhs.Indexes();
  const auto rhsValues = rhs.Values();
  for (std::size_t e = 0; e < rhsIndexes.size(); ++e) {
    if (rhsIndexes[e] >= currents.size()) currents.resize(static_cast<std::size_t>(rhsIndexes[e]) + 1, 0);
    numeric::CopyExtended(currents[rhsIndexes[e]], rhsValues[e]);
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
  for (const SparseIndex node : rhsIndexes) {
    if (satisfied && matrix.Row(node) == nullptr) checkNode(node, nullptr);
  }
  return satisfied;
}

}  // namespace voltrace::analyses
