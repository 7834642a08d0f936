// What a Picture's pen and font numbers stand for when it is written to a file: the colours of pens 1..10,
// the trace width and the graph font.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/configuration.h"

namespace voltrace::graph {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct MetafileStyle {
  // Pens 1..10 (index = pen - 1): 1..8 traces, 9 axes, 10 grid (dotted, width 1).
  std::array<Rgb, 10> pens{};
  // Width of pens 1..9 in drawing units.
  int penWidth = 1;
  std::string faceName = "Arial";
  // Character height of the normal font in drawing units (the small font: two thirds of it).
  int fontHeight = 300;
  int fontWidth = 0;
  int fontWeight = 400;
  bool italic = false;
  std::uint8_t pitchAndFamily = 0x20;
  Rgb text{0, 0, 0};
  Rgb background{255, 255, 255};
};

// Pens from the configuration's pen table, width 100 with thick traces, the graph font and its colour
// (black when the platform's default is meant).
[[nodiscard]] MetafileStyle StyleFromPresentation(const config::PresentationDefaults& presentation, bool thickTrace);

// Two thirds, rounded: the small font's height or width.
[[nodiscard]] int SmallFontSize(int size);

}  // namespace voltrace::graph
