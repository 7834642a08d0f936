// The delay and its jitter, shared by the signal generators and the delayed elements (the delayed controlled
// sources and the delayed switch). NetLine::AsDelayed reaches it; other lines answer null.
#pragma once

#include <cstdint>

#include "numeric/extended.h"

namespace voltrace::circuit {

class DelayFields {
 public:
  virtual void SetDelay(numeric::Extended delay) = 0;
  virtual void SetJitter(numeric::Extended jitter) = 0;
  // The effective delay for this run from the mode word's jitter bit and selection.
  virtual void ApplyJitter(std::uint16_t modeWord, numeric::Extended sweepFraction) = 0;
  [[nodiscard]] virtual numeric::Extended GetDelay() const = 0;
  [[nodiscard]] virtual numeric::Extended GetJitter() const = 0;
  // The delay after jitter.
  [[nodiscard]] virtual numeric::Extended GetEffectiveDelay() const = 0;

 protected:
  DelayFields() = default;
  DelayFields(const DelayFields&) = default;
  DelayFields& operator=(const DelayFields&) = default;
  ~DelayFields() = default;
};

}  // namespace voltrace::circuit
