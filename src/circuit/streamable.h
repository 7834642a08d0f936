// An object that the object stream writes and reads by its type number.
#pragma once

#include <cstdint>

namespace voltrace::circuit {

class ObjectStream;

class Streamable {
 public:
  virtual ~Streamable() = default;

  // The registration number: 100..130 for netlist lines, 200 for the Network, 300 for the Netlist.
  [[nodiscard]] virtual std::uint16_t TypeNumber() const = 0;

  // Writes the type's record (the type number in front of it is the stream's business). Not const: some types
  // clear run-time texts before they are written.
  virtual void Store(ObjectStream& stream) = 0;
};

}  // namespace voltrace::circuit
