/*
 * Maps each type number to its load function, create function and descriptor, all held in one map
 * entry. Registration fills the map, and the look-ups only read it, answering null for what is
 * absent. Documents share the map with the lines, so the descriptor look-up also checks the
 * number's range.
 */
#include "circuit/line_registry.h"

#include <algorithm>
#include <utility>

#include "circuit/line_types.h"
#include "circuit/net_line.h"

namespace voltrace::circuit {

void LineRegistry::Register(std::uint16_t type, LoadFunction load, CreateFunction create) {
  m_entries[type] = Entry{std::move(load), std::move(create), LineDescriptor::For(type)};
}

void LineRegistry::Register(const LineDescriptor& descriptor, LoadFunction load, CreateFunction create) {
  m_entries[descriptor.type] = Entry{std::move(load), std::move(create), descriptor};
}

const LineDescriptor* LineRegistry::Descriptor(std::uint16_t type) const {
  // Every entry holds a descriptor, even a document's, so the range test is what keeps types 200
  // and 300 from being taken for lines.
  if (type < line_type::kFirstLineType || type > line_type::kLastLineType) return nullptr;
  const auto it = m_entries.find(type);
  return it == m_entries.end() ? nullptr : &it->second.descriptor;
}

std::vector<std::vector<std::uint16_t>> LineRegistry::PaletteGroups() const {
  std::vector<const LineDescriptor*> shown;
  for (const auto& [type, entry] : m_entries) {
    if (Descriptor(type) && entry.descriptor.paletteGroup > 0) shown.push_back(&entry.descriptor);
  }
  std::sort(shown.begin(), shown.end(), [](const LineDescriptor* a, const LineDescriptor* b) {
    return std::pair(a->paletteGroup, a->paletteOrder) < std::pair(b->paletteGroup, b->paletteOrder);
  });
  std::vector<std::vector<std::uint16_t>> groups;
  int group = 0;
  for (const LineDescriptor* descriptor : shown) {
    // A new group starts whenever the number changes, so unused numbers leave no empty group:
    // palette groups 1, 1, 3 give two lists, of two types and one.
    if (groups.empty() || descriptor->paletteGroup != group) groups.emplace_back();
    group = descriptor->paletteGroup;
    groups.back().push_back(descriptor->type);
  }
  return groups;
}

std::unique_ptr<Streamable> LineRegistry::Load(std::uint16_t type, ObjectStream& stream) const {
  const auto it = m_entries.find(type);
  // A type may be registered with an empty function, and calling an empty std::function throws, so
  // that case answers null like an unknown type.
  if (it == m_entries.end() || !it->second.load) return nullptr;
  return it->second.load(stream);
}

std::unique_ptr<NetLine> LineRegistry::Create(std::uint16_t type, const LineArguments& arguments,
                                              const CircuitContext& context, Host& host) const {
  const auto it = m_entries.find(type);
  // Registration without a create function is allowed, since it defaults to empty; such a type can
  // be read from a stream but not created from arguments.
  if (it == m_entries.end() || !it->second.create) return nullptr;
  return it->second.create(arguments, context, host);
}

}  // namespace voltrace::circuit
