#include "cli/circuit_commands.h"

#include <sstream>

#include "analyses/workspace.h"
#include "circuit/string_table.h"
#include "circuit/write_failure_message.h"
#include "config/atomic_file.h"
#include "config/file_lock.h"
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
  // The desktop program holds its open network file under a lock that refuses writers: replacing the file
  // behind its back would lose the user's next save or this conversion.
  if (config::InUse(output, config::FileAccess::kReadWrite)) {
    circuit::ShowMessage(host, circuit::StringId<180>(), circuit::box::kOk | circuit::box::kIconExclamation);
    return 2;
  }
  if (IsNetworkFileName(output, workspace.Configuration())) return workspace.SaveNetworkFile(output, host) ? 0 : 2;

  std::ostringstream list;
  workspace.WriteList(list);
  if (const config::WriteResult result = config::WriteWholeFile(output, list.str()); !result) {
    circuit::ShowWriteFailure(host, circuit::StringId<10>(), *result.failure);
    return 2;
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
