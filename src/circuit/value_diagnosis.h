// Why a word the number syntax refuses is no value, in words for the syntax-error message: SPICE habits
// (unit words, "meg", trailing unit letters, prefixes in the wrong case) and values outside their bounds.
#pragma once

#include <string>
#include <string_view>

#include "numeric/extended.h"

namespace voltrace::circuit {

using numeric::Extended;

// What is wrong with a line beyond its syntax: the text at fault, as written, and why.
struct LineProblem {
  std::string word;
  std::string detail;
};

// The word reads as a number when no bounds apply.
[[nodiscard]] bool LooksLikeNumber(std::string_view text);

// What is wrong with `text` as a value bounded by [lower, upper].
[[nodiscard]] std::string DescribeBadValue(std::string_view text, Extended lower, Extended upper);

}  // namespace voltrace::circuit
