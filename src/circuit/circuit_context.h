// What every netlist and line of one program (or test) shares: the configuration (reference temperature,
// model constants), the type keywords and the type registry. A Netlist refers to one; lines reach it through
// their owner, sub-netlists through their parent; what belongs to none uses BuiltInContext().
#pragma once

#include "circuit/line_registry.h"
#include "circuit/type_keyword_table.h"
#include "config/configuration.h"

namespace voltrace::circuit {

struct CircuitContext {
  const config::Configuration& configuration;
  const TypeKeywordTable& keywords;
  const LineRegistry& registry;
};

// The built-in configuration, the default keywords and an empty registry.
[[nodiscard]] const CircuitContext& BuiltInContext();

}  // namespace voltrace::circuit
