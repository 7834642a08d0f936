#include "circuit/type_keyword_table.h"

#include "circuit/line_types.h"
#include "circuit/no_case.h"
#include "circuit/string_table.h"

namespace voltrace::circuit {

TypeKeywordTable::TypeKeywordTable() {
  for (int type = kFirstType; type <= kLastType; ++type) m_keywords[type - kFirstType] = DefaultKeyword(type);
}

TypeKeywordTable::TypeKeywordTable(const config::Configuration& configuration) : TypeKeywordTable() {
  for (int type = kFirstType; type <= kLastType; ++type) {
    if (const auto& keyword = configuration.TypeKeywordOverride(type); keyword && !keyword->empty()) {
      m_keywords[type - kFirstType] = *keyword;
    }
  }
}

std::string_view TypeKeywordTable::Keyword(int type) const {
  if (type < kFirstType || type > kLastType) return {};
  return m_keywords[type - kFirstType];
}

void TypeKeywordTable::SetKeyword(int type, std::string keyword) {
  if (type < kFirstType || type > kLastType) return;
  m_keywords[type - kFirstType] = std::move(keyword);
}

std::optional<int> TypeKeywordTable::FindType(std::string_view word) const {
  if (word.empty()) return std::nullopt;
  for (int type = kFirstType; type <= kLastType; ++type) {
    if (EqualNoCase(m_keywords[type - kFirstType], word)) return type;
  }
  return std::nullopt;
}

std::string_view TypeKeywordTable::DefaultKeyword(int type) {
  if (type < kFirstType || type > kLastType) return {};
  return Text(line_type::KeywordString(type));
}

}  // namespace voltrace::circuit
