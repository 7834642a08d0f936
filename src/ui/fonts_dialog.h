// The Fonts dialog over the graph font of the configuration. The record keeps its sizes in twentieths of a
// point; the dialog works in its logical units, 1/96 inch (so 15 points, -300 in the record, is -20 there):
// sizes go to the dialog as x 4/3 / 20 and come back as x 60 / 4, both rounded. The dialog offers 4 to 24
// points, the effects (underline, strike-out) and the colour; Cancel changes nothing.
//
// Usage:
//   FontsResult result = ChooseGraphFont(presentation.graphFont, colour, parent, showHelp);
//   if (result.outcome == FontsOutcome::kChosen) { graphFont = result.font; graphFontColour = result.colour; }
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "config/configuration.h"
#include "platform/test_hooks.h"
#include "ui/command_numbers.h"

namespace voltrace::ui {

inline constexpr int kFontsHelpContext = command::kFonts;
inline constexpr int kSmallestFontPoints = 4;
inline constexpr int kLargestFontPoints = 24;

// Record size (twentieths of a point) to the dialog's units, and back; the sign (character or cell height)
// is kept. The way back saturates at the 16-bit range of the record.
[[nodiscard]] int DialogUnitsFromTwentieths(int twentieths);
[[nodiscard]] std::int16_t TwentiethsFromDialogUnits(int units);

// A dialog height held inside 4..24 points, as the dialog offers them (sign kept, 0 left as 0).
[[nodiscard]] int LimitDialogHeight(int units);

// The dialog's font for the record and colour; and the record after the dialog: its face, sizes, weight and
// effects replace the record's, everything the dialog does not show is kept.
[[nodiscard]] platform::FontDialogFont DialogFontFrom(const config::LogicalFont& font, const config::PenColour& colour);
[[nodiscard]] config::LogicalFont FontFromDialog(const platform::FontDialogFont& chosen, const config::LogicalFont& original);
[[nodiscard]] config::PenColour ColourFromDialog(const platform::FontDialogFont& chosen);

enum class FontsOutcome { kChosen, kCancelled, kFailed };

struct FontsResult {
  FontsOutcome outcome = FontsOutcome::kCancelled;
  config::LogicalFont font;
  config::PenColour colour;
};

// Opens the font dialog on `font` and `colour` (the test hooks answer in its place when installed); `help`
// runs when its Help button is pressed.
[[nodiscard]] FontsResult ChooseGraphFont(const config::LogicalFont& font, const config::PenColour& colour,
                                          QWidget* parent, const std::function<void()>& help);

}  // namespace voltrace::ui
