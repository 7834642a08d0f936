// The delay and jitter of the delayed elements (DelVCVS, DelVCCS, DelCCCS, DelCCVS, DelSwitch) on top of their
// undelayed twins: the fields, the effective delay after jitter, the record tail (jitter stored from record
// version 259 on) and the text tags "De=" and "Ji=".
#pragma once

#include <cstdint>
#include <string>

#include "circuit/delay_fields.h"
#include "circuit/line_arguments.h"
#include "circuit/object_stream.h"
#include "devices/delay_jitter.h"
#include "numeric/real48.h"

namespace voltrace::devices {

template <class Base>
class Delayed : public Base, public circuit::DelayFields {
 public:
  static constexpr std::uint16_t kRecordWithJitter = 259;

  Delayed() = default;
  explicit Delayed(const circuit::LineArguments& arguments)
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

  [[nodiscard]] circuit::DelayFields* AsDelayed() override { return this; }

  void SetDelay(numeric::Extended delay) override { m_delay = numeric::ClampTo48(delay); }
  void SetJitter(numeric::Extended jitter) override { m_jitter = numeric::ClampTo48(jitter); }
  void ApplyJitter(std::uint16_t modeWord, numeric::Extended sweepFraction) override {
    m_effectiveDelay = JitteredDelay(m_delay, m_jitter, modeWord, sweepFraction);
  }
  [[nodiscard]] numeric::Extended GetDelay() const override { return m_delay; }
  [[nodiscard]] numeric::Extended GetJitter() const override { return m_jitter; }
  [[nodiscard]] numeric::Extended GetEffectiveDelay() const override { return m_effectiveDelay; }

  void AppendTypeText(std::string& buffer, char separator) override {
    Base::AppendTypeText(buffer, separator);
    this->AppendTagIfSet(buffer, "De=", m_delay, separator);
    this->AppendTagIfSet(buffer, "Ji=", m_jitter, separator);
  }

 private:
  numeric::Extended m_delay = 0;
  numeric::Extended m_jitter = 0;
  numeric::Extended m_effectiveDelay = 0;
};

}  // namespace voltrace::devices
