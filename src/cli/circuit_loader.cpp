#include "cli/circuit_loader.h"

#include <array>
#include <fstream>

#include "circuit/netlist_compiler.h"
#include "circuit/no_case.h"
#include "circuit/string_table.h"

namespace voltrace::cli {

bool IsNetworkFileName(const std::filesystem::path& path, const config::Configuration& configuration) {
  const std::string extension = path.extension().string();
  return circuit::EqualNoCase(extension, configuration.networkExtension) ||
         circuit::EqualNoCase(extension, configuration.libraryExtension);
}

bool LoadCircuit(analyses::Workspace& workspace, const std::filesystem::path& path, BatchHost& host,
                 std::ostream& err) {
  const std::string file = path.string();
  host.SetSource(file);
  if (IsNetworkFileName(path, workspace.Configuration())) {
    const circuit::LoadResult result = workspace.LoadNetworkFile(path, host);
    if (result == circuit::LoadResult::kLoaded) return true;
    circuit::ShowLoadResult(result, host);
    return result == circuit::LoadResult::kSettingsKept;
  }

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << file << ": " << circuit::Text(circuit::StringId<15>()) << '\n';
    return false;
  }
  // In blocks, not character by character; a read that fails (a directory) leaves the stream bad.
  std::string text;
  std::array<char, 1 << 14> block;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    text.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    err << file << ": " << circuit::Text(circuit::StringId<1018>()) << '\n';
    return false;
  }
  workspace.ImportText(text);
  if (text.empty()) {
    err << file << ": " << circuit::Text(circuit::StringId<1017>()) << '\n';
    return false;
  }
  const circuit::CompileResult result = workspace.CompileFirst(host);
  // Nobody reads a warning before the results are used: a line left out is an error here.
  for (const int line : result.tooLongLines) {
    err << file << ':' << line + 1 << ": " << circuit::Text(circuit::StringId<1241>()) << '\n';
  }
  if (result.outcome == circuit::CompileResult::Outcome::kSyntaxError) {
    const circuit::TextPlace place = result.errorPlace;
    err << file << ':' << place.line + 1 << ':' << place.column + 1 << ": ";
    if (result.limitMessage != 0) {
      err << circuit::Text(result.limitMessage) << '\n';
    } else {
      err << circuit::SyntaxErrorText(result, text) << '\n';
    }
    return false;
  }
  // A failed trial flattening has reported its own message through the host.
  return result.Ok() && result.tooLongLines.empty();
}

}  // namespace voltrace::cli
