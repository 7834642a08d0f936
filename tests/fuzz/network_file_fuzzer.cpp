// Bytes read as each kind of object-stream file: a network file opened as the Open command does (then
// listed, exploded to full depth and saved again), a library that a netlist calls, and a dump file restored
// at start-up (then written again).
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "analyses/workspace.h"
#include "circuit/editor_state.h"
#include "circuit/explode.h"
#include "circuit/network.h"
#include "circuit/network_file.h"
#include "fuzz_host.h"

namespace {

using voltrace::analyses::Workspace;
using voltrace::fuzz::ScratchFolder;
using voltrace::fuzz::SilentHost;

void OpenNetwork(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = ScratchFolder() / "network.CMP";
  voltrace::fuzz::WriteBytes(file, data, size);
  SilentHost host;
  Workspace workspace;
  const voltrace::circuit::LoadResult result = workspace.LoadNetworkFile(file, host);
  if (result != voltrace::circuit::LoadResult::kLoaded && result != voltrace::circuit::LoadResult::kSettingsKept) {
    return;
  }
  std::ostringstream list;
  workspace.WriteList(list);
  (void)workspace.PrepareAnalysis(host);
  int exploded = 0;
  while (exploded < voltrace::circuit::kMaxNestingDepth && workspace.Explode(host)) ++exploded;
  (void)workspace.SaveNetworkFile(ScratchFolder() / "saved.CMP", host);
}

void CallLibrary(const std::uint8_t* data, std::size_t size) {
  voltrace::fuzz::WriteBytes(ScratchFolder() / "fuzzed.LIB", data, size);
  voltrace::config::Configuration configuration = voltrace::config::BuiltInConfiguration();
  configuration.librariesPath = ScratchFolder().string();
  SilentHost host;
  Workspace workspace(configuration);
  workspace.ImportText("CVSource  V1  0  a  1\nLibrary  U1  fuzzed  in:a  out:b  0:0\nResistor  R1  b  0  1k\n");
  if (workspace.CompileFirst(host).Ok()) (void)workspace.PrepareAnalysis(host);
}

void RestoreDump(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = ScratchFolder() / "voltrace.dmp";
  voltrace::fuzz::WriteBytes(file, data, size);
  Workspace workspace;
  voltrace::circuit::EditorState editor;
  voltrace::circuit::Network network;
  if (!voltrace::circuit::RestoreDumpFile(file, editor, network, workspace.Context())) return;
  (void)voltrace::circuit::WriteDumpFile(ScratchFolder() / "saved.dmp", editor, network, workspace.Context());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OpenNetwork(data, size);
  CallLibrary(data, size);
  RestoreDump(data, size);
  return 0;
}
