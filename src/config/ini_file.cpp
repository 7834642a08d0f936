#include "config/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <system_error>

#include "config/atomic_file.h"
#include "numeric/eng_notation.h"

namespace voltrace::config {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Tab is the one control character a line may hold.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool ValidSectionName(std::string_view name) {
  return !name.empty() && Trim(name) == name && name.find(']') == std::string_view::npos &&
         !HasControlCharacter(name);
}

bool ValidKey(std::string_view key) {
  return !key.empty() && Trim(key) == key && key.find('=') == std::string_view::npos && key.front() != ';' &&
         key.front() != '[' && !HasControlCharacter(key);
}

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

IniFileStatus IniFile::Load(const std::filesystem::path& path) {
  m_sections.clear();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return IniFileStatus::kMissing;
  if (error || status.type() != std::filesystem::file_type::regular) return IniFileStatus::kUnreadable;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return IniFileStatus::kUnreadable;
  if (size > kMaxFileSize) return IniFileStatus::kTooLarge;

  std::ifstream in(path, std::ios::binary);
  if (!in) return IniFileStatus::kUnreadable;
  // One byte more than allowed shows a file that grew since its size was taken.
  std::string text(kMaxFileSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return IniFileStatus::kUnreadable;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return Parse(text);
}

IniFileStatus IniFile::Parse(std::string_view text) {
  m_sections.clear();
  if (text.size() > kMaxFileSize) return IniFileStatus::kTooLarge;
  if (text.find('\0') != std::string_view::npos) return IniFileStatus::kNotText;
  if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());

  // Keys before the first header and after a header with no "]" belong to no section and are dropped; so
  // are the comments after a bad header.
  enum class Place { kPreamble, kSection, kDiscarding } place = Place::kPreamble;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineLength || HasControlCharacter(line)) continue;
    line = Trim(line);
    if (line.empty()) continue;

    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) {
        place = Place::kDiscarding;
        continue;
      }
      m_sections.push_back(Section{std::string(Trim(line.substr(1, close - 1))), true, {}});
      place = Place::kSection;
      continue;
    }
    if (line.front() == ';') {
      if (place == Place::kPreamble && m_sections.empty()) m_sections.push_back(Section{{}, false, {}});
      if (place != Place::kDiscarding) m_sections.back().lines.push_back(Line{{}, std::string(line)});
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || place != Place::kSection) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) continue;
    m_sections.back().lines.push_back(Line{std::string(key), std::string(Trim(line.substr(equals + 1)))});
  }
  return IniFileStatus::kRead;
}

std::string IniFile::Text() const {
  std::string text;
  for (const Section& section : m_sections) {
    if (!text.empty()) text += '\n';
    if (section.headed) text += '[' + section.name + "]\n";
    for (const Line& line : section.lines) {
      if (line.key.empty()) {
        text += line.value;
      } else {
        text += line.key;
        text += '=';
        text += line.value;
      }
      text += '\n';
    }
  }
  return text;
}

WriteResult IniFile::Save(const std::filesystem::path& path) const {
  if (!path.has_filename()) return {WriteFailure{WriteStep::kCreate, ENOENT, path, false}};
  std::error_code error;
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, error);
    if (error) return {WriteFailure{WriteStep::kCreate, error.value(), path, false}};
  }
  return WriteWholeFile(path, Text());
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& section : m_sections) {
    if (section.headed && EqualIgnoringCase(section.name, name)) return &section;
  }
  return nullptr;
}

std::optional<std::string_view> IniFile::Find(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr || key.empty()) return std::nullopt;
  for (const Line& line : found->lines) {
    if (!line.key.empty() && EqualIgnoringCase(line.key, key)) return std::string_view(line.value);
  }
  return std::nullopt;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
  return std::string(Find(section, key).value_or(defaultValue));
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  const std::optional<std::string_view> value = Find(section, key);
  if (!value || value->empty()) return defaultValue;
  std::string_view digits = *value;
  const bool negative = digits.front() == '-';
  if (negative || digits.front() == '+') digits.remove_prefix(1);
  long long magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    magnitude = std::min<long long>(magnitude * 10 + (c - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  const long long result = negative ? -magnitude : magnitude;
  return static_cast<int>(std::clamp<long long>(result, INT_MIN, INT_MAX));
}

numeric::Extended IniFile::GetReal(std::string_view section, std::string_view key, numeric::Extended defaultValue,
                                   numeric::Extended lower, numeric::Extended upper) const {
  const std::optional<std::string_view> value = Find(section, key);
  if (!value) return defaultValue;
  return numeric::ParseEng(*value, lower, upper).value_or(defaultValue);
}

bool IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  value = Trim(value);
  if (!ValidSectionName(section) || !ValidKey(key) || HasControlCharacter(value) ||
      key.size() + 1 + value.size() > kMaxLineLength || section.size() + 2 > kMaxLineLength) {
    return false;
  }
  auto sectionIt = std::find_if(m_sections.begin(), m_sections.end(), [&](const Section& candidate) {
    return candidate.headed && EqualIgnoringCase(candidate.name, section);
  });
  if (sectionIt == m_sections.end()) {
    m_sections.push_back(Section{std::string(section), true, {}});
    sectionIt = std::prev(m_sections.end());
  }
  std::vector<Line>& lines = sectionIt->lines;
  const auto matches = [&](const Line& line) { return !line.key.empty() && EqualIgnoringCase(line.key, key); };
  const auto first = std::find_if(lines.begin(), lines.end(), matches);
  if (first == lines.end()) {
    // After the last key, so that comments closing the section stay below the keys.
    const auto lastKey = std::find_if(lines.rbegin(), lines.rend(), [](const Line& line) { return !line.key.empty(); });
    lines.insert(lastKey.base(), Line{std::string(key), std::string(value)});
    return true;
  }
  first->value = std::string(value);
  lines.erase(std::remove_if(std::next(first), lines.end(), matches), lines.end());
  return true;
}

bool IniFile::SetInt(std::string_view section, std::string_view key, long long value) {
  return SetString(section, key, std::to_string(value));
}

bool IniFile::SetReal(std::string_view section, std::string_view key, numeric::Extended value, int width) {
  return SetString(section, key, numeric::FormatEng(value, width));
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& section : m_sections) {
    if (section.headed) names.push_back(section.name);
  }
  return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* found = FindSection(section)) {
    for (const Line& line : found->lines) {
      if (!line.key.empty()) names.push_back(line.key);
    }
  }
  return names;
}

}  // namespace voltrace::config
