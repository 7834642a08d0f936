// Netlist text for the benchmarks with the editor's CR LF line ends.
#pragma once

#include <string>

namespace voltrace::bench {

// `text` with every line ending in CR LF, whatever it ended in before.
inline std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace voltrace::bench
