// INI text read as the configuration file is at start-up, then the settings written back into it and the
// text made again, as Save config does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "circuit/string_table.h"
#include "config/configuration.h"
#include "config/configuration_file.h"
#include "config/ini_file.h"

namespace {

constexpr std::string_view kSection = "VOLTRACE";

std::string_view TableText(int number) { return voltrace::circuit::Text(number); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  voltrace::config::IniFile ini;
  if (ini.Parse(text) != voltrace::config::IniFileStatus::kRead) return 0;
  voltrace::config::Configuration configuration = voltrace::config::BuiltInConfiguration();
  voltrace::config::ReadConfiguration(ini, kSection, &TableText, configuration);
  for (const std::string& section : ini.SectionNames()) {
    for (const std::string& key : ini.KeyNames(section)) {
      (void)ini.GetInt(section, key, 0);
      (void)ini.GetReal(section, key, 0, -1e15L, 1e15L);
    }
  }
  (void)voltrace::config::WriteConfiguration(configuration, kSection, &TableText, ini);
  voltrace::config::IniFile again;
  (void)again.Parse(ini.Text());
  return 0;
}
