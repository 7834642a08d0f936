#include "ui/graph_window.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/qt_host.h"

namespace voltrace::ui {

GraphWindow::GraphWindow(std::string title, const config::PresentationDefaults& presentation, bool thickTrace,
                         QWidget* parent)
    : QWidget(parent),
      m_title(std::move(title)),
      m_presentation(presentation),
      m_style(platform::StyleFrom(presentation, thickTrace)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::CrossCursor);
  setMinimumSize(160, 110);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, m_style.background);
  setPalette(colours);
  RefreshCaption();
}

void GraphWindow::FinishPicture() {
  m_picture = std::move(m_recorder);
  m_recorder = graph::Picture{};
  update();
}

void GraphWindow::SetLabel(int n, std::string text) {
  if (n < 1 || n > kLabelCount) return;
  auto& slot = m_labels[static_cast<std::size_t>(n - 1)];
  if (text.empty()) {
    slot.reset();
  } else {
    slot = std::move(text);
  }
}

const std::optional<std::string>& GraphWindow::Label(int n) const {
  static const std::optional<std::string> kNone;
  if (n < 1 || n > kLabelCount) return kNone;
  return m_labels[static_cast<std::size_t>(n - 1)];
}

bool GraphWindow::CommandEnabled(int command) const {
  if (m_helpMode) return true;
  const bool idleWithPicture = m_picture.has_value() && !IsRunning();
  switch (command) {
    case 23001:
    case 23002:
    case 23004: return idleWithPicture;
    case 23005: return idleWithPicture;
    case 23003: return false;
    case 23006: return !IsPaused() && IsRunning();
    case 23007: return IsPaused();
    case 23008: return HasOscilloscope();
    default: return false;
  }
}

void GraphWindow::SetHelpMode(bool on) {
  m_helpMode = on;
  setCursor(on ? Qt::WhatsThisCursor : (IsRunning() ? Qt::BusyCursor : Qt::CrossCursor));
}

void GraphWindow::SetStatusSuffix(std::string suffix) { m_statusSuffix = std::move(suffix); }

void GraphWindow::RefreshCaption() {
  const std::string caption = isMinimized() ? m_title : m_title + m_statusSuffix;
  setWindowTitle(platform::ToDisplayText(caption));
}

int GraphWindow::TextHeight() const {
  QFont font = m_style.font;
  font.setPixelSize(m_style.fontHeight);
  return QFontMetrics(font).height();
}

void GraphWindow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!m_picture) return;
  QPainter painter(this);
  platform::PictureStyle style = m_style;
  style.skipText = isMinimized();
  platform::PlayPicture(*m_picture, painter, QRectF(rect()), style);
}

void GraphWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    emit HelpRequested(m_helpMode ? HelpRequest::kLeaveMode : HelpRequest::kEnterMode, 0);
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton && m_helpMode) {
    emit HelpRequested(HelpRequest::kShowTopic, kGraphHelpContext);
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void GraphWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) RefreshCaption();
  QWidget::changeEvent(event);
}

}  // namespace voltrace::ui
