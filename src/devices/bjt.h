// The bipolar transistor (126, "BJT") as a netlist line: three pins, the common component record; a composite
// whose internal parts are built by the transistor model.
#pragma once

#include "circuit/composite_component.h"
#include "circuit/line_types.h"

namespace voltrace::devices {

class BJT : public circuit::CompositeComponent {
 public:
  BJT() = default;
  explicit BJT(const circuit::LineArguments& arguments) : CompositeComponent(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kBJT; }
  [[nodiscard]] int PinCount() const override { return 3; }
};

}  // namespace voltrace::devices
