// Engineering number notation: numbers with one-letter scale prefixes (4k7, 10n, 2.2u, 1E-3), read with
// bounds and written back in fixed field widths. Prefixes, case sensitive: f p n u m k M G T P.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "numeric/extended.h"

namespace voltrace::numeric {

// Reads a whole token. Every intermediate is held at Real48 precision, so the result is too. The exponent
// is applied in steps of ten, each rounded; only when that puts the value outside [lower, upper] is the power
// of ten applied in one rounding instead (so 1e-15 meets a bound of 1e-15 as 1f does).
// nullopt for bad syntax, an exponent of 100 or more, a value outside [lower, upper] or beyond the Real48 range.
[[nodiscard]] std::optional<Extended> ParseEng(std::string_view text, Extended lower, Extended upper);

// Exactly `width` characters (blank-padded on the right), or "?" when the value cannot be written in them.
[[nodiscard]] std::string FormatEng(Extended value, int width);

// Decimal text without leading blanks; "?" when longer than `width`.
[[nodiscard]] std::string FormatInt(std::int16_t value, int width);

// Fixed point with `decimals` decimals, leading blanks removed; "?" when longer than `width`.
[[nodiscard]] std::string FormatFixed(Extended value, int width, int decimals);

// Scientific notation with a two-digit exponent, such as 1.2345E+03, exactly `width` characters; "?" when
// it cannot fit.
[[nodiscard]] std::string FormatSci(Extended value, int width);

}  // namespace voltrace::numeric
