#include "circuit/subcircuit_definition.h"

#include "circuit/netlist.h"
#include "circuit/object_stream.h"

namespace voltrace::circuit {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void EndLine(std::string& buffer) {
  if (!buffer.empty()) buffer.pop_back();
  buffer.append(kLineEnd);
}

}  // namespace

SubcircuitDefinition::SubcircuitDefinition() = default;

SubcircuitDefinition::SubcircuitDefinition(const LineArguments& arguments) {
  SetName(arguments.name);
  SetKind(arguments.kind);
  SetComment(arguments.comment);
  for (int pin = 1; pin <= kMaxPins; ++pin) SetFormalPin(pin, arguments.pins[pin - 1]);
}

SubcircuitDefinition::~SubcircuitDefinition() = default;

void SubcircuitDefinition::Store(ObjectStream& stream) {
  NetLine::Store(stream);
  for (const OptionalString& pin : m_formalPins) stream.WriteString(pin);
  stream.WriteObject(m_body.get());
}

bool SubcircuitDefinition::Load(ObjectStream& stream) {
  if (!NetLine::Load(stream)) return false;
  for (OptionalString& pin : m_formalPins) pin = stream.ReadString();
  m_body = stream.ReadObjectAs<Netlist>();
  if (stream.Failed()) return false;
  if (m_body) m_body->SetParent(GetOwner());
  return true;
}

void SubcircuitDefinition::BuildText(std::string& buffer, char separator, int indent) {
  AppendHead(buffer, separator, indent);
  for (const OptionalString& pin : m_formalPins) {
    if (pin) AppendItem(buffer, *pin, separator);
  }
  if (const OptionalString& comment = GetComment()) {
    buffer.push_back(';');
    AppendItem(buffer, *comment, separator);
  }
  EndLine(buffer);
  if (m_body) {
    for (const auto& line : m_body->Lines()) {
      line->BuildText(buffer, separator, indent + 1);
      EndLine(buffer);
    }
  }
  for (int i = 0; i < indent; ++i) buffer.push_back(separator);
  AppendItem(buffer, kEndsKeyword, separator);
  if (const OptionalString& name = GetName()) AppendItem(buffer, *name, separator);
}

void SubcircuitDefinition::SetOwner(Netlist* owner) {
  NetLine::SetOwner(owner);
  if (m_body) m_body->SetParent(owner);
}

const OptionalString& SubcircuitDefinition::GetFormalPin(int pin) const {
  static const OptionalString kNone;
  return (pin >= 1 && pin <= kMaxPins) ? m_formalPins[pin - 1] : kNone;
}

void SubcircuitDefinition::SetFormalPin(int pin, OptionalString name) {
  if (pin >= 1 && pin <= kMaxPins) m_formalPins[pin - 1] = NoneIfEmpty(std::move(name));
}

void SubcircuitDefinition::SetBody(std::unique_ptr<Netlist> body) {
  m_body = std::move(body);
  if (m_body) m_body->SetParent(GetOwner());
}

std::unique_ptr<Netlist> SubcircuitDefinition::TakeBody() {
  if (m_body) m_body->SetParent(nullptr);
  return std::move(m_body);
}

}  // namespace voltrace::circuit
