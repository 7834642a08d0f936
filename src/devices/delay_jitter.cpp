#include "devices/delay_jitter.h"

#include <cmath>

#include "circuit/net_line.h"
#include "numeric/random_uniform.h"
#include "numeric/real48.h"

namespace voltrace::devices {

numeric::Extended JitteredDelay(numeric::Extended delay, numeric::Extended jitter, std::uint16_t modeWord,
                                numeric::Extended sweepFraction) {
  const int selection = modeWord & circuit::mode::kSelectionMask;
  numeric::Extended effective = delay;
  if ((modeWord & circuit::mode::kJitter) != 0 && selection != 0) {
    switch (selection) {
      case 1: effective = delay + jitter; break;
      case 2: effective = delay - jitter; break;
      case 3: effective = delay - std::fabs(jitter) * (1 - 2 * numeric::RandomUniform()); break;
      default: effective = delay - jitter * (1 - 2 * sweepFraction); break;
    }
  }
  if (effective < 0) effective = 0;
  return numeric::ClampTo48(effective);
}

}  // namespace voltrace::devices
