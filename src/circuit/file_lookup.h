// File names of libraries and generator files on a POSIX file system: a configured directory goes in front
// of a bare name, a default extension after a name without one, and an extension that differs only in case
// from the one on disk is accepted (files written on case-insensitive systems keep names like "AMP.lib").
//
// Usage:
//   std::string name = ComposeFileName(kind, settings.libraryDirectory, settings.libraryExtension);
//   std::optional<std::filesystem::path> file = LocateFile(name);   // none: no such file
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace voltrace::circuit {

// `directory` (ending in "/", one is added when missing) in front of a name that contains no "/", and
// `extension` appended when the name's last component contains no "."; empty settings add nothing.
[[nodiscard]] std::string ComposeFileName(std::string_view name, std::string_view directory,
                                          std::string_view extension);

// `path` when that file exists; otherwise the first (in name order) file of the same directory whose name
// equals it except for the case of the extension; none when there is neither.
[[nodiscard]] std::optional<std::filesystem::path> LocateFile(const std::filesystem::path& path);

}  // namespace voltrace::circuit
