#include "cli/circuit_commands.h"

#include <fstream>

#include "analyses/workspace.h"
#include "circuit/string_table.h"
#include "cli/batch_host.h"
#include "cli/circuit_loader.h"

namespace voltrace::cli {

int RunList(const std::filesystem::path& file, const CommandStreams& io) {
  BatchHost host(io.err);
  analyses::Workspace workspace;
  if (!LoadCircuit(workspace, file, host, io.err)) return 1;
  workspace.WriteList(io.out);
  return 0;
}

int RunConvert(const std::filesystem::path& input, const std::filesystem::path& output, const CommandStreams& io) {
  BatchHost host(io.err);
  analyses::Workspace workspace;
  if (!LoadCircuit(workspace, input, host, io.err)) return 1;
  host.SetSource(output.string());
  if (IsNetworkFileName(output, workspace.Configuration())) return workspace.SaveNetworkFile(output, host) ? 0 : 1;

  std::ofstream out(output, std::ios::binary);
  if (out) workspace.WriteList(out);
  out.close();
  if (!out) {
    io.err << output.string() << ": " << circuit::Text(circuit::StringId<10>()) << '\n';
    return 1;
  }
  return 0;
}

int RunNodes(const std::filesystem::path& file, const CommandStreams& io) {
  BatchHost host(io.err);
  analyses::Workspace workspace;
  if (!LoadCircuit(workspace, file, host, io.err)) return 1;
  const std::optional<int> nodes = workspace.NodesUsed(host);
  if (!nodes) return 1;
  io.out << *nodes << '\n';
  return 0;
}

int RunExplode(const std::filesystem::path& file, int depth, const CommandStreams& io) {
  BatchHost host(io.err);
  analyses::Workspace workspace;
  if (!LoadCircuit(workspace, file, host, io.err)) return 1;
  if (!workspace.Explode(host, depth)) return 1;
  workspace.WriteList(io.out);
  return 0;
}

}  // namespace voltrace::cli
