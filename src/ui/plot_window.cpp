#include "ui/plot_window.h"

#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "circuit/string_table.h"
#include "graph/plot_scaling.h"
#include "platform/picture_player.h"
#include "platform/qt_host.h"

namespace voltrace::ui {

namespace {

constexpr int kReadoutCharacters = 30;
constexpr int kSmallStep = 1;
constexpr int kLargeStep = 10;

}  // namespace

PlotWindow::PlotWindow(std::string title, const config::PresentationDefaults& presentation, bool thickTrace,
                       QWidget* parent)
    : GraphWindow(std::move(title), presentation, thickTrace, parent), m_readout(new QLabel(this)) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  m_readout->setFrameShape(QFrame::Box);
  m_readout->setAutoFillBackground(true);
  m_readout->setMargin(2);
  m_readout->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_readout->hide();
}

graph::TextMetrics PlotWindow::Metrics() const {
  // A pixel size of the font height in drawing units makes QFontMetrics measure in drawing units.
  const platform::PictureStyle style = platform::StyleFrom(Presentation(), false);
  QFont font = style.font;
  font.setPixelSize(std::max(1, style.fontHeight));
  const QFontMetrics metrics(font);
  graph::TextMetrics measured;
  measured.height = metrics.height();
  measured.width = [metrics](std::string_view text) {
    return metrics.horizontalAdvance(platform::ToDisplayText(text));
  };
  return measured;
}

bool PlotWindow::Draw(graph::PlotInput input, circuit::Host& host, circuit::GraphScaling* networkScaling) {
  graph::AutoscalePlot(input);
  if (networkScaling) graph::StoreScalingBack(input.scaling, *networkScaling);
  const graph::TextMetrics metrics = Metrics();
  const graph::PlotLayout layout = graph::MeasurePlotLayout(input.flags, &metrics);
  Recorder().Clear();
  const graph::PlotDrawing drawing = graph::DrawPlot(input, layout, Recorder());
  if (!drawing.ok) {
    circuit::ShowTimedNotice(host, drawing.notice, 5000);
    close();
    return false;
  }
  SetLabel(1, drawing.yLabel);
  SetLabel(2, drawing.xLabel);
  m_plotted = std::move(input);
  m_layout = layout;
  FinishPicture();
  m_drawnOnce = true;
  if (!m_warnedOnce) {
    m_warnedOnce = true;
    if (graph::HeldScaleApplies(m_plotted.scaling, (m_plotted.flags & graph::plot_flag::kDb) != 0)) {
      circuit::ShowMessage(host, circuit::StringId<45>(), circuit::box::kOk | circuit::box::kIconInformation);
    }
  }
  TrackCursor(m_cursor);
  return true;
}

QPoint PlotWindow::ClientPoint(graph::Point at) const {
  const double x = (at.x + 0.5) * width() / graph::kPictureWidth;
  const double y = (graph::kPictureHeight - at.y + 0.5) * height() / graph::kPictureHeight;
  return {static_cast<int>(x), static_cast<int>(y)};
}

QPointF PlotWindow::DrawingPoint(QPoint client) const {
  if (width() <= 0 || height() <= 0) return {};
  return {std::round(client.x() * double(graph::kPictureWidth) / width()),
          std::round(graph::kPictureHeight - client.y() * double(graph::kPictureHeight) / height())};
}

bool PlotWindow::AcceptsPointer() const { return m_drawnOnce && !IsRunning() && !isMinimized(); }

void PlotWindow::TrackCursor(QPoint client) {
  m_cursor = client;
  if (!m_drawnOnce || !m_readoutVisible || !rect().contains(client)) {
    m_readout->hide();
    return;
  }
  const QPointF at = DrawingPoint(client);
  const std::optional<graph::PlotValues> values =
      graph::ValuesAt(m_plotted.flags, m_plotted.scaling, m_layout, at.x(), at.y());
  if (!values) {
    m_readout->hide();
    return;
  }
  const graph::PlotValues shown = graph::ShownValues(*values, m_plotted.xOffset, m_plotted.yOffset, m_reference);
  const std::string text =
      graph::ReadoutText(m_plotted.flags, shown, m_plotted.xOffset, m_plotted.yOffset, m_reference);
  m_readout->setText(platform::ToDisplayText(std::string_view(text).substr(0, kReadoutCharacters)));
  m_readout->adjustSize();
  PlaceReadout();
  m_readout->show();
  m_readout->raise();
}

void PlotWindow::PressAt(QPoint client) {
  if (!AcceptsPointer()) return;
  const QPointF at = DrawingPoint(client);
  const std::optional<graph::PlotValues> values =
      graph::ValuesAt(m_plotted.flags, m_plotted.scaling, m_layout, at.x(), at.y());
  if (!values) return;
  m_reference = graph::ShownValues(*values, m_plotted.xOffset, m_plotted.yOffset, {});
  TrackCursor(client);
}

void PlotWindow::PlaceReadout() { m_readout->move(std::max(0, width() - m_readout->width()), 0); }

void PlotWindow::mouseMoveEvent(QMouseEvent* event) {
  TrackCursor(event->position().toPoint());
  GraphWindow::mouseMoveEvent(event);
}

void PlotWindow::mousePressEvent(QMouseEvent* event) {
  GraphWindow::mousePressEvent(event);
  if (event->isAccepted() || event->button() != Qt::LeftButton) return;
  PressAt(event->position().toPoint());
  event->accept();
}

void PlotWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !AcceptsPointer()) {
    GraphWindow::mouseDoubleClickEvent(event);
    return;
  }
  m_readoutVisible = !m_readoutVisible;
  TrackCursor(event->position().toPoint());
  event->accept();
}

void PlotWindow::keyPressEvent(QKeyEvent* event) {
  const int step = (event->modifiers() & Qt::ShiftModifier) ? kLargeStep : kSmallStep;
  QPoint move;
  switch (event->key()) {
    case Qt::Key_Left: move = {-step, 0}; break;
    case Qt::Key_Right: move = {step, 0}; break;
    case Qt::Key_Up: move = {0, -step}; break;
    case Qt::Key_Down: move = {0, step}; break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // As a left press: a waiting label is placed, else the reference point moves.
      if (!event->isAutoRepeat()) {
        if (PlacingLabel()) {
          PlaceLabel(m_cursor);
        } else {
          PressAt(m_cursor);
        }
      }
      event->accept();
      return;
    default: GraphWindow::keyPressEvent(event); return;
  }
  const QPoint to(std::clamp(m_cursor.x() + move.x(), 0, std::max(0, width() - 1)),
                  std::clamp(m_cursor.y() + move.y(), 0, std::max(0, height() - 1)));
  QCursor::setPos(mapToGlobal(to));
  TrackCursor(to);
  event->accept();
}

void PlotWindow::keyReleaseEvent(QKeyEvent* event) {
  // Releasing Space or Return releases the button, which changes nothing in a plot.
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: GraphWindow::keyReleaseEvent(event); return;
  }
}

void PlotWindow::resizeEvent(QResizeEvent* event) {
  GraphWindow::resizeEvent(event);
  PlaceReadout();
}

void PlotWindow::leaveEvent(QEvent* event) {
  m_readout->hide();
  GraphWindow::leaveEvent(event);
}

}  // namespace voltrace::ui
