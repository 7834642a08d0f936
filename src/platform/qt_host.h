// The desktop program's Host: message boxes with the program's short name as caption, bracketed by the busy
// count; the timed notice as a small dialog that closes itself; the beep; and the file dialog of the file
// commands. Test hooks (test_hooks.h) answer in place of the user.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "circuit/host.h"

namespace voltrace::platform {

class QtHost : public circuit::Host {
 public:
  QtHost(std::string shortName, std::function<void()> raiseBusy, std::function<void()> lowerBusy);

  void SetOwner(QWidget* owner) { m_owner = owner; }
  [[nodiscard]] const std::string& ShortName() const { return m_shortName; }

  int MessageBox(int stringNumber, std::string_view text, unsigned flags) override;
  // The same box under `caption` in place of the short name (empty: no caption).
  int CaptionedBox(std::string_view caption, int stringNumber, std::string_view text, unsigned flags);
  void TimedNotice(int stringNumber, std::string_view text, int milliseconds) override;
  void Beep() override;

  // The file dialog: caption string `captionString`, starting at `startPattern` (a directory and a name or a
  // pattern such as "*.CMP"); the chosen name as a full path with the default extension (that of the
  // pattern) appended when it has none; nullopt on Cancel.
  [[nodiscard]] std::optional<std::string> ChooseFile(int captionString, std::string_view startPattern, bool forSaving);

  // The About box of start-up: closes itself after `milliseconds` or on OK.
  void ShowStartupAbout(std::string_view versionLine, std::string_view makerLine, int milliseconds);

 private:
  std::string m_shortName;
  std::function<void()> m_raiseBusy;
  std::function<void()> m_lowerBusy;
  QPointer<QWidget> m_owner;
};

// Text of the string table as a QString: its bytes read as Latin-1 and its carriage returns made line breaks.
[[nodiscard]] QString ToDisplayText(std::string_view text);

}  // namespace voltrace::platform
