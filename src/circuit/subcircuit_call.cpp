#include "circuit/subcircuit_call.h"

#include <cmath>

#include "circuit/object_stream.h"
#include "numeric/real48.h"

namespace voltrace::circuit {

namespace {
constexpr Extended kTemperatureResolution = 0.01L;
}

void AppendCallTail(const NetLine& line, std::string& buffer, char separator) {
  if (const OptionalString& model = line.GetModelName()) {
    if (model->front() != '(') buffer.append("Mo=");
    NetLine::AppendItem(buffer, *model, separator);
  }
  if (std::fabs(line.GetTemperature() - line.ReferenceTemperature()) > kTemperatureResolution) {
    buffer.append("Te=");
    NetLine::AppendItem(buffer, FormatEngValue(line.GetTemperature()), separator);
  }
  if (const OptionalString& comment = line.GetComment()) {
    buffer.push_back(';');
    NetLine::AppendItem(buffer, *comment, separator);
  }
}

SubcircuitCall::SubcircuitCall(const LineArguments& arguments)
    : NetLine(arguments),
      m_subcircuitName(NoneIfEmpty(arguments.modelText)),
      m_temperature(numeric::ClampTo48(arguments.temperature)) {}

void SubcircuitCall::Store(ObjectStream& stream) {
  NetLine::Store(stream);
  stream.WriteString(m_subcircuitName);
  stream.WriteReal(m_temperature);
}

bool SubcircuitCall::Load(ObjectStream& stream) {
  if (!NetLine::Load(stream)) return false;
  m_subcircuitName = stream.ReadString();
  m_temperature = stream.ReadReal();
  return stream.Ok();
}

void SubcircuitCall::SetModelName(OptionalString text) { m_subcircuitName = NoneIfEmpty(std::move(text)); }

Extended SubcircuitCall::GetTemperature() const { return TemperatureToReport(m_temperature); }

void SubcircuitCall::SetTemperature(Extended temperature) { m_temperature = TemperatureToStore(temperature); }

void SubcircuitCall::BuildText(std::string& buffer, char separator, int indent) {
  AppendHead(buffer, separator, indent);
  AppendPins(buffer, separator);
  AppendCallTail(*this, buffer, separator);
}

}  // namespace voltrace::circuit
