// Plays a graph::Picture with QPainter, scaled from the 15840 x 10800 logical space to a target rectangle
// (anisotropically, as a graph window is painted), with the pens and fonts the style gives.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>

#include <array>

#include "config/configuration.h"
#include "graph/picture.h"

namespace voltrace::platform {

struct PictureStyle {
  // Pens 1..10 (index = pen - 1): 1..8 traces, 9 axes, 10 grid (dotted).
  std::array<QColor, config::kPenCount> penColours{};
  // Width of pens 1..9 in logical units; below 20 the pen is drawn one pixel wide.
  int penWidth = 1;
  QFont font;
  // Height of the normal font in logical units; the small font has two thirds of it.
  int fontHeight = 300;
  QColor textColour = Qt::black;
  QColor background = Qt::white;
  // Leave the text records out (a window too small to read them).
  bool skipText = false;
};

// The style from the configuration's pen table and graph font; thick traces from the network's flag.
[[nodiscard]] PictureStyle StyleFrom(const config::PresentationDefaults& presentation, bool thickTrace);

void PlayPicture(const graph::Picture& picture, QPainter& painter, const QRectF& target, const PictureStyle& style);

}  // namespace voltrace::platform
