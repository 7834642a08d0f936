// Where log files go: the logs path and the log extension of the configuration, and the last log file named.
//
// Usage (a driver that asks the user for the file):
//   std::string start = LogFilePattern(configuration);       // what the save dialog starts with
//   std::string chosen = CompleteLogFileName(typed, configuration);
//   if (ConfirmLogOverwrite(chosen, host) && log.OpenFile(chosen)) RememberLogFile(configuration, chosen);
//   else log.SetLoggingOn(false);
#pragma once

#include <string>
#include <string_view>

namespace voltrace::circuit {
class Host;
}
namespace voltrace::config {
struct Configuration;
}

namespace voltrace::analyses {

// The logs path followed by the last log file name, or by "*" and the log extension when none was named.
[[nodiscard]] std::string LogFilePattern(const config::Configuration& configuration);

// The logs path in front of a name without a directory, the log extension after a name whose last component
// has no ".".
[[nodiscard]] std::string CompleteLogFileName(std::string_view name, const config::Configuration& configuration);

// True when `path` does not exist, or the user answers Yes to message 4 (overwrite the existing file).
[[nodiscard]] bool ConfirmLogOverwrite(const std::string& path, circuit::Host& host);

// The chosen file becomes the last log: its directory (when it has one) the logs path, its name with
// extension the last log file name, its extension (when it has one) the log extension.
void RememberLogFile(config::Configuration& configuration, std::string_view path);

}  // namespace voltrace::analyses
