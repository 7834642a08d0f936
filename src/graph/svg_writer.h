// A Picture as an SVG document: viewBox = the drawing space (y flipped, since SVG runs downwards), 11 x 7.5
// inches, pens and fonts from the style. Text is Latin-1 in the Picture and UTF-8 in the file; the vertical
// text alignment is placed with the font's usual ascent (0.8 em) and descent (0.2 em), as SVG viewers
// disagree on baseline keywords. Opaque text gets a background box of estimated width.
#pragma once

#include <string>

#include "config/atomic_file.h"
#include "graph/metafile_style.h"
#include "graph/picture.h"

namespace voltrace::graph {

[[nodiscard]] std::string WriteSvg(const Picture& picture, const MetafileStyle& style);

// Written beside `path` and renamed into place; on failure no new file is left and an old one stays.
config::WriteResult SaveSvgFile(const std::string& path, const Picture& picture, const MetafileStyle& style);

}  // namespace voltrace::graph
