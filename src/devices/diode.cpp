#include "devices/diode.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "circuit/circuit_context.h"
#include "circuit/netlist.h"
#include "circuit/no_case.h"
#include "config/configuration.h"
#include "devices/internal_node_name.h"
#include "devices/junction_capacitance.h"
#include "devices/junction_step.h"
#include "devices/model_parameters.h"
#include "devices/passive.h"
#include "numeric/real48.h"

namespace voltrace::devices {

namespace {

using circuit::Component;
using numeric::ClampTo48;

constexpr Extended kDivergedVoltage = 1e15L;
constexpr Extended kZenerCurrent = 1e-3L;
constexpr Extended kSeriesResistance = 0.001L;  // ohms per unit area without "RS"
constexpr Extended kDiffusionUpperLimit = 0.8L;
constexpr Extended kDepletionLowerFactor = -20;
// The depletion charge Cj0·VJ·(1 - V/VJ)^(1 - M) / (M - 1) has no power form at M = 1 (it becomes a
// logarithm); M is kept this far below 1 instead.
constexpr Extended kGradingGap = 1e-6L;

const config::NumericDefaults& Numbers(const Component& component) {
  return component.Context().configuration.numbers;
}

// Working temperature in °C: the analysis temperature moved by the element's own offset from the reference.
Extended WorkingTemperature(const Component& component, Extended analysisTemperature) {
  return analysisTemperature + component.GetTemperature() - component.ReferenceTemperature();
}

// The breakdown side mirrors the forward junction about the knee: the reverse voltage -knee - V is limited as
// a forward one. V is returned as it was unless the step was limited, so that no rounding enters otherwise.
Extended LimitReverseStep(Extended v, Extended previous, Extended knee, Extended thermalVoltage, Extended limit,
                          bool& converged) {
  const Extended reverse = -knee - v;
  bool unlimited = true;
  const Extended evaluated = LimitJunctionStep(reverse, -knee - previous, thermalVoltage, limit, unlimited);
  if (unlimited) return v;
  converged = false;
  return -knee - evaluated;
}

Extended InverseThermalVoltage(Extended emission, Extended celsius) {
  return kElectronCharge / (emission * kBoltzmann * (celsius + kCelsiusOffset));
}

// The saturation current at the working temperature: it grows by `tenDegree` per 10 degrees.
Extended SaturationAt(Extended is, Extended tenDegree, Extended workingTemperature, Extended reference) {
  return is * std::pow(tenDegree, (workingTemperature - reference) / 10);
}

// The keywords of a ".Model" line of kind "D", in test order: IBV precedes IS and BV.
enum DiodeKeyword : int { kCJO, kXTI, kIBV, kIS, kRS, kBV, kTT, kVJ, kN, kM };

constexpr ModelParameter kDiodeModel[] = {
    {"CJO", kCJO, kModelSmallest, kModelBound}, {"XTI", kXTI, kModelSmallest, kModelBound},
    {"IBV", kIBV, kModelSmallest, kModelBound}, {"IS", kIS, 0, kModelBound},
    {"RS", kRS, kModelSmallest, kModelBound},   {"BV", kBV, kModelSmallest, kModelBound},
    {"TT", kTT, 0, kModelBound},                {"VJ", kVJ, kModelSmallest, kModelBound},
    {"N", kN, kModelSmallest, kModelBound},     {"M", kM, 0, 1},
};

}  // namespace

std::span<const ModelParameter> DiodeModelKeywords() { return kDiodeModel; }

// --- Zener -----------------------------------------------------------------------------------------------

void Zener::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  const config::NumericDefaults& numbers = Numbers(*this);
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  const Extended t = WorkingTemperature(*this, phase.analysisTemperature);
  m_theta = ClampTo48(InverseThermalVoltage(numbers.Emission(), t));
  m_isT = ClampTo48(SaturationAt(numbers.Saturation(), numbers.TenDegreeFactor(), t, ReferenceTemperature()));
  SetCompanionConductance(0);
  SetCompanionCurrent(0);
  StampGI(matrix, rhs, numbers.GSurface(), 0);
  SetLastValue(0);
  SetLowerLimit(kJunctionLowerLimit);
}

void Zener::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                         bool& converged) {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  const config::NumericDefaults& numbers = Numbers(*this);
  const Extended vt0 =
      (ReferenceTemperature() + kCelsiusOffset) * kBoltzmann * numbers.Emission() / kElectronCharge;
  Extended v = ControlValue(solution);
  if (std::fabs(v) > kDivergedVoltage) converged = false;
  const Extended knee = GetActualValue() - std::log(kZenerCurrent / numbers.Saturation()) * vt0;
  const Extended previous = GetLastValue();
  v = LimitJunctionStep(v, previous, 1 / m_theta, phase.junctionVoltageLimit, converged);
  v = LimitReverseStep(v, previous, knee, vt0, phase.junctionVoltageLimit, converged);
  const Extended vr = -knee - v;
  const Extended lower = GetLowerLimit();
  const Extended forward = m_isT * (std::exp(m_theta * std::max(v, lower)) - 1);
  const Extended reverse = vr > lower ? numbers.Saturation() * std::exp(vr / vt0) : 0;
  const Extended gd = (forward + m_isT) * m_theta + reverse / vt0;
  StampChange(*this, m_sites, n1, n2, matrix, rhs, gd, (forward - reverse) - v * gd);
  TestConvergence(*this, v, converged);
}

// --- Diode -----------------------------------------------------------------------------------------------

bool Diode::CompleteSetUp(const circuit::CircuitContext& context) {
  ResetParameters(context.configuration.numbers);
  return true;
}

void Diode::ResetParameters(const config::NumericDefaults& numbers) {
  SetN(numbers.Emission());
  SetIS(numbers.Saturation());
  SetTenDegreeFactor(numbers.TenDegreeFactor());
  SetBV(kInitialBreakdownVoltage);
  SetIBV(kSmallestBreakdownCurrent);
}

Extended Diode::Area() const { return GetValue() > kSmallestArea ? GetValue() : 1; }

void Diode::SetN(Extended n) { m_n = ClampTo48(n); }
void Diode::SetIS(Extended is) { m_isArea = ClampTo48(is * Area()); }
Extended Diode::GetIS() const { return m_isArea / Area(); }

void Diode::SetBV(Extended bv) {
  m_bv = ClampTo48(bv);
  m_breakdown = bv < kNoBreakdownVoltage;
}

void Diode::SetIBV(Extended ibv) { m_ibvArea = ClampTo48(std::max(ibv * Area(), kSmallestBreakdownCurrent)); }
void Diode::SetTenDegreeFactor(Extended factor) { m_tenDegree = ClampTo48(factor); }

void Diode::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  const Extended t = WorkingTemperature(*this, phase.analysisTemperature);
  m_theta = ClampTo48(InverseThermalVoltage(m_n, t));
  m_isT = ClampTo48(SaturationAt(m_isArea, m_tenDegree, t, ReferenceTemperature()));
  SetCompanionConductance(0);
  SetCompanionCurrent(0);
  StampGI(matrix, rhs, Numbers(*this).JLeak(), 0);
  SetLastValue(0);
  SetLowerLimit(kJunctionLowerLimit);
}

void Diode::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                         bool& converged) {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  // The branch voltage, read here rather than through the virtual control value.
  Extended v = (n1 > 0 ? solution.GetEntry(static_cast<numeric::SparseIndex>(n1)) : Extended{0}) -
               (n2 > 0 ? solution.GetEntry(static_cast<numeric::SparseIndex>(n2)) : Extended{0});
  if (std::fabs(v) > kDivergedVoltage) converged = false;
  const Extended lower = GetLowerLimit();
  Extended id = 0;
  Extended gd = 0;
  // Without a saturation current there is no knee to place the breakdown at; the junction is then an open
  // forward characteristic alone.
  const Extended previous = GetLastValue();
  if (!m_breakdown || m_isT <= 0) {
    v = std::max(LimitJunctionStep(v, previous, 1 / m_theta, std::max(phase.junctionVoltageLimit, lower), converged),
                 lower);
    const Extended exponential = m_isT * m_forwardExp(m_theta * v);
    id = exponential - m_isT;
    gd = exponential * m_theta;
  } else {
    // The reverse part mirrors the forward one about the knee Vk, where it reaches IBV at V = -BV.
    const Extended knee = m_bv - std::log(m_ibvArea / m_isT) / m_theta;
    v = LimitJunctionStep(v, previous, 1 / m_theta, phase.junctionVoltageLimit, converged);
    v = LimitReverseStep(v, previous, knee, 1 / m_theta, phase.junctionVoltageLimit, converged);
    const Extended vr = -knee - v;
    const Extended forward = m_isT * (m_forwardExp(m_theta * std::max(v, lower)) - 1);
    const Extended reverse = vr > lower ? m_isT * std::exp(m_theta * vr) : 0;
    id = forward - reverse;
    gd = (m_isT + forward + reverse) * m_theta;
  }
  StampChange(*this, m_sites, n1, n2, matrix, rhs, gd, id - v * gd);
  TestConvergence(*this, v, converged);
}

// --- capacitance shapes --------------------------------------------------------------------------------

void ShapeDiffusionCapacitance(DiffusionCapacitance& part, const Diode& junction) {
  const Extended theta = InverseThermalVoltage(junction.GetN(), junction.GetTemperature());
  part.SetActualValue(junction.GetIS() * part.GetActualValue());
  part.SetPolyCoef(1, part.GetActualValue());
  part.SetPolyCoef(2, theta);
  part.SetUpperLimit(kDiffusionUpperLimit);
  part.SetLowerLimit(kJunctionLowerLimit);
}

void ShapeDepletionCapacitance(DepletionCapacitance& part, Extended potential, Extended grading) {
  const Extended exponent = std::min(grading - 1, -kGradingGap);
  part.SetActualValue(part.GetActualValue() * potential / exponent);
  part.SetPolyCoef(1, part.GetActualValue());
  part.SetPolyCoef(2, potential);
  part.SetPolyCoef(3, exponent);
  part.SetLowerLimit(kDepletionLowerFactor * potential);
  part.SetUpperLimit(potential / 2);
}

// --- SpDiode ---------------------------------------------------------------------------------------------

bool SpDiode::BuildParts(const circuit::CircuitContext& context) {
  Parts().Clear();
  SecondParts().Clear();
  m_junction = nullptr;
  m_resistance = nullptr;
  m_depletion = nullptr;
  m_diffusion = nullptr;
  m_area = GetValue() > kActivePartValue ? GetValue() : 1;
  m_grading = 0.5L;
  m_junctionPotential = 1;
  SetPinName(kInternalPin, InternalNodeName(kInternalNodeTag, NextInternalNodeNumber()));

  const auto arguments = [this](int pinA, int pinB, Extended value) {
    LineArguments a;
    a.name = GetName();
    a.temperature = GetStoredTemperature();
    a.pins[0] = GetPinName(pinA);
    a.pins[1] = GetPinName(pinB);
    a.value = value;
    return a;
  };
  auto junction = std::make_unique<Diode>(arguments(1, kInternalPin, m_area));
  if (!junction->CompleteSetUp(context)) return false;
  auto resistance = std::make_unique<Resistor>(arguments(kInternalPin, 2, kSeriesResistance / m_area));
  auto depletion = std::make_unique<DepletionCapacitance>(arguments(1, kInternalPin, 0));
  auto diffusion = std::make_unique<DiffusionCapacitance>(arguments(1, kInternalPin, 0));
  m_junction = junction.get();
  m_resistance = resistance.get();
  m_depletion = depletion.get();
  m_diffusion = diffusion.get();
  return AddPart(std::move(junction)) && AddPart(std::move(resistance)) && AddPart(std::move(depletion)) &&
         AddPart(std::move(diffusion));
}

void SpDiode::ReadModel() {
  const circuit::NetLine* model = FindModelLine(*this);
  if (model == nullptr) return;
  const circuit::OptionalString& kind = model->GetKind();
  const circuit::OptionalString& parameters = model->GetModelName();
  if (!kind || !circuit::EqualNoCase(*kind, "D") || !parameters) return;

  m_grading = 0.5L;
  m_junctionPotential = 1;
  m_junction->SetIS(1e-14L);
  m_junction->SetN(1);
  m_junction->SetBV(Diode::kInitialBreakdownVoltage);
  m_junction->SetIBV(1e-10L);
  m_junction->SetTenDegreeFactor(3);
  m_resistance->SetValue(kSeriesResistance / m_area);
  m_depletion->SetValue(0);
  m_diffusion->SetValue(0);

  ScanModelParameters(*parameters, kDiodeModel, [this](int keyword, Extended value) {
    switch (keyword) {
      case kCJO: m_depletion->SetValue(value * m_area); break;
      case kXTI: m_junction->SetTenDegreeFactor(value); break;
      case kIBV: m_junction->SetIBV(value); break;
      case kIS: m_junction->SetIS(value); break;
      case kRS: m_resistance->SetValue(value / m_area); break;
      case kBV: m_junction->SetBV(value); break;
      case kTT: m_diffusion->SetValue(value * m_area); break;
      case kVJ: m_junctionPotential = ClampTo48(value); break;
      case kN: m_junction->SetN(value); break;
      case kM: m_grading = ClampTo48(value); break;
      default: break;
    }
  });
}

void SpDiode::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  if (m_junction == nullptr) return;
  ReadModel();

  const std::int16_t anode = GetNode(1);
  const std::int16_t cathode = GetNode(2);
  const std::int16_t internal = GetNode(kInternalPin);
  for (Component* part : {static_cast<Component*>(m_junction), static_cast<Component*>(m_depletion),
                          static_cast<Component*>(m_diffusion)}) {
    part->SetNode(1, anode);
    part->SetNode(2, internal);
  }
  m_resistance->SetNode(1, internal);
  m_resistance->SetNode(2, cathode);

  SetPartActive(*m_depletion, m_depletion->GetValue() > kActivePartValue);
  SetPartActive(*m_diffusion, m_diffusion->GetValue() > kActivePartValue);

  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  for (const auto& part : Parts().Lines()) {
    part->StampDC(matrix, rhs, phase);
  }

  if (m_diffusion->GetValue() > kActivePartValue) ShapeDiffusionCapacitance(*m_diffusion, *m_junction);
  if (m_depletion->GetValue() > kActivePartValue) {
    ShapeDepletionCapacitance(*m_depletion, m_junctionPotential, m_grading);
  }
}

Extended SpDiode::BranchCurrent(const SparseRow& voltages) const {
  return m_resistance != nullptr ? m_resistance->BranchCurrent(voltages) : 0;
}

}  // namespace voltrace::devices
