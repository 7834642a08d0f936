#include "circuit/subcircuit_call.h"

#include "circuit/object_stream.h"

namespace voltrace::circuit {

SubcircuitCall::SubcircuitCall(const LineArguments& arguments) : CallLine(arguments) {}

void SubcircuitCall::Store(ObjectStream& stream) {
  NetLine::Store(stream);
  stream.WriteString(m_modelText);
  stream.WriteReal(m_temperature);
}

bool SubcircuitCall::Load(ObjectStream& stream) {
  if (!NetLine::Load(stream)) return false;
  m_modelText = stream.ReadString();
  m_temperature = stream.ReadReal();
  return stream.Ok();
}

void SubcircuitCall::BuildText(std::string& buffer, char separator, int indent) {
  AppendHead(buffer, separator, indent);
  AppendPins(buffer, separator);
  AppendCallTail(buffer, separator);
}

}  // namespace voltrace::circuit
