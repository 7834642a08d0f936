// Small numeric helpers shared by the analyses.
#pragma once

#include "numeric/extended.h"

namespace voltrace::numeric {

// log10(x), or -34 when x <= 1e-34 (so that dB values of silent points stay finite).
[[nodiscard]] Extended Log10Clamped(Extended x);

// base^exponent as exp(exponent * ln base); 0 when |base| < 1e-15.
[[nodiscard]] Extended PowerGuarded(Extended base, Extended exponent);

// base multiplied |n| times starting from 1; the reciprocal for negative n.
[[nodiscard]] Extended IntPower(Extended base, int n);

struct Polar {
  Extended magnitude;
  Extended phaseDegrees;  // in [-180, 180); the negative real axis reads -180
};

[[nodiscard]] Polar RectToPolar(Extended re, Extended im);

}  // namespace voltrace::numeric
