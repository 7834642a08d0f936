// What the GUI tests put in place of the user: answers to message boxes and file dialogs, and no waiting for
// timed notices or the About box. Without hooks installed every box and dialog is real.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voltrace::platform {

struct ShownBox {
  int stringNumber = 0;
  std::string text;
  unsigned flags = 0;
};

struct TestHooks {
  // The button pressed for a box; unset: the box's first button (Yes, OK, Abort, Retry).
  std::function<int(const ShownBox&)> answerBox;
  // The file chosen in a file dialog with caption `captionString`; nullopt is Cancel.
  std::function<std::optional<std::string>(int captionString, std::string_view startSpec)> chooseFile;

  // What was shown, for the tests to read.
  std::vector<ShownBox> boxes;
  std::vector<int> notices;
  int beeps = 0;
  int aboutBoxes = 0;
};

// Installs `hooks` (owned by the caller, alive until uninstalled); null removes them.
void InstallTestHooks(TestHooks* hooks);
[[nodiscard]] TestHooks* ActiveTestHooks();

}  // namespace voltrace::platform
