#include "analyses/probe_resolution.h"

#include <algorithm>

#include "circuit/circuit_context.h"
#include "circuit/net_line.h"
#include "circuit/string_table.h"

namespace voltrace::analyses {

namespace {

using circuit::StringId;
namespace box = circuit::box;
namespace probe_kind = circuit::probe_kind;

enum class Resolution { kFound, kTooFewPins, kMissing };

Resolution Resolve(const circuit::Probe& probe) {
  const circuit::NetLine* component = probe.component;
  if (!component) return Resolution::kMissing;
  const circuit::LineDescriptor* type = component->Context().registry.Descriptor(component->TypeNumber());
  const bool probeable = (type == nullptr || type->probeable) && component->PinCount() >= 2;
  return probeable ? Resolution::kFound : Resolution::kTooFewPins;
}

// Switches `kind` off when its component is missing; shows the message for anything but a found component.
void Check(const circuit::Probe& probe, std::uint8_t& kind, circuit::Host& host) {
  if (!probe_kind::IsEnabled(kind) || !probe_kind::UsesComponent(kind) || !probe.componentName) return;
  switch (Resolve(probe)) {
    case Resolution::kFound:
      return;
    case Resolution::kTooFewPins:
      circuit::ShowMessage(host, StringId<216>(), box::kOk | box::kIconInformation);
      return;
    case Resolution::kMissing:
      kind = static_cast<std::uint8_t>(kind & ~probe_kind::kEnabled);
      circuit::ShowMessage(host, StringId<214>(), box::kOk | box::kIconInformation);
      return;
  }
}

}  // namespace

bool ResolveCurrentProbes(AnalysisSetup& setup, circuit::Host& host) {
  circuit::NetworkSettings& settings = setup.settings;
  for (circuit::Probe& probe : settings.probes) Check(probe, probe.kind, host);
  Check(settings.probes[0], settings.xyKind, host);
  const bool anyEnabled = std::any_of(settings.probes.begin(), settings.probes.end(),
                                      [](const circuit::Probe& probe) { return probe_kind::IsEnabled(probe.kind); });
  if (anyEnabled) return true;
  circuit::ShowMessage(host, StringId<215>(), box::kOk | box::kIconExclamation);
  return false;
}

}  // namespace voltrace::analyses
