#include "config/configuration_file.h"

#include <algorithm>
#include <array>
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

// Why a value was refused (string numbers).
constexpr int kRefusedText = 1244;
constexpr int kNotANumber = 1245;
constexpr int kPenRange = 1258;
constexpr int kSixteenBitRange = 1259;
constexpr int kPlacementIncomplete = 1531;
constexpr int kPlacementSize = 1532;

// The frame placement's keys: left, top, width, height, then the maximised flag.
constexpr int kPlacementKeys[] = {1526, 1527, 1528, 1529};
constexpr int kMaximisedKey = 1530;
constexpr int kPlacementWidth = 6;

// The physical range of a numeric key, with the text that says why. Bounds are inclusive unless open.
struct NumericRange {
  Extended lower;
  bool lowerOpen;
  Extended upper;
  int reason;
};

// In the order of kNumericKeys.
constexpr NumericRange kNumericRanges[kNumericKeyCount] = {
    // Above absolute zero (-273 also marks an unset element temperature); no junction law holds beyond 5000 °C.
    {-272.9L, true, 5000.0L, 1246},
    // A saturation current is positive; one above 1 A is no longer a junction's.
    {0.0L, true, 1.0L, 1247},
    // The emission coefficient divides the thermal voltage; 100 covers a stack of junctions.
    {0.1L, false, 100.0L, 1248},
    // The conductance a voltage source is stamped with: below 1e3 S it sags under ordinary loads, above 1e9 S
    // it swamps the smallest conductances (GSurface) beyond the precision of the equations.
    {1e3L, false, 1e9L, 1249},
    // A tolerance of zero can never be met; one above 1 accepts any answer.
    {0.0L, true, 1.0L, 1250},
    // A reciprocal relative tolerance: below 1 accepts changes larger than the value, above 1e12 asks for more
    // digits than a stored value has.
    {1.0L, false, 1e12L, 1251},
    // JLeak and GSurface keep nodes from floating: positive, and below 1 S they leave the circuit alone.
    {0.0L, true, 1.0L, 1252},
    {0.0L, true, 1.0L, 1252},
    // How much the saturation current grows per ten degrees: it never falls with temperature.
    {1.0L, false, 100.0L, 1253},
    // Frequencies as the embedded ".FREQ" setting takes them.
    {0.0L, false, kNumericKeyLimit, 1254},
    {1e-6L, false, kNumericKeyLimit, 1254},
    {1e-6L, false, kNumericKeyLimit, 1254},
    // Times as the embedded ".TIME" setting takes them: the step is checked against the span below.
    {-kNumericKeyLimit, false, kNumericKeyLimit, kNotANumber},
    {-kNumericKeyLimit, false, kNumericKeyLimit, kNotANumber},
    {1e-15L, false, kNumericKeyLimit, 1257},
};

bool InRange(const NumericRange& range, Extended value) {
  if (value > range.upper) return false;
  return range.lowerOpen ? value > range.lower : value >= range.lower;
}

// The numbers the file offers, checked one by one, then the spans they form; what survives is stored.
class NumericReader {
 public:
  NumericReader(const Configuration& configuration, std::vector<RefusedSetting>& refused, TextSource text)
      : m_refused(refused), m_text(text) {
    for (const NumericKeyInfo& info : kNumericKeys) m_values[Index(info.key)] = configuration.numbers.Get(info.key);
  }

  void Offer(NumericKey key, std::string_view value) {
    const int index = Index(key);
    const std::optional<Extended> number = numeric::ParseEng(value, -kNumericKeyLimit, kNumericKeyLimit);
    if (!number) return Refuse(key, value, kNotANumber);
    if (!InRange(kNumericRanges[index], *number)) return Refuse(key, value, kNumericRanges[index].reason);
    m_values[index] = *number;
    m_offered[index] = std::string(value);
  }

  void CheckSpans(const Configuration& configuration) {
    // Stop above start by the margins the embedded settings demand.
    CheckSpan(configuration, NumericKey::kStartFrequency, NumericKey::kStopFrequency, 1e-6L, 1255);
    CheckSpan(configuration, NumericKey::kStartTime, NumericKey::kStopTime, 1e-15L, 1256);
    // At least five steps in the span; when the file's step does not fit, the built-in one may, else the
    // times that made the span go.
    if (StepFits()) return;
    if (Offered(NumericKey::kStepTime)) {
      Withdraw(configuration, NumericKey::kStepTime, 1257);
      if (StepFits()) return;
    }
    for (const NumericKey key : {NumericKey::kStartTime, NumericKey::kStopTime}) {
      if (Offered(key)) Withdraw(configuration, key, 1257);
    }
  }

  void Store(Configuration& configuration) const {
    for (const NumericKeyInfo& info : kNumericKeys) {
      if (Offered(info.key)) configuration.numbers.Set(info.key, m_values[Index(info.key)]);
    }
  }

 private:
  static int Index(NumericKey key) { return static_cast<int>(key); }
  bool Offered(NumericKey key) const { return m_offered[Index(key)].has_value(); }
  Extended Value(NumericKey key) const { return m_values[Index(key)]; }

  bool StepFits() const {
    const Extended span = Value(NumericKey::kStopTime) - Value(NumericKey::kStartTime);
    const Extended step = Value(NumericKey::kStepTime);
    return step >= 1e-15L && step <= span / 4.999999L;
  }

  void CheckSpan(const Configuration& configuration, NumericKey start, NumericKey stop, Extended margin,
                 int reason) {
    // The margin vanishes against a large start, so stop must also lie above start itself.
    if (Value(stop) >= Value(start) + margin && Value(stop) > Value(start)) return;
    for (const NumericKey key : {start, stop}) {
      if (Offered(key)) Withdraw(configuration, key, reason);
    }
  }

  void Refuse(NumericKey key, std::string_view value, int reason) {
    m_refused.push_back({std::string(m_text(kNumericKeys[Index(key)].stringNumber)), std::string(value), reason});
  }

  void Withdraw(const Configuration& configuration, NumericKey key, int reason) {
    const int index = Index(key);
    Refuse(key, *m_offered[index], reason);
    m_offered[index].reset();
    m_values[index] = configuration.numbers.Get(key);
  }

  std::vector<RefusedSetting>& m_refused;
  TextSource m_text;
  std::array<Extended, kNumericKeyCount> m_values{};
  std::array<std::optional<std::string>, kNumericKeyCount> m_offered{};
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

// The integer under `key` when it lies in [lower, upper]; a value that is no number reads as 0. One outside
// the range is refused with `reason`.
void ReadInteger(const IniFile& ini, std::string_view section, const std::string& key, int lower, int upper,
                 int reason, std::vector<RefusedSetting>& refused, auto& field) {
  const int value = ini.GetInt(section, key, field);
  if (value >= lower && value <= upper) {
    field = static_cast<std::remove_reference_t<decltype(field)>>(value);
  } else if (const auto text = ini.Find(section, key)) {
    refused.push_back({key, std::string(*text), reason});
  }
}

std::string FormatInteger(int value, int width) {
  if (value < SHRT_MIN || value > SHRT_MAX) return "?";
  return numeric::FormatInt(static_cast<std::int16_t>(value), width);
}

// The frame placement when the file holds all four of its numbers, each in range; a placement the file gives
// only in part, or with a number out of range, is refused as a whole and the frame opens where it would
// without one.
void ReadFramePlacement(const IniFile& ini, std::string_view section, TextSource text,
                        std::vector<RefusedSetting>& refused, Configuration& configuration) {
  std::array<std::optional<std::string_view>, 4> found{};
  int present = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    found[i] = ini.Find(section, text(kPlacementKeys[i]));
    if (found[i]) ++present;
  }
  if (present == 0) return;
  if (present != static_cast<int>(found.size())) {
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (found[i]) refused.push_back({std::string(text(kPlacementKeys[i])), std::string(*found[i]), kPlacementIncomplete});
    }
    return;
  }
  std::array<int, 4> values{};
  bool valid = true;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::string key(text(kPlacementKeys[i]));
    values[i] = ini.GetInt(section, key, 0);
    const bool size = i >= 2;
    const int lower = size ? 1 : SHRT_MIN;
    if (values[i] < lower || values[i] > SHRT_MAX) {
      refused.push_back({key, std::string(*found[i]), size ? kPlacementSize : kSixteenBitRange});
      valid = false;
    }
  }
  if (!valid) return;
  FramePlacement placement{values[0], values[1], values[2], values[3], false};
  placement.maximised = ini.GetInt(section, text(kMaximisedKey), 0) != 0;
  configuration.framePlacement = placement;
}

}  // namespace

std::string DescribeRefusal(const RefusedSetting& refused, TextSource text) {
  return std::string(text(kRefusedText)) + refused.key + "=" + refused.value + ": " + std::string(text(refused.reason));
}

std::vector<RefusedSetting> ReadConfiguration(const IniFile& ini, std::string_view section, TextSource text,
                                              Configuration& configuration, const ProgressSink& progress) {
  std::vector<RefusedSetting> refused;
  Steps steps(progress);
  for (const PathKey& path : kPathsReadOrder) {
    if (const auto value = ini.Find(section, text(path.text)); value && !value->empty() && AcceptablePathText(*value)) {
      configuration.Path(path.kind) = std::string(*value);
    }
    steps.Advance();
  }

  NumericReader numbers(configuration, refused, text);
  for (const NumericKeyInfo& info : kNumericKeys) {
    if (const auto value = ini.Find(section, text(info.stringNumber))) numbers.Offer(info.key, *value);
    steps.Advance();
  }
  numbers.CheckSpans(configuration);
  numbers.Store(configuration);

  PresentationDefaults& presentation = configuration.presentation;
  for (int n = 1; n <= kPenCount; ++n) {
    PenColour& pen = presentation.pens[n - 1];
    ReadInteger(ini, section, PenKey(text, n, kRedText), 0, 255, kPenRange, refused, pen.red);
    ReadInteger(ini, section, PenKey(text, n, kGreenText), 0, 255, kPenRange, refused, pen.green);
    ReadInteger(ini, section, PenKey(text, n, kBlueText), 0, 255, kPenRange, refused, pen.blue);
    steps.Advance();
  }
  for (int n = 1; n <= kTabWidthCount; ++n) {
    ReadInteger(ini, section, TabKey(text, n), 0, SHRT_MAX, kSixteenBitRange, refused, presentation.tabWidths[n - 1]);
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

  ReadInteger(ini, section, std::string(kTraceLabellingKey), SHRT_MIN, SHRT_MAX, kSixteenBitRange, refused,
              presentation.traceLabelMode);
  ReadFramePlacement(ini, section, text, refused, configuration);
  for (int kind = 0; kind < kPathKindCount; ++kind) {
    std::string& path = configuration.Path(static_cast<PathKind>(kind));
    path = NormalizePath(path);
  }
  steps.Finish();
  return refused;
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
  if (const std::optional<FramePlacement>& placement = configuration.framePlacement) {
    const int values[] = {placement->left, placement->top, placement->width, placement->height};
    for (std::size_t i = 0; i < std::size(values); ++i) {
      set(text(kPlacementKeys[i]), FormatInteger(values[i], kPlacementWidth));
    }
    set(text(kMaximisedKey), FormatInteger(placement->maximised ? 1 : 0, 1));
  }
  steps.Finish();
  return stored;
}

IniFileStatus LoadConfiguration(const std::filesystem::path& file, std::string_view section, TextSource text,
                                Configuration& configuration, const ProgressSink& progress,
                                std::vector<RefusedSetting>* refused) {
  IniFile ini;
  const IniFileStatus status = ini.Load(file);
  // An empty store reads as a file without keys: defaults stay, paths are normalised, the meter runs through.
  std::vector<RefusedSetting> found = ReadConfiguration(ini, section, text, configuration, progress);
  if (refused) *refused = std::move(found);
  return status;
}

ConfigurationSave SaveConfiguration(const std::filesystem::path& file, std::string_view section, TextSource text,
                                    const Configuration& configuration, const ProgressSink& progress) {
  IniFile ini;
  // A file that cannot be read as a profile file is replaced.
  (void)ini.Load(file);
  ConfigurationSave save;
  save.allKeysStored = WriteConfiguration(configuration, section, text, ini, progress);
  save.file = ini.Save(file);
  return save;
}

}  // namespace voltrace::config
