// The line types that compile and are stored but that no analysis evaluates yet. An analysis refuses a
// circuit that holds one (after flattening) rather than leaving the element out of the equations; a type
// leaves this list when its device model is built.
#pragma once

#include <cstdint>

namespace voltrace::devices {

// False for the element types the equations do not include yet; true for every other type.
[[nodiscard]] bool IsSimulatedType(std::uint16_t type);

}  // namespace voltrace::devices
