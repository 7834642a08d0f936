#include "devices/jfet.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "circuit/circuit_context.h"
#include "circuit/netlist.h"
#include "circuit/no_case.h"
#include "devices/diode.h"
#include "devices/internal_node_name.h"
#include "devices/junction_capacitance.h"
#include "devices/model_parameters.h"
#include "devices/passive.h"
#include "devices/sources.h"
#include "numeric/real48.h"

namespace voltrace::devices {

namespace {

using circuit::Component;
using numeric::ClampTo48;

// Ohms: every terminal resistance keeps 1 mOhm beyond what the model gives; without a model 0.1 mOhm per unit
// area comes on top.
constexpr Extended kResistanceFloor = 0.001L;
constexpr Extended kInitialResistance = 0.0001L;
constexpr Extended kInitialBeta = 1e-4L;     // A/V^2
constexpr Extended kInitialPinchOff = 2;     // volts, -VTO
constexpr Extended kGateSaturation = 1e-14L;  // A
constexpr Extended kGateTenDegreeFactor = 3;
// The linear term every square law keeps, so that its slope never vanishes where the overdrive is clamped.
constexpr Extended kLinearTerm = 1e-20L;
// The gate junctions' grading coefficient is 0.5: the depletion exponent M - 1.
constexpr Extended kGateGradingExponent = -0.5L;
constexpr Extended kDepletionLowerFactor = -20;

// The keywords of a ".Model" line of kind "NJF" or "PJF", in test order: a keyword that begins another comes
// after it (BETATCE, BETATC, BETA; VTOTC, VTO).
enum JfetKeyword : int { kLambda, kBetaTce, kBetaTc, kVtoTc, kBeta, kVto, kCgs, kCgd, kRd, kRs, kIs, kPb };

constexpr ModelParameter kJfetModel[] = {
    {"LAMBDA", kLambda, 0, kModelBound},
    {"BETATCE", kBetaTce, -kModelBound, kModelBound},
    {"BETATC", kBetaTc, -kModelBound, kModelBound},
    {"VTOTC", kVtoTc, -kModelBound, kModelBound},
    {"BETA", kBeta, 0, kModelBound},
    {"VTO", kVto, -kModelBound, 0},
    {"CGS", kCgs, 0, kModelBound},
    {"CGD", kCgd, 0, kModelBound},
    {"RD", kRd, 0, kModelBound},
    {"RS", kRs, 0, kModelBound},
    {"IS", kIs, kModelSmallest, kModelBound},
    {"PB", kPb, kModelSmallest, kModelBound},
};

void Connect(Component& part, std::int16_t a, std::int16_t b) {
  part.SetNode(1, a);
  part.SetNode(2, b);
}

void Connect(Component& part, std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) {
  Connect(part, a, b);
  part.SetNode(3, c);
  part.SetNode(4, d);
}

// A square law c1·x + c2·x^2 of the control value.
void SetSquareLaw(Component& source, Extended linear, Extended square) {
  source.SetPolyCount(2);
  source.SetPolyCoef(1, linear);
  source.SetPolyCoef(2, square);
}

}  // namespace

std::span<const ModelParameter> JfetModelKeywords() { return kJfetModel; }

bool JFET::BuildParts(const circuit::CircuitContext& context) {
  Parts().Clear();
  SecondParts().Clear();
  m_pinchOff = nullptr;
  m_drainResistance = m_sourceResistance = nullptr;
  m_sourceSquarer = m_drainSquarer = nullptr;
  m_gateSourceCapacitance = m_gateDrainCapacitance = nullptr;
  m_gateSourceDiode = m_gateDrainDiode = nullptr;
  m_forwardLength = m_reverseLength = m_forwardSquare = m_reverseSquare = nullptr;
  m_area = GetValue() > kActivePartValue ? GetValue() : 1;
  m_gatePotential = 1;
  m_nChannel = true;
  const std::uint16_t number = NextInternalNodeNumber();
  for (int pin = kInternalDrain; pin <= kDrainSquare; ++pin) {
    SetPinName(pin, InternalNodeName(std::to_string(pin) + "FET", number));
  }

  const auto arguments = [this](std::initializer_list<int> pins, Extended value) {
    LineArguments a;
    a.name = GetName();
    a.temperature = GetStoredTemperature();
    std::size_t slot = 0;
    for (const int pin : pins) a.pins[slot++] = GetPinName(pin);
    a.value = value;
    return a;
  };
  const auto diode = [&](int anode, int cathode) -> std::unique_ptr<Diode> {
    auto junction = std::make_unique<Diode>(arguments({anode, cathode}, m_area));
    if (!junction->CompleteSetUp(context)) return nullptr;
    junction->SetIS(kGateSaturation);
    junction->SetN(1);
    junction->SetTenDegreeFactor(kGateTenDegreeFactor);
    return junction;
  };
  const Extended resistance = kInitialResistance / m_area + kResistanceFloor;
  const Extended beta = kInitialBeta * m_area;

  auto pinchOff = std::make_unique<CVSource>(arguments({2, kShiftedGate}, kInitialPinchOff));
  auto drainResistance = std::make_unique<Resistor>(arguments({1, kInternalDrain}, resistance));
  auto sourceResistance = std::make_unique<Resistor>(arguments({kInternalSource, 3}, resistance));
  auto sourceSquarer =
      std::make_unique<VCVS>(arguments({kInternalDrain, kSourceSquare, kShiftedGate, kInternalSource}, 1));
  auto drainSquarer =
      std::make_unique<VCVS>(arguments({kInternalSource, kDrainSquare, kShiftedGate, kInternalDrain}, 1));
  auto gateSourceCapacitance = std::make_unique<DepletionCapacitance>(arguments({2, kInternalSource}, 0));
  auto gateDrainCapacitance = std::make_unique<DepletionCapacitance>(arguments({2, kInternalDrain}, 0));
  std::unique_ptr<Diode> gateSourceDiode = diode(2, kInternalSource);
  std::unique_ptr<Diode> gateDrainDiode = diode(2, kInternalDrain);
  if (!gateSourceDiode || !gateDrainDiode) return false;
  auto forwardLength =
      std::make_unique<VCCS>(arguments({kInternalDrain, kInternalSource, kSourceSquare, kInternalSource}, 0));
  auto reverseLength =
      std::make_unique<VCCS>(arguments({kInternalSource, kInternalDrain, kDrainSquare, kInternalDrain}, 0));
  auto forwardSquare =
      std::make_unique<VCCS>(arguments({kInternalDrain, kInternalSource, kSourceSquare, kInternalDrain}, beta));
  auto reverseSquare =
      std::make_unique<VCCS>(arguments({kInternalSource, kInternalDrain, kDrainSquare, kInternalSource}, beta));

  m_pinchOff = pinchOff.get();
  m_drainResistance = drainResistance.get();
  m_sourceResistance = sourceResistance.get();
  m_sourceSquarer = sourceSquarer.get();
  m_drainSquarer = drainSquarer.get();
  m_gateSourceCapacitance = gateSourceCapacitance.get();
  m_gateDrainCapacitance = gateDrainCapacitance.get();
  m_gateSourceDiode = gateSourceDiode.get();
  m_gateDrainDiode = gateDrainDiode.get();
  m_forwardLength = forwardLength.get();
  m_reverseLength = reverseLength.get();
  m_forwardSquare = forwardSquare.get();
  m_reverseSquare = reverseSquare.get();
  const bool added = AddPart(std::move(pinchOff)) && AddPart(std::move(drainResistance)) &&
                     AddPart(std::move(sourceResistance)) && AddPart(std::move(sourceSquarer)) &&
                     AddPart(std::move(drainSquarer)) && AddPart(std::move(gateSourceCapacitance)) &&
                     AddPart(std::move(gateDrainCapacitance)) && AddPart(std::move(gateSourceDiode)) &&
                     AddPart(std::move(gateDrainDiode)) && AddPart(std::move(forwardLength)) &&
                     AddPart(std::move(reverseLength)) && AddPart(std::move(forwardSquare)) &&
                     AddPart(std::move(reverseSquare));
  if (!added) {
    m_pinchOff = nullptr;
    m_drainResistance = nullptr;
  }
  return added;
}

void JFET::ResetModelParameters() {
  const Extended resistance = kInitialResistance / m_area + kResistanceFloor;
  m_drainResistance->SetValue(resistance);
  m_sourceResistance->SetValue(resistance);
  m_gateSourceCapacitance->SetValue(0);
  m_gateDrainCapacitance->SetValue(0);
  for (VCCS* source : {m_forwardLength, m_reverseLength, m_forwardSquare, m_reverseSquare}) {
    source->SetTc1(0);
    source->SetTce(0);
  }
  m_forwardLength->SetValue(0);
  m_reverseLength->SetValue(0);
  m_forwardSquare->SetValue(kInitialBeta * m_area);
  m_reverseSquare->SetValue(kInitialBeta * m_area);
  m_pinchOff->SetValue(kInitialPinchOff);
  m_pinchOff->SetTc1(0);
  for (Diode* junction : {m_gateSourceDiode, m_gateDrainDiode}) {
    junction->SetIS(kGateSaturation);
    junction->SetN(1);
    junction->SetTenDegreeFactor(kGateTenDegreeFactor);
  }
  m_gatePotential = 1;
}

void JFET::ReadModel() {
  const circuit::NetLine* model = FindModelLine(*this);
  if (model == nullptr) return;
  const circuit::OptionalString& kind = model->GetKind();
  if (!kind || !(circuit::EqualNoCase(*kind, "NJF") || circuit::EqualNoCase(*kind, "PJF"))) return;

  ResetModelParameters();
  m_nChannel = circuit::EqualNoCase(*kind, "NJF");
  const circuit::OptionalString& parameters = model->GetModelName();
  if (!parameters) return;
  ScanModelParameters(*parameters, kJfetModel, [this](int keyword, Extended value) {
    switch (keyword) {
      case kLambda:
        m_forwardLength->SetValue(m_forwardSquare->GetValue() * value / 2);
        m_reverseLength->SetValue(m_reverseSquare->GetValue() * value / 2);
        break;
      case kBetaTce:
        for (VCCS* source : {m_forwardLength, m_reverseLength, m_forwardSquare, m_reverseSquare}) {
          source->SetTce(value);
        }
        break;
      case kBetaTc:
        for (VCCS* source : {m_forwardLength, m_reverseLength, m_forwardSquare, m_reverseSquare}) {
          source->SetTc1(value);
        }
        break;
      case kVtoTc: m_pinchOff->SetTc1(value); break;
      case kBeta:
        // LAMBDA read before BETA survives: each ML keeps its ratio to its MQ.
        for (const auto& [length, square] : {std::pair{m_forwardLength, m_forwardSquare},
                                             std::pair{m_reverseLength, m_reverseSquare}}) {
          const Extended ratio = square->GetValue() != 0 ? length->GetValue() / square->GetValue() : 0;
          square->SetValue(value * m_area);
          length->SetValue(ratio * square->GetValue());
        }
        break;
      case kVto: m_pinchOff->SetValue(-value); break;
      case kCgs: m_gateSourceCapacitance->SetValue(value * m_area); break;
      case kCgd: m_gateDrainCapacitance->SetValue(value * m_area); break;
      case kRd: m_drainResistance->SetValue(value / m_area + kResistanceFloor); break;
      case kRs: m_sourceResistance->SetValue(value / m_area + kResistanceFloor); break;
      case kIs:
        m_gateSourceDiode->SetIS(value);
        m_gateDrainDiode->SetIS(value);
        break;
      case kPb: m_gatePotential = ClampTo48(value); break;
      default: break;
    }
  });
}

void JFET::Wire() {
  const std::int16_t d = GetNode(1);
  const std::int16_t g = GetNode(2);
  const std::int16_t s = GetNode(3);
  const std::int16_t di = GetNode(kInternalDrain);
  const std::int16_t si = GetNode(kInternalSource);
  const std::int16_t shifted = GetNode(kShiftedGate);
  const std::int16_t q = GetNode(kSourceSquare);
  const std::int16_t p = GetNode(kDrainSquare);
  // The N-channel pins; a P channel exchanges each pair.
  const auto two = [this](Component& part, std::int16_t a, std::int16_t b) {
    if (m_nChannel) {
      Connect(part, a, b);
    } else {
      Connect(part, b, a);
    }
  };
  const auto four = [this](Component& part, std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t e) {
    if (m_nChannel) {
      Connect(part, a, b, c, e);
    } else {
      Connect(part, b, a, e, c);
    }
  };
  two(*m_pinchOff, g, shifted);
  two(*m_drainResistance, d, di);
  two(*m_sourceResistance, si, s);
  four(*m_sourceSquarer, di, q, shifted, si);
  four(*m_drainSquarer, si, p, shifted, di);
  two(*m_gateSourceCapacitance, g, si);
  two(*m_gateDrainCapacitance, g, di);
  two(*m_gateSourceDiode, g, si);
  two(*m_gateDrainDiode, g, di);
  four(*m_forwardLength, di, si, q, si);
  four(*m_reverseLength, si, di, p, di);
  four(*m_forwardSquare, di, si, q, di);
  four(*m_reverseSquare, si, di, p, si);
}

void JFET::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  if (m_pinchOff == nullptr) return;
  ReadModel();
  Wire();
  SetPartActive(*m_gateSourceCapacitance, m_gateSourceCapacitance->GetValue() > kActivePartValue);
  SetPartActive(*m_gateDrainCapacitance, m_gateDrainCapacitance->GetValue() > kActivePartValue);

  // The square laws are set below, after each source's own stamp: a law left from the last analysis would be
  // shifted into a constant current by that stamp.
  for (Component* source : {static_cast<Component*>(m_sourceSquarer), static_cast<Component*>(m_drainSquarer),
                            static_cast<Component*>(m_forwardLength), static_cast<Component*>(m_reverseLength),
                            static_cast<Component*>(m_forwardSquare), static_cast<Component*>(m_reverseSquare)}) {
    source->SetPolyCount(0);
  }
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  for (const auto& part : Parts().Lines()) part->StampDC(matrix, rhs, phase);

  for (VCVS* squarer : {m_sourceSquarer, m_drainSquarer}) {
    SetSquareLaw(*squarer, kLinearTerm, squarer->GetActualValue());
    squarer->SetUpperLimit(m_pinchOff->GetActualValue());
    squarer->SetLowerLimit(0);
  }
  SetSquareLaw(*m_forwardLength, kLinearTerm, m_forwardLength->GetActualValue());
  SetSquareLaw(*m_reverseLength, kLinearTerm, m_reverseLength->GetActualValue());
  SetSquareLaw(*m_forwardSquare, m_forwardSquare->GetActualValue(), -m_forwardLength->GetActualValue());
  SetSquareLaw(*m_reverseSquare, m_reverseSquare->GetActualValue(), -m_reverseLength->GetActualValue());
  for (DepletionCapacitance* capacitance : {m_gateSourceCapacitance, m_gateDrainCapacitance}) {
    if (capacitance->GetValue() <= kActivePartValue) continue;
    capacitance->SetActualValue(capacitance->GetActualValue() * m_gatePotential / kGateGradingExponent);
    capacitance->SetPolyCoef(1, capacitance->GetActualValue());
    capacitance->SetPolyCoef(2, m_gatePotential);
    capacitance->SetPolyCoef(3, kGateGradingExponent);
    capacitance->SetLowerLimit(kDepletionLowerFactor * m_gatePotential);
    capacitance->SetUpperLimit(m_gatePotential / 2);
  }
}

Extended JFET::BranchVoltage(const SparseRow& voltages) const {
  const auto at = [&voltages](std::int16_t node) {
    return node > 0 ? voltages.GetEntry(static_cast<numeric::SparseIndex>(node)) : Extended{0};
  };
  return at(GetNode(1)) - at(GetNode(3));
}

Extended JFET::BranchCurrent(const SparseRow& voltages) const {
  if (m_drainResistance == nullptr) return 0;
  const Extended current = m_drainResistance->BranchCurrent(voltages);
  return m_nChannel ? current : -current;
}

}  // namespace voltrace::devices
