#include "devices/simulated_types.h"

#include <algorithm>
#include <array>

#include "circuit/line_types.h"

namespace voltrace::devices {

namespace {

namespace lt = circuit::line_type;

constexpr std::array kNotSimulatedYet{lt::kArbGen, lt::kLine, lt::kBJT, lt::kJFET};

}  // namespace

bool IsSimulatedType(std::uint16_t type) {
  return std::find(kNotSimulatedYet.begin(), kNotSimulatedYet.end(), type) == kNotSimulatedYet.end();
}

}  // namespace voltrace::devices
