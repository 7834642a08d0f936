#include "numeric/real48.h"

#include <cmath>
#include <cstring>

namespace voltrace::numeric {

namespace {

constexpr int kExtendedBias = 16383;
constexpr int kReal48Bias = 129;
constexpr int kFractionBits = 39;

struct ExtendedParts {
  std::uint64_t mantissa;  // explicit leading bit included
  int exponent;            // biased, 0..32767
  bool negative;
};

ExtendedParts Split(Extended x) {
  unsigned char raw[sizeof(Extended)];
  std::memcpy(raw, &x, sizeof raw);
  ExtendedParts parts{};
  std::memcpy(&parts.mantissa, raw, 8);
  const unsigned signAndExponent = raw[8] | (static_cast<unsigned>(raw[9]) << 8);
  parts.exponent = static_cast<int>(signAndExponent & 0x7FFF);
  parts.negative = (signAndExponent & 0x8000) != 0;
  return parts;
}

}  // namespace

std::optional<Real48> Real48::FromExtended(Extended x) {
  const ExtendedParts parts = Split(x);
  if (parts.exponent == 0x7FFF) return std::nullopt;  // infinity or NaN
  if (parts.mantissa == 0) return Real48{};

  // Normalise unnormal and denormal encodings so that bit 63 is the leading 1.
  std::uint64_t mantissa = parts.mantissa;
  int exponent = parts.exponent;
  if (exponent == 0) exponent = 1;
  while ((mantissa & (std::uint64_t{1} << 63)) == 0) {
    mantissa <<= 1;
    --exponent;
  }

  std::uint64_t kept = mantissa >> 24;  // leading 1 and 39 fraction bits
  kept += (mantissa >> 23) & 1;         // first dropped bit: half away from zero in magnitude
  int stored = exponent - (kExtendedBias - kReal48Bias);
  if (kept >> 40) {
    kept >>= 1;
    ++stored;
  }
  if (stored <= 0) return Real48{};
  if (stored > 255) return std::nullopt;

  Bytes bytes{};
  bytes[0] = static_cast<std::uint8_t>(stored);
  const std::uint64_t fraction = kept & ((std::uint64_t{1} << kFractionBits) - 1);
  for (int i = 0; i < 5; ++i) bytes[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  if (parts.negative) bytes[5] |= 0x80;
  return FromBytes(bytes);
}

Extended Real48::ToExtended() const {
  if (m_bytes[0] == 0) return 0.0L;
  std::uint64_t fraction = 0;
  for (int i = 0; i < 5; ++i) fraction |= static_cast<std::uint64_t>(m_bytes[1 + i]) << (8 * i);
  const bool negative = (fraction >> 39) & 1;
  fraction &= (std::uint64_t{1} << kFractionBits) - 1;
  const std::uint64_t mantissa = (std::uint64_t{1} << kFractionBits) | fraction;
  const Extended magnitude =
      std::ldexp(static_cast<Extended>(mantissa), m_bytes[0] - kReal48Bias - kFractionBits);
  return negative ? -magnitude : magnitude;
}

std::optional<Extended> RoundTo48(Extended x) {
  // A normal value whose rounded exponent stays inside the stored range is rounded in place, keeping its sign
  // and exponent fields; this gives the same bits as the trip through the stored form below.
  unsigned char raw[sizeof(Extended)];
  std::memcpy(raw, &x, sizeof raw);
  std::uint64_t mantissa = 0;
  std::memcpy(&mantissa, raw, 8);
  unsigned signAndExponent = raw[8] | (static_cast<unsigned>(raw[9]) << 8);
  const int stored = static_cast<int>(signAndExponent & 0x7FFF) - (kExtendedBias - kReal48Bias);
  if (stored >= 1 && stored <= 254 && (mantissa >> 63) != 0) {
    std::uint64_t kept = (mantissa >> 24) + ((mantissa >> 23) & 1);
    if (kept >> 40) {
      kept >>= 1;
      ++signAndExponent;
    }
    mantissa = kept << 24;
    std::memcpy(raw, &mantissa, 8);
    raw[8] = static_cast<unsigned char>(signAndExponent & 0xFF);
    raw[9] = static_cast<unsigned char>(signAndExponent >> 8);
    Extended rounded;
    std::memcpy(&rounded, raw, sizeof raw);
    return rounded;
  }
  const std::optional<Real48> r = Real48::FromExtended(x);
  if (!r) return std::nullopt;
  return r->ToExtended();
}

Extended MaxReal48() {
  static const Extended kMax =
      Real48::FromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}).ToExtended();
  return kMax;
}

Extended ClampTo48(Extended x) {
  if (std::isnan(x)) return 0.0L;
  if (const std::optional<Extended> r = RoundTo48(x)) return *r;
  return x < 0 ? -MaxReal48() : MaxReal48();
}

}  // namespace voltrace::numeric
