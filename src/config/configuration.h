// The Configuration record: file paths and default extensions, the numeric defaults (model constants of the
// device equations and the settings a new network starts with), the presentation defaults and the per-type
// keyword overrides, all with their built-in values. The INI file replaces them at start-up.
//
// Usage: `Configuration config;` gives the built-in values with every path set to the current directory;
// `config.numbers.Batcond()` reads a model constant; `config.numbers.Set(NumericKey::kBatcond, 1e4)` stores one
// at Real48 precision; `config.ResetForNew(Text(31))` starts a new document's file names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "numeric/extended.h"

namespace voltrace::config {

using numeric::Extended;

// The fifteen numeric keys, in the order the INI file reads them.
enum class NumericKey : int {
  kReferenceTemperature,
  kSaturation,
  kEmission,
  kBatcond,
  kTolAbsolute,
  kTolFractional,
  kJLeak,
  kGSurface,
  kTenDegreeFactor,
  kStartFrequency,
  kStopFrequency,
  kSpotFrequency,
  kStartTime,
  kStopTime,
  kStepTime,
};

inline constexpr int kNumericKeyCount = 15;

struct NumericKeyInfo {
  NumericKey key;
  int stringNumber;  // the key's text in the string table
  Extended builtIn;  // before rounding to Real48
};

inline constexpr std::array<NumericKeyInfo, kNumericKeyCount> kNumericKeys{{
    {NumericKey::kReferenceTemperature, 157, 27.0L},
    {NumericKey::kSaturation, 158, 1e-14L},
    {NumericKey::kEmission, 159, 1.0L},
    {NumericKey::kBatcond, 192, 1e5L},
    {NumericKey::kTolAbsolute, 193, 1e-9L},
    {NumericKey::kTolFractional, 194, 500.0L},
    {NumericKey::kJLeak, 204, 1e-8L},
    {NumericKey::kGSurface, 195, 1e-11L},
    {NumericKey::kTenDegreeFactor, 197, 4.5L},
    {NumericKey::kStartFrequency, 198, 1000.0L},
    {NumericKey::kStopFrequency, 199, 1e6L},
    {NumericKey::kSpotFrequency, 200, 1000.0L},
    {NumericKey::kStartTime, 201, -1e-6L},
    {NumericKey::kStopTime, 202, 1e-3L},
    {NumericKey::kStepTime, 203, 5e-6L},
}};

// The built-in reference temperature in °C, for lines that belong to no netlist.
inline constexpr Extended kBuiltInReferenceTemperature = 27.0L;

// Numeric defaults, each held at Real48 precision.
class NumericDefaults {
 public:
  NumericDefaults();  // the built-in values

  [[nodiscard]] Extended Get(NumericKey key) const { return m_values[static_cast<int>(key)]; }
  // Stores value rounded to Real48 (out-of-range magnitudes clamped to the largest Real48).
  void Set(NumericKey key, Extended value);

  [[nodiscard]] Extended ReferenceTemperature() const { return Get(NumericKey::kReferenceTemperature); }
  [[nodiscard]] Extended Saturation() const { return Get(NumericKey::kSaturation); }
  [[nodiscard]] Extended Emission() const { return Get(NumericKey::kEmission); }
  [[nodiscard]] Extended Batcond() const { return Get(NumericKey::kBatcond); }
  [[nodiscard]] Extended TolAbsolute() const { return Get(NumericKey::kTolAbsolute); }
  [[nodiscard]] Extended TolFractional() const { return Get(NumericKey::kTolFractional); }
  [[nodiscard]] Extended JLeak() const { return Get(NumericKey::kJLeak); }
  [[nodiscard]] Extended GSurface() const { return Get(NumericKey::kGSurface); }
  [[nodiscard]] Extended TenDegreeFactor() const { return Get(NumericKey::kTenDegreeFactor); }
  [[nodiscard]] Extended StartFrequency() const { return Get(NumericKey::kStartFrequency); }
  [[nodiscard]] Extended StopFrequency() const { return Get(NumericKey::kStopFrequency); }
  [[nodiscard]] Extended SpotFrequency() const { return Get(NumericKey::kSpotFrequency); }
  [[nodiscard]] Extended StartTime() const { return Get(NumericKey::kStartTime); }
  [[nodiscard]] Extended StopTime() const { return Get(NumericKey::kStopTime); }
  [[nodiscard]] Extended StepTime() const { return Get(NumericKey::kStepTime); }

 private:
  std::array<Extended, kNumericKeyCount> m_values{};
};

struct PenColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const PenColour&, const PenColour&) = default;
};

// A logical-font record as the graph font is described: height in twentieths of a point (negative: character
// height), weight 400 = normal.
struct LogicalFont {
  static constexpr std::uint8_t kFamilyRoman = 0x10;
  static constexpr std::uint8_t kFamilySwiss = 0x20;

  std::int16_t height = -300;
  std::int16_t width = 0;
  std::int16_t escapement = 0;
  std::int16_t orientation = 0;
  std::int16_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::uint8_t charSet = 0;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 1;
  std::uint8_t pitchAndFamily = kFamilySwiss;
  std::string faceName = "Arial";

  friend bool operator==(const LogicalFont&, const LogicalFont&) = default;
};

inline constexpr int kPenCount = 10;
inline constexpr int kTabWidthCount = 10;

struct PresentationDefaults {
  PresentationDefaults();  // the built-in pen table, tab widths, font and label mode

  // Entries 1..4 are the traces' first pens, 5..8 their second pens, 9 the axes, 10 the grid (index = entry - 1).
  std::array<PenColour, kPenCount> pens{};
  std::array<std::int16_t, kTabWidthCount> tabWidths{};
  LogicalFont graphFont;
  // None: the platform's window-text colour.
  std::optional<PenColour> graphFontColour;
  std::int16_t traceLabelMode = 4;
};

// Where the desktop program's frame window was, in pixels of the virtual desktop: the top-left corner and the
// size of its contents (the window manager's frame around it not counted), and whether it was maximised (the
// rectangle is then the one it returns to).
struct FramePlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximised = false;

  friend bool operator==(const FramePlacement&, const FramePlacement&) = default;
};

// Element types 100..130 have a keyword override slot each (index = type - 100).
inline constexpr int kFirstKeywordType = 100;
inline constexpr int kLastKeywordType = 130;
inline constexpr int kKeywordTypeCount = kLastKeywordType - kFirstKeywordType + 1;

// The six document paths, in the order of the Paths dialog's edits.
enum class PathKind : int { kNetworks, kLibraries, kGenerators, kLists, kMetafiles, kLogs };
inline constexpr int kPathKindCount = 6;

// What a chosen file is remembered as: networks (networks path, current network file, network extension),
// lists (lists path, last import or export file, list extension), logs (logs path, last log file, log
// extension) or Fourier data (the chosen name alone, touching no path or extension).
enum class RememberedKind { kNetwork, kList, kLog, kFourierData };

struct Configuration {
  // Every path is the current directory (normalised); file names empty; built-in numbers and presentation.
  Configuration();

  // What New does to the remembered file names.
  void ResetForNew(std::string_view untitledName);

  [[nodiscard]] Extended ReferenceTemperature() const { return numbers.ReferenceTemperature(); }

  // The keyword the configuration gives element type `type`, or none when it keeps its default keyword.
  [[nodiscard]] const std::optional<std::string>& TypeKeywordOverride(int type) const;
  // An empty keyword is not accepted as an override (it would match every word); it clears the override.
  void SetTypeKeywordOverride(int type, std::optional<std::string> keyword);

  // A chosen file: its folder, when it has one, becomes the kind's path, its name with extension the
  // remembered name, and its extension, when it has one, the kind's default extension.
  void RememberFile(RememberedKind kind, std::string_view chosen);

  [[nodiscard]] std::string& Path(PathKind kind);
  [[nodiscard]] const std::string& Path(PathKind kind) const;

  std::string networkFile;
  std::string networksPath;
  std::string lastListFile;
  std::string listsPath;
  std::string lastMetafile;
  std::string metafilesPath;
  std::string lastLogFile;
  std::string logsPath;
  // The last Fourier data file imported, with its folder; empty until one is.
  std::string lastFourierFile;
  std::string librariesPath;
  std::string generatorsPath;
  std::string networkExtension = ".CMP";
  std::string listExtension = ".LST";
  std::string logExtension = ".LOG";
  std::string metafileExtension = ".WMF";
  std::string libraryExtension = ".LIB";
  std::string generatorExtension = ".GEN";

  NumericDefaults numbers;
  PresentationDefaults presentation;
  std::array<std::optional<std::string>, kKeywordTypeCount> typeKeywords{};
  // None until a placement was saved: the frame then opens where the program puts a new one.
  std::optional<FramePlacement> framePlacement;
};

// The path with exactly one "/" at its end: repeated trailing separators are reduced to one (the path never
// becomes shorter than one character) and a missing one is appended, so an empty path becomes "/".
[[nodiscard]] std::string NormalizePath(std::string_view path);

// The built-in configuration, for lines and netlists that are attached to none.
[[nodiscard]] const Configuration& BuiltInConfiguration();

}  // namespace voltrace::config
