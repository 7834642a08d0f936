#include "devices/delay_line.h"

#include <algorithm>
#include <cmath>

#include "circuit/string_table.h"
#include "numeric/real48.h"

namespace voltrace::devices {

DelayLine::DelayLine(Extended step, Extended delay, Extended initialValue, circuit::Host& host)
    : m_step(numeric::ClampTo48(step)), m_delay(numeric::ClampTo48(delay)) {
  m_length = LengthFor(host);
  m_values.assign(static_cast<std::size_t>(m_length) + 1, numeric::ClampTo48(initialValue));
}

std::int32_t DelayLine::LengthFor(circuit::Host& host) const {
  const Extended steps = std::trunc((m_delay - m_step / 2) / m_step);
  if (!(steps > 0)) return 0;
  if (steps > kMaxDelaySteps) {
    circuit::ShowMessage(host, circuit::StringId<23>(), circuit::box::kOk | circuit::box::kIconExclamation);
    return kMaxDelaySteps;
  }
  return static_cast<std::int32_t>(steps);
}

Extended DelayLine::Exchange(Extended x) {
  const Extended stored = numeric::ClampTo48(x);
  if (m_length == 0) {
    m_values[0] = stored;
    return stored;
  }
  const Extended out = m_values[static_cast<std::size_t>(m_position)];
  m_values[static_cast<std::size_t>(m_position)] = stored;
  if (++m_position >= m_length) m_position = 0;
  return out;
}

void DelayLine::Rescale(Extended ratio, circuit::Host& host) {
  m_step = numeric::ClampTo48(m_step * ratio);
  const std::int32_t oldLength = m_length;
  const std::int32_t newLength = LengthFor(host);
  // The n values in use, oldest first: the one Exchange returns next is at the write position.
  std::vector<Extended> ordered;
  const std::int32_t used = oldLength > 0 ? oldLength : 1;
  for (std::int32_t i = 0; i < used; ++i) {
    ordered.push_back(m_values[static_cast<std::size_t>(oldLength > 0 ? (m_position + i) % oldLength : 0)]);
  }
  m_values.assign(static_cast<std::size_t>(newLength) + 1, ordered.back());
  for (std::int32_t i = 0; i < newLength; ++i) {
    const Extended where = std::min<Extended>(static_cast<Extended>(i) * oldLength / newLength, used - 1);
    const auto below = static_cast<std::int32_t>(std::floor(where));
    const std::int32_t above = std::min(below + 1, used - 1);
    const Extended fraction = where - below;
    m_values[static_cast<std::size_t>(i)] =
        numeric::ClampTo48(ordered[static_cast<std::size_t>(below)] * (1 - fraction) +
                           ordered[static_cast<std::size_t>(above)] * fraction);
  }
  m_length = newLength;
  m_position = 0;
}

}  // namespace voltrace::devices
