#include "devices/delayed_sources.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "circuit/string_table.h"
#include "devices/passive.h"
#include "numeric/real48.h"

namespace voltrace::devices {

namespace {

constexpr Extended kPi = std::numbers::pi_v<Extended>;

// phi brought into [-pi, pi) by whole turns.
Extended WrapPhase(Extended phi) { return phi - 2 * kPi * std::floor((phi + kPi) / (2 * kPi)); }

}  // namespace

template <class Base>
void DelayedSource<Base>::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  Base::StampDC(matrix, rhs, phase);
  m_line.reset();
  this->ApplyJitter(phase.modeWord, phase.sweepFraction);
}

template <class Base>
void DelayedSource<Base>::BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                                         const PhaseContext& phase) {
  m_step = numeric::ClampTo48(phase.step);
  const Extended delay = this->GetEffectiveDelay();
  if (!(m_step / 2 < delay)) return;
  const Extended g = this->GetCompanionConductance();
  const Extended i = this->GetCompanionCurrent();
  if (g != 0 || i != 0) this->StampTransconductanceGI(matrix, rhs, -g, -i);
  this->SetCompanionConductance(0);
  this->SetCompanionCurrent(0);
  this->SetPolyCount(static_cast<std::int16_t>(-std::abs(this->GetPolyCount())));
  m_line = std::make_unique<DelayLine>(m_step, delay, this->ControlValue(solution), *phase.host);
}

template <class Base>
void DelayedSource<Base>::AdvanceHistory(SparseRow& rhs, const SparseRow& solution, const PhaseContext&) {
  if (!m_line) return;
  const Extended xd = m_line->Exchange(this->ControlValue(solution));
  const int count = std::abs(this->GetPolyCount());
  // Beyond the limits the law continues along its tangent, as in the undelayed Newton update.
  const Extended current =
      count > 0 ? ExtendedLawValue(EvaluateLaw(*this, xd, count), xd) : this->GetActualValue() * xd;
  const Extended change = current - this->GetCompanionCurrent();
  if (change != 0) this->StampI(rhs, change);
  this->SetCompanionCurrent(current);
}

template <class Base>
void DelayedSource<Base>::RescaleStep(SparseMatrix&, SparseRow&, const SparseRow&, const PhaseContext& phase) {
  m_step = numeric::ClampTo48(m_step * phase.stepRatio);
  const bool wantsLine = m_step / 2 < this->GetEffectiveDelay();
  if (wantsLine != static_cast<bool>(m_line)) {
    circuit::ShowMessage(*phase.host, circuit::StringId<27>(), circuit::box::kOk | circuit::box::kIconExclamation);
    return;
  }
  if (m_line) m_line->Rescale(phase.stepRatio, *phase.host);
}

template <class Base>
void DelayedSource<Base>::PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                                    const PhaseContext& phase) {
  const Extended g = this->GetCompanionConductance();
  this->SetActualValue(g);
  Base::PrepareAC(matrix, rhs, solution, phase);
  if (g != 0) this->StampTransconductanceG(matrix, -g);
  this->SetCompanionConductance(0);
}

template <class Base>
void DelayedSource<Base>::StampReactive(SparseMatrix& imaginary, SparseMatrix& real, const PhaseContext& phase) {
  const Extended phi = WrapPhase(-this->GetEffectiveDelay() * phase.angularFrequency);
  const Extended gain = this->GetActualValue();
  const Extended gRe = gain * std::cos(phi);
  const Extended gIm = gain * std::sin(phi);
  this->StampTransconductanceG(real, gRe - this->GetCompanionConductance());
  this->StampTransconductanceG(imaginary, gIm - this->GetCompanionCurrent());
  this->SetCompanionConductance(gRe);
  this->SetCompanionCurrent(gIm);
}

template <class Base>
Extended DelayedSource<Base>::BranchCurrentRe(const SparseRow& real, const SparseRow& imaginary) const {
  const Extended gRe = this->GetCompanionConductance();
  const Extended gIm = this->GetCompanionCurrent();
  Extended current = this->ControlValue(real) * gRe - this->ControlValue(imaginary) * gIm;
  if (this->HasOutputConductance()) current += this->Batcond() * this->BranchVoltage(real);
  return current;
}

template <class Base>
Extended DelayedSource<Base>::BranchCurrentIm(const SparseRow& real, const SparseRow& imaginary) const {
  const Extended gRe = this->GetCompanionConductance();
  const Extended gIm = this->GetCompanionCurrent();
  Extended current = this->ControlValue(real) * gIm + this->ControlValue(imaginary) * gRe;
  if (this->HasOutputConductance()) current += this->Batcond() * this->BranchVoltage(imaginary);
  return current;
}

template class DelayedSource<VCVS>;
template class DelayedSource<VCCS>;
template class DelayedSource<CCCS>;
template class DelayedSource<CCVS>;

}  // namespace voltrace::devices
