#include "devices/switches.h"

#include <array>

#include "circuit/circuit_context.h"
#include "circuit/no_case.h"
#include "circuit/string_table.h"
#include "devices/model_parameters.h"
#include "devices/passive.h"
#include "numeric/sparse_row.h"

namespace voltrace::devices {

namespace {

Extended VoltageAt(const SparseRow& voltages, std::int16_t node) {
  return node > 0 ? voltages.GetEntry(static_cast<numeric::SparseIndex>(node)) : Extended{0};
}

enum SwitchParameter : int { kRon, kRoff, kVon, kVoff };

constexpr Extended kMinimumResistance = 1e-20L;

constexpr std::array<ModelParameter, 4> kSwitchModel{{
    {"RON", kRon, kMinimumResistance, kModelBound},
    {"ROFF", kRoff, kMinimumResistance, kModelBound},
    {"VON", kVon, -kModelBound, kModelBound},
    {"VOFF", kVoff, -kModelBound, kModelBound}}};

}  // namespace

std::span<const ModelParameter> SwitchModelKeywords() { return kSwitchModel; }

bool Switch::CompleteSetUp(const circuit::CircuitContext& context) {
  m_onConductance = context.configuration.numbers.Batcond();
  m_offConductance = context.configuration.numbers.GSurface();
  m_halfWidth = 0;
  return true;
}

void Switch::ReadSwitchModel() {
  const circuit::NetLine* model = FindModelLine(*this);
  if (model == nullptr) return;
  const circuit::OptionalString& kind = model->GetKind();
  const circuit::OptionalString& parameters = model->GetModelName();
  if (!kind || !circuit::EqualNoCase(*kind, "VSWITCH") || !parameters) return;
  Extended gOn = 1;
  Extended gOff = 1e-6L;
  Extended vOn = 1;
  Extended vOff = 0;
  ScanModelParameters(*parameters, kSwitchModel, [&](int tag, Extended number) {
    switch (tag) {
      case kRon: gOn = 1 / number; break;
      case kRoff: gOff = 1 / number; break;
      case kVon: vOn = number; break;
      case kVoff: vOff = number; break;
      default: break;
    }
  });
  SetOnConductance(gOn);
  SetOffConductance(gOff);
  SetValue((vOn + vOff) / 2);
  SetHalfWidth(vOn > vOff ? (vOn - vOff) / 2 : 0);
}

void Switch::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ReadSwitchModel();
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  SetCompanionConductance(m_offConductance);
  SetCompanionCurrent(0);
  StampGI(matrix, rhs, m_offConductance, 0);
  SetLastValue(0);
}

Extended Switch::ControlValue(const SparseRow& voltages) const {
  return VoltageAt(voltages, GetNode(3)) - VoltageAt(voltages, GetNode(4)) - GetActualValue();
}

Extended Switch::ConductanceAt(Extended x, Extended band) const {
  if (x > m_halfWidth + band) return m_onConductance;
  if (x <= -(m_halfWidth + band)) return m_offConductance;
  return m_offConductance +
         ((x + band + m_halfWidth) * 0.5L / (m_halfWidth + band)) * (m_onConductance - m_offConductance);
}

void Switch::StampConductance(SparseMatrix& matrix, Extended g) {
  const Extended dg = g - GetCompanionConductance();
  if (dg != 0) StampG(matrix, dg);
  SetCompanionConductance(g);
}

void Switch::NewtonUpdate(SparseMatrix& matrix, SparseRow&, const SparseRow& solution, const PhaseContext& phase,
                          bool& converged) {
  const Extended tolAbsolute = Context().configuration.numbers.TolAbsolute();
  Extended band = 0.8L - phase.junctionVoltageLimit;
  if (!(band > tolAbsolute)) band = tolAbsolute;
  const Extended x = ControlValue(solution);
  StampConductance(matrix, ConductanceAt(x, band));
  TestConvergence(*this, x, converged);
}

void DelSwitch::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  Switch::StampDC(matrix, rhs, phase);
  ApplyJitter(phase.modeWord, phase.sweepFraction);
  m_line.reset();
}

void DelSwitch::BeginTransient(SparseMatrix&, SparseRow&, const SparseRow& solution, const PhaseContext& phase) {
  m_step = numeric::ClampTo48(phase.step);
  if (GetEffectiveDelay() > kMinimumDelay) {
    m_line = std::make_unique<DelayLine>(m_step, GetEffectiveDelay(), ControlValue(solution), *phase.host);
  }
}

void DelSwitch::AdvanceHistory(SparseRow&, const SparseRow& solution, const PhaseContext&) {
  if (!m_line) return;
  const Extended xd = m_line->Exchange(ControlValue(solution));
  const Extended w = GetHalfWidth();
  if (xd > w) {
    SetDelayedConductance(GetOnConductance());
  } else if (xd <= -w) {
    SetDelayedConductance(GetOffConductance());
  } else {
    SetDelayedConductance(GetOffConductance() +
                          ((w + xd) * 0.5L / w) * (GetOnConductance() - GetOffConductance()));
  }
}

void DelSwitch::RescaleStep(SparseMatrix&, SparseRow&, const SparseRow&, const PhaseContext& phase) {
  m_step = numeric::ClampTo48(m_step * phase.stepRatio);
  const bool wantsLine = m_step / 2 < GetEffectiveDelay();
  if (wantsLine != static_cast<bool>(m_line)) {
    circuit::ShowMessage(*phase.host, circuit::StringId<27>(), circuit::box::kOk | circuit::box::kIconExclamation);
    return;
  }
  if (m_line) m_line->Rescale(phase.stepRatio, *phase.host);
}

void DelSwitch::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                             bool& converged) {
  if (!m_line) {
    Switch::NewtonUpdate(matrix, rhs, solution, phase, converged);
    return;
  }
  // The conductance set by this time point's AdvanceHistory enters only here, after the point's first solve: a
  // change leaves that solution unconverged, so the point is solved again with it and the switch acts on the
  // same step as a delayed source of the same delay, whose current enters before that solve.
  if (GetDelayedConductance() != GetCompanionConductance()) converged = false;
  StampConductance(matrix, GetDelayedConductance());
}

}  // namespace voltrace::devices
