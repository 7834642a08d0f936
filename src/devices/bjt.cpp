#include "devices/bjt.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "circuit/circuit_context.h"
#include "circuit/netlist.h"
#include "circuit/no_case.h"
#include "config/configuration.h"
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

// Every terminal keeps this much resistance beside the model's own, ohms.
constexpr Extended kTerminalResistance = 0.001L;
constexpr Extended kTransportIS = 1e-16L;
constexpr Extended kEmitterLeakN = 1.5L;
constexpr Extended kCollectorLeakN = 2;
constexpr Extended kTenDegreeFactor = 3;
constexpr Extended kForwardGain = 100.0L / 101.0L;
constexpr Extended kReverseGain = 0.5L;
constexpr Extended kGradingDefault = 0.33L;
constexpr Extended kPotentialDefault = 0.75L;
// The Early voltage that stands for none; a source weaker than Batcond / (2 · 10000 V) is parked.
constexpr Extended kNoEarlyVoltage = 1e15L;
constexpr Extended kSmallestEarlyVoltage = 10000;
// A leakage saturation current at least this large is a ratio to the transport one.
constexpr Extended kLeakRatioThreshold = 1;
constexpr Extended kGainOffset = 1e-20L;

// The keywords of a ".Model" line of kind "NPN" or "PNP", in test order: a keyword that begins another comes
// after it.
enum TransistorKeyword : int {
  kXCJC, kXTB, kISC, kISE, kCJE, kCJC, kCJS, kCCS, kMJE, kMJC, kVJE, kVJC, kXTI, kVAF, kVAR, kBF, kBR,
  kRB, kRE, kRC, kTF, kTR, kIS, kC4, kC2, kNF, kNE, kNR, kNC, kPT, kVA, kVB,
};

constexpr ModelParameter kTransistorModel[] = {
    {"XCJC", kXCJC, 0, 1},
    {"XTB", kXTB, -kModelBound, kModelBound},
    {"ISC", kISC, 0, kModelBound},
    {"ISE", kISE, 0, kModelBound},
    {"CJE", kCJE, kModelSmallest, kModelBound},
    {"CJC", kCJC, kModelSmallest, kModelBound},
    {"CJS", kCJS, kModelSmallest, kModelBound},
    {"CCS", kCCS, kModelSmallest, kModelBound},
    {"MJE", kMJE, 0, 1},
    {"MJC", kMJC, 0, 1},
    {"VJE", kVJE, kModelSmallest, kModelBound},
    {"VJC", kVJC, kModelSmallest, kModelBound},
    {"XTI", kXTI, kModelSmallest, kModelBound},
    {"VAF", kVAF, kModelSmallest, kModelBound},
    {"VAR", kVAR, kModelSmallest, kModelBound},
    {"BF", kBF, 0, kModelBound},
    {"BR", kBR, 0, kModelBound},
    {"RB", kRB, 0, kModelBound},
    {"RE", kRE, 0, kModelBound},
    {"RC", kRC, 0, kModelBound},
    {"TF", kTF, 0, kModelBound},
    {"TR", kTR, 0, kModelBound},
    {"IS", kIS, 0, kModelBound},
    {"C4", kC4, 0, kModelBound},
    {"C2", kC2, 0, kModelBound},
    {"NF", kNF, kModelSmallest, kModelBound},
    {"NE", kNE, kModelSmallest, kModelBound},
    {"NR", kNR, kModelSmallest, kModelBound},
    {"NC", kNC, kModelSmallest, kModelBound},
    {"PT", kPT, kModelSmallest, kModelBound},
    {"VA", kVA, kModelSmallest, kModelBound},
    {"VB", kVB, kModelSmallest, kModelBound},
};

// A part and the transistor pins it joins for an NPN transistor: two-pin parts pins 1 and 2, the controlled
// sources their output pins then their control pins.
struct Wiring {
  Component* part;
  std::array<int, 4> pins;
};

// The current gain B / (B + 1), kept above 0 so that the temperature coefficient can be carried over.
Extended GainOf(Extended beta) { return (beta + kGainOffset) / (beta + 1); }

// A new gain on a current source, its temperature coefficient scaled by the change of 1 - gain.
void SetGain(CCCS& source, Extended beta) {
  const Extended old = source.GetValue();
  const Extended gain = GainOf(beta);
  if (source.GetTc1() != 0 && old < 1) source.SetTc1(source.GetTc1() * (1 - gain) / (1 - old));
  source.SetValue(gain);
}

}  // namespace

std::span<const ModelParameter> TransistorModelKeywords() { return kTransistorModel; }

bool BJT::BuildParts(const circuit::CircuitContext& context) {
  Parts().Clear();
  SecondParts().Clear();
  m_rb = m_re = m_rc = nullptr;
  m_df = m_dr = m_de = m_dc = nullptr;
  m_tf = m_tr = nullptr;
  m_cje = m_cjcInner = m_cjcOuter = nullptr;
  m_cjs = nullptr;
  m_af = m_ar = nullptr;
  m_early.fill(nullptr);
  m_area = GetValue() > kActivePartValue ? GetValue() : 1;
  m_npn = true;

  const std::uint16_t number = NextInternalNodeNumber();
  for (int pin = kBase; pin <= kReverseNode; ++pin) {
    SetPinName(pin, InternalNodeName(kInternalNodeTags[static_cast<std::size_t>(pin - kBase)], number));
  }

  bool made = true;
  const auto add = [&]<class T>(T*& slot, std::array<int, 4> pins, Extended value) {
    LineArguments arguments;
    arguments.name = GetName();
    arguments.temperature = GetStoredTemperature();
    for (std::size_t i = 0; i < pins.size() && pins[i] != 0; ++i) arguments.pins[i] = GetPinName(pins[i]);
    arguments.value = value;
    auto part = std::make_unique<T>(arguments);
    if (!made || !part->CompleteSetUp(context)) {
      made = false;
      return;
    }
    slot = part.get();
    made = AddPart(std::move(part));
  };

  const Extended batcond = context.configuration.numbers.Batcond();
  const Extended early = batcond / kNoEarlyVoltage / 2;
  const Extended terminal = kTerminalResistance / m_area + kTerminalResistance;
  add(m_rb, {2, kBase}, terminal);
  add(m_re, {kEmitter, 3}, terminal);
  add(m_rc, {kCollector, 1}, terminal);
  add(m_df, {kBase, kForwardNode}, m_area);
  add(m_dr, {kBase, kReverseNode}, m_area);
  add(m_de, {kBase, kEmitter}, m_area);
  add(m_dc, {kBase, kCollector}, m_area);
  add(m_tf, {kBase, kEmitter}, 0);
  add(m_tr, {kBase, kCollector}, 0);
  add(m_cje, {kBase, kEmitter}, 0);
  add(m_cjcInner, {kBase, kCollector}, 0);
  add(m_cjcOuter, {2, kCollector}, 0);
  add(m_cjs, {1, 3}, 0);
  add(m_af, {kReverseNode, kBase, kForwardNode, kEmitter}, kForwardGain);
  add(m_ar, {kForwardNode, kBase, kReverseNode, kCollector}, kReverseGain);
  add(m_early[kEF1], {kCollector, kEmitter, kCollector, kEmitter}, early);
  add(m_early[kEF2], {kCollector, kEmitter, kCollector, kReverseNode}, early);
  add(m_early[kEF3], {kCollector, kEmitter, kReverseNode, kEmitter}, early);
  add(m_early[kER1], {kEmitter, kCollector, kEmitter, kCollector}, early);
  add(m_early[kER2], {kEmitter, kCollector, kEmitter, kForwardNode}, early);
  add(m_early[kER3], {kEmitter, kCollector, kForwardNode, kCollector}, early);
  if (!made) return false;
  ResetParts();
  return true;
}

void BJT::ResetParts() {
  const Extended batcond = Context().configuration.numbers.Batcond();
  const Extended terminal = kTerminalResistance / m_area + kTerminalResistance;
  for (Resistor* r : {m_rb, m_re, m_rc}) r->SetValue(terminal);
  for (Diode* d : {m_df, m_dr, m_de, m_dc}) d->SetTenDegreeFactor(kTenDegreeFactor);
  m_df->SetIS(kTransportIS);
  m_df->SetN(1);
  m_dr->SetIS(kTransportIS);
  m_dr->SetN(1);
  m_de->SetIS(0);
  m_de->SetN(kEmitterLeakN);
  m_dc->SetIS(0);
  m_dc->SetN(kCollectorLeakN);
  for (Component* c : std::initializer_list<Component*>{m_tf, m_tr, m_cje, m_cjcInner, m_cjcOuter, m_cjs}) {
    c->SetValue(0);
  }
  m_af->SetValue(kForwardGain);
  m_af->SetTc1(0);
  m_ar->SetValue(kReverseGain);
  m_ar->SetTc1(0);
  for (VCCS* e : m_early) e->SetValue(batcond / kNoEarlyVoltage / 2);
  m_mje = m_mjc = ClampTo48(kGradingDefault);
  m_vje = m_vjc = ClampTo48(kPotentialDefault);
}

void BJT::ReadModel() {
  const circuit::NetLine* model = FindModelLine(*this);
  if (model == nullptr) return;
  const circuit::OptionalString& kind = model->GetKind();
  if (!kind) return;
  const bool npn = circuit::EqualNoCase(*kind, "NPN");
  if (!npn && !circuit::EqualNoCase(*kind, "PNP")) return;

  ResetParts();
  m_npn = npn;
  const circuit::OptionalString& parameters = model->GetModelName();
  if (!parameters) return;

  const Extended a = m_area;
  const Extended batcond = Context().configuration.numbers.Batcond();
  const auto setEarly = [this, batcond](int first, Extended volts) {
    for (int i = first; i < first + 3; ++i) m_early[static_cast<std::size_t>(i)]->SetValue(batcond / volts / 2);
  };
  const auto setTenDegree = [this](Extended factor) {
    for (Diode* d : {m_df, m_dr, m_de, m_dc}) d->SetTenDegreeFactor(factor);
  };
  ScanModelParameters(*parameters, kTransistorModel, [&](int keyword, Extended value) {
    switch (keyword) {
      case kXCJC: {
        const Extended total = m_cjcInner->GetValue() + m_cjcOuter->GetValue();
        m_cjcInner->SetValue(total * value);
        m_cjcOuter->SetValue(total * (1 - value));
        break;
      }
      case kXTB:
        m_af->SetTc1(value * (1 - m_af->GetValue()));
        m_ar->SetTc1(value * (1 - m_ar->GetValue()));
        break;
      case kISC: case kC4: m_dc->SetIS(value); break;
      case kISE: case kC2: m_de->SetIS(value); break;
      case kCJE: m_cje->SetValue(value * a); break;
      case kCJC: {
        const Extended total = m_cjcInner->GetValue() + m_cjcOuter->GetValue();
        const Extended inner = total > kActivePartValue ? m_cjcInner->GetValue() / total : 1;
        m_cjcInner->SetValue(value * a * inner);
        m_cjcOuter->SetValue(value * a * (1 - inner));
        break;
      }
      case kCJS: case kCCS: m_cjs->SetValue(value * a); break;
      case kMJE: m_mje = ClampTo48(value); break;
      case kMJC: m_mjc = ClampTo48(value); break;
      case kVJE: m_vje = ClampTo48(value); break;
      case kVJC: m_vjc = ClampTo48(value); break;
      case kXTI: case kPT: setTenDegree(value); break;
      case kVAF: case kVA: setEarly(kEF1, value); break;
      case kVAR: case kVB: setEarly(kER1, value); break;
      case kBF: SetGain(*m_af, value); break;
      case kBR: SetGain(*m_ar, value); break;
      case kRB: m_rb->SetValue(value / a + kTerminalResistance); break;
      case kRE: m_re->SetValue(value / a + kTerminalResistance); break;
      case kRC: m_rc->SetValue(value / a + kTerminalResistance); break;
      case kTF: m_tf->SetValue(value * a); break;
      case kTR: m_tr->SetValue(value * a); break;
      case kIS:
        m_df->SetIS(value);
        m_dr->SetIS(value);
        break;
      case kNF: m_df->SetN(value); break;
      case kNE: m_de->SetN(value); break;
      case kNR: m_dr->SetN(value); break;
      case kNC: m_dc->SetN(value); break;
      default: break;
    }
  });
  if (m_dc->GetIS() >= kLeakRatioThreshold) m_dc->SetIS(m_dc->GetIS() * m_dr->GetIS());
  if (m_de->GetIS() >= kLeakRatioThreshold) m_de->SetIS(m_de->GetIS() * m_df->GetIS());
}

void BJT::Wire() {
  const Wiring wiring[] = {
      {m_rb, {2, kBase}},
      {m_re, {kEmitter, 3}},
      {m_rc, {kCollector, 1}},
      {m_df, {kBase, kForwardNode}},
      {m_dr, {kBase, kReverseNode}},
      {m_de, {kBase, kEmitter}},
      {m_dc, {kBase, kCollector}},
      {m_tf, {kBase, kEmitter}},
      {m_tr, {kBase, kCollector}},
      {m_cje, {kBase, kEmitter}},
      {m_cjcInner, {kBase, kCollector}},
      {m_cjcOuter, {2, kCollector}},
      {m_cjs, {1, 3}},
      {m_af, {kReverseNode, kBase, kForwardNode, kEmitter}},
      {m_ar, {kForwardNode, kBase, kReverseNode, kCollector}},
      {m_early[kEF1], {kCollector, kEmitter, kCollector, kEmitter}},
      {m_early[kEF2], {kCollector, kEmitter, kCollector, kReverseNode}},
      {m_early[kEF3], {kCollector, kEmitter, kReverseNode, kEmitter}},
      {m_early[kER1], {kEmitter, kCollector, kEmitter, kCollector}},
      {m_early[kER2], {kEmitter, kCollector, kEmitter, kForwardNode}},
      {m_early[kER3], {kEmitter, kCollector, kForwardNode, kCollector}},
  };
  for (const Wiring& w : wiring) {
    std::array<int, 4> pins = w.pins;
    // PNP: each pair of pins (the two-pin parts' only pair, a source's output and control pairs) exchanged.
    if (!m_npn) {
      std::swap(pins[0], pins[1]);
      std::swap(pins[2], pins[3]);
    }
    for (int i = 0; i < 4 && pins[static_cast<std::size_t>(i)] != 0; ++i) {
      const int pin = pins[static_cast<std::size_t>(i)];
      w.part->SetNode(i + 1, GetNode(pin));
      w.part->SetPinName(i + 1, GetPinName(pin));
    }
  }
}

void BJT::UpdateActivity() {
  SetPartActive(*m_de, m_de->GetIS() > kActivePartValue);
  SetPartActive(*m_dc, m_dc->GetIS() > kActivePartValue);
  for (Component* c : std::initializer_list<Component*>{m_cje, m_cjcInner, m_cjcOuter, m_cjs, m_tf, m_tr}) {
    SetPartActive(*c, c->GetValue() > kActivePartValue);
  }
  const Extended weakest = Context().configuration.numbers.Batcond() / (2 * kSmallestEarlyVoltage);
  for (VCCS* e : m_early) SetPartActive(*e, e->GetValue() > weakest);
}

void BJT::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  if (m_df == nullptr) return;
  ReadModel();
  Wire();
  UpdateActivity();

  // The Early sources' coefficients of the last stamp would shift into a constant term.
  for (VCCS* e : m_early) e->SetPolyCount(0);
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  for (const auto& part : Parts().Lines()) part->StampDC(matrix, rhs, phase);

  if (m_tf->GetValue() > kActivePartValue) ShapeDiffusionCapacitance(*m_tf, *m_df);
  if (m_tr->GetValue() > kActivePartValue) ShapeDiffusionCapacitance(*m_tr, *m_dr);
  if (m_cje->GetValue() > kActivePartValue) ShapeDepletionCapacitance(*m_cje, m_vje, m_mje);
  for (DepletionCapacitance* c : {m_cjcInner, m_cjcOuter}) {
    if (c->GetValue() > kActivePartValue) ShapeDepletionCapacitance(*c, m_vjc, m_mjc);
  }
  // Each Early source delivers +-g·x² for x >= 0: the square terms of the product a·b, the first of each group
  // positive.
  for (int i = 0; i < kEarlySourceCount; ++i) {
    VCCS& e = *m_early[static_cast<std::size_t>(i)];
    const bool square = i == kEF1 || i == kER1;
    e.SetPolyCount(2);
    e.SetPolyCoef(0, 0);
    e.SetPolyCoef(1, 0);
    e.SetPolyCoef(2, square ? e.GetActualValue() : -e.GetActualValue());
    e.SetLowerLimit(0);
  }
}

Extended BJT::BranchVoltage(const SparseRow& voltages) const {
  const auto at = [&](std::int16_t node) {
    return node > 0 ? voltages.GetEntry(static_cast<numeric::SparseIndex>(node)) : Extended{0};
  };
  return at(GetNode(1)) - at(GetNode(3));
}

Extended BJT::BranchCurrent(const SparseRow& voltages) const {
  if (m_rc == nullptr) return 0;
  const Extended current = m_rc->BranchCurrent(voltages);
  return m_npn ? current : -current;
}

}  // namespace voltrace::devices
