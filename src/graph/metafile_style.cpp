#include "graph/metafile_style.h"

#include <cstdlib>

namespace voltrace::graph {

MetafileStyle StyleFromPresentation(const config::PresentationDefaults& presentation, bool thickTrace) {
  MetafileStyle style;
  for (std::size_t i = 0; i < style.pens.size(); ++i) {
    const config::PenColour& c = presentation.pens[i];
    style.pens[i] = {c.red, c.green, c.blue};
  }
  style.penWidth = thickTrace ? 100 : 1;
  const config::LogicalFont& font = presentation.graphFont;
  style.faceName = font.faceName;
  style.fontHeight = font.height == 0 ? 300 : std::abs(font.height);
  style.fontWidth = std::abs(font.width);
  style.fontWeight = font.weight;
  style.italic = font.italic;
  style.pitchAndFamily = font.pitchAndFamily;
  if (presentation.graphFontColour) {
    const config::PenColour& c = *presentation.graphFontColour;
    style.text = {c.red, c.green, c.blue};
  }
  return style;
}

int SmallFontSize(int size) { return (size * 2 + (size >= 0 ? 1 : -1)) / 3; }

}  // namespace voltrace::graph
