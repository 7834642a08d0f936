#include "graph/axes.h"

#include <array>
#include <cmath>
#include <span>

namespace voltrace::graph {

namespace {

constexpr std::array<Extended, 1> kPattern1{0};
constexpr std::array<Extended, 2> kPattern2{0, 0.5L};
constexpr std::array<Extended, 4> kPattern4{0, 0.25L, 0.5L, 0.75L};
constexpr std::array<Extended, 5> kPattern5{0, 0.2L, 0.4L, 0.6L, 0.8L};
constexpr std::array<Extended, 10> kPattern10{0, 0.1L, 0.2L, 0.3L, 0.4L, 0.5L, 0.6L, 0.7L, 0.8L, 0.9L};

// Groups of the E24 series, decade fractions; 1.0 stands for the decade itself.
constexpr std::array<Extended, 1> kGroup1{1.0L};
constexpr std::array<Extended, 1> kGroup2{0.33L};
constexpr std::array<Extended, 2> kGroup3{0.18L, 0.56L};
constexpr std::array<Extended, 8> kGroup4{0.12L, 0.15L, 0.22L, 0.27L, 0.39L, 0.47L, 0.68L, 0.82L};
constexpr std::array<Extended, 12> kGroup5{0.11L, 0.13L, 0.16L, 0.20L, 0.24L, 0.30L,
                                           0.36L, 0.43L, 0.51L, 0.62L, 0.75L, 0.91L};
const std::array<std::span<const Extended>, 5> kGroups{kGroup1, kGroup2, kGroup3, kGroup4, kGroup5};

std::span<const Extended> PatternFor(Extended crowding) {
  if (crowding >= 6) return kPattern1;
  if (crowding >= 4) return kPattern2;
  if (crowding >= 2) return kPattern4;
  if (crowding >= 1.5L) return kPattern5;
  return kPattern10;
}

}  // namespace

std::optional<std::vector<Extended>> LinearTicks(Extended minimum, Extended maximum, Extended offset, int axisX) {
  const Extended range = maximum - minimum;
  if (!(range > 1e-15L) || !std::isfinite(range)) return std::nullopt;
  const Extended lo = minimum - offset;
  const Extended hi = maximum - offset;
  int e = static_cast<int>(std::trunc(std::log10(range)));
  if (range < 1) --e;
  const Extended p = std::pow(10.0L, static_cast<Extended>(e));
  const Extended whole = std::trunc(lo / p);
  const Extended start = (lo >= 0 ? whole : whole - 1) * p;
  const Extended crowding = (range / p) * axisX / 670;
  const std::span<const Extended> pattern = PatternFor(crowding);
  const Extended zeroBand = std::pow(10.0L, static_cast<Extended>(e - 7));
  // Ends that are themselves tick values stay ticked despite rounding in the tick sum.
  const Extended slack = p * 1e-9L;

  // range / p is below 100; the bound only guards against ends too large for p to move the tick.
  std::vector<Extended> ticks;
  for (long m = 0; m <= 100; ++m) {
    for (const Extended f : pattern) {
      Extended tick = (f + static_cast<Extended>(m)) * p + start;
      if (std::fabs(tick) < zeroBand) tick = 0;
      if (tick > hi + slack) return ticks;
      if (tick >= lo - slack) ticks.push_back(tick);
    }
  }
  return ticks;
}

std::optional<std::vector<Extended>> LogTicks(Extended minimum, Extended maximum, int axisX) {
  if (!(minimum > 0) || !(maximum / minimum > 1.000000000000001L) || !std::isfinite(maximum / minimum)) {
    return std::nullopt;
  }
  const Extended decades = std::log10(maximum / minimum);
  const int lowDecade = static_cast<int>(std::trunc(std::log10(minimum)));
  const int highDecade = static_cast<int>(std::trunc(std::log10(maximum))) + 1;
  long passes = 5 - std::lround(static_cast<double>(decades * axisX / 750));
  if (passes < 1) passes = 1;

  std::vector<Extended> ticks;
  for (long g = 0; g < passes; ++g) {
    for (const Extended f : kGroups[static_cast<std::size_t>(g)]) {
      for (int k = lowDecade; k <= highDecade; ++k) {
        const Extended tick = f * std::pow(10.0L, static_cast<Extended>(k));
        if (minimum <= tick && tick <= maximum) ticks.push_back(tick);
      }
    }
  }
  return ticks;
}

Extended LinearPosition(Extended value, Extended minimum, Extended maximum, int length) {
  return length * (value - minimum) / (maximum - minimum);
}

Extended LogPosition(Extended value, Extended minimum, Extended maximum, int length) {
  if (!(value > 0)) return -32768;
  return length * std::log10(value / minimum) / std::log10(maximum / minimum);
}

Extended PhasePosition(Extended degrees) { return 5570 + degrees * 7406 / 360; }

int ClampPosition(Extended position) {
  if (std::isnan(position)) return 0;
  if (position < -32768) return -32768;
  if (position > 32767) return 32767;
  return static_cast<int>(std::lround(static_cast<double>(position)));
}

}  // namespace voltrace::graph
