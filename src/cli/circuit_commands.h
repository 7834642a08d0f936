// The subcommands that read, convert and flatten circuits. Each returns the process exit status:
// 0 success, 1 bad input, 2 an output file that could not be written (the reason already reported on `err`).
#pragma once

#include <filesystem>
#include <ostream>

namespace voltrace::cli {

struct CommandStreams {
  std::ostream& out;
  std::ostream& err;
};

// The circuit in list form: every line's list line, then the frequency, time and probe lines.
int RunList(const std::filesystem::path& file, const CommandStreams& io);

// Netlist text to a network file or back, chosen by the extension of `output` (".cmp" or ".lib" in any case
// makes a network file; anything else the list form). An output that another program holds locked (the desktop
// program's open network file) is refused; a failed write keeps the old file.
int RunConvert(const std::filesystem::path& input, const std::filesystem::path& output, const CommandStreams& io);

// The node count of the fully flattened circuit.
int RunNodes(const std::filesystem::path& file, const CommandStreams& io);

// The circuit exploded `depth` levels, in list form.
int RunExplode(const std::filesystem::path& file, int depth, const CommandStreams& io);

}  // namespace voltrace::cli
