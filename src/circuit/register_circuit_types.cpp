#include "circuit/library_call.h"
#include "circuit/line_factories.h"
#include "circuit/line_registry.h"
#include "circuit/netlist.h"
#include "circuit/network.h"
#include "circuit/remark_line.h"
#include "circuit/subcircuit_call.h"
#include "circuit/subcircuit_definition.h"

namespace voltrace::circuit {

void RegisterCircuitTypes(LineRegistry& registry) {
  registry.Register(line_type::kLibrary, LoadLine<LibraryCall>, CreateLine<LibraryCall>);
  registry.Register(line_type::kRemark, LoadLine<RemarkLine>, CreateLine<RemarkLine>);
  registry.Register(line_type::kSubcircuit, LoadLine<SubcircuitDefinition>, CreateLine<SubcircuitDefinition>);
  registry.Register(line_type::kSubcircuitCall, LoadLine<SubcircuitCall>, CreateLine<SubcircuitCall>);
  registry.Register(line_type::kNetwork,
                    [](ObjectStream& stream) -> std::unique_ptr<Streamable> { return Network::Load(stream); });
  registry.Register(line_type::kNetlist,
                    [](ObjectStream& stream) -> std::unique_ptr<Streamable> { return Netlist::Load(stream); });
}

}  // namespace voltrace::circuit
