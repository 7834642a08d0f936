// The linear passive elements: Resistor (100, ohms), Conductance (101, siemens), Capacitor (104, farads) and
// Inductor (105, henries); two pins each, the common component record. Each may follow a polynomial law of
// its control value, and Resistor, Capacitor and Inductor read ".Model" lines of kind RES, CAP and IND.
//
// Every element is seen by the equations as its companion pair (G, I) between pins 1 and 2, current flowing
// from pin 1 to pin 2 inside the element; it remembers what it has stamped and stamps only the change after
// the full DC stamp. Reactive elements use the trapezoidal rule: in transient a capacitor is the conductance
// 2C/h and an inductor h/2L, each beside a history current that carries the integration state.
//
// The polynomial helpers below are shared with the sources and the semiconductor models.
#pragma once

#include <cmath>

#include "circuit/circuit_context.h"
#include "circuit/component.h"
#include "circuit/line_types.h"
#include "config/configuration.h"
#include "devices/stamp_sites.h"

namespace voltrace::devices {

using circuit::Extended;
using circuit::Host;
using circuit::PhaseContext;
using circuit::LineArguments;
using circuit::SparseMatrix;
using circuit::SparseRow;

// One point of a component's polynomial law. The coefficients c[1..count] are those of the integral
// F(x) = c[1]·x + c[2]·x^2 + ... (x^i becomes x·|x|^(i-1) with the symmetric flag).
struct LawPoint {
  Extended x = 0;      // the control value clamped to [lower limit, upper limit]
  Extended slope = 0;  // F'(x) = c[1] + Σ i·c[i]·x^(i-1)
  Extended value = 0;  // F(x)
};

// x limited to [lower limit, upper limit] of the component.
[[nodiscard]] Extended ClampToLimits(const circuit::Component& component, Extended x);

// The law at the control value, clamped to the component's limits.
[[nodiscard]] LawPoint EvaluateLaw(const circuit::Component& component, Extended controlValue);
// The same over the first `count` coefficients, whatever the stored count (which a disabled law keeps negated).
[[nodiscard]] LawPoint EvaluateLaw(const circuit::Component& component, Extended controlValue, int count);

// F extended beyond the limits along the tangent at the limit: F(xc) + F'(xc)·(x - xc).
[[nodiscard]] Extended ExtendedLawValue(const LawPoint& point, Extended x);

// The convergence test of the polynomial updates: clears converged when y moved by more than TolAbsolute and
// by more than 1/TolFractional of itself since the last control value; then records y as the last value.
inline void TestConvergence(circuit::Component& component, Extended y, bool& converged) {
  const config::NumericDefaults& numbers = component.Context().configuration.numbers;
  const Extended d = std::fabs(y - component.GetLastValue());
  if (d > numbers.TolAbsolute() && std::fabs(y) / d < numbers.TolFractional()) converged = false;
  component.SetLastValue(y);
}

// c[i] := c[i] / i for i = 1..count: the coefficients of the quantity become those of its integral.
void IntegratePolynomial(circuit::Component& component);

// Multiplies c[1..count] by factor.
void ScalePolynomial(circuit::Component& component, Extended factor);

// Stamps (g - G, i - I) between pins 1 and 2 and records g and i as the companion pair.
inline void StampChange(circuit::Component& component, SparseMatrix& matrix, SparseRow& rhs, Extended g,
                        Extended i) {
  const Extended dg = g - component.GetCompanionConductance();
  const Extended di = i - component.GetCompanionCurrent();
  if (dg != 0 || di != 0) component.StampGI(matrix, rhs, dg, di);
  component.SetCompanionConductance(g);
  component.SetCompanionCurrent(i);
}

// The same at the entry positions the element remembers; n1 and n2 are its pins' nodes.
inline void StampChange(circuit::Component& component, StampSites& sites, std::int16_t n1, std::int16_t n2,
                        SparseMatrix& matrix, SparseRow& rhs, Extended g, Extended i) {
  const Extended dg = g - component.GetCompanionConductance();
  const Extended di = i - component.GetCompanionCurrent();
  if (dg != 0 || di != 0) StampGIAt(sites, n1, n2, matrix, rhs, dg, di);
  component.SetCompanionConductance(g);
  component.SetCompanionCurrent(i);
}

// A charge-storing element's trapezoidal companion after the step changed by `stepRatio` (new / old): G and I
// are divided by it, the history current keeps the element's present current, and only the change is
// stamped. Returns the new history current.
[[nodiscard]] Extended RescaleChargeCompanion(circuit::Component& component, SparseMatrix& matrix, SparseRow& rhs,
                                              const SparseRow& solution, Extended stepRatio, Extended history);

// Takes the companion pair out of the matrix and the right-hand side (the move to the small-signal model).
void RemoveCompanionPair(circuit::Component& component, SparseMatrix& matrix, SparseRow& rhs);

class Resistor : public circuit::Component {
 public:
  Resistor() = default;
  explicit Resistor(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kResistor; }

  // G := 1 / actual value, I := 0.
  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
  // Current-controlled polynomial law, while the count is positive.
  void NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                    bool& converged) override;
  // The branch current.
  [[nodiscard]] Extended ControlValue(const SparseRow& voltages) const override;
};

class Conductance : public circuit::Component {
 public:
  Conductance() = default;
  explicit Conductance(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kConductance; }

  // G := actual value, I := 0; then the polynomial text.
  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
  // Voltage-controlled polynomial law, while the count is positive.
  void NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                    bool& converged) override;
};

class Capacitor final : public circuit::Component {
 public:
  Capacitor() = default;
  explicit Capacitor(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCapacitor; }

  // Open in DC: only the permanent GSurface conductance is stamped (and never recorded); the polynomial
  // count is negated so that no Newton update runs.
  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
  // Voltage-controlled law on the 2/h-scaled coefficients, while the count is positive (transient only).
  void NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                    bool& converged) override;
  void BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                      const PhaseContext& phase) override;
  void AdvanceHistory(SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  void RescaleStep(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // Removes the companion pair; the actual value becomes the small-signal capacitance.
  void PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // G := omega·C, the change stamped into the susceptance matrix.
  void StampReactive(SparseMatrix& imaginary, SparseMatrix& real, const PhaseContext& phase) override;
  // G·V + I + history.
  [[nodiscard]] Extended BranchCurrent(const SparseRow& voltages) const override;
  // jωC·V: Re = -G·V(im), Im = G·V(re).
  [[nodiscard]] Extended BranchCurrentRe(const SparseRow& real, const SparseRow& imaginary) const override;
  [[nodiscard]] Extended BranchCurrentIm(const SparseRow& real, const SparseRow& imaginary) const override;

  [[nodiscard]] Extended GetHistoryCurrent() const { return m_history; }

 private:
  Extended m_history = 0;
  StampSites m_sites;
  // Kept apart from m_sites: they point into the susceptance matrix.
  StampSites m_reactiveSites;
};

class Inductor final : public circuit::Component {
 public:
  Inductor() = default;
  explicit Inductor(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kInductor; }

  // A short of conductance Batcond in DC; the polynomial count is negated.
  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
  // Current-controlled law at G·V + I (without the history current), while the count is positive.
  void NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                    bool& converged) override;
  void BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                      const PhaseContext& phase) override;
  void AdvanceHistory(SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  void RescaleStep(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // Removes the companion pair and the Batcond short; the actual value becomes the small-signal inductance.
  void PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // G := -1 / (omega·L), the change stamped into the susceptance matrix.
  void StampReactive(SparseMatrix& imaginary, SparseMatrix& real, const PhaseContext& phase) override;
  // G·V + I + history.
  [[nodiscard]] Extended BranchCurrent(const SparseRow& voltages) const override;
  // V / (jωL) = jG·V: Re = -G·V(im), Im = G·V(re).
  [[nodiscard]] Extended BranchCurrentRe(const SparseRow& real, const SparseRow& imaginary) const override;
  [[nodiscard]] Extended BranchCurrentIm(const SparseRow& real, const SparseRow& imaginary) const override;
  // The branch current, history included.
  [[nodiscard]] Extended ControlValue(const SparseRow& voltages) const override;

  [[nodiscard]] Extended GetHistoryCurrent() const { return m_history; }

 private:
  Extended m_history = 0;
  StampSites m_sites;
  // Kept apart from m_sites: they point into the susceptance matrix.
  StampSites m_reactiveSites;
};

}  // namespace voltrace::devices
