// Independent and controlled sources: CVSource (102) and CCSource (103) between pins 1 and 2; the controlled
// sources VCCS (108), VCVS (116), CCCS (118) and CCVS (119) with output pins 1, 2 and control pins 3, 4;
// SquareLaw (110), two pins. All use the common component record.
//
// The equations stay purely nodal: a voltage source is a Norton source with the output conductance Batcond
// (configuration), and a current-controlled source senses its control current through a Batcond short
// between pins 3 and 4. A controlled source's G is a transconductance, from the control pins onto the output
// pins; its output current is c[0] + G·x (or the polynomial c[0] + c[1]·x + c[2]·x^2 ... once Newton updates
// run), x being V(3) - V(4), or Batcond·(V(3) - V(4)) for the current-controlled ones. None of these is
// reactive: their DC stamps stay through a transient, and in AC only the constant currents go.
#pragma once

#include "circuit/component.h"
#include "circuit/line_types.h"
#include "numeric/sparse_row.h"

namespace voltrace::devices {

using circuit::Extended;
using circuit::Host;
using circuit::PhaseContext;
using circuit::LineArguments;
using circuit::SparseMatrix;
using circuit::SparseRow;

// Pin 2 is E (the value, volts) above pin 1 at zero current: G := Batcond, I := E·Batcond.
class CVSource : public circuit::Component {
 public:
  CVSource() = default;
  explicit CVSource(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCVSource; }

  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
};

// J (the value, amperes) flows from pin 1 to pin 2 inside the source: G := 0, I := J.
class CCSource : public circuit::Component {
 public:
  CCSource() = default;
  explicit CCSource(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCCSource; }

  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
};

// The current K·V·|V| from pin 1 to pin 2 (K the value, A/V^2), V limited to +-sqrt(100 / K) so that the
// current stays within 100 A; beyond the limits the characteristic continues along its tangent.
class SquareLaw : public circuit::Component {
 public:
  SquareLaw() = default;
  explicit SquareLaw(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kSquareLaw; }

  // Records G = I = 0 but stamps the permanent GSurface conductance; sets the limits.
  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
  // Linearises at every Newton step, whatever the polynomial count.
  void NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                    bool& converged) override;
};

// A source with output pins 1, 2 and control pins 3, 4.
class ControlledSource : public circuit::Component {
 public:
  ControlledSource() = default;
  explicit ControlledSource(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] int PinCount() const override { return 4; }

  // The polynomial law of the control value through the transconductance stamps, while the count is positive.
  void NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase,
                    bool& converged) override;
  // Removes the companion current and the constant current c[0]; the transconductance stays.
  void PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase) override;
  // ControlValue·G + I + c[0], plus the output conductance's Batcond·BranchVoltage for voltage outputs.
  [[nodiscard]] Extended BranchCurrent(const SparseRow& voltages) const override;
  // V(3) - V(4); Batcond·(V(3) - V(4)), the current through the control short, for current control.
  [[nodiscard]] Extended ControlValue(const SparseRow& voltages) const override;

  // The transconductance forms: rows of pins 1 and 2, columns of pins 3 and 4 (+G at (1,3) and (2,4), -G at
  // (1,4) and (2,3)); -I at pin 1 and +I at pin 2. With current control G is multiplied by Batcond.
  void StampTransconductanceGI(SparseMatrix& matrix, SparseRow& rhs, Extended g, Extended i) const;
  void StampTransconductanceG(SparseMatrix& matrix, Extended g) const;

 protected:
  [[nodiscard]] virtual bool SensesCurrent() const { return false; }
  [[nodiscard]] virtual bool HasOutputConductance() const { return false; }
  [[nodiscard]] Extended Batcond() const;
  // The Batcond short between pins 3 and 4 that senses the control current.
  void StampControlShort(SparseMatrix& matrix) const;
  // Reads the polynomial text (coefficients times the actual value), shifts its constant term into c[0] and
  // stamps c[0] as a current between pins 1 and 2.
  void StampConstantTerm(SparseRow& rhs, Host& host);

 private:
  // StampTransconductanceGI at remembered entry positions, for the change of every Newton update.
  void StampTransconductanceGIAt(SparseMatrix& matrix, SparseRow& rhs, Extended g, Extended i);

  struct Sites {
    numeric::SparseRow::Cursor rhs1;
    numeric::SparseRow::Cursor rhs2;
    numeric::SparseRow::Cursor m13;
    numeric::SparseRow::Cursor m14;
    numeric::SparseRow::Cursor m23;
    numeric::SparseRow::Cursor m24;
  };
  Sites m_sites;
};

// Output current G·(V(3) - V(4)), G the value in siemens.
class VCCS : public ControlledSource {
 public:
  VCCS() = default;
  explicit VCCS(const LineArguments& arguments) : ControlledSource(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kVCCS; }

  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;
};

// V(2) - V(1) = gain·(V(3) - V(4)) at zero output current, as a Norton source of conductance Batcond.
class VCVS : public ControlledSource {
 public:
  VCVS() = default;
  explicit VCVS(const LineArguments& arguments) : ControlledSource(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kVCVS; }

  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;

 protected:
  [[nodiscard]] bool HasOutputConductance() const override { return true; }
};

// Output current gain·x, x the current from pin 3 to pin 4 through the control short.
class CCCS : public ControlledSource {
 public:
  CCCS() = default;
  explicit CCCS(const LineArguments& arguments) : ControlledSource(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCCCS; }

  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;

 protected:
  [[nodiscard]] bool SensesCurrent() const override { return true; }
};

// V(2) - V(1) = transresistance·x at zero output current, x the current through the control short.
class CCVS : public ControlledSource {
 public:
  CCVS() = default;
  explicit CCVS(const LineArguments& arguments) : ControlledSource(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCCVS; }

  void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase) override;

 protected:
  [[nodiscard]] bool SensesCurrent() const override { return true; }
  [[nodiscard]] bool HasOutputConductance() const override { return true; }
};

}  // namespace voltrace::devices
