// The device model line (123, ".Model"): its kind is the model kind word (RES, CAP, VSWITCH, ...), its model
// text the parameter text, which the device models read. No pins; value 0 and temperature unset.
#pragma once

#include "circuit/component.h"
#include "circuit/line_types.h"

namespace voltrace::devices {

class ModelLine : public circuit::Component {
 public:
  ModelLine() = default;
  // Name, kind, model text and comment; every number stays 0 and the temperature unset.
  explicit ModelLine(const circuit::LineArguments& arguments);
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kModel; }
  [[nodiscard]] int PinCount() const override { return 0; }
};

}  // namespace voltrace::devices
