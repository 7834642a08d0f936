// The junction FET (128, "JFET") as a netlist line: three pins, the common component record; a composite whose
// internal parts are built by the FET model.
#pragma once

#include "circuit/composite_component.h"
#include "circuit/line_types.h"

namespace voltrace::devices {

class JFET : public circuit::CompositeComponent {
 public:
  JFET() = default;
  explicit JFET(const circuit::LineArguments& arguments) : CompositeComponent(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kJFET; }
  [[nodiscard]] int PinCount() const override { return 3; }
};

}  // namespace voltrace::devices
