#include "config/config_paths.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "config/ini_file.h"

namespace voltrace::config {

namespace {

// Enough for any configuration folder; a folder with more entries is not searched further.
constexpr int kMaxEntriesSearched = 4096;

std::optional<std::string> ProcessEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::filesystem::path ConfigFolder() { return ConfigFolder(ProcessEnvironment); }

std::filesystem::path ConfigFolder(const EnvironmentLookup& environment) {
  if (const auto own = environment(kConfigDirVariable); own && !own->empty()) return *own;
  // A relative XDG_CONFIG_HOME is not valid and is ignored.
  if (const auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    return std::filesystem::path(*xdg) / kConfigFolderName;
  }
  if (const auto home = environment("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".config" / kConfigFolderName;
  }
  return {};
}

std::filesystem::path ConfigFiles::DumpFile(std::string_view networksPath) const {
  const std::string name = LowerCase(shortName) + ".dmp";
  if (!dir.empty()) return ExistingNameIgnoringCase(folder / dir / name);
  return ExistingNameIgnoringCase(std::string(networksPath) + name);
}

ConfigFiles LocateConfigFiles(std::string_view shortName) { return LocateConfigFiles(shortName, ConfigFolder()); }

ConfigFiles LocateConfigFiles(std::string_view shortName, const std::filesystem::path& folder) {
  ConfigFiles files;
  files.folder = folder;
  files.shortName = std::string(shortName);
  if (folder.empty()) return files;
  IniFile user;
  if (user.Load(ExistingNameIgnoringCase(folder / kUserIniFileName)) == IniFileStatus::kRead) {
    files.dir = std::string(TrimBlanks(user.GetString(shortName, kDirKey, "")));
  }
  const std::string name = LowerCase(shortName) + ".ini";
  files.iniFile = ExistingNameIgnoringCase(files.dir.empty() ? folder / name : folder / files.dir / name);
  return files;
}

std::filesystem::path ExistingNameIgnoringCase(const std::filesystem::path& path) {
  std::error_code error;
  if (!path.has_filename() || std::filesystem::exists(path, error) || error) return path;
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const std::string wanted = path.filename().string();
  std::optional<std::string> best;
  int searched = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (++searched > kMaxEntriesSearched) break;
    const std::string candidate = it->path().filename().string();
    if (EqualIgnoringCase(candidate, wanted) && (!best || candidate < *best)) best = candidate;
  }
  if (!best) return path;
  return path.has_parent_path() ? path.parent_path() / *best : std::filesystem::path(*best);
}

bool AcceptablePathText(std::string_view text) {
  return text.size() <= kMaxPathLength && std::none_of(text.begin(), text.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 || byte == 0x7F;
         });
}

bool ApplyPathTexts(Configuration& configuration, const std::array<std::string, kPathKindCount>& texts) {
  if (!std::all_of(texts.begin(), texts.end(), [](const std::string& text) { return AcceptablePathText(text); })) {
    return false;
  }
  for (int kind = 0; kind < kPathKindCount; ++kind) {
    configuration.Path(static_cast<PathKind>(kind)) = NormalizePath(texts[kind]);
  }
  return true;
}

}  // namespace voltrace::config
