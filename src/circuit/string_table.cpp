#include "circuit/string_table.h"

#include <algorithm>

namespace voltrace::circuit {

std::span<const StringEntry> StringTable() { return kStringEntries; }

std::optional<std::string_view> LoadString(int number) {
  const auto table = StringTable();
  const auto it = std::lower_bound(table.begin(), table.end(), number,
                                   [](const StringEntry& e, int n) { return e.number < n; });
  if (it == table.end() || it->number != number) return std::nullopt;
  return it->text;
}

std::string_view Text(int number) { return LoadString(number).value_or(std::string_view{}); }

}  // namespace voltrace::circuit
