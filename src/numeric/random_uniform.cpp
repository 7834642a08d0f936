#include "numeric/random_uniform.h"

namespace voltrace::numeric {

namespace {
std::uint32_t g_seed = 0;
}

Extended RandomUniform() {
  g_seed = g_seed * 134775813u + 1u;
  const auto asSigned = static_cast<std::int32_t>(g_seed);
  return (static_cast<Extended>(asSigned) + 2147483648.0L) / 4294967296.0L;
}

void ResetRandomSequence(std::uint32_t seed) { g_seed = seed; }

std::uint32_t RandomSeed() { return g_seed; }

}  // namespace voltrace::numeric
