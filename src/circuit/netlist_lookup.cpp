#include "circuit/netlist_lookup.h"

#include <string>

#include "circuit/circuit_context.h"
#include "circuit/generator_fields.h"
#include "circuit/line_types.h"
#include "circuit/net_line.h"
#include "circuit/netlist.h"
#include "circuit/no_case.h"

namespace voltrace::circuit {

namespace {

constexpr std::size_t kMaxPathLength = 80;
constexpr std::uint16_t kSineWaveshape = 4;

// FindLine's test on one netlist: its first line of this keyword and name.
NetLine* FindInOne(std::string_view keyword, std::string_view name, const Netlist& netlist) {
  if (netlist.LookupIndexed()) return netlist.FindIndexed(keyword, name);
  for (const auto& line : netlist.Lines()) {
    const OptionalString& lineName = line->GetName();
    if (lineName && EqualNoCase(*lineName, name) && EqualNoCase(line->TypeKeyword(), keyword)) return line.get();
  }
  return nullptr;
}

bool HoldsType(const Netlist& netlist, std::uint16_t first, std::uint16_t second) {
  for (const auto& line : netlist.Lines()) {
    const std::uint16_t type = line->TypeNumber();
    if (type == first || type == second) return true;
  }
  return false;
}

}  // namespace

NetLine* FindInNetlist(int type, std::optional<std::string_view> name, const Netlist* netlist) {
  if (!name || type < line_type::kFirstLineType || type > line_type::kLastLineType) return nullptr;
  for (const Netlist* scope = netlist; scope; scope = scope->Parent()) {
    const std::string_view keyword = scope->Context().keywords.Keyword(type);
    if (keyword.empty()) continue;
    if (NetLine* line = FindInOne(keyword, *name, *scope)) return line;
  }
  return nullptr;
}

NetLine* FindInNetlistByPath(int type, std::optional<std::string_view> name, const Netlist* netlist) {
  if (!name) return nullptr;
  std::string path(name->substr(0, kMaxPathLength));
  while (true) {
    if (NetLine* line = FindInNetlist(type, path, netlist)) return line;
    const std::size_t last = path.rfind('.');
    if (last == std::string::npos) return nullptr;
    const std::size_t before = last == 0 ? std::string::npos : path.rfind('.', last - 1);
    const std::size_t from = before == std::string::npos ? 0 : before + 1;
    path.erase(from, last + 1 - from);
  }
}

NetLine* FindInOwnLines(int type, std::optional<std::string_view> name, const Netlist& netlist) {
  if (!name || type < line_type::kFirstLineType || type > line_type::kLastLineType) return nullptr;
  const std::string_view keyword = netlist.Context().keywords.Keyword(type);
  return keyword.empty() ? nullptr : FindInOne(keyword, *name, netlist);
}

NetLine* FindInOwnLinesByPath(int type, std::optional<std::string_view> name, const Netlist& netlist) {
  if (!name || type < line_type::kFirstLineType || type > line_type::kLastLineType) return nullptr;
  const std::string_view keyword = netlist.Context().keywords.Keyword(type);
  if (keyword.empty()) return nullptr;
  std::string_view path = *name;
  while (true) {
    if (NetLine* line = FindInOne(keyword, path, netlist)) return line;
    const std::size_t dot = path.find('.');
    if (dot == std::string_view::npos) return nullptr;
    path.remove_prefix(dot + 1);
  }
}

bool HasCalls(const Netlist& netlist) {
  return HoldsType(netlist, line_type::kSubcircuitCall, line_type::kLibrary);
}

bool HasGenerators(const Netlist& netlist) { return HoldsType(netlist, line_type::kVGen, line_type::kIGen); }

bool HasSineGenerator(const Netlist& netlist) {
  for (const auto& line : netlist.Lines()) {
    const std::uint16_t type = line->TypeNumber();
    if (type != line_type::kVGen && type != line_type::kIGen) continue;
    const GeneratorFields* generator = line->AsGenerator();
    if (generator && generator->GetWaveshape() == kSineWaveshape) return true;
  }
  return false;
}

void ResetNodes(Netlist& netlist) {
  for (const auto& line : netlist.Lines()) {
    for (int pin = 1; pin <= kMaxPins; ++pin) line->SetNode(pin, -1);
  }
}

}  // namespace voltrace::circuit
