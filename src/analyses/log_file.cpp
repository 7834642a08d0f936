#include "analyses/log_file.h"

#include <filesystem>
#include <system_error>

#include "circuit/file_lookup.h"
#include "circuit/host.h"
#include "circuit/string_table.h"
#include "config/configuration.h"

namespace voltrace::analyses {

std::string LogFilePattern(const config::Configuration& configuration) {
  std::string pattern = configuration.logsPath;
  if (configuration.lastLogFile.empty()) {
    pattern.push_back('*');
    pattern.append(configuration.logExtension);
  } else {
    pattern.append(configuration.lastLogFile);
  }
  return pattern;
}

std::string CompleteLogFileName(std::string_view name, const config::Configuration& configuration) {
  return circuit::ComposeFileName(name, configuration.logsPath, configuration.logExtension);
}

bool ConfirmLogOverwrite(const std::string& path, circuit::Host& host) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return true;
  return circuit::ShowMessage(host, circuit::StringId<4>(), circuit::box::kYesNo | circuit::box::kIconExclamation) ==
         circuit::box::kPressedYes;
}

void RememberLogFile(config::Configuration& configuration, std::string_view path) {
  const std::filesystem::path chosen{std::string(path)};
  if (chosen.has_parent_path()) configuration.logsPath = config::NormalizePath(chosen.parent_path().string());
  configuration.lastLogFile = chosen.filename().string();
  if (chosen.has_extension()) configuration.logExtension = chosen.extension().string();
}

}  // namespace voltrace::analyses
