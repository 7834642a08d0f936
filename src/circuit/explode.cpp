#include "circuit/explode.h"

#include <algorithm>

#include "circuit/call_line.h"
#include "circuit/circuit_context.h"
#include "circuit/host.h"
#include "circuit/line_types.h"
#include "circuit/net_line.h"
#include "circuit/netlist.h"
#include "circuit/netlist_lookup.h"
#include "circuit/no_case.h"
#include "circuit/string_table.h"

namespace voltrace::circuit {

namespace {

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

bool IsCall(const NetLine& line) {
  const std::uint16_t type = line.TypeNumber();
  return type == line_type::kSubcircuitCall || type == line_type::kLibrary;
}

// Remarks and subcircuit headers carry no model text.
bool HasModelText(const NetLine& line) {
  const std::uint16_t type = line.TypeNumber();
  return type != line_type::kRemark && type != line_type::kSubcircuit;
}

// Message 26 for every pair of call lines with the same designation. Each call is paired with the calls of
// its name seen before it, so the work is linear in the calls plus the pairs reported.
void CheckDesignations(const Netlist& netlist, ExplodeContext& context, Host& host) {
  std::unordered_map<std::string, int> seen;
  for (const auto& line : netlist.Lines()) {
    if (!IsCall(*line)) continue;
    const OptionalString& name = line->GetName();
    int& earlier = seen[Folded(name ? *name : std::string_view{})];
    for (int i = 0; i < earlier; ++i) {
      context.SetFailed();
      ShowMessage(host, StringId<26>(), box::kOk | box::kIconExclamation);
    }
    ++earlier;
  }
}

// A line that cannot be copied fails the flattening (CloneInto has shown why): the copy would lack it.
void CloneAll(const Netlist& netlist, Netlist& flat, ExplodeContext& context, Host& host) {
  for (const auto& line : netlist.Lines()) {
    if (!line->CloneInto(flat, host)) {
      context.SetFailed();
      return;
    }
  }
}

}  // namespace

// --- the node-name list ----------------------------------------------------------------------------------

std::int16_t ExplodeContext::FindNode(std::string_view name) const {
  const auto found = m_index.find(name);
  return found == m_index.end() ? std::int16_t{-1} : found->second;
}

std::int16_t ExplodeContext::NodeFor(std::string_view name, Host& host) {
  if (const auto found = m_index.find(name); found != m_index.end()) return found->second;
  if (m_names.size() >= kMaxNodeNames) {
    if (!m_failed) ShowMessage(host, StringId<1014>(), box::kOk | box::kIconExclamation);
    m_failed = true;
    return -1;
  }
  const auto node = static_cast<std::int16_t>(m_names.size());
  m_names.emplace_back(name);
  m_index.emplace(m_names.back(), node);
  return node;
}

void ExplodeContext::ClearNodes() {
  m_names.clear();
  m_index.clear();
}

void ExplodeContext::Reserve(std::size_t count) {
  count = std::min(count, kMaxNodeNames);
  m_names.reserve(count);
  m_index.reserve(count);
}

std::string ExplodeContext::Prefixed(std::string_view text) const {
  if (m_prefix.empty()) return std::string(text);
  std::string full;
  full.reserve(m_prefix.size() + 1 + text.size());
  full.append(m_prefix).push_back('.');
  full.append(text);
  return full;
}

// --- numbering -------------------------------------------------------------------------------------------

void NumberLine(NetLine& line, ExplodeContext& context, Host& host) {
  const bool prefixed = !context.Prefix().empty();
  if (prefixed) {
    const OptionalString& name = line.GetName();
    line.SetName(context.Prefixed(name ? *name : std::string_view{}));
    if (HasModelText(line)) {
      const OptionalString& model = line.GetModelName();
      if (model && !model->starts_with('(')) line.SetModelName(context.Prefixed(*model));
    }
  }
  const int pinCount = line.PinCount();
  for (int pin = 1; pin <= kMaxPins; ++pin) {
    const OptionalString& pinName = line.GetPinName(pin);
    if (pin > pinCount && !pinName) break;
    if (!pinName || line.GetNode(pin) != -1) continue;
    if (!prefixed) {
      const std::int16_t node = context.NodeFor(*pinName, host);
      if (node < 0) return;
      line.SetNode(pin, node);
      continue;
    }
    std::string full = context.Prefixed(*pinName);
    const std::int16_t node = context.NodeFor(full, host);
    if (node < 0) return;
    line.SetPinName(pin, std::move(full));
    line.SetNode(pin, node);
  }
}

void NumberAndExpand(Netlist& netlist, ExplodeContext& context, Host& host) {
  if (netlist.Depth() >= kMaxNestingDepth) {
    context.SetFailed();
    ShowMessage(host, StringId<24>(), box::kOk | box::kIconExclamation);
    return;
  }
  for (const auto& line : netlist.Lines()) {
    if (context.Failed()) break;
    NumberLine(*line, context, host);
  }
  CheckDesignations(netlist, context, host);
  if (context.Failed() || netlist.Depth() >= netlist.MaxDepth()) return;

  // The calls leave the netlist before any expansion is appended, so it never holds more lines than the
  // flattened result; while a call expands it still names the netlist as its owner, for its look-ups.
  // Expanding from the last call to the first puts the last call's lines first.
  // From here on the netlist's lines are only appended to, never renamed, so its look-up index stays true:
  // each call's search for its definition here and in the enclosing netlists costs the same however many
  // lines the earlier expansions have added.
  std::vector<std::unique_ptr<NetLine>> calls = netlist.ExtractIf(IsCall);
  netlist.SetLookupIndexed(true);
  for (auto call = calls.rbegin(); call != calls.rend() && !context.Failed(); ++call) {
    (*call)->SetOwner(&netlist);
    if (CallLine* callLine = (*call)->AsCall()) callLine->ExpandInto(context, host);
    (*call)->SetOwner(nullptr);
    call->reset();
  }
  netlist.SetLookupIndexed(false);
}

// --- Explode ---------------------------------------------------------------------------------------------

ExplodeResult Explode(Netlist& netlist, int maximumDepth, Host& host) {
  ExplodeResult result;
  netlist.CreateScratchStream();
  ResetNodes(netlist);

  auto flat = std::make_unique<Netlist>(&netlist.Context());
  flat->SetFileSettings(netlist.FileSettings());
  flat->Reserve(netlist.Count());
  ExplodeContext context;
  // Each node joins two pins or more, and most elements have two: about half as many nodes as lines.
  context.Reserve(netlist.Count() / 2 + 1);
  netlist.SetDepth(0);
  netlist.SetMaxDepth(0);

  if (!HasCalls(netlist)) {
    // Without calls the flat circuit is the top level as numbered: the clones carry its node numbers, so the
    // numbering runs once.
    NumberAndExpand(netlist, context, host);
    if (!context.Failed()) CloneAll(netlist, *flat, context, host);
  } else {
    for (const auto& line : netlist.Lines()) line->CloneInto(*flat, host);
    NumberAndExpand(netlist, context, host);
    if (!context.Failed()) {
      context.ClearNodes();
      flat->SetDepth(0);
      flat->SetMaxDepth(static_cast<std::int16_t>(std::clamp(maximumDepth, 0, kMaxNestingDepth)));
      flat->SetScratchStream(netlist.SharedScratchStream());
      NumberAndExpand(*flat, context, host);
      flat->SetDepth(0);
      flat->SetMaxDepth(0);
      flat->SetScratchStream(nullptr);
    }
  }

  result.nodeCount = context.HighestNode();
  netlist.SetScratchStream(nullptr);
  if (!context.Failed()) result.flat = std::move(flat);
  return result;
}

TrialResult TrialExplode(Netlist& netlist, int maximumDepth, Host& host) {
  if (HasCalls(netlist)) {
    const ExplodeResult exploded = Explode(netlist, maximumDepth, host);
    return {exploded.flat != nullptr, exploded.nodeCount};
  }
  // The flat circuit would be a copy of the numbered top level. The trial leaves the netlist as the copy
  // would, and numbers it; nothing is read back. Of the elements only a generator changes when its record is
  // written (it drops the modulation text it has parsed): the others are only checked for what a write would
  // refuse. Every other line is written, as its record may hold further records.
  netlist.CreateScratchStream();
  ResetNodes(netlist);
  ExplodeContext context;
  context.Reserve(netlist.Count() / 2 + 1);
  for (const auto& line : netlist.Lines()) {
    const bool unchangedByWriting = line->AsComponent() != nullptr && line->AsGenerator() == nullptr;
    if (!(unchangedByWriting ? line->CanWriteToScratch(host) : line->WriteToScratch(host))) {
      context.SetFailed();
      break;
    }
  }
  netlist.SetDepth(0);
  netlist.SetMaxDepth(0);
  if (!context.Failed()) NumberAndExpand(netlist, context, host);
  netlist.SetScratchStream(nullptr);
  return {!context.Failed(), context.HighestNode()};
}

}  // namespace voltrace::circuit
