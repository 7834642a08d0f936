// The type registry: type number -> how to read an object of that type from a stream, how to create a line
// of that type from compiled arguments and, for line types, its descriptor (circuit/line_descriptor.h). The
// compiler and the stream reader make every object through it; the device library fills it with one explicit
// call (devices/register_line_types.h), the circuit-level types with RegisterCircuitTypes. The factory
// templates for line classes are in circuit/line_factories.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "circuit/line_arguments.h"
#include "circuit/line_descriptor.h"
#include "circuit/streamable.h"

namespace voltrace::circuit {

class Host;
class NetLine;
class ObjectStream;
struct CircuitContext;

class LineRegistry {
 public:
  // Reads the record that follows the type number; null when the record cannot be read or the object cannot
  // be set up.
  using LoadFunction = std::function<std::unique_ptr<Streamable>(ObjectStream&)>;
  // Creates a line with the compiler's arguments; null when it cannot be set up.
  using CreateFunction =
      std::function<std::unique_ptr<NetLine>(const LineArguments&, const CircuitContext&, Host&)>;

  // Registering a type again replaces its entry. A type registered without a descriptor gets the plain
  // two-pin component's (LineDescriptor's defaults).
  void Register(std::uint16_t type, LoadFunction load, CreateFunction create = {});
  void Register(const LineDescriptor& descriptor, LoadFunction load, CreateFunction create);

  [[nodiscard]] bool IsRegistered(std::uint16_t type) const { return m_entries.contains(type); }
  [[nodiscard]] bool CanCreate(std::uint16_t type) const;
  // Null for an unregistered type and for the documents, which are not lines.
  [[nodiscard]] const LineDescriptor* Descriptor(std::uint16_t type) const;
  // The editor palette: its groups from left to right, each the types in it in order.
  [[nodiscard]] std::vector<std::vector<std::uint16_t>> PaletteGroups() const;

  // Null for an unregistered type (the stream is then failed by the caller).
  [[nodiscard]] std::unique_ptr<Streamable> Load(std::uint16_t type, ObjectStream& stream) const;
  [[nodiscard]] std::unique_ptr<NetLine> Create(std::uint16_t type, const LineArguments& arguments,
                                                const CircuitContext& context, Host& host) const;

 private:
  struct Entry {
    LoadFunction load;
    CreateFunction create;
    LineDescriptor descriptor;
  };
  std::map<std::uint16_t, Entry> m_entries;
};

// Registers the circuit-level types: 112 "Library", 115 "Rem", 129 ".SUBCKT", 130 "X", the Network (200) and the
// Netlist (300).
void RegisterCircuitTypes(LineRegistry& registry);

}  // namespace voltrace::circuit
