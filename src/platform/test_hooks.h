// What the GUI tests put in place of the user: answers to message boxes and file dialogs, no waiting for
// timed notices or the About box, and a hold on the analyses' steps. Without hooks installed every box and
// dialog is real.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDialog;

namespace voltrace::platform {

struct ShownBox {
  int stringNumber = 0;
  std::string text;
  unsigned flags = 0;
  std::string caption;
};

// The font of the font dialog: sizes in its logical units (1/96 inch, negative: character height), colour as
// 0xRRGGBB.
struct FontDialogFont {
  std::string face;
  int height = 0;
  int width = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  unsigned colour = 0;
};

struct FontDialogAnswer {
  enum class Outcome { kChosen, kCancelled, kFailed };
  Outcome outcome = Outcome::kCancelled;
  FontDialogFont font;
};

struct TestHooks {
  // The button pressed for a box; unset: the box's first button (Yes, OK, Abort, Retry).
  std::function<int(const ShownBox&)> answerBox;
  // The file chosen in a file dialog with caption `captionString`; nullopt is Cancel.
  std::function<std::optional<std::string>(int captionString, std::string_view startPattern)> chooseFile;

  // What was shown, for the tests to read.
  std::vector<ShownBox> boxes;
  std::vector<int> notices;
  int beeps = 0;
  int aboutBoxes = 0;

  // Graph export. The print dialog: the PDF file to print into; nullopt is Cancel, an empty name a failing
  // dialog. Unset: Cancel.
  std::function<std::optional<std::string>()> choosePrintFile;
  // The abort button of the printing dialog is pressed before the document starts.
  bool pressPrintAbort = false;
  // The label selector: the index chosen among `items`; nullopt is Cancel. Unset: Cancel.
  std::function<std::optional<int>(const std::vector<std::string>& items)> chooseLabel;
  // The graph title dialog: the text entered, starting from `initial`; nullopt is Cancel. Unset: Cancel.
  std::function<std::optional<std::string>(std::string_view initial)> editLabel;

  // Dialogs of the frame (Paths): shown without their own event loop and handed to `driveDialog`, which
  // fills and presses their controls as a user would; still open afterwards: Cancel. Unset: Cancel.
  std::function<void(QDialog& dialog)> driveDialog;
  // The font dialog, given the font it opens with (sizes in its own units); unset: Cancel.
  std::function<FontDialogAnswer(const FontDialogFont& initial)> chooseFont;
  // The error handler's No: the exit code the program would have ended with, in place of ending it.
  std::function<void(int exitCode)> exitProgram;

  // Analysis windows: asked before each step; while it answers false the analysis takes no step and stays
  // running, as on a machine too busy to step it, so a test acts at a point of the run it chose. Unset: step.
  std::function<bool()> mayStep;
};

// Installs `hooks` (owned by the caller, alive until uninstalled); null removes them.
void InstallTestHooks(TestHooks* hooks);
[[nodiscard]] TestHooks* ActiveTestHooks();

}  // namespace voltrace::platform
