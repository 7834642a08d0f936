// Axis ticks and the value-to-position mappings of a plot.
//
// Linear ticks step by a power of ten p at the range's own order of magnitude, subdivided by a pattern that
// thins out as labels crowd (the crowding compares the tick count with the width of a tick label, axisX);
// logarithmic ticks take values of the E24 series in passes of growing density, fewer passes the more
// decades share the axis.
#pragma once

#include <optional>
#include <vector>

#include "numeric/extended.h"

namespace voltrace::graph {

using numeric::Extended;

// Values of the ticks of a linear axis from `minimum` to `maximum`, with `offset` subtracted (the label
// values, in drawing order); nullopt when the range is 1e-15 or less.
[[nodiscard]] std::optional<std::vector<Extended>> LinearTicks(Extended minimum, Extended maximum, Extended offset,
                                                               int axisX);

// Values of the ticks of a logarithmic axis, in drawing order (densest pass last); nullopt when the ratio of
// the ends is not above 1.000000000000001 or an end is not positive.
[[nodiscard]] std::optional<std::vector<Extended>> LogTicks(Extended minimum, Extended maximum, int axisX);

// Offsets along an axis of `length` units (not yet clamped or rounded).
[[nodiscard]] Extended LinearPosition(Extended value, Extended minimum, Extended maximum, int length);
[[nodiscard]] Extended LogPosition(Extended value, Extended minimum, Extended maximum, int length);
// The drawing-space y of a phase in degrees: -180 at 1867, +180 at 9273.
[[nodiscard]] Extended PhasePosition(Extended degrees);

// Clamped to the 16-bit coordinate range and rounded.
[[nodiscard]] int ClampPosition(Extended position);

}  // namespace voltrace::graph
