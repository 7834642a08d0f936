// The device model line (123, ".Model"): its kind is the model kind word (RES, CAP, VSWITCH, ...), its model
// text the parameter text, which the device models read. No pins; value 0 and temperature unset.
#pragma once

#include <optional>

#include "circuit/component.h"
#include "circuit/line_types.h"
#include "circuit/value_diagnosis.h"

namespace voltrace::devices {

class ModelLine : public circuit::Component {
 public:
  ModelLine() = default;
  // Name, kind, model text and comment; every number stays 0 and the temperature unset.
  explicit ModelLine(const circuit::LineArguments& arguments);
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kModel; }
  [[nodiscard]] int PinCount() const override { return 0; }
};

// A ".Model" line's parameter text against its kind's keywords (DiagnoseModelText), for the compiler.
[[nodiscard]] std::optional<circuit::LineProblem> CheckModelLine(const circuit::LineArguments& arguments);

}  // namespace voltrace::devices
