// The subcircuit call (type 130, "X"): ten pins naming the actual nodes, the called subcircuit's name (the
// line's model text) and an element temperature applied to the called body when it differs from the
// reference temperature.
#pragma once

#include "circuit/call_line.h"
#include "circuit/line_types.h"

namespace voltrace::circuit {

class SubcircuitCall final : public CallLine {
 public:
  SubcircuitCall() = default;
  // Name, kind, pins, temperature, model text (the subcircuit name) and comment.
  explicit SubcircuitCall(const LineArguments& arguments);

  [[nodiscard]] std::uint16_t TypeNumber() const override { return line_type::kSubcircuitCall; }
  // Line record, the subcircuit name, the temperature.
  void Store(ObjectStream& stream) override;
  [[nodiscard]] bool Load(ObjectStream& stream) override;

  void BuildText(std::string& buffer, char separator, int indent) override;
  void ExpandInto(ExplodeContext& context, Host& host) override;

};

}  // namespace voltrace::circuit
