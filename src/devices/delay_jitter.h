// The delay after jitter, shared by the delayed elements and the signal generators. With the jitter bit
// (0x40) of the mode word and a selection m: 1 delay + jitter, 2 delay - jitter, 3 (Monte Carlo)
// delay - |jitter|·(1 - 2u) with u a fresh number of the shared random sequence, 4..7
// delay - jitter·(1 - 2·fraction). A negative result is 0; without the bit or with m = 0 it is the delay.
#pragma once

#include <cstdint>

#include "numeric/extended.h"

namespace voltrace::devices {

[[nodiscard]] numeric::Extended JitteredDelay(numeric::Extended delay, numeric::Extended jitter,
                                              std::uint16_t modeWord, numeric::Extended sweepFraction);

}  // namespace voltrace::devices
