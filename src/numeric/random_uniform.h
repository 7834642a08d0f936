// The one random sequence of the system: a 32-bit linear congruential generator (multiplier 134775813,
// increment 1) whose seed is 0 at start-up. Monte Carlo values, delay jitter and noise all draw from it in
// call order, so what is drawn depends only on what ran since start-up.
#pragma once

#include <cstdint>

#include "numeric/extended.h"

namespace voltrace::numeric {

// Uniform in [0, 1).
Extended RandomUniform();

// Restarts the sequence; for tests that need a known sequence.
void ResetRandomSequence(std::uint32_t seed = 0);

std::uint32_t RandomSeed();

}  // namespace voltrace::numeric
