// What the program knows of one line type apart from its class: how the compiler reads a line of it, whether
// a probe can name it, where the editor's palette shows it and whether the equations include it yet. Each
// type registers one with the line registry beside its factories.
#pragma once

#include <cstdint>
#include <optional>

#include "circuit/line_arguments.h"
#include "circuit/line_types.h"
#include "circuit/value_diagnosis.h"
#include "numeric/extended.h"

namespace voltrace::circuit {

// The argument groups a type takes from its line; the others keep the class's own defaults.
namespace line_field {
inline constexpr std::uint32_t kPins = 1u << 0;
inline constexpr std::uint32_t kTemperature = 1u << 1;
inline constexpr std::uint32_t kModelName = 1u << 2;
// The word after the name (an ArbGen's, a library call's or a model's kind).
inline constexpr std::uint32_t kKind = 1u << 3;
// "pin:node" pairs in place of pin tags.
inline constexpr std::uint32_t kLibraryPins = 1u << 4;
// Value, tolerance and the sweep bounds.
inline constexpr std::uint32_t kValue = 1u << 5;
inline constexpr std::uint32_t kTc = 1u << 6;
inline constexpr std::uint32_t kDelay = 1u << 7;
inline constexpr std::uint32_t kJitter = 1u << 8;
// Waveshape, frequency, duty factor, phase, rise and fall time, offset, delay and jitter; "DC" stands for the
// offset.
inline constexpr std::uint32_t kGenerator = 1u << 9;
// The rest of the line, unless it is tagged, is the model's parameter text.
inline constexpr std::uint32_t kModelDefinition = 1u << 10;

inline constexpr std::uint32_t kComponent = kPins | kTemperature | kModelName | kValue | kTc;
}  // namespace line_field

// The magnitude no number on a line may exceed.
inline constexpr Extended kLargestValue = 1e15L;

// What a bare word after a line's last pin stands for.
enum class AfterPins { kValue, kModelName, kNothing };

struct LineDescriptor {
  std::uint16_t type = 0;
  // The string-table entry of the default keyword.
  int keywordString = 0;
  // The pins a line must name; kMaxPins for the calls and the subcircuit header, which name any number.
  int pins = 2;
  AfterPins afterPins = AfterPins::kValue;
  // The lowest value and sweep bound accepted; the highest is kLargestValue.
  Extended minimumValue = 1e-15L;
  // A line without a value (or with a value of 0) is refused.
  bool needsValue = false;
  std::uint32_t fields = line_field::kComponent;
  // A subcircuit header: the lines up to the closing keyword are its body.
  bool opensBody = false;
  // A current or power probe measures between a line's first two pins: false for the types without pins.
  bool probeable = true;
  // The editor palette's group (from 1, left to right) and place in it; group 0: not in the palette.
  int paletteGroup = 0;
  int paletteOrder = 0;
  // The analyses include lines of this type in their equations; one that is not refuses to run.
  bool simulated = true;
  // What the compiler refuses in a line that reads (a model text's unknown keyword); null: nothing more.
  std::optional<LineProblem> (*check)(const LineArguments&) = nullptr;

  // The defaults with the type's number and default keyword.
  [[nodiscard]] static LineDescriptor For(std::uint16_t lineType) {
    LineDescriptor descriptor;
    descriptor.type = lineType;
    descriptor.keywordString = line_type::KeywordString(lineType);
    return descriptor;
  }

  [[nodiscard]] bool Takes(std::uint32_t field) const { return (fields & field) != 0; }
  [[nodiscard]] bool ChecksPins() const { return pins != kMaxPins; }
};

}  // namespace voltrace::circuit
