// Helpers for analysis tests: driving a step machine to its end as voltrace-batch does, netlist text with the
// editor's CR LF line ends, and splitting a log's CR LF lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "analyses/analysis.h"

namespace voltrace::testing {

// Steps until nothing is left to do (at most `budget` steps); the number of steps taken.
inline int StepToEnd(analyses::Analysis& analysis, int budget) {
  int steps = 0;
  while (analysis.NextStep() != analyses::StepCode::kNone && steps < budget) {
    analysis.Step();
    ++steps;
  }
  EXPECT_LT(steps, budget);
  return steps;
}

// `text` with every "\n" written as the editor's "\r\n".
inline std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// The lines of a log, each without its CR LF; `consumed` is set to how much of the text they cover.
inline std::vector<std::string> CrLfLines(std::string_view text, std::size_t& consumed) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
    lines.emplace_back(text.substr(start, end - start));
  }
  consumed = start;
  return lines;
}

}  // namespace voltrace::testing
