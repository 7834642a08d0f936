// The value a probe reads from an operating-point (or time-point) solution: the voltage between its nodes,
// the current through its component (from pin 1 to pin 2), or their product, then (raw + offset) × scale.
#pragma once

#include <cstdint>

#include "circuit/network.h"
#include "numeric/extended.h"

namespace voltrace::analyses {

class DCSystem;
using numeric::Extended;

// The raw quantity of `kind` (3 voltage, 5 current, 7 power; anything else reads 0). A voltage reaching 1e15
// in magnitude reads +-1e15; a probe without a resolved component reads no current.
[[nodiscard]] Extended ProbeRaw(const circuit::Probe& probe, std::uint8_t kind, const DCSystem& equations);

// (ProbeRaw(probe, kind) + offset) × scale.
[[nodiscard]] Extended ProbeValue(const circuit::Probe& probe, std::uint8_t kind, const DCSystem& equations);
[[nodiscard]] inline Extended ProbeValue(const circuit::Probe& probe, const DCSystem& equations) {
  return ProbeValue(probe, probe.kind, equations);
}

}  // namespace voltrace::analyses
