#include "circuit/call_line.h"

#include <cmath>

#include "numeric/real48.h"

namespace voltrace::circuit {

namespace {
constexpr Extended kTemperatureResolution = 0.01L;
}

CallLine::CallLine(const LineArguments& arguments)
    : NetLine(arguments),
      m_modelText(NoneIfEmpty(arguments.modelText)),
      m_temperature(numeric::ClampTo48(arguments.temperature)) {}

void CallLine::SetModelName(OptionalString text) { m_modelText = NoneIfEmpty(std::move(text)); }

Extended CallLine::GetTemperature() const { return TemperatureToReport(m_temperature); }

void CallLine::SetTemperature(Extended temperature) { m_temperature = TemperatureToStore(temperature); }

void CallLine::AppendCallTail(std::string& buffer, char separator) const {
  if (m_modelText) {
    if (m_modelText->front() != '(') buffer.append("Mo=");
    AppendItem(buffer, *m_modelText, separator);
  }
  if (std::fabs(GetTemperature() - ReferenceTemperature()) > kTemperatureResolution) {
    buffer.append("Te=");
    AppendItem(buffer, FormatEngValue(GetTemperature()), separator);
  }
  if (const OptionalString& comment = GetComment()) {
    buffer.push_back(';');
    AppendItem(buffer, *comment, separator);
  }
}

}  // namespace voltrace::circuit
