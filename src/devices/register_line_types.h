// The one registration call of every line type: the device types 100..111, 113, 114, 116..128 and, through
// RegisterCircuitTypes, 112, 115, 129, 130 and the Netlist (300). Each program's start-up and each test that
// reads or creates lines calls it once on its registry.
#pragma once

namespace voltrace::circuit {
class LineRegistry;
}

namespace voltrace::devices {

void RegisterLineTypes(circuit::LineRegistry& registry);

}  // namespace voltrace::devices
