// Factory templates for registering line classes: LoadLine<T> reads a T, CreateLine<T> creates one from
// compiled arguments. Both finish with CompleteSetUp, which builds what a class derives (the parts of a
// composite, configuration-dependent fields); a failed set-up discards the object.
#pragma once

#include <memory>
#include <type_traits>

#include "circuit/circuit_context.h"
#include "circuit/host.h"
#include "circuit/line_arguments.h"
#include "circuit/net_line.h"
#include "circuit/object_stream.h"

namespace voltrace::circuit {

template <class T>
std::unique_ptr<Streamable> LoadLine(ObjectStream& stream) {
  auto line = std::make_unique<T>();
  if (!line->Load(stream) || stream.Failed()) return nullptr;
  if (!line->CompleteSetUp(stream.Context())) return nullptr;
  return line;
}

template <class T>
std::unique_ptr<NetLine> CreateLine(const LineArguments& arguments, const CircuitContext& context, Host& host) {
  std::unique_ptr<T> line;
  if constexpr (std::is_constructible_v<T, const LineArguments&, Host&>) {
    line = std::make_unique<T>(arguments, host);
  } else {
    line = std::make_unique<T>(arguments);
  }
  if (!line->CompleteSetUp(context)) return nullptr;
  return line;
}

}  // namespace voltrace::circuit
