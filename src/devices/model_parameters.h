// The parameter text of ".Model" lines: keywords matched without regard to case over their own length (so a
// keyword that begins another must come after it), each followed by a number in engineering notation. Blanks,
// "(", ")", "," and "=" separate; unknown text is passed over one character at a time, and a keyword whose
// number is unreadable or out of its bounds is ignored.
//
//   constexpr std::array<ModelParameter, 2> kKeywords{{{"RON", 0, 1e-20L, 1e15L}, {"VON", 1, -1e15L, 1e15L}}};
//   ScanModelParameters(text, kKeywords, [&](int tag, Extended value) { ... });
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "circuit/component.h"
#include "circuit/value_diagnosis.h"

namespace voltrace::devices {

// The bounds most model keywords take their number within.
inline constexpr circuit::Extended kModelBound = 1e15L;
inline constexpr circuit::Extended kModelSmallest = 1e-20L;
// A model composite parks a part whose value is at most this, and takes its value as an area only above it.
inline constexpr circuit::Extended kActivePartValue = 1e-20L;

struct ModelParameter {
  std::string_view word;
  int tag;  // handed back with the value
  circuit::Extended lower;
  circuit::Extended upper;
};

// The ".Model" line named by the component's model text, or nullptr.
[[nodiscard]] const circuit::NetLine* FindModelLine(const circuit::Component& component);

// Calls found(tag, value) for every keyword of `parameters` found in `text` with a valid number, in text order.
void ScanModelParameters(std::string_view text, std::span<const ModelParameter> parameters,
                         const std::function<void(int tag, circuit::Extended value)>& found);

// The keywords each model kind's device reads, defined beside its scan.
[[nodiscard]] std::span<const ModelParameter> DiodeModelKeywords();       // D
[[nodiscard]] std::span<const ModelParameter> TransistorModelKeywords();  // NPN, PNP
[[nodiscard]] std::span<const ModelParameter> JfetModelKeywords();        // NJF, PJF
[[nodiscard]] std::span<const ModelParameter> ResistorModelKeywords();    // RES
[[nodiscard]] std::span<const ModelParameter> CapacitorModelKeywords();   // CAP
[[nodiscard]] std::span<const ModelParameter> InductorModelKeywords();    // IND
[[nodiscard]] std::span<const ModelParameter> SwitchModelKeywords();      // VSWITCH

// The keywords of the model kind `kind` (any case); empty for a kind no device reads.
[[nodiscard]] std::span<const ModelParameter> ModelKeywords(std::string_view kind);

using ModelTextProblem = circuit::LineProblem;

// The first word of a model kind's parameter text that the scan would pass over without a word: a keyword
// the kind does not have (naming the keyword and the kind), a keyword whose value is no number (naming the
// keyword and the text). None for a kind no device reads, whose text nothing reads.
[[nodiscard]] std::optional<ModelTextProblem> DiagnoseModelText(std::string_view kind, std::string_view text);

}  // namespace voltrace::devices
