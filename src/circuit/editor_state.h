// The netlist editor's document state, apart from any window: the text (tab between the words of a line,
// "\r\n" between lines), the ten node names that carry the probes from one compile to the next, the modified
// flag, and where the last failed compile stopped. The compiler reads and writes it; the file commands rewrite
// it from the objects and keep it in the dump file.
//
// Usage:
//   EditorState editor;
//   FillFromNetlist(editor, netlist.get(), network, host);   // after a load, explode, implode or tidy
//   StoreState(stream, editor);  ...  LoadState(stream, editor);
#pragma once

#include <array>
#include <optional>
#include <string>

#include "circuit/net_line.h"
#include "circuit/network.h"

namespace voltrace::circuit {

class Host;
class Netlist;
class Network;
class ObjectStream;

inline constexpr int kProbeNodeNameCount = 10;

// The node pairs whose names the editor keeps: the dB reference's, then the probes'.
inline constexpr int kNodePairCount = kProbeCount + 1;
inline constexpr int kDbReferencePair = 0;
// The pair of probe `probe` (0-based).
[[nodiscard]] constexpr int ProbePair(int probe) { return probe + 1; }
// A probe's output or reference node; the dB reference's + or - node.
enum class PairNode { kOut, kRef };
static_assert(kProbeNodeNameCount == 2 * kNodePairCount);

struct EditorState {
  // The cached name of one node of pair `pair` (kDbReferencePair or ProbePair(i)).
  [[nodiscard]] OptionalString& NodeName(int pair, PairNode node) { return probeNodeNames[Slot(pair, node)]; }
  [[nodiscard]] const OptionalString& NodeName(int pair, PairNode node) const {
    return probeNodeNames[Slot(pair, node)];
  }
  // Pair p's output node in slot p, its reference node in slot p + kNodePairCount (the dump file's order
  // interleaves them).
  [[nodiscard]] static constexpr std::size_t Slot(int pair, PairNode node) {
    return static_cast<std::size_t>(node == PairNode::kOut ? pair : pair + kNodePairCount);
  }

  std::string text;
  // Every pair's two names (see Slot); none after a rewrite from a network without node names.
  std::array<OptionalString, kProbeNodeNameCount> probeNodeNames{};
  bool modified = false;
  // The place of the last compile error: physical line and character, both 0-based; -1 when there is none.
  int errorLine = -1;
  int errorColumn = -1;
};

// Rewrites the text from the netlist's lines (each line's text form with tab separators, without its final
// separator, ended by "\r\n"; a ".SUBCKT" line brings its body and ".ENDS") and the cached names from the
// network's node-name table. Without a netlist: message 32, the text stays as it was (the names are forgotten
// all the same). The modified flag follows the text as the frame keeps it: set when the text is not empty.
void FillFromNetlist(EditorState& editor, const Netlist* netlist, const Network& network, Host& host);

// The editor's part of the dump file: the text as one string, then each pair's output and reference names,
// the dB reference's first. A text longer than a string can hold (65535 bytes) is written cut.
void StoreState(ObjectStream& stream, const EditorState& editor);
// Reads what StoreState wrote: a present text replaces the text, the ten names replace the cached ones.
// Nothing changes when the record cannot be read; false then.
bool LoadState(ObjectStream& stream, EditorState& editor);

}  // namespace voltrace::circuit
