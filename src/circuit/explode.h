// Flattening: Explode numbers the nodes of a netlist and replaces every subcircuit and library call,
// recursively, by copies of the called lines whose names carry the call's designation ("X1.R1", node
// "X1.mid"), so that the equation systems see one flat list of elements.
//
// Usage:
//   ExplodeResult result = Explode(netlist, kTrialExplodeDepth, host);
//   if (!result.flat) return;                 // the failing step has shown its message
//   network.nodeCount = result.nodeCount;     // highest node number, -1 when there is none
//
// The lines of `netlist` keep the node numbers of the top-level numbering (the Network's node-name table is
// built from them). The flattened netlist shares nothing with `netlist`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "circuit/no_case.h"

namespace voltrace::circuit {

class Host;
class NetLine;
class Netlist;

// The depth of the trial flattening run by the compiler, the file commands and every analysis.
inline constexpr int kTrialExplodeDepth = 7;
// A netlist this deep or deeper is never numbered: message 24 and the flattening fails.
inline constexpr int kMaxNestingDepth = 7;
// Node numbers are 16-bit: 0..32766.
inline constexpr std::size_t kMaxNodeNames = 32767;

// The state of one flattening run: the node-name list (index = node number), the error flag and the prefix
// of the call being expanded (empty at the top level).
class ExplodeContext {
 public:
  // The node number of `name` (without regard to case), or -1 when it is not in the list.
  [[nodiscard]] std::int16_t FindNode(std::string_view name) const;
  // The node number of `name`, appending it when it is new. When the list is full: message "Too many
  // nodes", the error flag, -1.
  std::int16_t NodeFor(std::string_view name, Host& host);
  // The names in node-number order.
  [[nodiscard]] const std::vector<std::string>& NodeNames() const { return m_names; }
  // The number of names in the list.
  [[nodiscard]] int Counter() const { return static_cast<int>(m_names.size()); }
  // The highest node number in the list, -1 when it is empty.
  [[nodiscard]] int HighestNode() const { return Counter() - 1; }
  // Empties the list (the error flag and the prefix stay).
  void ClearNodes();
  // Room for `count` names without regrowing the list and its index.
  void Reserve(std::size_t count);

  [[nodiscard]] bool Failed() const { return m_failed; }
  void SetFailed() { m_failed = true; }

  [[nodiscard]] const std::string& Prefix() const { return m_prefix; }
  void SetPrefix(std::string prefix) { m_prefix = std::move(prefix); }
  // "prefix." followed by `text`, or `text` alone at the top level.
  [[nodiscard]] std::string Prefixed(std::string_view text) const;

 private:
  std::vector<std::string> m_names;
  // Name (without regard to case) -> node number, so that numbering stays linear in the number of pins.
  std::unordered_map<std::string, std::int16_t, NoCaseHash, NoCaseEqual> m_index;
  bool m_failed = false;
  std::string m_prefix;
};

struct ExplodeResult {
  // The flattened netlist; null when the flattening failed.
  std::unique_ptr<Netlist> flat;
  // The highest node number used, -1 when no node was named.
  int nodeCount = -1;
};

// What a trial flattening tells without keeping the flat circuit.
struct TrialResult {
  bool flattened = false;
  // The highest node number used, -1 when no node was named.
  int nodeCount = -1;
};

// Flattens `netlist`, expanding calls down to `maximumDepth` levels (1: only the calls of the top level, the
// calls found inside them stay as lines). Messages go to `host`.
[[nodiscard]] ExplodeResult Explode(Netlist& netlist, int maximumDepth, Host& host);

// As Explode, with the same messages and leaving `netlist` the same, but only whether it flattens and the node
// count of the result: a netlist without calls is numbered and its records written, not read back as a copy.
[[nodiscard]] TrialResult TrialExplode(Netlist& netlist, int maximumDepth, Host& host);

// Numbers every line of `netlist` with the context's prefix, checks the designations of its call lines and,
// while the netlist's depth is below its maximum depth, expands its calls from the last to the first. Sets
// the context's error flag (with its message) on failure.
void NumberAndExpand(Netlist& netlist, ExplodeContext& context, Host& host);

// Prefixes the line's name and model text and gives every named, unnumbered pin its node number.
void NumberLine(NetLine& line, ExplodeContext& context, Host& host);

}  // namespace voltrace::circuit
