// The delayed controlled sources DelVCVS (117), DelVCCS (120), DelCCCS (124) and DelCCVS (125): their undelayed
// twins of sources.h with a delay and a jitter.
//
// In DC the delay is ignored. In a transient whose step h has h/2 below the effective delay, the
// transconductance is taken out of the matrix and the output becomes a current computed once per accepted
// time point from the control value one delay earlier, held in a DelayLine; the constant current c[0] and the
// Batcond output conductance of the voltage outputs stay as stamped in DC. In AC the gain turns by the phase
// -omega·(effective delay).
#pragma once

#include <memory>

#include "circuit/line_types.h"
#include "devices/delay_line.h"
#include "devices/delayed_element.h"
#include "devices/sources.h"

namespace voltrace::devices {

template <class Base>
class DelayedSource : public Delayed<Base> {
 public:
  using Delayed<Base>::Delayed;

  // The stamp of the undelayed twin; any line of an earlier transient is discarded and the jitter applied.
  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
  // With h/2 below the effective delay: removes G and I, disables the Newton law (count negated) and builds
  // the line filled with the present control value.
  void BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                      const PhaseContext& phase) override;
  // With a line: the output current from the delayed control value, its change stamped between pins 1 and 2.
  void AdvanceHistory(SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // Message 27 when the new step would need the line added or removed; the line is then left as it is.
  void RescaleStep(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // The small-signal G becomes the actual value and leaves the matrix, with I and c[0].
  void PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // actual·e^(-j·omega·delay): the real part is kept as G, the imaginary part in the companion-current field.
  void StampReactive(SparseMatrix& imaginary, SparseMatrix& real, const PhaseContext& phase) override;
  [[nodiscard]] Extended BranchCurrentRe(const SparseRow& real, const SparseRow& imaginary) const override;
  [[nodiscard]] Extended BranchCurrentIm(const SparseRow& real, const SparseRow& imaginary) const override;

  [[nodiscard]] const DelayLine* Line() const { return m_line.get(); }
  [[nodiscard]] Extended Step() const { return m_step; }

 private:
  Extended m_step = 0;
  std::unique_ptr<DelayLine> m_line;
};

extern template class DelayedSource<VCVS>;
extern template class DelayedSource<VCCS>;
extern template class DelayedSource<CCCS>;
extern template class DelayedSource<CCVS>;

class DelVCVS final : public DelayedSource<VCVS> {
 public:
  using DelayedSource<VCVS>::DelayedSource;
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDelVCVS; }
};

class DelVCCS final : public DelayedSource<VCCS> {
 public:
  using DelayedSource<VCCS>::DelayedSource;
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDelVCCS; }
};

class DelCCCS final : public DelayedSource<CCCS> {
 public:
  using DelayedSource<CCCS>::DelayedSource;
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDelCCCS; }
};

class DelCCVS final : public DelayedSource<CCVS> {
 public:
  using DelayedSource<CCVS>::DelayedSource;
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDelCCVS; }
};

}  // namespace voltrace::devices
