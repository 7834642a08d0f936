#include "app/startup_configuration.h"

#include <system_error>

#include "circuit/string_table.h"
#include "config/configuration_file.h"

namespace voltrace::app {

namespace {

std::string_view TableText(int number) { return circuit::Text(number); }

}  // namespace

config::Configuration LoadStartupConfiguration(const config::ConfigFiles& files,
                                               const config::ProgressSink& progress,
                                               std::vector<std::string>& refused) {
  config::Configuration configuration;
  refused.clear();
  if (progress) progress(0);
  if (!files.iniFile.empty()) {
    std::vector<config::RefusedSetting> settings;
    config::LoadConfiguration(files.iniFile, files.shortName, &TableText, configuration, progress, &settings);
    for (const config::RefusedSetting& setting : settings) {
      refused.push_back(config::DescribeRefusal(setting, &TableText));
    }
  }
  if (progress) progress(config::kConfigurationProgressEnd);
  return configuration;
}

config::ConfigurationSave SaveStartupConfiguration(const config::ConfigFiles& files,
                                                   const config::Configuration& configuration,
                                                   const config::ProgressSink& progress) {
  if (files.iniFile.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(files.iniFile.parent_path(), error);
  return config::SaveConfiguration(files.iniFile, files.shortName, &TableText, configuration, progress);
}

}  // namespace voltrace::app
