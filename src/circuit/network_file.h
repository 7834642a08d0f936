// Network files and the dump file. A network file is an object stream holding exactly the Netlist object
// and then the Network object; the dump file holds the editor's record and then the bare network record.
// These functions read and write them and carry out what opening a network file does to the document
// (flatten once for the node count, rebuild the node names, rewrite the editor state). Dialogs, file locks
// and the explode stack are the caller's.
//
// Usage:
//   if (!SaveNetworkFile(path, *netlist, network, context, host)) ...        // message 11 shown
//   LoadResult result = LoadNetworkFile(path, netlist, network, editor, context, host);
//   ShowLoadResult(result, host);                                           // 5, 6 or 15; none for kLoaded
//   if (!WriteDumpFile(dumpPath, editor, network, context)) ...              // the old dump stays
//   RestoreDumpFile(dumpPath, editor, network, context);
#pragma once

#include <filesystem>
#include <memory>

#include "config/atomic_file.h"

namespace voltrace::circuit {

class Host;
class Netlist;
class Network;
class ObjectStream;
struct CircuitContext;
struct EditorState;

// The outcome of reading a network file, numbered as the file commands report it.
enum class LoadResult : int {
  kLoaded = 0,
  // The netlist was read, the network settings were not: the old settings stay.
  kSettingsKept = -1,
  // No netlist could be read: not a network file, or a read error.
  kUnreadable = -2,
  kNotFound = -3,
};

struct NetworkFileContents {
  LoadResult result = LoadResult::kUnreadable;
  // Present for kLoaded and kSettingsKept.
  std::unique_ptr<Netlist> netlist;
  // Present for kLoaded.
  std::unique_ptr<Network> network;
};

// The netlist object, then the network object. Writing clears every generator's model and waveshape texts
// in memory (a generator writes them as none).
void WriteNetworkObjects(ObjectStream& stream, Netlist& netlist, Network& network);
// Reads the two objects from the stream's position. A line that comes back as no object has shown message 182
// through the stream's host. The netlists read use the stream's context.
[[nodiscard]] NetworkFileContents ReadNetworkObjects(ObjectStream& stream);

// Writes a network file; on failure shows message 11 and returns false. The file is written beside the
// target and renamed over it, so a failed save leaves an existing file as it was.
bool SaveNetworkFile(const std::filesystem::path& path, Netlist& netlist, Network& network,
                     const CircuitContext& context, Host& host);
// Reads a network file (an extension differing only in case is accepted). Shows no message of its own.
[[nodiscard]] NetworkFileContents ReadNetworkFile(const std::filesystem::path& path, const CircuitContext& context,
                                                  Host& host);

// What opening a network file does to the document. When the netlist was read it replaces `netlist` (and
// knows the configuration's library and generator directories); the network replaces `network` when it was
// read too, else the old settings stay. Then, either way: the netlist is flattened once (maximum depth 7) for
// the node count, the node names are rebuilt, the editor state is rewritten from the objects and its modified
// flag cleared. For kUnreadable and kNotFound nothing changes.
LoadResult LoadNetworkFile(const std::filesystem::path& path, std::unique_ptr<Netlist>& netlist, Network& network,
                           EditorState& editor, const CircuitContext& context, Host& host);

// The file commands' report of a result: message 5 (information) for kSettingsKept, 6 (information) for
// kUnreadable, 15 (exclamation) for kNotFound, nothing for kLoaded.
void ShowLoadResult(LoadResult result, Host& host);

// The dump file: the editor's record, then the network record, written beside and renamed over the old one;
// on failure the old dump stays and the failure says why. Shows no message of its own.
config::WriteResult WriteDumpFile(const std::filesystem::path& path, const EditorState& editor, Network& network,
                                  const CircuitContext& context);
// Restores the editor's record and then the network record (into `network`), each only while the stream has
// no error, and clears the modified flag. False (and nothing changed) when the file cannot be opened.
bool RestoreDumpFile(const std::filesystem::path& path, EditorState& editor, Network& network,
                     const CircuitContext& context);

}  // namespace voltrace::circuit
