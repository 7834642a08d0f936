#include "analyses/probe_evaluation.h"

#include "analyses/dc_system.h"

namespace voltrace::analyses {

namespace pk = circuit::probe_kind;

Extended ProbeRaw(const circuit::Probe& probe, std::uint8_t kind, const DCSystem& equations) {
  if (!pk::IsEnabled(kind)) return 0;
  const auto voltage = [&] { return equations.NodeVoltage(probe.outNode, probe.refNode); };
  const auto current = [&] { return probe.component ? equations.ComponentCurrent(*probe.component) : Extended{0}; };
  switch (pk::Quantity(kind)) {
    case pk::kVoltage: return voltage();
    case pk::kCurrent: return current();
    case pk::kPower: return voltage() * current();
    default: return 0;
  }
}

Extended ProbeValue(const circuit::Probe& probe, std::uint8_t kind, const DCSystem& equations) {
  if (!pk::IsEnabled(kind)) return 0;
  return (ProbeRaw(probe, kind, equations) + probe.offset) * probe.scale;
}

}  // namespace voltrace::analyses
