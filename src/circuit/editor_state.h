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

namespace voltrace::circuit {

class Host;
class Netlist;
class Network;
class ObjectStream;

inline constexpr int kProbeNodeNameCount = 10;

struct EditorState {
  std::string text;
  // 1..4 the output nodes of probes 1..4, 6..9 their reference nodes, 0 and 5 the + and - nodes of the dB
  // reference; none after a rewrite from a network without node names.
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

// The editor's part of the dump file: the text as one string, then probeNodeNames[i] and [i + 5] for
// i = 0..4. A text longer than a string can hold (65535 bytes) is written cut.
void StoreState(ObjectStream& stream, const EditorState& editor);
// Reads what StoreState wrote: a present text replaces the text, the ten names replace the cached ones.
// Nothing changes when the record cannot be read; false then.
bool LoadState(ObjectStream& stream, EditorState& editor);

}  // namespace voltrace::circuit
