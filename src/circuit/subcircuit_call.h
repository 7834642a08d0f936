// The subcircuit call (type 130, "X"): ten pins naming the actual nodes, the called subcircuit's name (the
// line's model text) and an element temperature applied to the called body when it differs from the
// reference temperature.
#pragma once

#include "circuit/line_types.h"
#include "circuit/net_line.h"

namespace voltrace::circuit {

class SubcircuitCall final : public NetLine {
 public:
  SubcircuitCall() = default;
  // Name, kind, pins, temperature, model text (the subcircuit name) and comment.
  explicit SubcircuitCall(const LineArguments& arguments);

  [[nodiscard]] std::uint16_t TypeNumber() const override { return line_type::kSubcircuitCall; }
  // Line record, the subcircuit name, the temperature.
  void Store(ObjectStream& stream) override;
  [[nodiscard]] bool Load(ObjectStream& stream) override;

  [[nodiscard]] const OptionalString& GetModelName() const override { return m_subcircuitName; }
  void SetModelName(OptionalString text) override;
  [[nodiscard]] Extended GetTemperature() const override;
  void SetTemperature(Extended temperature) override;
  [[nodiscard]] Extended GetStoredTemperature() const { return m_temperature; }

  [[nodiscard]] int PinCount() const override { return kMaxPins; }
  void BuildText(std::string& buffer, char separator, int indent) override;
  void ExpandInto(ExplodeContext& context, Host& host) override;

 private:
  OptionalString m_subcircuitName;
  Extended m_temperature = kUnsetTemperature;
};

// Items shared by the text forms of the call lines: "Mo=" and the text (no tag before "("), then "Te=" and
// the temperature when it differs from the reference by more than 0.01, then ";" and the comment.
void AppendCallTail(const NetLine& line, std::string& buffer, char separator);

}  // namespace voltrace::circuit
