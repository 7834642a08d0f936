#include "circuit/editor_state.h"

#include "circuit/host.h"
#include "circuit/netlist.h"
#include "circuit/network.h"
#include "circuit/object_stream.h"
#include "circuit/string_table.h"

namespace voltrace::circuit {

namespace {

constexpr char kSeparator = '\t';
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void FillFromNetlist(EditorState& editor, const Netlist* netlist, const Network& network, Host& host) {
  for (OptionalString& name : editor.probeNodeNames) name.reset();
  if (!netlist) {
    ShowMessage(host, StringId<32>(), box::kOk | box::kIconExclamation);
    return;
  }

  std::string text;
  std::string line;
  for (const auto& netLine : netlist->Lines()) {
    line.clear();
    netLine->BuildText(line, kSeparator, 0);
    if (!line.empty() && line.back() == kSeparator) line.pop_back();
    text.append(line);
    text.append(kLineEnd);
  }
  editor.text = std::move(text);

  if (network.HasNodeNames()) {
    const NetworkSettings& settings = network.Settings();
    for (int i = 0; i < kProbeCount; ++i) {
      const Probe& probe = settings.probes[static_cast<std::size_t>(i)];
      editor.NodeName(ProbePair(i), PairNode::kOut) = network.NodeName(probe.outNode);
      editor.NodeName(ProbePair(i), PairNode::kRef) = network.NodeName(probe.refNode);
    }
    editor.NodeName(kDbReferencePair, PairNode::kOut) = network.NodeName(settings.dbRef.plusNode);
    editor.NodeName(kDbReferencePair, PairNode::kRef) = network.NodeName(settings.dbRef.minusNode);
  }
  editor.modified = !editor.text.empty();
}

void StoreState(ObjectStream& stream, const EditorState& editor) {
  stream.WriteString(editor.text);
  for (int pair = 0; pair < kNodePairCount; ++pair) {
    stream.WriteString(editor.NodeName(pair, PairNode::kOut));
    stream.WriteString(editor.NodeName(pair, PairNode::kRef));
  }
}

bool LoadState(ObjectStream& stream, EditorState& editor) {
  const OptionalString text = stream.ReadString();
  EditorState read;
  for (int pair = 0; pair < kNodePairCount; ++pair) {
    read.NodeName(pair, PairNode::kOut) = stream.ReadString();
    read.NodeName(pair, PairNode::kRef) = stream.ReadString();
  }
  if (stream.Failed()) return false;
  if (text) editor.text = *text;
  editor.probeNodeNames = std::move(read.probeNodeNames);
  return true;
}

}  // namespace voltrace::circuit
