// Reading the FILE argument of the subcommands: a network or library file (the configuration's network and
// library extensions, ".CMP" and ".LIB", in any case) is opened as the Open command does; anything else is
// netlist text, imported into the editor and compiled.
#pragma once

#include <filesystem>
#include <ostream>

#include "analyses/workspace.h"
#include "cli/batch_host.h"

namespace voltrace::cli {

[[nodiscard]] bool IsNetworkFileName(const std::filesystem::path& path, const config::Configuration& configuration);

// Loads `path` into the workspace; on failure reports "FILE[:LINE:COL]: message" on `err` and returns false.
[[nodiscard]] bool LoadCircuit(analyses::Workspace& workspace, const std::filesystem::path& path, BatchHost& host,
                               std::ostream& err);

}  // namespace voltrace::cli
