#include "devices/junction_capacitance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "circuit/circuit_context.h"
#include "config/configuration.h"
#include "devices/passive.h"
#include "devices/charge_companion.h"
#include "devices/junction_step.h"
#include "devices/susceptance.h"

namespace voltrace::devices {

namespace {

constexpr Extended kDivergedVoltage = 1e15L;

// Equal and of the same sign, so that a zero of the other sign is not taken for the one kept; a NaN never is.
bool SameValue(Extended a, Extended b) { return a == b && std::signbit(a) == std::signbit(b); }

bool SameValues(const std::array<Extended, 3>& a, const std::array<Extended, 3>& b) {
  return SameValue(a[0], b[0]) && SameValue(a[1], b[1]) && SameValue(a[2], b[2]);
}

void MakeCountPositive(circuit::Component& component) {
  component.SetPolyCount(static_cast<std::int16_t>(std::abs(component.GetPolyCount())));
}

}  // namespace

// --- JunctionCapacitance ---------------------------------------------------------------------------------

void JunctionCapacitance::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  SetLastValue(0);
  SetDefaultShape();
  SetCompanionConductance(0);
  SetCompanionCurrent(0);
  m_history = 0;
  StampGI(matrix, rhs, Context().configuration.numbers.GSurface(), 0);
  SetPolyCount(static_cast<std::int16_t>(-GetPolyCount()));
}

void JunctionCapacitance::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                                       const PhaseContext& phase, bool& converged) {
  if (GetPolyCount() <= 0) return;
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  const Extended control = ControlValue(solution);
  if (std::fabs(control) > kDivergedVoltage) converged = false;
  const Extended v = NewtonVoltage(control, phase.junctionVoltageLimit, converged);
  const Law law = Evaluate(v);
  StampChange(*this, m_sites, n1, n2, matrix, rhs, law.capacitance, law.charge - v * law.capacitance);
  TestConvergence(*this, v, converged);
}

// The trapezoidal companion of i = dF/dt, with F and dF/dV already carrying the factor 2/h. The companion
// current is taken at the unclamped V0 so that the element starts from zero current, as the Newton updates
// that follow linearise it.
void JunctionCapacitance::BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                                         const PhaseContext& phase) {
  SetActualValue(GetActualValue() * 2 / phase.step);
  SetPolyCoef(1, GetPolyCoef(1) * 2 / phase.step);
  MakeCountPositive(*this);
  const Extended v0 = BranchVoltage(solution);
  const Extended vc = SolvedVoltage(v0);
  const Law law = Evaluate(vc);
  const Extended f0 = law.charge + law.capacitance * (v0 - vc);
  StartChargeCompanion(*this, m_history, matrix, rhs, law.capacitance, f0, v0);
}

void JunctionCapacitance::AdvanceHistory(SparseRow& rhs, const SparseRow& solution, const PhaseContext&) {
  AdvanceChargeHistory(*this, m_history, m_sites, rhs, solution);
}

void JunctionCapacitance::RescaleStep(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                                      const PhaseContext& phase) {
  SetActualValue(GetActualValue() / phase.stepRatio);
  SetPolyCoef(1, GetPolyCoef(1) / phase.stepRatio);
  m_history = RescaleChargeCompanion(*this, matrix, rhs, solution, phase.stepRatio, m_history);
}

void JunctionCapacitance::PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                                    const PhaseContext&) {
  RemoveCompanionPair(*this, matrix, rhs);
  MakeCountPositive(*this);
  SetActualValue(Capacitance(SolvedVoltage(ControlValue(solution))));
}

void JunctionCapacitance::StampReactive(SparseMatrix& imaginary, SparseMatrix&, const PhaseContext& phase) {
  StampSusceptance(*this, imaginary, phase.angularFrequency * GetActualValue());
}

JunctionCapacitance::Law JunctionCapacitance::Evaluate(Extended v) {
  const std::array<Extended, 3> coefficients{GetPolyCoef(1), GetPolyCoef(2), GetPolyCoef(3)};
  if (m_lawKept && SameValue(v, m_lawVoltage) && SameValues(coefficients, m_lawCoefficients)) return m_law;
  m_law = Shape(v);
  m_lawVoltage = v;
  m_lawCoefficients = coefficients;
  m_lawKept = true;
  return m_law;
}

Extended JunctionCapacitance::BranchCurrent(const SparseRow& voltages) const {
  return Component::BranchCurrent(voltages) + m_history;
}

Extended JunctionCapacitance::BranchCurrentRe(const SparseRow&, const SparseRow& imaginary) const {
  return SusceptanceCurrentRe(*this, imaginary);
}

Extended JunctionCapacitance::BranchCurrentIm(const SparseRow& real, const SparseRow&) const {
  return SusceptanceCurrentIm(*this, real);
}

// --- DepletionCapacitance --------------------------------------------------------------------------------

Extended DepletionCapacitance::Charge(Extended v) const {
  return GetPolyCoef(1) * std::pow(1 - v / GetPolyCoef(2), -GetPolyCoef(3));
}

Extended DepletionCapacitance::Capacitance(Extended v) const {
  const Extended c1 = GetPolyCoef(1);
  const Extended c2 = GetPolyCoef(2);
  const Extended c3 = GetPolyCoef(3);
  return (c1 * c3 / c2) * std::pow(1 - v / c2, -c3 - 1);
}

void DepletionCapacitance::SetDefaultShape() {
  SetPolyCount(3);
  SetPolyCoef(1, GetActualValue());
  SetPolyCoef(2, 1);
  SetPolyCoef(3, 0.5L);
  SetLowerLimit(-20 * GetPolyCoef(2));
  SetUpperLimit(0.5L * GetPolyCoef(3));
}

Extended DepletionCapacitance::NewtonVoltage(Extended v, Extended, bool&) const { return ClampToLimits(*this, v); }

Extended DepletionCapacitance::SolvedVoltage(Extended v) const { return ClampToLimits(*this, v); }

// --- DiffusionCapacitance --------------------------------------------------------------------------------

Extended DiffusionCapacitance::Charge(Extended v) const { return GetPolyCoef(1) * std::exp(GetPolyCoef(2) * v); }

Extended DiffusionCapacitance::Capacitance(Extended v) const {
  return GetPolyCoef(1) * GetPolyCoef(2) * std::exp(GetPolyCoef(2) * v);
}

JunctionCapacitance::Law DiffusionCapacitance::Shape(Extended v) const {
  const Extended c1 = GetPolyCoef(1);
  const Extended c2 = GetPolyCoef(2);
  const Extended exponential = std::exp(c2 * v);
  return {c1 * exponential, c1 * c2 * exponential};
}

void DiffusionCapacitance::SetDefaultShape() {
  SetPolyCount(2);
  SetPolyCoef(1, GetActualValue());
  SetPolyCoef(2, 0);
  SetLowerLimit(-0.51L);
  SetUpperLimit(0.8L);
}

Extended DiffusionCapacitance::NewtonVoltage(Extended v, Extended junctionVoltageLimit, bool& converged) const {
  const Extended theta = GetPolyCoef(2);
  if (theta > 0) v = LimitJunctionStep(v, GetLastValue(), 1 / theta, junctionVoltageLimit, converged);
  else v = std::min(v, junctionVoltageLimit);
  return std::max(v, GetLowerLimit());
}

Extended DiffusionCapacitance::SolvedVoltage(Extended v) const { return std::max(v, GetLowerLimit()); }

}  // namespace voltrace::devices
