#include "app/frame_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

#include "ui/child_placement.h"

namespace voltrace::app {

namespace {

bool Reachable(const QRect& wanted, const QRect& screen) {
  const QRect grip(wanted.left(), wanted.top(), wanted.width(), kGripHeight);
  const QRect onScreen = grip.intersected(screen);
  return onScreen.width() >= std::min(kGripWidth, wanted.width()) && onScreen.height() >= kGripHeight;
}

long long SquaredDistance(const QPoint& a, const QPoint& b) {
  const long long dx = a.x() - b.x();
  const long long dy = a.y() - b.y();
  return dx * dx + dy * dy;
}

}  // namespace

QRect PlacementOnScreens(const QRect& wanted, const QList<QRect>& screens) {
  if (screens.isEmpty()) return wanted;
  for (const QRect& screen : screens) {
    if (Reachable(wanted, screen)) return wanted;
  }
  const QRect* nearest = &screens.front();
  long long best = std::numeric_limits<long long>::max();
  for (const QRect& screen : screens) {
    const long long distance = SquaredDistance(screen.center(), wanted.center());
    if (distance < best) best = distance, nearest = &screen;
  }
  return ui::FitInside(wanted.translated(-nearest->topLeft()), nearest->size()).translated(nearest->topLeft());
}

QList<QRect> AvailableScreenAreas() {
  QList<QRect> areas;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) areas.append(primary->availableGeometry());
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) areas.append(screen->availableGeometry());
  }
  return areas;
}

config::FramePlacement PlacementOf(const QWidget& frame) {
  const bool normal = !frame.isMaximized() && !frame.isMinimized() && !frame.isFullScreen();
  const QRect rect = normal ? frame.geometry() : frame.normalGeometry();
  return {rect.left(), rect.top(), rect.width(), rect.height(), frame.isMaximized()};
}

void ApplyPlacement(QWidget& frame, const config::FramePlacement& placement) {
  const QRect wanted(placement.left, placement.top, placement.width, placement.height);
  frame.setGeometry(PlacementOnScreens(wanted, AvailableScreenAreas()));
  if (placement.maximised) frame.setWindowState(frame.windowState() | Qt::WindowMaximized);
}

}  // namespace voltrace::app
