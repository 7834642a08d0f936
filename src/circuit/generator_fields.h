// The fields of a signal generator beyond its component value: the waveshape and its timing, the modulation,
// and (from DelayFields) the delay with its jitter. NetLine::AsGenerator reaches it; other lines answer null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "circuit/delay_fields.h"
#include "numeric/extended.h"

namespace voltrace::circuit {

class GeneratorFields : public DelayFields {
 public:
  // The waveshape name as read from an old record; none once the record is loaded.
  [[nodiscard]] virtual const std::optional<std::string>& GetWaveshapeText() const = 0;
  [[nodiscard]] virtual std::uint16_t GetWaveshape() const = 0;
  virtual void SetWaveshapeText(std::optional<std::string> text) = 0;
  virtual void SetWaveshape(std::uint16_t waveshape) = 0;
  [[nodiscard]] virtual std::uint16_t GetModulation() const = 0;
  [[nodiscard]] virtual numeric::Extended GetModParameter() const = 0;
  [[nodiscard]] virtual numeric::Extended GetModDepth() const = 0;
  virtual void SetModulation(std::uint16_t kind) = 0;
  virtual void SetModParameter(numeric::Extended value) = 0;
  virtual void SetModDepth(numeric::Extended value) = 0;
  virtual void SetOffset(numeric::Extended value) = 0;
  virtual void SetRiseTime(numeric::Extended value) = 0;
  virtual void SetFallTime(numeric::Extended value) = 0;
  virtual void SetDutyFactor(numeric::Extended value) = 0;
  virtual void SetFrequency(numeric::Extended value) = 0;
  virtual void SetPhase(numeric::Extended value) = 0;
  [[nodiscard]] virtual numeric::Extended GetOffset() const = 0;
  [[nodiscard]] virtual numeric::Extended GetRiseTime() const = 0;
  [[nodiscard]] virtual numeric::Extended GetFallTime() const = 0;
  [[nodiscard]] virtual numeric::Extended GetDutyFactor() const = 0;
  [[nodiscard]] virtual numeric::Extended GetPhase() const = 0;
  [[nodiscard]] virtual numeric::Extended GetFrequency() const = 0;

 protected:
  GeneratorFields() = default;
  GeneratorFields(const GeneratorFields&) = default;
  GeneratorFields& operator=(const GeneratorFields&) = default;
  ~GeneratorFields() = default;
};

}  // namespace voltrace::circuit
