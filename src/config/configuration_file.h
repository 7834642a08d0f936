// The program's INI file: every setting of the Configuration as a key of the section named by the program's
// short name. Key names are string-table texts, which the caller supplies (circuit::Text in the programs).
//
// Reading order: the paths Nets, Libs, Gens, Lists, Mets, Logs; the fifteen numeric keys (engineering
// notation within +-1e15); Pen<n>(Red), (Green), (Blue) for n = 1..10; TabDelta1..10; the 31 type keywords
// ("Resistor" ... "X", each defaulting to its own key); "Trace Labelling"; the desktop frame's placement
// "Frame Left", "Frame Top", "Frame Width", "Frame Height" (all four or none) and "Frame Maximised", written
// only once a placement is known. A fresh file is written in the same order except for the paths: Nets, Libs,
// Logs, Lists, Gens, Mets. Numbers are written in 7 characters of engineering notation, pens and tabs in 3
// digits, "Trace Labelling" in 5; a value that does not fit is written as "?" (and so reads back as 0). Keys of an existing file keep their places; other sections and
// comments are kept.
//
// A missing file or key, or a bad value, leaves the setting as it was, with one exception kept from the
// classic profile rules: an integer key whose value does not start with a number reads as 0. Refused values:
// numbers that do not parse or lie outside +-1e15 or outside the key's physical range (each numeric key's
// range and reason are in the table of configuration_file.cpp; the frequencies and times must also form a
// span as the embedded settings require); pens outside 0..255, tab widths outside 0..32767, a label mode
// outside the 16-bit range; an empty path or one longer than kMaxPathLength; an empty keyword, one longer
// than 79 characters or holding a blank, tab, ",", ";", "(" or ")" (the compiler could never read it).
// Refused numbers are returned so that the programs can say which key was refused and why. Paths are
// normalised after reading.
//
// Usage (start-up, then Save config):
//   ConfigFiles files = LocateConfigFiles(shortName);
//   LoadConfiguration(files.iniFile, shortName, circuit::Text, config, [&](int step) { meter.SetPosition(step); });
//   ... copy the current network's frequencies and times into config.numbers ...
//   if (!SaveConfiguration(files.iniFile, shortName, circuit::Text, config)) ...
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/atomic_file.h"
#include "config/configuration.h"
#include "config/ini_file.h"

namespace voltrace::config {

// The text of string-table entry `number`.
using TextSource = std::string_view (*)(int number);

// Told the position (0 .. kConfigurationProgressEnd) after each group of keys read or written.
using ProgressSink = std::function<void(int position)>;
inline constexpr int kConfigurationProgressEnd = 71;

inline constexpr std::string_view kTraceLabellingKey = "Trace Labelling";
inline constexpr std::size_t kMaxKeywordLength = 79;
inline constexpr numeric::Extended kNumericKeyLimit = 1e15L;

// A value of the file that was refused: the setting kept the value it had.
struct RefusedSetting {
  std::string key;
  std::string value;
  int reason = 0;  // string number of why
};

// "Setting refused, ... kept: KEY=VALUE: reason", on one line.
[[nodiscard]] std::string DescribeRefusal(const RefusedSetting& refused, TextSource text);

// Reads the settings of section `section` of `ini` into `configuration`; returns the numbers refused.
std::vector<RefusedSetting> ReadConfiguration(const IniFile& ini, std::string_view section, TextSource text,
                                              Configuration& configuration, const ProgressSink& progress = {});
// Writes every setting into section `section` of `ini`; false when a value could not be stored (a path
// holding a line break), the other keys being written all the same.
[[nodiscard]] bool WriteConfiguration(const Configuration& configuration, std::string_view section, TextSource text,
                                      IniFile& ini, const ProgressSink& progress = {});

// Reads the file (a file that cannot be read as a profile file leaves every setting as it was).
IniFileStatus LoadConfiguration(const std::filesystem::path& file, std::string_view section, TextSource text,
                                Configuration& configuration, const ProgressSink& progress = {},
                                std::vector<RefusedSetting>* refused = nullptr);
struct [[nodiscard]] ConfigurationSave {
  WriteResult file;            // the file's write; on failure the old file is kept
  bool allKeysStored = false;  // see WriteConfiguration
  explicit operator bool() const { return file && allKeysStored; }
};

// Writes the settings into the file, keeping what else it holds.
ConfigurationSave SaveConfiguration(const std::filesystem::path& file, std::string_view section, TextSource text,
                                    const Configuration& configuration, const ProgressSink& progress = {});

}  // namespace voltrace::config
