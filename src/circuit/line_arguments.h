// Everything a netlist line can be created with: the fields the compiler collects from one line of text, with
// the defaults a line gets for tags it does not carry. Each class takes the fields it has and ignores the rest.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "numeric/extended.h"

namespace voltrace::circuit {

using numeric::Extended;

inline constexpr int kMaxPins = 10;

// A temperature of -273 °C means unset: the element follows the reference temperature.
inline constexpr Extended kUnsetTemperature = -273.0L;

struct LineArguments {
  std::optional<std::string> name;
  std::optional<std::string> kind;
  std::optional<std::string> comment;
  std::optional<std::string> modelText;
  // Pin names 1..10 at index 0..9. For ".SUBCKT" the formal pins.
  std::array<std::optional<std::string>, kMaxPins> pins{};
  // The library's own pin names of a library call, pairing with `pins`.
  std::array<std::optional<std::string>, kMaxPins> libraryPins{};

  Extended value = 0;
  Extended tolerance = 0;  // a fraction: 5 % is 0.05
  Extended sweepStart = 0;
  Extended sweepEnd = 0;
  Extended temperature = kUnsetTemperature;
  Extended tc1 = 0;

  // Generators, delayed elements and the transmission line.
  std::optional<std::string> waveshapeName;
  Extended frequency = 1000;
  Extended dutyFactor = 0.5L;
  Extended phase = 0;
  Extended riseTime = 0;
  Extended fallTime = 0;
  Extended offset = 0;
  Extended delay = 0;
  Extended jitter = 0;
};

}  // namespace voltrace::circuit
