#include "app/startup_configuration.h"

#include <cstdlib>
#include <filesystem>

namespace voltrace::app {

std::string ConfigurationFileName() {
  std::filesystem::path directory;
  if (const char* dir = std::getenv("VOLTRACE_CONFIG_DIR"); dir && *dir) {
    directory = dir;
  } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    directory = std::filesystem::path(xdg) / "voltrace";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    directory = std::filesystem::path(home) / ".config" / "voltrace";
  } else {
    directory = ".";
  }
  return (directory / "voltrace.ini").string();
}

config::Configuration LoadStartupConfiguration(circuit::Host& /*host*/, const std::function<void(int)>& progress) {
  if (progress) progress(0);
  config::Configuration configuration;
  if (progress) progress(100);
  return configuration;
}

bool SaveConfiguration(const config::Configuration& /*configuration*/, circuit::Host& /*host*/) { return false; }

}  // namespace voltrace::app
