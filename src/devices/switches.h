// Switches and delayed sources as netlist lines. Switch (109): the switched conductance between pins 1 and 2,
// controlled by V(3) - V(4) against the threshold (its value). The delayed forms DelVCVS (117), DelVCCS (120),
// DelSwitch (121), DelCCCS (124) and DelCCVS (125) add a delay ("De=") and a jitter ("Ji=", stored from record
// version 259 on) to their undelayed twins.
#pragma once

#include <cmath>
#include <memory>

#include "circuit/line_types.h"
#include "circuit/object_stream.h"
#include "devices/delay_jitter.h"
#include "devices/delay_line.h"
#include "devices/sources.h"
#include "numeric/real48.h"

namespace voltrace::devices {

class Switch : public circuit::Component {
 public:
  Switch() = default;
  explicit Switch(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kSwitch; }
  [[nodiscard]] int PinCount() const override { return 4; }

  // Gon := Batcond, Goff := GSurface, half-width := 0 (none of them is stored).
  [[nodiscard]] bool CompleteSetUp(const circuit::CircuitContext& context) override;

  // The off conductance between pins 1 and 2; the last control value becomes 0.
  void StampDC(SparseMatrix& matrix, SparseRow& rhs, std::uint16_t modeWord, Extended analysisTemperature,
               Extended sweepFraction, Host& host) override;
  // Gon above the band, Goff below it, linear across it; the band widens by 0.8 - junction limit (at least
  // TolAbsolute) while the iteration control has lowered the limit.
  void NewtonUpdate(Extended junctionVoltageLimit, SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                    bool& converged) override;
  // V(3) - V(4) - the threshold.
  [[nodiscard]] Extended ControlValue(const SparseRow& voltages) const override;

  [[nodiscard]] Extended GetOnConductance() const { return m_onConductance; }
  [[nodiscard]] Extended GetOffConductance() const { return m_offConductance; }
  [[nodiscard]] Extended GetHalfWidth() const { return m_halfWidth; }
  [[nodiscard]] Extended GetDelayedConductance() const { return m_delayedConductance; }
  void SetOnConductance(Extended g) { m_onConductance = numeric::ClampTo48(g); }
  void SetOffConductance(Extended g) { m_offConductance = numeric::ClampTo48(g); }
  void SetHalfWidth(Extended v) { m_halfWidth = numeric::ClampTo48(v); }
  void SetDelayedConductance(Extended g) { m_delayedConductance = numeric::ClampTo48(g); }

 protected:
  [[nodiscard]] Extended ConductanceAt(Extended x, Extended band) const;
  // Stamps g - G between pins 1 and 2 and records g.
  void StampConductance(SparseMatrix& matrix, Extended g);

 private:
  Extended m_onConductance = 0;
  Extended m_offConductance = 0;
  Extended m_delayedConductance = 0;
  Extended m_halfWidth = 0;
};

// The delay and jitter fields, their record tail and text tags, on top of an undelayed element class.
template <class Base>
class Delayed : public Base {
 public:
  static constexpr std::uint16_t kRecordWithJitter = 259;

  Delayed() = default;
  explicit Delayed(const LineArguments& arguments)
      : Base(arguments),
        m_delay(numeric::ClampTo48(arguments.delay)),
        m_jitter(numeric::ClampTo48(arguments.jitter)),
        m_effectiveDelay(m_delay) {}

  void Store(circuit::ObjectStream& stream) override {
    Base::Store(stream);
    stream.WriteReal(m_delay);
    stream.WriteReal(m_jitter);
  }

  [[nodiscard]] bool Load(circuit::ObjectStream& stream) override {
    if (!Base::Load(stream)) return false;
    m_delay = stream.ReadReal();
    m_jitter = this->RecordVersion() >= kRecordWithJitter ? stream.ReadReal() : 0;
    m_effectiveDelay = m_delay;
    return stream.Ok();
  }

  void SetDelay(Extended delay) override { m_delay = numeric::ClampTo48(delay); }
  void SetJitter(Extended jitter) override { m_jitter = numeric::ClampTo48(jitter); }
  void ApplyJitter(std::uint16_t modeWord, Extended sweepFraction) override {
    m_effectiveDelay = JitteredDelay(m_delay, m_jitter, modeWord, sweepFraction);
  }
  [[nodiscard]] Extended GetDelay() const override { return m_delay; }
  [[nodiscard]] Extended GetJitter() const override { return m_jitter; }
  [[nodiscard]] Extended GetEffectiveDelay() const override { return m_effectiveDelay; }

  void AppendTypeText(std::string& buffer, char separator) override {
    Base::AppendTypeText(buffer, separator);
    this->AppendTagIfSet(buffer, "De=", m_delay, separator);
    this->AppendTagIfSet(buffer, "Ji=", m_jitter, separator);
  }

 private:
  Extended m_delay = 0;
  Extended m_jitter = 0;
  Extended m_effectiveDelay = 0;
};

class DelVCVS final : public Delayed<VCVS> {
 public:
  using Delayed<VCVS>::Delayed;
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDelVCVS; }
};

class DelVCCS final : public Delayed<VCCS> {
 public:
  using Delayed<VCCS>::Delayed;
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDelVCCS; }
};

class DelCCCS final : public Delayed<CCCS> {
 public:
  using Delayed<CCCS>::Delayed;
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDelCCCS; }
};

class DelCCVS final : public Delayed<CCVS> {
 public:
  using Delayed<CCVS>::Delayed;
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDelCCVS; }
};

// In a transient with a delay above 1e-20 s the conductance follows the control value one delay earlier,
// taken once per accepted time point from its DelayLine; otherwise it is a Switch.
class DelSwitch final : public Delayed<Switch> {
 public:
  static constexpr Extended kMinimumDelay = 1e-20L;

  using Delayed<Switch>::Delayed;
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDelSwitch; }

  // The Switch stamp, the effective delay, and any line of an earlier transient discarded.
  void StampDC(SparseMatrix& matrix, SparseRow& rhs, std::uint16_t modeWord, Extended analysisTemperature,
               Extended sweepFraction, Host& host) override;
  void BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, Extended step,
                      Host& host) override;
  void AdvanceHistory(SparseRow& rhs, const SparseRow& solution) override;
  // Message 27 when the new step would need the line added or removed; the line is then left as it is.
  void RescaleStep(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, Extended stepRatio,
                   Host& host) override;
  // With a line: the delayed conductance, without a convergence test.
  void NewtonUpdate(Extended junctionVoltageLimit, SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                    bool& converged) override;

  [[nodiscard]] const DelayLine* Line() const { return m_line.get(); }

 private:
  Extended m_step = 0;
  std::unique_ptr<DelayLine> m_line;
};

}  // namespace voltrace::devices
