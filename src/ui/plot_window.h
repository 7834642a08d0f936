// A graph window that plots the stored points of an analysis: it keeps the points, the scaling record and
// plot flags of its last drawing, records the plot with the graph font measured in drawing units (so the
// picture's layout is the one the screen shows), and shows the cursor read-out in a small child at the top
// right: the values under the mouse, relative to the point last pressed with the left button.
//
// Usage (an analysis window, at the end of each run and now and then while it runs):
//   graph::PlotInput input = graph::FrequencyPlotInput(analysis, keywords);
//   if (!Draw(std::move(input), host, &network.Settings().graphScaling)) ... notice 178 shown; window closes
#pragma once

#include <QLabel>
#include <QPoint>

#include <optional>
#include <string>

#include "circuit/host.h"
#include "graph/plot_layout.h"
#include "graph/plot_readout.h"
#include "ui/graph_window.h"

namespace voltrace::ui {

class PlotWindow : public GraphWindow {
  Q_OBJECT

 public:
  PlotWindow(std::string title, const config::PresentationDefaults& presentation, bool thickTrace,
             QWidget* parent = nullptr);

  // Autoscales the unheld ranges of `input` over its points, records the plot and shows it; the unheld
  // ranges are stored back into `networkScaling` when given. On the first picture a held scale on a shown
  // axis gives message 45. False when the axes cannot be drawn: notice 178 shown, the window closes.
  bool Draw(graph::PlotInput input, circuit::Host& host, circuit::GraphScaling* networkScaling);

  // The input of the last drawing, autoscaled: points, scaling, flags, offsets.
  [[nodiscard]] const graph::PlotInput& Plotted() const { return m_plotted; }
  [[nodiscard]] const graph::PlotLayout& Layout() const { return m_layout; }
  [[nodiscard]] bool DrawnOnce() const { return m_drawnOnce; }
  // The graph font measured in drawing units.
  [[nodiscard]] graph::TextMetrics Metrics() const;

  [[nodiscard]] QString ReadoutText() const { return m_readout->text(); }
  [[nodiscard]] bool ReadoutVisible() const { return m_readoutVisible; }
  [[nodiscard]] const graph::PlotValues& Reference() const { return m_reference; }
  // Client position of a drawing-space point, and back.
  [[nodiscard]] QPoint ClientPoint(graph::Point at) const;
  [[nodiscard]] QPointF DrawingPoint(QPoint client) const;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // The read-out for the cursor at `client`; hidden off the plotting rectangle.
  void TrackCursor(QPoint client);
  // A left press at `client`: the shown values there become the reference point.
  void PressAt(QPoint client);
  void PlaceReadout();
  [[nodiscard]] bool AcceptsPointer() const;

  graph::PlotInput m_plotted;
  graph::PlotLayout m_layout;
  graph::PlotValues m_reference{};
  QLabel* m_readout;
  QPoint m_cursor;
  bool m_drawnOnce = false;
  bool m_warnedOnce = false;
  bool m_readoutVisible = true;
};

}  // namespace voltrace::ui
