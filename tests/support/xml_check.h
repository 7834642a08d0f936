// A small structural check of XML output for tests: every element closed in order, attributes quoted, one
// root element; counts the elements by name.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace voltrace::testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool WellFormed(const std::string& xml, std::map<std::string, int>& counts) {
  std::vector<std::string> open;
  std::size_t pos = 0;
  bool rootSeen = false;
  while ((pos = xml.find('<', pos)) != std::string::npos) {
    const std::size_t end = xml.find('>', pos);
    if (end == std::string::npos) return false;
    std::string tag = xml.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    if (tag.starts_with("?")) continue;
    if (tag.starts_with("/")) {
      if (open.empty() || open.back() != tag.substr(1)) return false;
      open.pop_back();
      continue;
    }
    const bool selfClosing = tag.ends_with("/");
    if (selfClosing) tag.pop_back();
    const std::string name = tag.substr(0, tag.find(' '));
    if (std::count(tag.begin(), tag.end(), '"') % 2 != 0) return false;
    if (open.empty()) {
      if (rootSeen) return false;
      rootSeen = true;
    }
    ++counts[name];
    if (!selfClosing) open.push_back(name);
  }
  return rootSeen && open.empty();
}

}  // namespace voltrace::testing
