#include "circuit/circuit_context.h"

namespace voltrace::circuit {

const CircuitContext& BuiltInContext() {
  static const TypeKeywordTable kKeywords;
  static const LineRegistry kRegistry;
  static const CircuitContext kContext{config::BuiltInConfiguration(), kKeywords, kRegistry};
  return kContext;
}

}  // namespace voltrace::circuit
