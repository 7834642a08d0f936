#include "circuit/line_registry.h"

#include "circuit/net_line.h"

namespace voltrace::circuit {

void LineRegistry::Register(std::uint16_t type, LoadFunction load, CreateFunction create) {
  m_entries[type] = Entry{std::move(load), std::move(create)};
}

bool LineRegistry::CanCreate(std::uint16_t type) const {
  const auto it = m_entries.find(type);
  return it != m_entries.end() && static_cast<bool>(it->second.create);
}

std::unique_ptr<Streamable> LineRegistry::Load(std::uint16_t type, ObjectStream& stream) const {
  const auto it = m_entries.find(type);
  if (it == m_entries.end() || !it->second.load) return nullptr;
  return it->second.load(stream);
}

std::unique_ptr<NetLine> LineRegistry::Create(std::uint16_t type, const LineArguments& arguments,
                                              const CircuitContext& context, Host& host) const {
  const auto it = m_entries.find(type);
  if (it == m_entries.end() || !it->second.create) return nullptr;
  return it->second.create(arguments, context, host);
}

}  // namespace voltrace::circuit
