// A profile file held in memory: "[section]" headers followed by "key=value" lines, sections and keys found
// without regard to (ASCII) case, values kept as strings, the order of sections, keys and comment lines
// kept from reading to writing.
//
// Reading follows the classic profile-file rules: keys and values are trimmed of blanks and tabs, the first
// section of a name and the first key of a name in it are the ones found, a ";" line is a comment, a missing
// key gives the caller's default, an integer that is not a number reads as 0. Reading is defensive: a file
// holding a NUL byte (not text) or larger than kMaxFileSize reads as empty; a line that is too long, holds
// control characters or is neither header, comment nor "key=value" is dropped; the keys after a header with
// no "]" are dropped up to the next good header.
//
// Usage:
//   IniFile ini;
//   ini.Load(path);                                  // kMissing, kNotText ...: an empty store
//   int width = ini.GetInt("Voltrace", "TabDelta1", 32);
//   ini.SetString("Voltrace", "Nets", "/home/me/nets/");
//   if (!ini.Save(path)) ...                          // written beside, then renamed over the old file
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/atomic_file.h"
#include "numeric/extended.h"

namespace voltrace::config {

enum class IniFileStatus {
  kRead,
  kMissing,     // no such file
  kUnreadable,  // not a regular file, or it could not be opened or read
  kTooLarge,    // larger than IniFile::kMaxFileSize
  kNotText,     // holds a NUL byte
};

// How section and key names are compared: equal except for the case of ASCII letters.
[[nodiscard]] bool EqualIgnoringCase(std::string_view a, std::string_view b);

class IniFile {
 public:
  static constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;
  // Longer lines are dropped when read and refused when set.
  static constexpr std::size_t kMaxLineLength = 8192;

  // Replaces the contents with the file's; unless kRead is returned the store is empty.
  IniFileStatus Load(const std::filesystem::path& path);
  // The same from text already in memory (kRead, kTooLarge or kNotText).
  IniFileStatus Parse(std::string_view text);

  // The file text: sections in order, a blank line between two, "\n" line ends.
  [[nodiscard]] std::string Text() const;
  // Creates the folder when missing, writes a temporary file beside `path` and renames it over `path`, so
  // a failed write leaves the old file as it was and says why.
  WriteResult Save(const std::filesystem::path& path) const;

  // The value of `key` in the first section named `section`; none when either is absent.
  [[nodiscard]] std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  [[nodiscard]] std::string GetString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const;
  // `defaultValue` when the key is absent or its value empty; otherwise the leading decimal integer (sign
  // allowed, saturated to the int range), or 0 when the value does not start with one.
  [[nodiscard]] int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
  // The value read in engineering notation within [lower, upper]; `defaultValue` when absent or not such a
  // number.
  [[nodiscard]] numeric::Extended GetReal(std::string_view section, std::string_view key,
                                          numeric::Extended defaultValue, numeric::Extended lower,
                                          numeric::Extended upper) const;

  // Sets the first key of that name (later duplicates in the section are removed), or appends the key to the
  // section, or a new section at the end. The value is stored trimmed, as it would read back. False, changing
  // nothing, for a name or value the file could not hold: an empty or "]"-holding section name, an empty key
  // or one holding "=" or starting with ";" or "[", control characters, a line longer than kMaxLineLength.
  [[nodiscard]] bool SetString(std::string_view section, std::string_view key, std::string_view value);
  [[nodiscard]] bool SetInt(std::string_view section, std::string_view key, long long value);
  // The value in engineering notation in `width` characters ("?" when it does not fit).
  [[nodiscard]] bool SetReal(std::string_view section, std::string_view key, numeric::Extended value, int width);

  // Header names in file order (duplicates included), and the keys of the first section of a name.
  [[nodiscard]] std::vector<std::string> SectionNames() const;
  [[nodiscard]] std::vector<std::string> KeyNames(std::string_view section) const;

 private:
  struct Line {
    std::string key;    // empty: a comment line, kept verbatim in `value`
    std::string value;
  };
  struct Section {
    std::string name;
    bool headed = true;  // false: the comments before the first header
    std::vector<Line> lines;
  };

  [[nodiscard]] const Section* FindSection(std::string_view name) const;

  std::vector<Section> m_sections;
};

}  // namespace voltrace::config
