/*
 * Finds a file in two steps: text rules compose the full name, then the disk is asked for it, with
 * a directory scan only when the exact name is absent. A library call runs both steps for the
 * configured directory and, if that finds nothing, again for the shipped one. The file-system
 * queries report through error codes, so an unreadable directory does not throw.
 */
#include "circuit/file_lookup.h"

#include <system_error>

#include "circuit/no_case.h"

namespace voltrace::circuit {

namespace {

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

// "AMP" with "models" and ".LIB" gives "models/AMP.LIB". "v1.2/AMP" skips the directory but still
// gets the extension, because only the part after the last slash is searched for a dot.
std::string ComposeFileName(std::string_view name, std::string_view directory, std::string_view extension) {
  std::string result;
  if (!directory.empty() && name.find('/') == std::string_view::npos) {
    result.append(directory);
    if (result.back() != '/') result.push_back('/');
  }
  result.append(name);
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (!extension.empty() && last.find('.') == std::string_view::npos) result.append(extension);
  return result;
}

std::optional<std::filesystem::path> LocateFile(const std::filesystem::path& path) {
  if (IsFile(path)) return path;
  const std::string stem = path.stem().string();
  const std::string extension = path.extension().string();
  if (extension.empty()) return std::nullopt;

  const std::filesystem::path parent = path.parent_path();
  // A bare name has an empty parent, which cannot be iterated, so "." is scanned instead; results
  // are still built on the empty parent and stay bare names.
  const std::filesystem::path directory = parent.empty() ? std::filesystem::path(".") : parent;
  std::optional<std::filesystem::path> best;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path name = it->path().filename();
    // Only the extension ignores case: "AMP.LIB" matches "AMP.lib" but not "amp.lib".
    if (name.stem().string() != stem || !EqualNoCase(name.extension().string(), extension)) continue;
    if (!IsFile(parent / name)) continue;
    // Directory order is unspecified, so keeping the smallest name makes the choice repeatable
    // when several variants exist.
    if (!best || name < best->filename()) best = parent / name;
  }
  return best;
}

const std::optional<std::filesystem::path>& ShippedLibraryDirectory() {
  // The search runs once, on the first call; a folder created later goes unnoticed until the
  // program restarts.
  static const std::optional<std::filesystem::path> directory = []() -> std::optional<std::filesystem::path> {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    std::filesystem::path folder = executable.parent_path();
    for (int level = 0; level < 4 && !folder.empty(); ++level, folder = folder.parent_path()) {
      const std::filesystem::path candidate = folder / "share" / "voltrace" / "lib";
      if (std::filesystem::is_directory(candidate, error)) return candidate;
      // The root is its own parent, so going on would only test the same folder again.
      if (folder == folder.root_path()) break;
    }
    return std::nullopt;
  }();
  return directory;
}

std::optional<std::filesystem::path> LocateLibrary(std::string_view name, std::string_view directory,
                                                   std::string_view extension) {
  if (name.empty()) return std::nullopt;
  if (auto configured = LocateFile(ComposeFileName(name, directory, extension))) return configured;
  const std::optional<std::filesystem::path>& shipped = ShippedLibraryDirectory();
  if (!shipped || name.find('/') != std::string_view::npos) return std::nullopt;
  return LocateFile(ComposeFileName(name, shipped->string(), extension));
}

}  // namespace voltrace::circuit
