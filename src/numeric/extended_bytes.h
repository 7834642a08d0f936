// Copies and zero tests of Extended values that leave the x87 unit out. An Extended moved through it costs an
// 80-bit load and an 80-bit store, the slowest memory operations the processor has, so code that only moves
// values (filling a work array, handing out a solution) moves their bytes instead; the bits are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/extended.h"

namespace voltrace::numeric {

inline void CopyExtended(Extended& to, const Extended& from) { std::memcpy(&to, &from, sizeof(Extended)); }

inline void CopyExtended(Extended* to, const Extended* from, std::size_t count) {
  if (count > 0) std::memcpy(to, from, count * sizeof(Extended));
}

inline void ZeroExtended(Extended* to, std::size_t count) {
  if (count > 0) std::memset(to, 0, count * sizeof(Extended));
}

// x == 0 (either sign), read from the 64-bit significand and the 15-bit exponent.
inline bool IsZeroExtended(const Extended& x) {
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  std::memcpy(&significand, &x, sizeof significand);
  std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&x) + sizeof significand,
              sizeof signAndExponent);
  return significand == 0 && (signAndExponent & 0x7fff) == 0;
}

}  // namespace voltrace::numeric
