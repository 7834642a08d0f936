/*
 * Moves a circuit between memory and disk, as a network file of two stream objects or as a dump of
 * two bare records. Saving builds the whole stream in memory and touches the disk only if every
 * object was stored. Loading first reads into a separate NetworkFileContents, and only when that
 * holds a netlist is the open document replaced and its node count, names and editor state derived
 * again. The order of the two parts is fixed, as neither reader searches for its part.
 */
#include "circuit/network_file.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "circuit/circuit_context.h"
#include "circuit/editor_state.h"
#include "circuit/explode.h"
#include "circuit/file_lookup.h"
#include "circuit/host.h"
#include "circuit/netlist.h"
#include "circuit/network.h"
#include "circuit/object_stream.h"
#include "circuit/string_table.h"
#include "circuit/write_failure_message.h"

namespace voltrace::circuit {

void WriteNetworkObjects(ObjectStream& stream, Netlist& netlist, Network& network) {
  stream.WriteObject(netlist);
  stream.WriteObject(network);
}

NetworkFileContents ReadNetworkObjects(ObjectStream& stream) {
  NetworkFileContents contents;
  contents.netlist = stream.ReadObjectAs<Netlist>();
  // An object can come back from a stream that has failed, so both are tested and a doubtful
  // netlist is dropped.
  if (!contents.netlist || stream.Failed()) {
    contents.netlist.reset();
    contents.result = LoadResult::kUnreadable;
    return contents;
  }
  contents.network = stream.ReadObjectAs<Network>();
  if (!contents.network || stream.Failed()) {
    // The netlist already read stays in the contents, which lets the caller open the circuit with
    // its old settings.
    contents.network.reset();
    contents.result = LoadResult::kSettingsKept;
    return contents;
  }
  contents.result = LoadResult::kLoaded;
  return contents;
}

bool SaveNetworkFile(const std::filesystem::path& path, Netlist& netlist, Network& network,
                     const CircuitContext& context, Host& host) {
  ObjectStream stream(&context, &host);
  WriteNetworkObjects(stream, netlist, network);

  // Checked before SaveToFile, so an incomplete stream never replaces an existing file.
  if (!stream.Ok()) {
    ShowMessage(host, StringId<11>(), box::kOk | box::kIconExclamation);
    return false;
  }
  const config::WriteResult result = stream.SaveToFile(path);
  if (!result) ShowWriteFailure(host, StringId<11>(), *result.failure);
  return result.Written();
}

NetworkFileContents ReadNetworkFile(const std::filesystem::path& path, const CircuitContext& context, Host& host) {
  NetworkFileContents contents;
  // The located path may differ from the one asked for in the case of its extension, so the open
  // below must use it.
  const std::optional<std::filesystem::path> located = LocateFile(path);
  if (!located) {
    contents.result = LoadResult::kNotFound;
    return contents;
  }
  std::optional<ObjectStream> stream = ObjectStream::OpenFile(*located, &context, &host);
  if (!stream) {
    contents.result = LoadResult::kUnreadable;
    return contents;
  }
  return ReadNetworkObjects(*stream);
}

LoadResult LoadNetworkFile(const std::filesystem::path& path, std::unique_ptr<Netlist>& netlist, Network& network,
                           EditorState& editor, const CircuitContext& context, Host& host) {
  NetworkFileContents contents = ReadNetworkFile(path, context, host);
  if (!contents.netlist) return contents.result;

  // The probes' components point into the netlist that is about to go.
  network.ClearProbeComponents();
  // Frees the old netlist. When the network settings are kept, the old probes live on, which is
  // why their pointers had to be cleared first.
  netlist = std::move(contents.netlist);
  netlist->SetFileSettings(FileSettingsFrom(context.configuration));
  if (contents.network) network = std::move(*contents.network);

  const TrialResult flattened = TrialExplode(*netlist, kTrialExplodeDepth, host);
  // The count and names of the previous circuit no longer apply, even if its settings were kept.
  // The rebuild reads node numbers from the lines, so it comes after the flattening.
  network.SetNodeCount(flattened.nodeCount);
  network.RebuildNodeNames(*netlist);
  FillFromNetlist(editor, netlist.get(), network, host);
  // Cleared last, so that filling the editor state cannot leave a freshly opened file marked as
  // modified.
  editor.modified = false;
  return contents.result;
}

void ShowLoadResult(LoadResult result, Host& host) {
  switch (result) {
    case LoadResult::kLoaded:
      break;
    case LoadResult::kSettingsKept:
      ShowMessage(host, StringId<5>(), box::kOk | box::kIconInformation);
      break;
    case LoadResult::kUnreadable:
      ShowMessage(host, StringId<6>(), box::kOk | box::kIconInformation);
      break;
    case LoadResult::kNotFound:
      ShowMessage(host, StringId<15>(), box::kOk | box::kIconExclamation);
      break;
  }
}

config::WriteResult WriteDumpFile(const std::filesystem::path& path, const EditorState& editor, Network& network,
                                  const CircuitContext& context) {
  ObjectStream stream(&context);
  StoreState(stream, editor);
  // Store is called directly, not through WriteObject, so the record must be read back with
  // Restore and not with ReadObjectAs.
  network.Store(stream);
  // A record that could not be stored writes nothing: the old dump stays.
  if (!stream.Ok()) {
    // Passing an error_code keeps is_regular_file from throwing if the path cannot be examined.
    std::error_code error;
    return {config::WriteFailure{config::WriteStep::kWrite, EINVAL, path, std::filesystem::is_regular_file(path, error)}};
  }
  return stream.SaveToFile(path);
}

bool RestoreDumpFile(const std::filesystem::path& path, EditorState& editor, Network& network,
                     const CircuitContext& context) {
  std::optional<ObjectStream> stream = ObjectStream::OpenFile(path, &context);
  if (!stream) return false;
  // The network record starts where the editor's record ends, so it can be read only after
  // LoadState succeeds. A failed Restore leaves the network unchanged, and the function still
  // returns true because the file was opened.
  if (LoadState(*stream, editor)) network.Restore(*stream);
  editor.modified = false;
  return true;
}

}  // namespace voltrace::circuit
