/*
 * Puts resistors, conductances, capacitors and inductors into the circuit equations as a
 * conductance and a current, and carries them from DC through Newton passes and time steps to
 * small-signal analysis. StampDC must come first: it settles the value and leaves the law's
 * coefficients integrated, the form EvaluateLaw expects. Later calls stamp differences against the
 * recorded pair, so record and matrix have to change together. Capacitor and Inductor keep a
 * history current outside that pair. The sign of their polynomial count switches the law: StampDC
 * turns it off, BeginTransient and PrepareAC turn it on.
 */
#include "devices/passive.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>

#include "circuit/circuit_context.h"
#include "circuit/no_case.h"
#include "config/configuration.h"
#include "devices/model_parameters.h"
#include "devices/charge_companion.h"
#include "devices/susceptance.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::devices {

namespace {

using circuit::Component;

// The least magnitude of slope that CurrentControlledUpdate divides by; it caps the stamped
// conductance at 1e20.
constexpr Extended kMinimumDerivative = 1e-20L;
// The lower bound of the R, C and L keywords. It shuts out zero and negative multipliers: "R=0" is
// ignored, and the multiplier stays 1.
constexpr Extended kMinimumMultiplier = 1e-20L;

const config::NumericDefaults& Numbers(const Component& component) {
  return component.Context().configuration.numbers;
}

// --- .Model lines of kind RES, CAP and IND -----------------------------------------------------------------

enum ModelTarget : int { kTc1, kTc2, kTce, kCoefficient2, kCoefficient3, kMultiplier };

// Both signs are allowed, since a value may fall as well as rise with temperature or with its
// control value.
constexpr ModelParameter Coefficient(std::string_view word, ModelTarget target) {
  return {word, target, -kModelBound, kModelBound};
}

// In test order: the one-letter multiplier comes last.
constexpr std::array<ModelParameter, 4> kResistorModel{{
    Coefficient("TC1", kTc1), Coefficient("TC2", kTc2), Coefficient("TCE", kTce),
    {"R", kMultiplier, kMinimumMultiplier, kModelBound}}};
// VC1 and VC2 go to coefficients 2 and 3, because coefficient 1 is the constant term that
// ReadModel sets to 1: C(v) = C·(1 + VC1·v + VC2·v^2).
constexpr std::array<ModelParameter, 6> kCapacitorModel{{
    Coefficient("TC1", kTc1), Coefficient("TC2", kTc2), Coefficient("TCE", kTce),
    Coefficient("VC1", kCoefficient2), Coefficient("VC2", kCoefficient3),
    {"C", kMultiplier, kMinimumMultiplier, kModelBound}}};
// IL1 and IL2 do for the branch current what VC1 and VC2 do for the capacitor's voltage.
constexpr std::array<ModelParameter, 6> kInductorModel{{
    Coefficient("TC1", kTc1), Coefficient("TC2", kTc2), Coefficient("TCE", kTce),
    Coefficient("IL1", kCoefficient2), Coefficient("IL2", kCoefficient3),
    {"L", kMultiplier, kMinimumMultiplier, kModelBound}}};

// The two fields are independent: a line of another kind, or one without parameter text, gives
// exists = true with multiplier 1, and its mere existence keeps EvaluateValue from reading the
// model name as a polynomial.
struct ModelReading {
  bool exists = false;  // a ".Model" line of the element's model name exists (of any kind)
  Extended multiplier = 1;
};

// Looks up the element's ".Model" line; one of `kind` with parameter text replaces the temperature
// coefficients (and, for reactive elements, restarts the coefficients at 1, 0, 0) and gives the multiplier.
ModelReading ReadModel(Component& component, std::string_view kind, std::span<const ModelParameter> keywords,
                       bool reactive) {
  ModelReading reading;
  const circuit::NetLine* model = FindModelLine(component);
  if (model == nullptr) return reading;
  reading.exists = true;
  const circuit::OptionalString& modelKind = model->GetKind();
  const circuit::OptionalString& parameters = model->GetModelName();
  if (!modelKind || !circuit::EqualNoCase(*modelKind, kind) || !parameters) return reading;

  // Cleared before the scan, so a keyword absent from the text counts as zero instead of keeping
  // what the element held before.
  component.SetTc1(0);
  component.SetTc2(0);
  component.SetTce(0);
  if (reactive) {
    component.SetPolyCoef(1, 1);
    component.SetPolyCoef(2, 0);
    component.SetPolyCoef(3, 0);
    // Count 0 leaves the element linear unless the scan below finds a second or third coefficient.
    component.SetPolyCount(0);
  }

  ScanModelParameters(*parameters, keywords, [&](int tag, Extended number) {
    switch (tag) {
      case kTc1: component.SetTc1(number); break;
      case kTc2: component.SetTc2(number); break;
      case kTce: component.SetTce(number); break;
      case kCoefficient2:
        component.SetPolyCoef(2, number);
        // The count is only ever raised here, so VC2 written ahead of VC1 still ends at 3. VC2
        // alone also gives 3, with coefficient 2 left at 0.
        if (component.GetPolyCount() < 2) component.SetPolyCount(2);
        break;
      case kCoefficient3:
        component.SetPolyCoef(3, number);
        if (component.GetPolyCount() < 3) component.SetPolyCount(3);
        break;
      case kMultiplier: reading.multiplier = number; break;
      default: break;
    }
  });
  return reading;
}

// The value part of the full DC stamp of Resistor, Capacitor and Inductor: model, actual value, polynomial;
// the coefficients end up integrated.
void EvaluateValue(Component& component, std::string_view kind, std::span<const ModelParameter> keywords,
                   bool reactive, const PhaseContext& phase) {
  // Read ahead of ComputeActualValue, which is handed the analysis temperature, so that the
  // model's temperature coefficients are already in place.
  const ModelReading model = ReadModel(component, kind, keywords, reactive);
  component.ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  component.SetLastValue(0);
  component.SetActualValue(component.GetActualValue() * model.multiplier);
  // The model name doubles as polynomial text: it is parsed as such only if no ".Model" line bears
  // that name.
  if (component.GetModelName() && !model.exists) component.ParsePolynomial(*phase.host);
  // Model coefficients are relative to the element's value, so they are scaled after the
  // multiplier is in. With C = 2 uF and VC1 = 0.1, {1, 0.1} becomes {2 uF, 0.2 uF}, and
  // integration then makes it {2 uF, 0.1 uF}. Coefficients parsed from polynomial text are not
  // scaled.
  if (reactive && model.exists) ScalePolynomial(component, component.GetActualValue());
  IntegratePolynomial(component);
}

// 1 / r, with a zero r standing for the ideal short of conductance Batcond.
Extended ShortGuardedReciprocal(const Component& component, Extended r) {
  return r == 0 ? Numbers(component).Batcond() : 1 / r;
}

// Replaces i = F(v) by its tangent at the clamped control value: G = F'(x), I = F(x) - x·F'(x).
// For F = 2x + x^2 at x = 3 the slope is 8 and the value 15, so I = -9 and 8·3 - 9 gives 15 again.
// With a count of zero or less, the pair and converged stay untouched.
void VoltageControlledUpdate(Component& component, SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                             bool& converged) {
  if (component.GetPolyCount() <= 0) return;
  const LawPoint point = EvaluateLaw(component, component.ControlValue(solution));
  StampChange(component, matrix, rhs, point.slope, point.value - point.x * point.slope);
  TestConvergence(component, point.x, converged);
}

// The law V(i) of a resistor (or flux of an inductor) linearised at the present branch current G·V + I:
// i = V / Rd + (x - Vp / Rd). Converges on the change of the companion current between steps.
void CurrentControlledUpdate(Component& component, SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                             bool& converged) {
  if (component.GetPolyCount() <= 0) return;
  const Extended oldCurrent = component.GetCompanionCurrent();
  const LawPoint point =
      EvaluateLaw(component, component.GetCompanionConductance() * component.BranchVoltage(solution) + oldCurrent);
  Extended rd = point.slope;
  // Keeps the sign of a nearly flat slope and takes an exact zero as positive, so the two
  // divisions below stay finite.
  if (std::fabs(rd) < kMinimumDerivative) rd = rd < 0 ? -kMinimumDerivative : kMinimumDerivative;
  // For V = 10i + i^2 at i = 2 the slope is 14 and the value 24: G = 1/14 and I = 2 - 24/14, so
  // that 24 V across the pins gives back 2 A.
  const Extended current = point.x - point.value / rd;
  StampChange(component, matrix, rhs, 1 / rd, current);
  TestConvergence(component, current - oldCurrent, converged);
}

// Multiplies first and divides second, the same order BeginTransient uses on the actual value, so
// equal numbers round alike. A negated count makes the loop do nothing, hence MakeCountPositive
// has to run before it.
void MultiplyThenDividePolynomial(Component& component, Extended multiplier, Extended divisor) {
  for (int i = 1; i <= component.GetPolyCount() && i <= Component::kMaxPolyCoefficients; ++i) {
    component.SetPolyCoef(i, component.GetPolyCoef(i) * multiplier / divisor);
  }
}

// Used when the step changes: the coefficients carry 2/h, so a step twice as long halves them.
void DividePolynomial(Component& component, Extended divisor) {
  for (int i = 1; i <= component.GetPolyCount() && i <= Component::kMaxPolyCoefficients; ++i) {
    component.SetPolyCoef(i, component.GetPolyCoef(i) / divisor);
  }
}

// Has no effect on a count that is already positive, so callers need not know whether the law was
// off.
void MakeCountPositive(Component& component) {
  component.SetPolyCount(static_cast<std::int16_t>(std::abs(component.GetPolyCount())));
}

// Turns the law off without losing its length: 3 becomes -3, and the updates return at once. It
// must follow the integration, whose loop would skip a negative count; a second call would turn
// the law on again.
void NegateCount(Component& component) {
  component.SetPolyCount(static_cast<std::int16_t>(-component.GetPolyCount()));
}

}  // namespace

// These three spans view arrays of static storage, so they stay valid for the whole run.
std::span<const ModelParameter> ResistorModelKeywords() { return kResistorModel; }
std::span<const ModelParameter> CapacitorModelKeywords() { return kCapacitorModel; }
std::span<const ModelParameter> InductorModelKeywords() { return kInductorModel; }

// --- polynomial helpers ----------------------------------------------------------------------------------

Extended ClampToLimits(const Component& component, Extended x) {
  // The lower limit is applied last and therefore wins if the two limits are crossed.
  if (x > component.GetUpperLimit()) x = component.GetUpperLimit();
  if (x < component.GetLowerLimit()) x = component.GetLowerLimit();
  return x;
}

// With a negated or zero count this gives slope 0 and value 0, not the linear law; callers test
// the count first or use the overload below.
LawPoint EvaluateLaw(const Component& component, Extended controlValue) {
  return EvaluateLaw(component, controlValue, component.GetPolyCount());
}

LawPoint EvaluateLaw(const Component& component, Extended controlValue, int count) {
  LawPoint point;
  const Extended x = ClampToLimits(component, controlValue);
  point.x = x;
  // Taking powers of |x| makes the value odd and the slope even: with c = {2, 1}, x = 3 gives
  // slope 8 and value 15, while x = -3 gives 8 and -15.
  const Extended base = component.GetPolySymmetric() != 0 ? std::fabs(x) : x;
  Extended power = 1;  // base^(i-1)
  for (int i = 1; i <= count && i <= Component::kMaxPolyCoefficients; ++i) {
    const Extended c = component.GetPolyCoef(i);
    point.slope += i * c * power;
    point.value += c * power * x;
    power *= base;
  }
  return point;
}

// Inside the limits x equals point.x and this is just F(x). For F = 2x + x^2 with an upper limit
// of 3, x = 4 gives 15 + 8·1 = 23.
Extended ExtendedLawValue(const LawPoint& point, Extended x) { return point.value + point.slope * (x - point.x); }

// Turns {6, 4, 3} into {6, 2, 1}. It must run once for each fresh set of coefficients, since a
// second pass would divide them again.
void IntegratePolynomial(Component& component) {
  for (int i = 1; i <= component.GetPolyCount() && i <= Component::kMaxPolyCoefficients; ++i) {
    component.SetPolyCoef(i, component.GetPolyCoef(i) / i);
  }
}

void ScalePolynomial(Component& component, Extended factor) { MultiplyThenDividePolynomial(component, factor, 1); }

Extended RescaleChargeCompanion(Component& component, SparseMatrix& matrix, SparseRow& rhs,
                                const SparseRow& solution, Extended stepRatio, Extended history) {
  const Extended v = component.BranchVoltage(solution);
  const Extended g = component.GetCompanionConductance();
  const Extended i = component.GetCompanionCurrent();
  const Extended newG = g / stepRatio;
  const Extended newI = i / stepRatio;
  // Chosen so that G·v + I + history is the same before and after. With g = 4, i = 0, history =
  // -3, v = 1 and ratio 2, newG is 2 and the new history -1: the sum stays 1.
  const Extended newHistory = history - (newG - g) * v - (newI - i);
  component.StampGI(matrix, rhs, newG - g, (newHistory - history) + (newI - i));
  component.SetCompanionConductance(newG);
  component.SetCompanionCurrent(newI);
  return newHistory;
}

// Uses the recorded pair, so what was stamped without being recorded, such as the capacitor's
// GSurface, stays. Zeroing the record matters too: StampReactive stamps changes against it into
// another matrix, which holds nothing of this pair.
void RemoveCompanionPair(Component& component, SparseMatrix& matrix, SparseRow& rhs) {
  component.StampI(rhs, -component.GetCompanionCurrent());
  component.SetCompanionCurrent(0);
  component.StampG(matrix, -component.GetCompanionConductance());
  component.SetCompanionConductance(0);
}

// --- Resistor --------------------------------------------------------------------------------------------

void Resistor::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  EvaluateValue(*this, "RES", kResistorModel, false, phase);
  // This first stamp is linear even when a polynomial exists; NewtonUpdate then swaps in the law
  // by stamping the difference.
  const Extended g = ShortGuardedReciprocal(*this, GetActualValue());
  SetCompanionConductance(g);
  SetCompanionCurrent(0);
  StampGI(matrix, rhs, g, 0);
}

void Resistor::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext&,
                            bool& converged) {
  CurrentControlledUpdate(*this, matrix, rhs, solution, converged);
}

Extended Resistor::ControlValue(const SparseRow& voltages) const { return BranchCurrent(voltages); }

// --- Conductance -----------------------------------------------------------------------------------------

void Conductance::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  SetLastValue(0);
  const Extended g = GetActualValue();
  SetCompanionConductance(g);
  SetCompanionCurrent(0);
  StampGI(matrix, rhs, g, 0);
  // There is no ".Model" lookup for a conductance: its model name is taken directly as polynomial
  // text.
  if (GetModelName()) ParsePolynomial(*phase.host);
  IntegratePolynomial(*this);
}

void Conductance::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext&,
                               bool& converged) {
  VoltageControlledUpdate(*this, matrix, rhs, solution, converged);
}

// --- Capacitor -------------------------------------------------------------------------------------------

void Capacitor::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  EvaluateValue(*this, "CAP", kCapacitorModel, true, phase);
  SetCompanionConductance(0);
  SetCompanionCurrent(0);
  m_history = 0;
  // GSurface is never recorded, so it stays across the capacitor for the whole analysis.
  StampGI(matrix, rhs, Numbers(*this).GSurface(), 0);
  NegateCount(*this);
}

void Capacitor::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext&,
                             bool& converged) {
  VoltageControlledUpdate(*this, matrix, rhs, solution, converged);
}

// Trapezoidal companion of i = dQ/dt: i(n+1) = (2/h)(Q(n+1) - Q(n)) - i(n). Actual value and coefficients
// carry the factor 2/h, so "charge" below is (2/h)·Q.
void Capacitor::BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                               const PhaseContext& phase) {
  SetActualValue(GetActualValue() * 2 / phase.step);
  // Has to precede the scaling, which would skip the coefficients while the count is still
  // negated.
  MakeCountPositive(*this);
  MultiplyThenDividePolynomial(*this, 2, phase.step);
  const Extended v0 = BranchVoltage(solution);
  Extended geq = GetActualValue();
  Extended charge = geq * v0;
  if (GetPolyCount() > 0) {
    const LawPoint point = EvaluateLaw(*this, v0);
    geq = point.slope;
    // EvaluateLaw clamps its control value, so the charge at a v0 beyond the limits is carried on
    // along the tangent.
    charge = ExtendedLawValue(point, v0);
  }
  StartChargeCompanion(*this, m_history, matrix, rhs, geq, charge, v0);
}

void Capacitor::AdvanceHistory(SparseRow& rhs, const SparseRow& solution, const PhaseContext&) {
  AdvanceChargeHistory(*this, m_history, m_sites, rhs, solution);
}

void Capacitor::RescaleStep(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                            const PhaseContext& phase) {
  // Value and coefficients both contain 2/h and must follow the new step together, or the next
  // Newton update would evaluate the law for the old one.
  SetActualValue(GetActualValue() / phase.stepRatio);
  DividePolynomial(*this, phase.stepRatio);
  m_history = RescaleChargeCompanion(*this, matrix, rhs, solution, phase.stepRatio, m_history);
}

void Capacitor::PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext&) {
  RemoveCompanionPair(*this, matrix, rhs);
  MakeCountPositive(*this);
  // The coefficients are integrated, so the slope is the capacitance at the operating point: {2
  // uF, 0.1 uF} at 5 V gives 2 + 2·0.1·5 = 3 uF.
  if (GetPolyCount() > 0) SetActualValue(EvaluateLaw(*this, ControlValue(solution)).slope);
}

void Capacitor::StampReactive(SparseMatrix& imaginary, SparseMatrix&, const PhaseContext& phase) {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  StampSusceptance(*this, m_reactiveSites, n1, n2, imaginary, phase.angularFrequency * GetActualValue());
}

Extended Capacitor::BranchCurrent(const SparseRow& voltages) const {
  // The history current is stamped but is not part of the recorded pair, so it has to be added
  // here.
  return Component::BranchCurrent(voltages) + m_history;
}

Extended Capacitor::BranchCurrentRe(const SparseRow&, const SparseRow& imaginary) const {
  return SusceptanceCurrentRe(*this, imaginary);
}

Extended Capacitor::BranchCurrentIm(const SparseRow& real, const SparseRow&) const {
  return SusceptanceCurrentIm(*this, real);
}

// --- Inductor --------------------------------------------------------------------------------------------

void Inductor::StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) {
  EvaluateValue(*this, "IND", kInductorModel, true, phase);
  const Extended batcond = Numbers(*this).Batcond();
  // Recorded, unlike the capacitor's GSurface, so that BeginTransient and PrepareAC can take the
  // short out again.
  SetCompanionConductance(batcond);
  SetCompanionCurrent(0);
  m_history = 0;
  StampGI(matrix, rhs, batcond, 0);
  NegateCount(*this);
}

void Inductor::NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext&,
                            bool& converged) {
  CurrentControlledUpdate(*this, matrix, rhs, solution, converged);
}

// Trapezoidal companion of v = dΦ/dt: i(n+1) = i(n) + (v(n+1) + v(n)) / Req with Req = 2L/h; the history
// current holds i(n) + v(n) / Req.
void Inductor::BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                              const PhaseContext& phase) {
  SetActualValue(GetActualValue() * 2 / phase.step);
  MakeCountPositive(*this);
  MultiplyThenDividePolynomial(*this, 2, phase.step);
  // The DC current through the short; it must be taken before the conductance is overwritten
  // below.
  const Extended i0 = GetCompanionConductance() * BranchVoltage(solution);
  Extended req = GetActualValue();
  Extended flux = req * i0;
  if (GetPolyCount() > 0) {
    const LawPoint point = EvaluateLaw(*this, i0);
    req = point.slope;
    flux = ExtendedLawValue(point, i0);
  }
  const Extended oldG = GetCompanionConductance();
  const Extended oldI = GetCompanionCurrent();
  const Extended oldHistory = m_history;
  const Extended g = ShortGuardedReciprocal(*this, req);
  SetCompanionConductance(g);
  m_history = i0;
  // The offset of the tangent from a straight law. A linear inductor has flux = req·i0 and gets 0;
  // for 2i + i^2 at i0 = 3, req is 8, flux 15 and I = 3 - 15/8 = 1.125.
  SetCompanionCurrent(req == 0 ? Extended{0} : i0 - flux / req);
  StampGI(matrix, rhs, g - oldG, (m_history - oldHistory) - oldI + GetCompanionCurrent());
}

void Inductor::AdvanceHistory(SparseRow& rhs, const SparseRow& solution, const PhaseContext&) {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  const Extended v = NodeDifference(solution, n1, n2);
  Extended req = GetActualValue();
  // ControlValue includes m_history, so the slope is taken before the history is replaced.
  if (GetPolyCount() > 0) req = EvaluateLaw(*this, ControlValue(solution)).slope;
  // Twice v / Req: one share completes the current of this step, the other prepares the next. With
  // history 1, v = 4 and Req = 8 the current is 1.5 and the new history 2, which is 1.5 + 0.5.
  const Extended history = m_history + (req == 0 ? 2 * v * Numbers(*this).Batcond() : 2 * v / req);
  StampIAt(m_sites, n1, n2, rhs, history - m_history);
  m_history = history;
}

void Inductor::RescaleStep(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) {
  SetActualValue(GetActualValue() / phase.stepRatio);
  DividePolynomial(*this, phase.stepRatio);
  const Extended v = BranchVoltage(solution);
  const Extended g = GetCompanionConductance();
  const Extended i = GetCompanionCurrent();
  // The conductance is h/2L, so it grows with the step, where a capacitor's shrinks.
  const Extended newG = phase.stepRatio * g;
  const Extended newI = phase.stepRatio * i;
  const Extended history = m_history + (newG - g) * v - (newI - i);
  StampGI(matrix, rhs, newG - g, (history - m_history) + (newI - i));
  SetCompanionConductance(newG);
  SetCompanionCurrent(newI);
  m_history = history;
}

void Inductor::PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext&) {
  // Read first, because removing the pair zeroes the conductance this current is computed from.
  const Extended current = ControlValue(solution);
  RemoveCompanionPair(*this, matrix, rhs);
  MakeCountPositive(*this);
  if (GetPolyCount() > 0) SetActualValue(EvaluateLaw(*this, current).slope);
}

void Inductor::StampReactive(SparseMatrix& imaginary, SparseMatrix&, const PhaseContext& phase) {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  const Extended reactance = phase.angularFrequency * GetActualValue();
  // Zero frequency or zero inductance would divide by zero; the ideal short stands in, negative
  // like the other inductive susceptances.
  StampSusceptance(*this, m_reactiveSites, n1, n2, imaginary, reactance == 0 ? -Numbers(*this).Batcond() : -1 / reactance);
}

Extended Inductor::BranchCurrent(const SparseRow& voltages) const {
  return Component::BranchCurrent(voltages) + m_history;
}

Extended Inductor::BranchCurrentRe(const SparseRow&, const SparseRow& imaginary) const {
  // The capacitor uses the same function; the negative sign of the recorded G makes the current
  // inductive.
  return SusceptanceCurrentRe(*this, imaginary);
}

Extended Inductor::BranchCurrentIm(const SparseRow& real, const SparseRow&) const {
  return SusceptanceCurrentIm(*this, real);
}

Extended Inductor::ControlValue(const SparseRow& voltages) const { return BranchCurrent(voltages); }

}  // namespace voltrace::devices
