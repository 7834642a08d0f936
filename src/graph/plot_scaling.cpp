#include "graph/plot_scaling.h"

#include <cmath>

#include "numeric/real48.h"

namespace voltrace::graph {

namespace {

using Limit = circuit::GraphScaling::Limit;

Extended Stored(Extended x) { return numeric::RoundTo48(x).value_or(x); }

}  // namespace

AxisLimits LimitsOf(ScaledAxis axis) {
  switch (axis) {
    case ScaledAxis::kX: return {Limit::kXMax, Limit::kXMin};
    case ScaledAxis::kY: return {Limit::kYMax, Limit::kYMin};
    case ScaledAxis::kDb: break;
  }
  return {Limit::kDbMax, Limit::kDbMin};
}

void AutoscaleAxis(circuit::GraphScaling& scaling, ScaledAxis axis, std::span<const Extended> values,
                   Extended& offset) {
  const AxisLimits limits = LimitsOf(axis);
  circuit::GraphScaling::Entry& maxEntry = scaling[limits.maximum];
  circuit::GraphScaling::Entry& minEntry = scaling[limits.minimum];
  if (maxEntry.hold && minEntry.hold) return;

  const Extended start = axis == ScaledAxis::kDb ? 300.0L : 1e34L;
  Extended maximum = maxEntry.hold ? maxEntry.value : -start;
  Extended minimum = minEntry.hold ? minEntry.value : start;
  for (int pass = 0; pass < 3 && maximum < minimum; ++pass) {
    for (const Extended v : values) {
      if (!maxEntry.hold && v > maximum) maximum = v;
      if (!minEntry.hold && v < minimum) minimum = v;
    }
  }

  offset = (std::fabs(minimum) > 1e-15L && std::fabs((maximum - minimum) / minimum) < 0.02L)
               ? Stored((maximum + minimum) / 2)
               : 0;

  const Extended span = maximum - minimum;
  switch (axis) {
    case ScaledAxis::kX:
      if (span < 1e-12L) maximum += 1e-12L;
      break;
    case ScaledAxis::kY:
      if (span < 1e-12L) {
        maximum = (maximum + 5e-13L) * 1.001L;
        minimum = (minimum - 5e-13L) * 0.999L;
      }
      break;
    case ScaledAxis::kDb:
      if (span < 0.01L) {
        maximum += 0.005L;
        minimum -= 0.005L;
      }
      break;
  }
  maxEntry.value = Stored(maximum);
  minEntry.value = Stored(minimum);
}

void StoreScalingBack(const circuit::GraphScaling& used, circuit::GraphScaling& network) {
  for (std::size_t i = 0; i < used.entries.size(); ++i) {
    if (!used.entries[i].hold) network.entries[i].value = used.entries[i].value;
  }
}

bool HeldScaleApplies(const circuit::GraphScaling& scaling, bool dbAxis) {
  const auto held = [&](Limit limit) { return scaling[limit].hold; };
  if (held(Limit::kXMax) || held(Limit::kXMin)) return true;
  return dbAxis ? (held(Limit::kDbMax) || held(Limit::kDbMin)) : (held(Limit::kYMax) || held(Limit::kYMin));
}

}  // namespace voltrace::graph
