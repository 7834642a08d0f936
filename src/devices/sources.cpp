#include "devices/sources.h"

#include <cmath>

#include "circuit/circuit_context.h"
#include "config/configuration.h"
#include "devices/passive.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::devices {

namespace {

using numeric::SparseIndex;

const config::NumericDefaults& Numbers(const circuit::Component& component) {
  return component.Context().configuration.numbers;
}

Extended VoltageAt(const SparseRow& voltages, std::int16_t node) {
  return node > 0 ? voltages.GetEntry(static_cast<SparseIndex>(node)) : Extended{0};
}

void AddAt(SparseMatrix& matrix, std::int16_t row, std::int16_t column, Extended x) {
  if (row > 0 && column > 0) {
    matrix.AddToMatrixEntry(static_cast<SparseIndex>(row), static_cast<SparseIndex>(column), x);
  }
}

// Stored limit of the square law: sqrt(100 / K) volts keeps K·V·|V| within 100 A.
constexpr Extended kSquareLawCurrentLimit = 100;

}  // namespace

// --- independent sources ---------------------------------------------------------------------------------

void CVSource::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  const Extended batcond = Numbers(*this).Batcond();
  const Extended current = GetActualValue() * batcond;
  SetCompanionConductance(batcond);
  SetCompanionCurrent(current);
  StampGI(matrix, rhs, batcond, current);
}

void CCSource::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  SetCompanionConductance(0);
  SetCompanionCurrent(GetActualValue());
  StampGI(matrix, rhs, 0, GetActualValue());
}

// --- SquareLaw -------------------------------------------------------------------------------------------

void SquareLaw::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  SetCompanionConductance(0);
  SetCompanionCurrent(0);
  StampGI(matrix, rhs, Numbers(*this).GSurface(), 0);
  SetLastValue(0);
  SetUpperLimit(std::sqrt(kSquareLawCurrentLimit / GetActualValue()));
  SetLowerLimit(-GetUpperLimit());
}

void SquareLaw::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext&,
                             bool& converged) {
  const Extended x = ClampToLimits(*this, BranchVoltage(solution));
  const Extended k = GetActualValue();
  const Extended g = 2 * k * std::fabs(x);
  StampChange(*this, matrix, rhs, g, k * x * std::fabs(x) - x * g);
  TestConvergence(*this, x, converged);
}

// --- controlled sources ----------------------------------------------------------------------------------

Extended ControlledSource::Batcond() const { return Numbers(*this).Batcond(); }

void ControlledSource::StampTransconductanceGI(SparseMatrix& matrix, SparseRow& rhs, Extended g, Extended i) const {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  if (n1 > 0) rhs.AddToEntry(static_cast<SparseIndex>(n1), -i);
  if (n2 > 0) rhs.AddToEntry(static_cast<SparseIndex>(n2), i);
  StampTransconductanceG(matrix, g);
}

void ControlledSource::StampTransconductanceG(SparseMatrix& matrix, Extended g) const {
  if (SensesCurrent()) g *= Batcond();
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  const std::int16_t n3 = GetNode(3);
  const std::int16_t n4 = GetNode(4);
  AddAt(matrix, n1, n3, g);
  AddAt(matrix, n1, n4, -g);
  AddAt(matrix, n2, n3, -g);
  AddAt(matrix, n2, n4, g);
}

void ControlledSource::StampTransconductanceGIAt(SparseMatrix& matrix, SparseRow& rhs, Extended g, Extended i) {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  const std::int16_t n3 = GetNode(3);
  const std::int16_t n4 = GetNode(4);
  if (n1 > 0) rhs.AddToEntry(static_cast<SparseIndex>(n1), -i, m_sites.rhs1);
  if (n2 > 0) rhs.AddToEntry(static_cast<SparseIndex>(n2), i, m_sites.rhs2);
  if (SensesCurrent()) g *= Batcond();
  const auto at = [&matrix](std::int16_t row, std::int16_t column, Extended x, numeric::SparseRow::Cursor& cursor) {
    if (row > 0 && column > 0) {
      matrix.AddToMatrixEntry(static_cast<SparseIndex>(row), static_cast<SparseIndex>(column), x, cursor);
    }
  };
  at(n1, n3, g, m_sites.m13);
  at(n1, n4, -g, m_sites.m14);
  at(n2, n3, -g, m_sites.m23);
  at(n2, n4, g, m_sites.m24);
}

void ControlledSource::StampControlShort(SparseMatrix& matrix) const {
  const Extended g = Batcond();
  const std::int16_t n3 = GetNode(3);
  const std::int16_t n4 = GetNode(4);
  AddAt(matrix, n3, n3, g);
  AddAt(matrix, n4, n4, g);
  AddAt(matrix, n3, n4, -g);
  AddAt(matrix, n4, n3, -g);
}

void ControlledSource::StampConstantTerm(SparseRow& rhs, Host& host) {
  SetLastValue(0);
  if (GetModelName()) ParsePolynomial(host);
  DropFirstPolyCoef();
  StampI(rhs, GetPolyCoef(0));
}

void ControlledSource::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                                    const PhaseContext&, bool& converged) {
  if (GetPolyCount() <= 0) return;
  const LawPoint point = EvaluateLaw(*this, ControlValue(solution));
  const Extended g = point.slope;
  const Extended i = point.value - point.x * point.slope;
  const Extended dg = g - GetCompanionConductance();
  const Extended di = i - GetCompanionCurrent();
  if (dg != 0 || di != 0) StampTransconductanceGIAt(matrix, rhs, dg, di);
  SetCompanionConductance(g);
  SetCompanionCurrent(i);
  TestConvergence(*this, point.x, converged);
}

void ControlledSource::PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                                 const PhaseContext& phase) {
  Component::PrepareAC(matrix, rhs, solution, phase);
  StampI(rhs, -GetPolyCoef(0));
  SetPolyCoef(0, 0);
}

Extended ControlledSource::BranchCurrent(const SparseRow& voltages) const {
  Extended current = ControlValue(voltages) * GetCompanionConductance() + GetCompanionCurrent() + GetPolyCoef(0);
  if (HasOutputConductance()) current += BranchVoltage(voltages) * Batcond();
  return current;
}

Extended ControlledSource::ControlValue(const SparseRow& voltages) const {
  const Extended v = VoltageAt(voltages, GetNode(3)) - VoltageAt(voltages, GetNode(4));
  return SensesCurrent() ? Batcond() * v : v;
}

void VCCS::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  StampConstantTerm(rhs, *phase.host);
  const Extended g = GetActualValue();
  SetCompanionConductance(g);
  SetCompanionCurrent(0);
  StampTransconductanceGI(matrix, rhs, g, 0);
}

void VCVS::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  SetActualValue(GetActualValue() * Batcond());
  const Extended g = GetActualValue();
  SetCompanionConductance(g);
  SetCompanionCurrent(0);
  StampTransconductanceGI(matrix, rhs, g, 0);
  StampG(matrix, Batcond());
  StampConstantTerm(rhs, *phase.host);
}

void CCCS::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  StampConstantTerm(rhs, *phase.host);
  const Extended g = GetActualValue();
  SetCompanionConductance(g);
  SetCompanionCurrent(0);
  StampTransconductanceGI(matrix, rhs, g, 0);
  StampControlShort(matrix);
}

void CCVS::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  SetActualValue(GetActualValue() * Batcond());
  const Extended g = GetActualValue();
  SetCompanionConductance(g);
  SetCompanionCurrent(0);
  StampTransconductanceGI(matrix, rhs, g, 0);
  StampG(matrix, Batcond());
  StampControlShort(matrix);
  StampConstantTerm(rhs, *phase.host);
}

}  // namespace voltrace::devices
