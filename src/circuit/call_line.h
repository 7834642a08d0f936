// What the two call lines share: the subcircuit call ("X") and the library call ("Library") carry ten pins of
// actual nodes, a model text (for "X" the called subcircuit's name) and an element temperature that shifts
// the called body when it differs from the reference temperature.
#pragma once

#include "circuit/net_line.h"

namespace voltrace::circuit {

class ExplodeContext;
class Host;

class CallLine : public NetLine {
 public:
  [[nodiscard]] const OptionalString& GetModelName() const override { return m_modelText; }
  void SetModelName(OptionalString text) override;
  [[nodiscard]] Extended GetTemperature() const override;
  void SetTemperature(Extended temperature) override;
  [[nodiscard]] Extended GetStoredTemperature() const { return m_temperature; }

  [[nodiscard]] int PinCount() const override { return kMaxPins; }

  [[nodiscard]] CallLine* AsCall() override { return this; }
  // Replaces the call by the lines it calls, appended to the netlist being flattened.
  virtual void ExpandInto(ExplodeContext& context, Host& host) = 0;

 protected:
  CallLine() = default;
  explicit CallLine(const LineArguments& arguments);

  // The end of both text forms: "Mo=" and the text (no tag before "("), then "Te=" and the temperature when it
  // differs from the reference by more than 0.01, then ";" and the comment.
  void AppendCallTail(std::string& buffer, char separator) const;

  OptionalString m_modelText;
  Extended m_temperature = kUnsetTemperature;
};

}  // namespace voltrace::circuit
