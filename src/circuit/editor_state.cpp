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
// Index of the reference-node name of probe slot i (the dB reference's - node for slot 0).
constexpr int kReferenceOffset = 5;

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
    for (int i = 1; i <= kProbeCount; ++i) {
      const Probe& probe = settings.probes[static_cast<std::size_t>(i - 1)];
      editor.probeNodeNames[static_cast<std::size_t>(i)] = network.NodeName(probe.outNode);
      editor.probeNodeNames[static_cast<std::size_t>(i + kReferenceOffset)] = network.NodeName(probe.refNode);
    }
    editor.probeNodeNames[0] = network.NodeName(settings.dbRef.plusNode);
    editor.probeNodeNames[kReferenceOffset] = network.NodeName(settings.dbRef.minusNode);
  }
  editor.modified = !editor.text.empty();
}

void StoreState(ObjectStream& stream, const EditorState& editor) {
  stream.WriteString(editor.text);
  for (int i = 0; i < kReferenceOffset; ++i) {
    stream.WriteString(editor.probeNodeNames[static_cast<std::size_t>(i)]);
    stream.WriteString(editor.probeNodeNames[static_cast<std::size_t>(i + kReferenceOffset)]);
  }
}

bool LoadState(ObjectStream& stream, EditorState& editor) {
  const OptionalString text = stream.ReadString();
  std::array<OptionalString, kProbeNodeNameCount> names{};
  for (int i = 0; i < kReferenceOffset; ++i) {
    names[static_cast<std::size_t>(i)] = stream.ReadString();
    names[static_cast<std::size_t>(i + kReferenceOffset)] = stream.ReadString();
  }
  if (stream.Failed()) return false;
  if (text) editor.text = *text;
  editor.probeNodeNames = std::move(names);
  return true;
}

}  // namespace voltrace::circuit
