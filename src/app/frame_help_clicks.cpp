#include "app/frame_help_clicks.h"

#include <QAction>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace voltrace::app {

namespace {

int ContextOfTitleBarControl(QStyle::SubControl control) {
  switch (control) {
    case QStyle::SC_TitleBarSysMenu: return kSystemMenuHelpContext;
    case QStyle::SC_TitleBarMinButton: return kMinimiseHelpContext;
    case QStyle::SC_TitleBarMaxButton:
    case QStyle::SC_TitleBarNormalButton: return kMaximiseHelpContext;
    case QStyle::SC_TitleBarLabel: return kCaptionHelpContext;
    default: return 0;
  }
}

bool IsClass(const QObject& object, const char* name) { return qstrcmp(object.metaObject()->className(), name) == 0; }

bool IsHelpKey(const QEvent& event) {
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  return key.key() == Qt::Key_F1 && key.modifiers() == Qt::NoModifier;
}

}  // namespace

int CommandOfAction(const QAction* action) {
  if (!action || action->isSeparator() || action->menu()) return 0;
  bool isNumber = false;
  const int number = action->data().toInt(&isNumber);
  return isNumber && number > 0 ? number : 0;
}

FrameHelpClicks::FrameHelpClicks(QMdiArea* area, QMenuBar* menuBar, FrameHelpActions actions, QObject* parent)
    : QObject(parent), m_area(area), m_menuBar(menuBar), m_actions(std::move(actions)) {
  m_area->viewport()->installEventFilter(this);
  m_area->horizontalScrollBar()->installEventFilter(this);
  m_area->verticalScrollBar()->installEventFilter(this);
  for (QMdiSubWindow* window : m_area->subWindowList()) window->installEventFilter(this);
  m_menuBar->installEventFilter(this);
  for (QObject* child : m_menuBar->children()) Watch(child);
}

void FrameHelpClicks::Watch(QObject* object) {
  if (!object->isWidgetType()) return;
  object->installEventFilter(this);
  for (QObject* child : object->children()) Watch(child);
}

int FrameHelpClicks::ContextAt(const QMdiSubWindow& window, QPoint pos) {
  if (window.isMaximized()) return 0;
  QStyle* style = window.style();
  QStyleOptionTitleBar option;
  option.initFrom(&window);
  option.subControls = QStyle::SC_All;
  option.titleBarFlags = window.windowFlags();
  option.titleBarState = static_cast<int>(window.windowState());
  option.text = window.windowTitle();
  option.icon = window.windowIcon();
  if (window.mdiArea() && window.mdiArea()->activeSubWindow() == &window) {
    option.state |= QStyle::State_Active;
    option.titleBarState |= QStyle::State_Active;
  }
  const int titleHeight = style->pixelMetric(QStyle::PM_TitleBarHeight, &option, &window);
  option.rect = QRect(0, 0, window.width(), titleHeight);
  if (option.rect.contains(pos)) {
    const QStyle::SubControl control =
        style->hitTestComplexControl(QStyle::CC_TitleBar, &option, pos, &window);
    if (control == QStyle::SC_TitleBarCloseButton) return 0;
    const int context = ContextOfTitleBarControl(control);
    return context != 0 ? context : kCaptionHelpContext;
  }
  const QWidget* contents = window.widget();
  if (contents && contents->isVisible() && contents->geometry().contains(pos)) return 0;
  return window.rect().contains(pos) ? kBordersHelpContext : 0;
}

// The controls a maximised child puts into the menu bar are Qt's private classes; they are known by their
// class names, so a Qt that names them otherwise turns these presses back into ordinary ones.
int FrameHelpClicks::ContextInMenuBarControls(const QWidget& control, QPoint pos) {
  if (IsClass(control, "QMdi::ControlLabel")) return kSystemMenuHelpContext;
  if (!IsClass(control, "QMdi::ControllerWidget")) return 0;
  QStyleOptionComplex option;
  option.initFrom(&control);
  option.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
  switch (control.style()->hitTestComplexControl(QStyle::CC_MdiControls, &option, pos, &control)) {
    case QStyle::SC_MdiMinButton: return kMinimiseHelpContext;
    case QStyle::SC_MdiNormalButton: return kMaximiseHelpContext;
    default: return 0;
  }
}

bool FrameHelpClicks::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    QObject* child = static_cast<QChildEvent*>(event)->child();
    if (watched == m_area->viewport()) {
      // Children arrive here while they are being constructed, before they can be told apart.
      if (child->isWidgetType()) child->installEventFilter(this);
    } else if (watched == m_menuBar || m_menuBar->isAncestorOf(qobject_cast<QWidget*>(watched))) {
      Watch(child);
    }
    return false;
  }
  if (IsHelpKey(*event)) {
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
      // Claimed before the shortcut map sees it, so that F1 is not Help index while a menu is open.
      event->accept();
      if (event->type() == QEvent::KeyPress) HelpOnMenu(*menu);
      return true;
    }
  }
  if (event->type() != QEvent::MouseButtonPress) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const bool helpMode = m_actions.helpMode && m_actions.helpMode();
  const QPoint pos = mouse->position().toPoint();

  if (watched == m_area->viewport()) {
    if (mouse->button() == Qt::RightButton) {
      if (m_actions.setHelpMode) m_actions.setHelpMode(!helpMode);
      return true;
    }
    // The press itself is processed as usual; help mode ends after it.
    if (mouse->button() == Qt::LeftButton && helpMode && m_actions.setHelpMode) {
      QMetaObject::invokeMethod(this, [this] { m_actions.setHelpMode(false); }, Qt::QueuedConnection);
    }
    return false;
  }
  if (!helpMode || mouse->button() != Qt::LeftButton) return false;

  int context = 0;
  if (watched == m_area->horizontalScrollBar() || watched == m_area->verticalScrollBar()) {
    context = kBordersHelpContext;
  } else if (const auto* window = qobject_cast<QMdiSubWindow*>(watched)) {
    context = ContextAt(*window, pos);
  } else if (const auto* widget = qobject_cast<QWidget*>(watched)) {
    context = ContextInMenuBarControls(*widget, pos);
  }
  if (context == 0) return false;
  if (m_actions.showTopic) m_actions.showTopic(context);
  return true;
}

void FrameHelpClicks::HelpOnMenu(QMenu& menu) {
  if (m_actions.setHelpMode && !(m_actions.helpMode && m_actions.helpMode())) m_actions.setHelpMode(true);
  const int command = CommandOfAction(menu.activeAction());
  if (command == 0) return;
  for (QWidget* open = &menu; qobject_cast<QMenu*>(open); open = open->parentWidget()) open->close();
  if (m_actions.showTopic) m_actions.showTopic(command);
}

}  // namespace voltrace::app
