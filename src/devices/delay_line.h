// DelayLine: the past control values of a delayed element during a transient, one per accepted time point.
// A line for delay d at step h holds n + 1 values, n = trunc((d - h/2) / h) (at most kMaxDelaySteps); the
// value Exchange returns at one time point is used in the solutions of the following step, so the element
// sees its control value n + 1 steps late.
//
//   DelayLine line(h, delay, x0, host);          // filled with x0; message 23 when the delay is cut
//   Extended delayed = line.Exchange(x);         // once per accepted time point
//   line.Rescale(ratio, host);                   // the step became h·ratio
#pragma once

#include <cstdint>
#include <vector>

#include "circuit/host.h"
#include "numeric/extended.h"

namespace voltrace::devices {

using numeric::Extended;

class DelayLine {
 public:
  static constexpr std::int32_t kMaxDelaySteps = 16378;

  DelayLine(Extended step, Extended delay, Extended initialValue, circuit::Host& host);

  // The value stored n positions earlier, replaced by x; with n = 0, x itself.
  Extended Exchange(Extended x);
  // Adapts the line to the step h·ratio: the stored values, in time order, are resampled linearly onto the
  // new length.
  void Rescale(Extended ratio, circuit::Host& host);

  [[nodiscard]] Extended Step() const { return m_step; }
  [[nodiscard]] Extended Delay() const { return m_delay; }
  [[nodiscard]] std::int32_t Length() const { return m_length; }
  [[nodiscard]] std::int32_t WritePosition() const { return m_position; }

 private:
  // n for the present step and delay, limited (message 23 when cut).
  [[nodiscard]] std::int32_t LengthFor(circuit::Host& host) const;

  Extended m_step;
  Extended m_delay;
  std::int32_t m_position = 0;
  std::int32_t m_length = 0;
  std::vector<Extended> m_values;
};

}  // namespace voltrace::devices
