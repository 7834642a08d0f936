#include "config/configuration_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <type_traits>

#include "config/config_paths.h"
#include "numeric/eng_notation.h"

namespace voltrace::config {

namespace {

constexpr int kPenText = 144;
constexpr int kRedText = 145;
constexpr int kGreenText = 146;
constexpr int kBlueText = 147;
constexpr int kTabDeltaText = 148;

constexpr int kNumberWidth = 7;
constexpr int kPenWidth = 3;
constexpr int kTabWidth = 3;
constexpr int kTraceLabellingWidth = 5;

struct PathKey {
  int text;
  PathKind kind;
};

constexpr PathKey kPathsReadOrder[] = {
    {149, PathKind::kNetworks}, {150, PathKind::kLibraries}, {152, PathKind::kGenerators},
    {154, PathKind::kLists},    {153, PathKind::kMetafiles}, {151, PathKind::kLogs},
};

constexpr PathKey kPathsWriteOrder[] = {
    {149, PathKind::kNetworks}, {150, PathKind::kLibraries}, {151, PathKind::kLogs},
    {154, PathKind::kLists},    {152, PathKind::kGenerators}, {153, PathKind::kMetafiles},
};

// The key of element type `type`'s keyword is also its default value.
int KeywordText(int type) { return type - 4; }

std::string PenKey(TextSource text, int n, int colourText) {
  return std::string(text(kPenText)) + std::to_string(n) + std::string(text(colourText));
}

std::string TabKey(TextSource text, int n) { return std::string(text(kTabDeltaText)) + std::to_string(n); }

bool AcceptableKeyword(std::string_view keyword) {
  return !keyword.empty() && keyword.size() <= kMaxKeywordLength &&
         keyword.find_first_of(" \t,;()") == std::string_view::npos;
}

// Counts groups of keys and reports each step, never beyond the end of the range.
class Steps {
 public:
  explicit Steps(const ProgressSink& progress) : m_progress(progress) {
    if (m_progress) m_progress(0);
  }
  void Advance() {
    m_position = std::min(m_position + 1, kConfigurationProgressEnd);
    if (m_progress) m_progress(m_position);
  }
  void Finish() {
    if (m_progress && m_position != kConfigurationProgressEnd) m_progress(kConfigurationProgressEnd);
  }

 private:
  const ProgressSink& m_progress;
  int m_position = 0;
};

// The integer under `key` when it lies in [lower, upper]; a value that is no number reads as 0.
void ReadInteger(const IniFile& ini, std::string_view section, const std::string& key, int lower, int upper,
                 auto& field) {
  const int value = ini.GetInt(section, key, field);
  if (value >= lower && value <= upper) field = static_cast<std::remove_reference_t<decltype(field)>>(value);
}

std::string FormatInteger(int value, int width) {
  if (value < SHRT_MIN || value > SHRT_MAX) return "?";
  return numeric::FormatInt(static_cast<std::int16_t>(value), width);
}

}  // namespace

void ReadConfiguration(const IniFile& ini, std::string_view section, TextSource text, Configuration& configuration,
                       const ProgressSink& progress) {
  Steps steps(progress);
  for (const PathKey& path : kPathsReadOrder) {
    if (const auto value = ini.Find(section, text(path.text)); value && !value->empty() && AcceptablePathText(*value)) {
      configuration.Path(path.kind) = std::string(*value);
    }
    steps.Advance();
  }

  for (const NumericKeyInfo& info : kNumericKeys) {
    if (const auto value = ini.Find(section, text(info.stringNumber))) {
      if (const auto number = numeric::ParseEng(*value, -kNumericKeyLimit, kNumericKeyLimit)) {
        configuration.numbers.Set(info.key, *number);
      }
    }
    steps.Advance();
  }

  PresentationDefaults& presentation = configuration.presentation;
  for (int n = 1; n <= kPenCount; ++n) {
    PenColour& pen = presentation.pens[n - 1];
    ReadInteger(ini, section, PenKey(text, n, kRedText), 0, 255, pen.red);
    ReadInteger(ini, section, PenKey(text, n, kGreenText), 0, 255, pen.green);
    ReadInteger(ini, section, PenKey(text, n, kBlueText), 0, 255, pen.blue);
    steps.Advance();
  }
  for (int n = 1; n <= kTabWidthCount; ++n) {
    ReadInteger(ini, section, TabKey(text, n), 0, SHRT_MAX, presentation.tabWidths[n - 1]);
    steps.Advance();
  }

  for (int type = kFirstKeywordType; type <= kLastKeywordType; ++type) {
    const std::string_view key = text(KeywordText(type));
    if (const auto value = ini.Find(section, key); value && AcceptableKeyword(*value)) {
      // A keyword equal to the key is the default keyword, not an override.
      configuration.SetTypeKeywordOverride(type, *value == key ? std::nullopt : std::optional<std::string>(*value));
    }
    steps.Advance();
  }

  ReadInteger(ini, section, std::string(kTraceLabellingKey), SHRT_MIN, SHRT_MAX, presentation.traceLabelMode);
  for (int kind = 0; kind < kPathKindCount; ++kind) {
    std::string& path = configuration.Path(static_cast<PathKind>(kind));
    path = NormalizePath(path);
  }
  steps.Finish();
}

bool WriteConfiguration(const Configuration& configuration, std::string_view section, TextSource text, IniFile& ini,
                        const ProgressSink& progress) {
  Steps steps(progress);
  bool stored = true;
  const auto set = [&](std::string_view key, std::string_view value) {
    stored = ini.SetString(section, key, value) && stored;
  };

  for (const PathKey& path : kPathsWriteOrder) {
    set(text(path.text), configuration.Path(path.kind));
    steps.Advance();
  }
  for (const NumericKeyInfo& info : kNumericKeys) {
    set(text(info.stringNumber), numeric::FormatEng(configuration.numbers.Get(info.key), kNumberWidth));
    steps.Advance();
  }
  const PresentationDefaults& presentation = configuration.presentation;
  for (int n = 1; n <= kPenCount; ++n) {
    const PenColour& pen = presentation.pens[n - 1];
    set(PenKey(text, n, kRedText), FormatInteger(pen.red, kPenWidth));
    set(PenKey(text, n, kGreenText), FormatInteger(pen.green, kPenWidth));
    set(PenKey(text, n, kBlueText), FormatInteger(pen.blue, kPenWidth));
    steps.Advance();
  }
  for (int n = 1; n <= kTabWidthCount; ++n) {
    set(TabKey(text, n), FormatInteger(presentation.tabWidths[n - 1], kTabWidth));
    steps.Advance();
  }
  for (int type = kFirstKeywordType; type <= kLastKeywordType; ++type) {
    const std::string_view key = text(KeywordText(type));
    const std::optional<std::string>& keyword = configuration.TypeKeywordOverride(type);
    set(key, keyword ? std::string_view(*keyword) : key);
    steps.Advance();
  }
  set(kTraceLabellingKey, FormatInteger(presentation.traceLabelMode, kTraceLabellingWidth));
  steps.Finish();
  return stored;
}

IniFileStatus LoadConfiguration(const std::filesystem::path& file, std::string_view section, TextSource text,
                                Configuration& configuration, const ProgressSink& progress) {
  IniFile ini;
  const IniFileStatus status = ini.Load(file);
  // An empty store reads as a file without keys: defaults stay, paths are normalised, the meter runs through.
  ReadConfiguration(ini, section, text, configuration, progress);
  return status;
}

bool SaveConfiguration(const std::filesystem::path& file, std::string_view section, TextSource text,
                       const Configuration& configuration, const ProgressSink& progress) {
  IniFile ini;
  // A file that cannot be read as a profile file is replaced.
  (void)ini.Load(file);
  const bool stored = WriteConfiguration(configuration, section, text, ini, progress);
  return ini.Save(file) && stored;
}

}  // namespace voltrace::config
