// Where the automation server listens: a local socket named after the service. With $VOLTRACE_CONFIG_DIR set
// (a private configuration, as the tests use) it is in that folder; otherwise in $XDG_RUNTIME_DIR/voltrace when
// that is an absolute path (a per-user folder the system empties at log-out); otherwise in the configuration
// folder. The server and the voltrace-batch client find it by the same rule.
#pragma once

#include <filesystem>
#include <string_view>

#include "config/config_paths.h"

namespace voltrace::config {

// The service of the desktop program.
inline constexpr std::string_view kAutomationService = "Voltrace";

// The socket of `service`; empty when no folder can be named.
[[nodiscard]] std::filesystem::path AutomationSocketPath(std::string_view service = kAutomationService);
[[nodiscard]] std::filesystem::path AutomationSocketPath(std::string_view service,
                                                         const EnvironmentLookup& environment);

// What stands at a socket path. Only a socket may be replaced by a new server; anything else there (a file,
// a folder, a link) belongs to someone else and stays.
enum class SocketPathUse { kFree, kSocket, kOther };
[[nodiscard]] SocketPathUse InspectSocketPath(const std::filesystem::path& path);

}  // namespace voltrace::config
