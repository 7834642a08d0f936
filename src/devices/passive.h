// The linear passive elements as netlist lines: Resistor (100, ohms), Conductance (101, siemens), Capacitor
// (104, farads) and Inductor (105, henries); two pins each, the common component record.
#pragma once

#include "circuit/component.h"
#include "circuit/line_types.h"

namespace voltrace::devices {

using circuit::Extended;
using circuit::LineArguments;

class Resistor : public circuit::Component {
 public:
  Resistor() = default;
  explicit Resistor(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kResistor; }
};

class Conductance : public circuit::Component {
 public:
  Conductance() = default;
  explicit Conductance(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kConductance; }
};

class Capacitor : public circuit::Component {
 public:
  Capacitor() = default;
  explicit Capacitor(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kCapacitor; }
};

class Inductor : public circuit::Component {
 public:
  Inductor() = default;
  explicit Inductor(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kInductor; }
};

}  // namespace voltrace::devices
