// The 6-byte real in which every stored value is held. Byte 0 is the base-2 exponent biased by 129 (0 means
// the value 0); bytes 1..5 hold 39 fraction bits of a mantissa with an implicit leading 1, least significant
// byte first, and the sign is the top bit of byte 5.
//
// Conversion to Extended is exact. Storing an Extended keeps the 40 leading mantissa bits and rounds half
// away from zero on the first dropped bit; magnitudes too small for the format become 0 and those too large
// (about 1.7e38 and above, infinities, NaN) are an overflow the caller must handle.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "numeric/extended.h"

namespace voltrace::numeric {

class Real48 {
 public:
  using Bytes = std::array<std::uint8_t, 6>;

  constexpr Real48() = default;

  // Rounds x to the stored precision; nullopt when the magnitude is beyond the format's range.
  [[nodiscard]] static std::optional<Real48> FromExtended(Extended x);
  static constexpr Real48 FromBytes(const Bytes& bytes) {
    Real48 r;
    r.m_bytes = bytes;
    return r;
  }

  [[nodiscard]] Extended ToExtended() const;
  [[nodiscard]] constexpr const Bytes& GetBytes() const { return m_bytes; }
  [[nodiscard]] constexpr bool IsZero() const { return m_bytes[0] == 0; }

  friend constexpr bool operator==(const Real48&, const Real48&) = default;

 private:
  Bytes m_bytes{};
};

// x rounded to the precision a Real48 stores, as an Extended; nullopt on overflow.
[[nodiscard]] std::optional<Extended> RoundTo48(Extended x);

// The largest magnitude a Real48 holds.
[[nodiscard]] Extended MaxReal48();

// x rounded to the stored precision, with magnitudes beyond the range clamped to the largest Real48 of the
// same sign. For results that must be stored whatever they are (read-backs of solutions, plotted points).
[[nodiscard]] Extended ClampTo48(Extended x);

}  // namespace voltrace::numeric
