// The arbitrary generator (111, "ArbGen") as a netlist line: two pins; the value is the scale factor and the
// kind names the waveform file. Only the common component record is stored.
#pragma once

#include "circuit/component.h"
#include "circuit/line_types.h"

namespace voltrace::devices {

class ArbGen : public circuit::Component {
 public:
  ArbGen() = default;
  explicit ArbGen(const circuit::LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kArbGen; }
};

}  // namespace voltrace::devices
