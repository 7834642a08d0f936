/*
 * Keeps a library call's own pin names beside the nodes held by its base class, and moves both
 * between memory, the binary record and the netlist text. Pin numbers run from 1, array indexes
 * from 0.
 */
#include "circuit/library_call.h"

#include "circuit/object_stream.h"

namespace voltrace::circuit {

namespace {
constexpr std::uint16_t kRecordWithModelText = 257;
}

LibraryCall::LibraryCall(const LineArguments& arguments) : CallLine(arguments) {
  for (int pin = 1; pin <= kMaxPins; ++pin) SetLibPinName(pin, arguments.libraryPins[pin - 1]);
}

// Load reads these fields in the same order, so a change here needs its counterpart there.
void LibraryCall::Store(ObjectStream& stream) {
  NetLine::Store(stream);
  for (const OptionalString& pin : m_libraryPins) stream.WriteString(pin);
  stream.WriteReal(m_temperature);
  stream.WriteString(m_modelText);
}

bool LibraryCall::Load(ObjectStream& stream) {
  if (!NetLine::Load(stream)) return false;
  for (OptionalString& pin : m_libraryPins) pin = stream.ReadString();
  m_temperature = stream.ReadReal();
  // Records below version 257 end after the temperature; reading a text from them would consume
  // bytes that belong to whatever follows.
  if (RecordVersion() >= kRecordWithModelText) {
    m_modelText = stream.ReadString();
  } else {
    m_modelText.reset();
  }
  return stream.Ok();
}

void LibraryCall::BuildText(std::string& buffer, char separator, int indent) {
  AppendHead(buffer, separator, indent);
  for (int pin = 1; pin <= kMaxPins; ++pin) {
    const OptionalString& node = GetPinName(pin);
    const OptionalString& libraryPin = m_libraryPins[pin - 1];
    // A half-filled pair is skipped without leaving a gap, so the text does not show which pin
    // number a pair had.
    if (!node || !libraryPin) continue;
    buffer.append(*libraryPin);
    buffer.push_back(':');
    AppendItem(buffer, *node, separator);
  }
  AppendCallTail(buffer, separator);
}

const OptionalString& LibraryCall::GetLibPinName(int pin) const {
  // The function returns a reference, so an out-of-range pin needs an empty value that outlives
  // the call.
  static const OptionalString kNone;
  return (pin >= 1 && pin <= kMaxPins) ? m_libraryPins[pin - 1] : kNone;
}

void LibraryCall::SetLibPinName(int pin, OptionalString name) {
  if (pin >= 1 && pin <= kMaxPins) m_libraryPins[pin - 1] = NoneIfEmpty(std::move(name));
}

}  // namespace voltrace::circuit
