// File names of libraries and generator files on a POSIX file system: a configured directory goes in front
// of a bare name, a default extension after a name without one, and an extension that differs only in case
// from the one on disk is accepted (files written on case-insensitive systems keep names like "AMP.lib").
//
// Usage:
//   std::string name = ComposeFileName(kind, settings.libraryDirectory, settings.libraryExtension);
//   std::optional<std::filesystem::path> file = LocateFile(name);   // none: no such file
//   std::optional<std::filesystem::path> library = LocateLibrary(kind, settings.libraryDirectory, ".LIB");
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

// The model library that ships with the program: share/voltrace/lib in the first of the executable's folder
// and its three parents that has one (the installed tree's prefix; in a build tree the build folder, where
// the configuration links the source tree's lib/); none when no such folder exists.
[[nodiscard]] const std::optional<std::filesystem::path>& ShippedLibraryDirectory();

// The file of a library call: the name composed with the configured directory and extension, and when that
// file does not exist and `name` is a bare name, the same name in the shipped model library.
[[nodiscard]] std::optional<std::filesystem::path> LocateLibrary(std::string_view name, std::string_view directory,
                                                                 std::string_view extension);

}  // namespace voltrace::circuit
