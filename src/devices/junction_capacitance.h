// The charge storage of a semiconductor junction, placed across it by the composite devices (SpDiode, BJT,
// JFET). Two internal element classes without a netlist type of their own, each a capacitor whose charge-like
// quantity F(V) has a fixed shape carried in the polynomial coefficients c[1..3]:
//
//   DepletionCapacitance  F = c1·(1 - V/c2)^(-c3)   dF/dV = (c1·c3/c2)·(1 - V/c2)^(-c3-1)
//                         with c1 = Cj0·VJ/(M - 1), c2 = VJ, c3 = M - 1: dF/dV = Cj0·(1 - V/VJ)^(-M)
//   DiffusionCapacitance  F = c1·exp(c2·V)         dF/dV = c1·c2·exp(c2·V)
//                         with c1 = TT·IS, c2 = theta: dF/dV = TT·IS·theta·exp(theta·V)
//
// V = V(1) - V(2). Both behave as a Capacitor does: open plus GSurface in DC, the trapezoidal companion
// (conductance dF/dV scaled by 2/h beside a history current) in transient, omega·dF/dV at the operating point
// in AC. Outside [lower limit, upper limit] F continues along its tangent. The owning model sets c[1..3] and
// the limits after the part's own full DC stamp, which only puts in defaults.
#pragma once

#include <array>

#include "circuit/component.h"
#include "circuit/line_types.h"
#include "devices/stamp_sites.h"

namespace voltrace::devices {

using circuit::Extended;
using circuit::Host;
using circuit::PhaseContext;
using circuit::LineArguments;
using circuit::SparseMatrix;
using circuit::SparseRow;

class JunctionCapacitance : public circuit::Component {
 public:
  JunctionCapacitance() = default;
  explicit JunctionCapacitance(const LineArguments& arguments) : Component(arguments) {}
  // Never streamed; a capacitor as far as keywords go.
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCapacitor; }

  // The actual value, the defaults of the shape, then only the permanent GSurface conductance (not
  // recorded); the count is negated so that no Newton update runs in DC.
  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
  // In transient only (count positive): the law linearised at V, clamped as the class says.
  void NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                    bool& converged) override;
  void BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                      const PhaseContext& phase) override;
  void AdvanceHistory(SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  void RescaleStep(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // Removes the companion pair; the actual value becomes dF/dV at the (clamped) operating voltage.
  void PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // G := omega · actual value, the change stamped into the susceptance matrix.
  void StampReactive(SparseMatrix& imaginary, SparseMatrix& real, const PhaseContext& phase) override;
  // G·V + I + history.
  [[nodiscard]] Extended BranchCurrent(const SparseRow& voltages) const override;
  [[nodiscard]] Extended BranchCurrentRe(const SparseRow& real, const SparseRow& imaginary) const override;
  [[nodiscard]] Extended BranchCurrentIm(const SparseRow& real, const SparseRow& imaginary) const override;

  // The shape at V, from the present coefficients (no clamping).
  [[nodiscard]] virtual Extended Charge(Extended v) const = 0;
  [[nodiscard]] virtual Extended Capacitance(Extended v) const = 0;

  [[nodiscard]] Extended GetHistoryCurrent() const { return m_history; }

  // F and dF/dV at V, computed again only when V or a coefficient has changed since the last call: a junction
  // held at a limit (a forward-biased depletion capacitance) is read at the same voltage iteration after
  // iteration, and its law (a general power) is the dearest part of its update.
  struct Law {
    Extended charge;
    Extended capacitance;
  };
  [[nodiscard]] Law Evaluate(Extended v);

 protected:
  // Charge and Capacitance at V together, the same values they give apart; a shape whose two share a
  // transcendental factor computes it once.
  [[nodiscard]] virtual Law Shape(Extended v) const { return {Charge(v), Capacitance(v)}; }
  // The count, coefficients and limits the class starts every full DC stamp with.
  virtual void SetDefaultShape() = 0;
  // The voltage the Newton update evaluates the law at; clears `converged` when it limits the step.
  [[nodiscard]] virtual Extended NewtonVoltage(Extended v, Extended junctionVoltageLimit, bool& converged) const = 0;
  // The voltage the law is read at for a solved point (the start of a transient, the AC capacitance).
  [[nodiscard]] virtual Extended SolvedVoltage(Extended v) const = 0;

 private:
  Extended m_history = 0;
  StampSites m_sites;
  bool m_lawKept = false;
  Extended m_lawVoltage = 0;
  std::array<Extended, 3> m_lawCoefficients{};
  Law m_law{};
};

// Defaults: count 3, c1 = actual value, c2 = 1, c3 = 0.5, limits -20·c2 and 0.5·c3. The Newton update clamps
// V to [lower limit, upper limit].
class DepletionCapacitance final : public JunctionCapacitance {
 public:
  DepletionCapacitance() = default;
  explicit DepletionCapacitance(const LineArguments& arguments) : JunctionCapacitance(arguments) {}

  [[nodiscard]] Extended Charge(Extended v) const override;
  [[nodiscard]] Extended Capacitance(Extended v) const override;

 protected:
  void SetDefaultShape() override;
  [[nodiscard]] Extended NewtonVoltage(Extended v, Extended junctionVoltageLimit, bool& converged) const override;
  [[nodiscard]] Extended SolvedVoltage(Extended v) const override;
};

// Defaults: count 2, c1 = actual value, c2 = 0, limits -0.51 and 0.8. V is held at least at the lower limit;
// above, the Newton update limits its steps as the junction it sits across does (c2 is that junction's
// 1/(N·Vt)), and a solved point is read at its own voltage, so the charge follows the junction's current at
// any forward voltage; the upper limit is not applied.
class DiffusionCapacitance final : public JunctionCapacitance {
 public:
  DiffusionCapacitance() = default;
  explicit DiffusionCapacitance(const LineArguments& arguments) : JunctionCapacitance(arguments) {}

  [[nodiscard]] Extended Charge(Extended v) const override;
  [[nodiscard]] Extended Capacitance(Extended v) const override;

 protected:
  [[nodiscard]] Law Shape(Extended v) const override;
  void SetDefaultShape() override;
  [[nodiscard]] Extended NewtonVoltage(Extended v, Extended junctionVoltageLimit, bool& converged) const override;
  [[nodiscard]] Extended SolvedVoltage(Extended v) const override;
};

}  // namespace voltrace::devices
