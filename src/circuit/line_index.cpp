#include "circuit/line_index.h"

#include "circuit/net_line.h"
#include "circuit/no_case.h"

namespace voltrace::circuit {

namespace {

// The keyword's length leads, so that no keyword-name pair shares its key with another.
std::string KeyOf(std::string_view keyword, std::string_view name) {
  std::string key = std::to_string(keyword.size());
  key.reserve(key.size() + 1 + keyword.size() + name.size());
  key.push_back(':');
  for (const char c : keyword) key.push_back(FoldCase(c));
  for (const char c : name) key.push_back(FoldCase(c));
  return key;
}

}  // namespace

NetLine* LineIndex::Find(std::span<const std::unique_ptr<NetLine>> lines, std::string_view keyword,
                         std::string_view name) {
  if (lines.size() < m_indexed) Clear();
  for (; m_indexed < lines.size(); ++m_indexed) {
    NetLine* line = lines[m_indexed].get();
    const OptionalString& lineName = line->GetName();
    // An earlier line of the same key keeps its place.
    if (lineName) m_first.emplace(KeyOf(line->TypeKeyword(), *lineName), line);
  }
  const auto found = m_first.find(KeyOf(keyword, name));
  return found == m_first.end() ? nullptr : found->second;
}

void LineIndex::Clear() {
  m_first.clear();
  m_indexed = 0;
}

}  // namespace voltrace::circuit
