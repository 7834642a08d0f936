// The subcircuit header (type 129, ".SUBCKT"): a name, up to ten formal pin names and the body, a Netlist the
// line owns. The body's parent is the netlist that holds the header. In text the body follows the header line,
// indented by one more separator, and ".ENDS" closes it.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "circuit/line_types.h"
#include "circuit/net_line.h"

namespace voltrace::circuit {

// The word that closes a subcircuit body in text.
inline constexpr std::string_view kEndsKeyword = ".ENDS";

class SubcircuitDefinition final : public NetLine {
 public:
  SubcircuitDefinition();
  // Name and comment; the argument pins become the formal pins.
  explicit SubcircuitDefinition(const LineArguments& arguments);
  ~SubcircuitDefinition() override;

  [[nodiscard]] std::uint16_t TypeNumber() const override { return line_type::kSubcircuit; }
  // Line record, the ten formal pins, then the body as an object (type 0 when there is none).
  void Store(ObjectStream& stream) override;
  [[nodiscard]] bool Load(ObjectStream& stream) override;

  // Header line ended by "\r\n", every body line with the indent increased by one and ended by "\r\n", then
  // ".ENDS" and the name.
  void BuildText(std::string& buffer, char separator, int indent) override;
  void SetOwner(Netlist* owner) override;

  // Formal pins 1..10.
  [[nodiscard]] const OptionalString& GetFormalPin(int pin) const;
  void SetFormalPin(int pin, OptionalString name);
  // Disposes the old body; the new one's parent becomes this line's owner.
  void SetBody(std::unique_ptr<Netlist> body);
  [[nodiscard]] Netlist* GetBody() const { return m_body.get(); }
  std::unique_ptr<Netlist> TakeBody();

 private:
  std::array<OptionalString, kMaxPins> m_formalPins{};
  std::unique_ptr<Netlist> m_body;
};

}  // namespace voltrace::circuit
