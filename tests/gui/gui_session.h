// One desktop program under test: a MainWindow started in a temporary work and configuration folder with
// the test hooks installed, so boxes and file dialogs are answered by the test and the About box is not
// waited out. Each Qt Test class keeps one and calls Begin from init() and End from cleanup().
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "platform/test_hooks.h"

namespace voltrace::gui_test {

class GuiSession {
 public:
  void Begin();
  void End();

  // Starts (again) a frame in the same folders; after End's shut-down it reads the dump written there.
  void StartWindow();
  void CloseWindow();

  // Types `text` into the netlist editor key by key ('\n' as Return, '\t' as Tab).
  void TypeNetlist(const char* text);
  // Saves a grab of the frame as VOLTRACE_SCREENSHOT_DIR/<name>.png; false when it could not be written.
  [[nodiscard]] bool Screenshot(const char* name) const;

  [[nodiscard]] app::MainWindow& Window() const { return *m_window; }
  [[nodiscard]] bool HasWindow() const { return m_window != nullptr; }
  [[nodiscard]] platform::TestHooks& Hooks() { return m_hooks; }
  [[nodiscard]] QString WorkDir() const { return m_workDir->path(); }
  [[nodiscard]] QString EditorText() const;

 private:
  std::unique_ptr<QTemporaryDir> m_workDir;
  platform::TestHooks m_hooks;
  std::unique_ptr<app::MainWindow> m_window;
  QString m_startDir;
};

// How long a test waits for a condition: long, for a loaded machine, since a wait that passes ends as soon as
// its condition holds.
inline constexpr int kWaitMs = 30000;

// A divider the tests type and run: in = 10 V, out = 4 V.
inline constexpr const char* kDivider =
    "Rem\tA loaded divider\n"
    "CVSource\tV1\t0\tin\t10\n"
    "Resistor\tR1\tin\tout\t10k\n"
    "Resistor\tR2\tout\t0\t10k\n"
    "Resistor\tRL\tout\t0\t20k\n";

[[nodiscard]] std::string ReadFile(const std::filesystem::path& path);

// Runs the event loop until everything posted before the call has been delivered (a marker posted now comes
// after it), for the checks that something did not happen; false when the marker never came.
[[nodiscard]] bool DeliverPostedEvents();

}  // namespace voltrace::gui_test
