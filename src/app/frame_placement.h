// Where the frame opens: the placement the configuration remembers, kept on a screen the user can reach.
#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

#include "config/configuration.h"

namespace voltrace::app {

// How much of the frame's top edge must lie on one screen for the user to take hold of it.
inline constexpr int kGripWidth = 100;
inline constexpr int kGripHeight = 30;

// `wanted` when its top edge lies on one of `screens` (the screens' available areas, the primary first) over
// at least kGripWidth by kGripHeight; otherwise it is moved, and shrunk where it is larger, to lie wholly on
// the screen nearest it. With no screen it is left as it is.
[[nodiscard]] QRect PlacementOnScreens(const QRect& wanted, const QList<QRect>& screens);

// The available areas of the screens, the primary first.
[[nodiscard]] QList<QRect> AvailableScreenAreas();

// Where `frame` is now: its normal rectangle (also while maximised or minimised) and whether it is maximised.
[[nodiscard]] config::FramePlacement PlacementOf(const QWidget& frame);

// Puts `frame` where `placement` says, brought onto a screen first.
void ApplyPlacement(QWidget& frame, const config::FramePlacement& placement);

}  // namespace voltrace::app
