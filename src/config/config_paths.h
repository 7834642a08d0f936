// Where the configuration files live, and the rules for the six document paths a user edits.
//
// The configuration folder is $VOLTRACE_CONFIG_DIR when set, else $XDG_CONFIG_HOME/voltrace when that is an
// absolute path, else $HOME/.config/voltrace. In it, the user initialisation file "user.ini" may give, in
// the section named by the program's short name, a "Dir" entry: the folder of the program's INI file and of
// its dump file (a relative one is taken from the configuration folder). Without it the INI file is in the
// configuration folder and the dump file in the networks path. File names are the short name in lower case
// with ".ini" and ".dmp"; an existing file whose name differs only in case is used in their place.
//
// Usage:
//   ConfigFiles files = LocateConfigFiles(shortName);
//   LoadConfiguration(files.iniFile, shortName, circuit::Text, config);
//   std::filesystem::path dump = files.DumpFile(config.networksPath);
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/configuration.h"

namespace voltrace::config {

inline constexpr std::string_view kConfigDirVariable = "VOLTRACE_CONFIG_DIR";
inline constexpr std::string_view kConfigFolderName = "voltrace";
inline constexpr std::string_view kUserIniFileName = "user.ini";
inline constexpr std::string_view kDirKey = "Dir";

// The longest document path accepted from the INI file or the Paths dialog.
inline constexpr std::size_t kMaxPathLength = 4095;

// The value of an environment variable; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The configuration folder; empty when neither variable names one and HOME is not set.
[[nodiscard]] std::filesystem::path ConfigFolder();
[[nodiscard]] std::filesystem::path ConfigFolder(const EnvironmentLookup& environment);

struct ConfigFiles {
  std::filesystem::path folder;
  std::string shortName;
  // The user initialisation file's "Dir" entry, trimmed; empty when there is none.
  std::string dir;
  // The program's INI file; empty when there is no configuration folder.
  std::filesystem::path iniFile;

  // The dump file: in the "Dir" folder when there is one, else in `networksPath`.
  [[nodiscard]] std::filesystem::path DumpFile(std::string_view networksPath) const;
};

// Reads the "Dir" entry of the user initialisation file in `folder` (ConfigFolder() in the first form).
[[nodiscard]] ConfigFiles LocateConfigFiles(std::string_view shortName);
[[nodiscard]] ConfigFiles LocateConfigFiles(std::string_view shortName, const std::filesystem::path& folder);

// `path` when it exists or no file of its folder matches it; otherwise the first (in name order) file of its
// folder whose name equals its name without regard to case.
[[nodiscard]] std::filesystem::path ExistingNameIgnoringCase(const std::filesystem::path& path);

// A text that may become a document path: no longer than kMaxPathLength, no control characters.
[[nodiscard]] bool AcceptablePathText(std::string_view text);

// The Paths dialog's OK: the six texts (in PathKind order) are normalised and stored. False, changing
// nothing, when one of them is not acceptable.
[[nodiscard]] bool ApplyPathTexts(Configuration& configuration, const std::array<std::string, kPathKindCount>& texts);

}  // namespace voltrace::config
