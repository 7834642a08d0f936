// Helpers for analysis tests: driving a step machine to its end as voltrace-batch does, and splitting a log's
// CR LF lines.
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
