#include "app/startup_configuration.h"

#include <system_error>

#include "circuit/string_table.h"
#include "config/configuration_file.h"

namespace voltrace::app {

namespace {

std::string_view TableText(int number) { return circuit::Text(number); }

config::ProgressSink Percent(const std::function<void(int)>& progress) {
  return [progress](int position) {
    if (progress) progress(position * 100 / config::kConfigurationProgressEnd);
  };
}

}  // namespace

config::Configuration LoadStartupConfiguration(const config::ConfigFiles& files,
                                               const std::function<void(int)>& progress,
                                               std::vector<std::string>& refused) {
  config::Configuration configuration;
  refused.clear();
  if (progress) progress(0);
  if (!files.iniFile.empty()) {
    std::vector<config::RefusedSetting> settings;
    config::LoadConfiguration(files.iniFile, files.shortName, &TableText, configuration, Percent(progress), &settings);
    for (const config::RefusedSetting& setting : settings) {
      refused.push_back(config::DescribeRefusal(setting, &TableText));
    }
  }
  if (progress) progress(100);
  return configuration;
}

config::ConfigurationSave SaveStartupConfiguration(const config::ConfigFiles& files,
                                                   const config::Configuration& configuration,
                                                   const std::function<void(int)>& progress) {
  if (files.iniFile.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(files.iniFile.parent_path(), error);
  return config::SaveConfiguration(files.iniFile, files.shortName, &TableText, configuration, Percent(progress));
}

}  // namespace voltrace::app
