#include "circuit/library_call.h"
#include "circuit/line_factories.h"
#include "circuit/line_registry.h"
#include "circuit/netlist.h"
#include "circuit/network.h"
#include "circuit/remark_line.h"
#include "circuit/subcircuit_call.h"
#include "circuit/subcircuit_definition.h"

namespace voltrace::circuit {

namespace {

using namespace line_field;

LineDescriptor Describe(std::uint16_t type, std::uint32_t fields, int paletteGroup, int paletteOrder) {
  LineDescriptor descriptor = LineDescriptor::For(type);
  descriptor.fields = fields;
  descriptor.paletteGroup = paletteGroup;
  descriptor.paletteOrder = paletteOrder;
  return descriptor;
}

// A header or a call: any number of pins, and nothing after the last.
LineDescriptor WithAnyPins(LineDescriptor descriptor) {
  descriptor.pins = kMaxPins;
  descriptor.afterPins = AfterPins::kNothing;
  return descriptor;
}

}  // namespace

void RegisterCircuitTypes(LineRegistry& registry) {
  const std::uint32_t libraryFields = kPins | kTemperature | kModelName | kKind | kLibraryPins;
  registry.Register(WithAnyPins(Describe(line_type::kLibrary, libraryFields, 6, 1)), LoadLine<LibraryCall>,
                    CreateLine<LibraryCall>);

  LineDescriptor remark = Describe(line_type::kRemark, 0, 7, 1);
  remark.pins = 0;
  remark.probeable = false;
  registry.Register(remark, LoadLine<RemarkLine>, CreateLine<RemarkLine>);

  LineDescriptor header = WithAnyPins(Describe(line_type::kSubcircuit, kPins, 7, 7));
  header.opensBody = true;
  header.probeable = false;
  registry.Register(header, LoadLine<SubcircuitDefinition>, CreateLine<SubcircuitDefinition>);

  registry.Register(WithAnyPins(Describe(line_type::kSubcircuitCall, kPins | kTemperature | kModelName, 7, 8)),
                    LoadLine<SubcircuitCall>, CreateLine<SubcircuitCall>);
  registry.Register(line_type::kNetwork,
                    [](ObjectStream& stream) -> std::unique_ptr<Streamable> { return Network::Load(stream); });
  registry.Register(line_type::kNetlist,
                    [](ObjectStream& stream) -> std::unique_ptr<Streamable> { return Netlist::Load(stream); });
}

}  // namespace voltrace::circuit
