#include "config/automation_socket.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace voltrace::config {

namespace {

std::optional<std::string> ProcessEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::filesystem::path AutomationSocketPath(std::string_view service) {
  return AutomationSocketPath(service, ProcessEnvironment);
}

std::filesystem::path AutomationSocketPath(std::string_view service, const EnvironmentLookup& environment) {
  const std::string name = std::string(service) + ".socket";
  if (const auto own = environment(kConfigDirVariable); own && !own->empty()) {
    return std::filesystem::path(*own) / name;
  }
  if (const auto runtime = environment("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && runtime->front() == '/') {
    return std::filesystem::path(*runtime) / kConfigFolderName / name;
  }
  const std::filesystem::path folder = ConfigFolder(environment);
  if (folder.empty()) return {};
  return folder / name;
}

SocketPathUse InspectSocketPath(const std::filesystem::path& path) {
  std::error_code error;
  // The link itself, never what it points to.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return SocketPathUse::kFree;
  if (error) return SocketPathUse::kOther;
  return std::filesystem::is_socket(status) ? SocketPathUse::kSocket : SocketPathUse::kOther;
}

}  // namespace voltrace::config
