#include "numeric/math_helpers.h"

#include <cmath>
#include <numbers>

namespace voltrace::numeric {

Extended Log10Clamped(Extended x) {
  if (x <= 1e-34L) return -34.0L;
  return std::log10(x);
}

Extended PowerGuarded(Extended base, Extended exponent) {
  if (std::fabs(base) < 1e-15L) return 0.0L;
  if (base < 0) {
    // ln of a negative base is undefined; an integral exponent still has a real power.
    if (std::nearbyint(exponent) != exponent) return 0.0L;
    return std::pow(base, exponent);
  }
  return std::exp(exponent * std::log(base));
}

Extended IntPower(Extended base, int n) {
  Extended result = 1.0L;
  const long count = n < 0 ? -static_cast<long>(n) : n;
  for (long i = 0; i < count; ++i) result *= base;
  return n < 0 ? 1.0L / result : result;
}

Polar RectToPolar(Extended re, Extended im) {
  Polar polar{std::sqrt(re * re + im * im), 0.0L};
  if (im == 0) {
    polar.phaseDegrees = re >= 0 ? 0.0L : -180.0L;
  } else if (re == 0) {
    polar.phaseDegrees = im > 0 ? 90.0L : -90.0L;
  } else {
    polar.phaseDegrees = std::atan(im / re) * 180.0L / std::numbers::pi_v<Extended>;
    if (re < 0) polar.phaseDegrees -= 180.0L;
  }
  if (polar.phaseDegrees < -180.0L) polar.phaseDegrees += 360.0L;
  return polar;
}

}  // namespace voltrace::numeric
