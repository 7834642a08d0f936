#include "devices/transmission_line.h"

#include "circuit/object_stream.h"
#include "numeric/real48.h"

namespace voltrace::devices {

namespace {
constexpr circuit::Extended kDelayOrFrequency = 0.5L;
}

Line::Line(const circuit::LineArguments& arguments)
    : CompositeComponent(arguments), m_delaySetting(numeric::ClampTo48(arguments.delay)) {}

void Line::Store(circuit::ObjectStream& stream) {
  CompositeComponent::Store(stream);
  stream.WriteReal(m_delaySetting);
}

bool Line::Load(circuit::ObjectStream& stream) {
  if (!CompositeComponent::Load(stream)) return false;
  m_delaySetting = stream.ReadReal();
  return stream.Ok();
}

void Line::AppendTypeText(std::string& buffer, char separator) { AppendTag(buffer, "De=", m_delaySetting, separator); }

void Line::SetDelaySetting(circuit::Extended de) { m_delaySetting = numeric::ClampTo48(de); }

circuit::Extended Line::OneWayDelay() const {
  return m_delaySetting <= kDelayOrFrequency ? m_delaySetting : 0.25L / m_delaySetting;
}

}  // namespace voltrace::devices
