// The library call (type 112, "Library"): the kind is the library's file name, the name the call's
// designation. Each of the ten pins pairs an actual node (the pin name) with a pin name of the library.
#pragma once

#include <array>

#include "circuit/call_line.h"
#include "circuit/line_types.h"

namespace voltrace::circuit {

class LibraryCall final : public CallLine {
 public:
  LibraryCall() = default;
  // Name, kind, nodes and library pin names, temperature, model text and comment.
  explicit LibraryCall(const LineArguments& arguments);

  [[nodiscard]] std::uint16_t TypeNumber() const override { return line_type::kLibrary; }
  // Line record, the ten library pin names, the temperature, the model text.
  void Store(ObjectStream& stream) override;
  [[nodiscard]] bool Load(ObjectStream& stream) override;

  // Pairs are written as libpin:node for every pin that has both names.
  void BuildText(std::string& buffer, char separator, int indent) override;
  void ExpandInto(ExplodeContext& context, Host& host) override;

  // Library pin names 1..10.
  [[nodiscard]] const OptionalString& GetLibPinName(int pin) const;
  void SetLibPinName(int pin, OptionalString name);

 private:
  std::array<OptionalString, kMaxPins> m_libraryPins{};
};

}  // namespace voltrace::circuit
