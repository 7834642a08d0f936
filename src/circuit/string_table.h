// The numbered texts of the system: messages, captions, keywords, labels. Core and GUI look every
// user-visible text up here by number.
//
// Code that names a fixed number writes StringId<N>(), which fails to compile when the table has no entry N;
// numbers computed at run time (type keywords, waveshape names, command names) go through LoadString.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace voltrace::circuit {

struct StringEntry {
  int number;
  std::string_view text;
};

// Rows {number, text}, in ascending order of number.
inline constexpr StringEntry kStringEntries[] = {
#include "circuit/string_table_data.inc"
#include "circuit/string_table_menus.inc"
};

// All entries, sorted by number, numbers unique.
[[nodiscard]] std::span<const StringEntry> StringTable();

// The text of entry `number`, or nullopt when the table has none.
[[nodiscard]] std::optional<std::string_view> LoadString(int number);

// The text of an entry known to exist; empty when it does not.
[[nodiscard]] std::string_view Text(int number);

consteval bool HasStringEntry(int number) {
  for (const StringEntry& entry : kStringEntries) {
    if (entry.number == number) return true;
  }
  return false;
}

// A string number checked at compile time.
template <int N>
consteval int StringId() {
  static_assert(HasStringEntry(N), "the string table has no entry with this number");
  return N;
}

// Entries that several places show.
namespace string_id {
inline constexpr int kProgramName = StringId<300010>();
inline constexpr int kProgramDescription = StringId<300011>();
inline constexpr int kProgramTitle = StringId<300012>();  // the start-up box's title, before the version
inline constexpr int kVersion = StringId<300013>();
}  // namespace string_id

}  // namespace voltrace::circuit
