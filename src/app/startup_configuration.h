// Where the desktop program's configuration comes from at start-up and goes on Save config: the INI file
// of the configuration folder, in the section named by the program's short name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_paths.h"
#include "config/configuration.h"
#include "config/configuration_file.h"

namespace voltrace::app {

// The built-in values overridden by the INI file when there is one. `progress` receives the positions
// 0 .. config::kConfigurationProgressEnd, one further after each group of keys; `refused`
// the lines that say which values of the file were refused and why.
[[nodiscard]] config::Configuration LoadStartupConfiguration(const config::ConfigFiles& files,
                                                             const config::ProgressSink& progress,
                                                             std::vector<std::string>& refused);

// Writes the configuration into the INI file, keeping what else it holds.
config::ConfigurationSave SaveStartupConfiguration(const config::ConfigFiles& files,
                                                   const config::Configuration& configuration,
                                                   const config::ProgressSink& progress);

}  // namespace voltrace::app
