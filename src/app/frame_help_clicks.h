// Help-mode clicks on the parts of the frame that Qt lets the program see: the title bars, buttons and
// borders of the MDI child windows (or, for a maximised child, its buttons and system-menu icon in the menu
// bar), the MDI area's scroll bars and its empty background. The top-level window's own caption and borders
// belong to the window manager and never reach the program.
//
// In help mode a left press on a title bar shows the caption topic, on the system-menu icon, the minimise or
// the maximise (restore) button their topics, on a border or scroll bar the borders topic; on the background
// it leaves help mode. A right press on the background toggles help mode. Outside help mode nothing changes.
//
// F1 pressed in an open menu of the frame enters help mode; when the highlighted item is a command, the menus
// close and its topic is shown (which leaves help mode again), as choosing it in help mode would. With no
// command highlighted the menu stays open in help mode, so the item clicked next shows its topic.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPoint>

#include <functional>

namespace voltrace::app {

inline constexpr int kMaximiseHelpContext = 1001;
inline constexpr int kMinimiseHelpContext = 1002;
inline constexpr int kSystemMenuHelpContext = 1003;
inline constexpr int kCaptionHelpContext = 1004;
inline constexpr int kBordersHelpContext = 1005;

struct FrameHelpActions {
  std::function<bool()> helpMode;
  std::function<void(bool on)> setHelpMode;
  // Shows the topic and leaves help mode.
  std::function<void(int context)> showTopic;
};

// The command an action of the frame's menus stands for (its number, also its help context); 0 for the other
// entries (separators, the window list's children).
[[nodiscard]] int CommandOfAction(const QAction* action);

class FrameHelpClicks : public QObject {
  Q_OBJECT

 public:
  FrameHelpClicks(QMdiArea* area, QMenuBar* menuBar, FrameHelpActions actions, QObject* parent = nullptr);

  // The help context of the frame part of `window` at `pos` (the window's own coordinates); 0 for its
  // contents and for the parts without a topic (the close button).
  [[nodiscard]] static int ContextAt(const QMdiSubWindow& window, QPoint pos);
  // The same for the controls a maximised child puts into the menu bar.
  [[nodiscard]] static int ContextInMenuBarControls(const QWidget& control, QPoint pos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(QObject* object);
  void HelpOnMenu(QMenu& menu);

  QMdiArea* m_area;
  QMenuBar* m_menuBar;
  FrameHelpActions m_actions;
};

}  // namespace voltrace::app
