// The diodes as netlist lines: Zener (106) and Diode (107), two pins, the common component record; SpDiode
// (127), the model diode, a composite whose internal parts are built by the diode model.
#pragma once

#include "circuit/component.h"
#include "circuit/composite_component.h"
#include "circuit/line_types.h"

namespace voltrace::devices {

using circuit::Extended;
using circuit::LineArguments;

class Zener : public circuit::Component {
 public:
  Zener() = default;
  explicit Zener(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kZener; }
};

class Diode : public circuit::Component {
 public:
  Diode() = default;
  explicit Diode(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kDiode; }
};

class SpDiode : public circuit::CompositeComponent {
 public:
  SpDiode() = default;
  explicit SpDiode(const LineArguments& arguments) : CompositeComponent(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kSpDiode; }
};

}  // namespace voltrace::devices
