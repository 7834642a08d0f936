// Axis ranges of a plot: autoscaling over the stored values, the axis offset that keeps labels readable when
// every value sits close to one level, and the copy back of unheld entries into the network's record.
//
// Usage (before each drawing):
//   circuit::GraphScaling scaling = network.Settings().graphScaling;
//   AutoscaleAxis(scaling, ScaledAxis::kX, xValues, xOffset);
//   AutoscaleAxis(scaling, ScaledAxis::kY, yValues, yOffset);
//   StoreScalingBack(scaling, network's record);
#pragma once

#include <span>

#include "circuit/network.h"
#include "numeric/extended.h"

namespace voltrace::graph {

using numeric::Extended;

enum class ScaledAxis { kX, kY, kDb };

struct AxisLimits {
  circuit::GraphScaling::Limit maximum;
  circuit::GraphScaling::Limit minimum;
};

[[nodiscard]] AxisLimits LimitsOf(ScaledAxis axis);

// Replaces the unheld entries of `axis` by the range of `values` (widened to a minimum span) and sets `offset`
// to the mid-value when the range is within 2% of its level, else 0. Nothing changes when both entries are
// held. With no values the unheld entries keep their empty-range start values (maximum below minimum), which
// the tick routines then reject.
void AutoscaleAxis(circuit::GraphScaling& scaling, ScaledAxis axis, std::span<const Extended> values,
                   Extended& offset);

// Copies every unheld entry of `used` into `network`, so the scaling dialog shows the ranges last used.
void StoreScalingBack(const circuit::GraphScaling& used, circuit::GraphScaling& network);

// Whether a held entry applies to an axis that is shown: any X hold, a Y hold without dB, a dB hold with dB.
[[nodiscard]] bool HeldScaleApplies(const circuit::GraphScaling& scaling, bool dbAxis);

}  // namespace voltrace::graph
