// Where the desktop program's configuration comes from at start-up and goes on Save config.
#pragma once

#include <functional>
#include <string>

#include "circuit/host.h"
#include "config/configuration.h"

namespace voltrace::app {

// The initialisation file's full name: VOLTRACE_CONFIG_DIR, else $XDG_CONFIG_HOME/voltrace, else
// ~/.config/voltrace, and the file "voltrace.ini" in it.
[[nodiscard]] std::string ConfigurationFileName();

// The configuration of this start: the built-in values overridden by the initialisation file when there is
// one. `progress` receives 0..100 while the file is read.
[[nodiscard]] config::Configuration LoadStartupConfiguration(circuit::Host& host,
                                                             const std::function<void(int)>& progress);

// Writes the configuration to the initialisation file; false (with a message) when that fails or the program
// was built without the file format.
bool SaveConfiguration(const config::Configuration& configuration, circuit::Host& host);

}  // namespace voltrace::app
