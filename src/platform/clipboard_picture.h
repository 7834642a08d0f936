// The graph picture on the system clipboard: as a metafile (the placeable WMF bytes under kWmfMimeType), as
// SVG and as a bitmap of the window, all in one offer; and back again from the metafile form for Paste (with
// or without the placeable header).
#pragma once

#include <QSize>

#include <optional>

#include "graph/metafile_style.h"
#include "graph/picture.h"
#include "platform/picture_player.h"

class QMimeData;

namespace voltrace::platform {

inline constexpr const char* kWmfMimeType = "image/x-wmf";
inline constexpr const char* kSvgMimeType = "image/svg+xml";

// The offer Copy graph puts on the clipboard: the metafile and SVG forms, and when `bitmapSize` is not
// empty a bitmap of that size (white background, the picture stretched onto it).
[[nodiscard]] QMimeData* PictureMimeData(const graph::Picture& picture, const graph::MetafileStyle& fileStyle,
                                         const PictureStyle& playStyle, QSize bitmapSize);

// Replaces the clipboard's contents with PictureMimeData; false when the clipboard cannot take it.
[[nodiscard]] bool CopyPictureToClipboard(const graph::Picture& picture, const graph::MetafileStyle& fileStyle,
                                          const PictureStyle& playStyle, QSize bitmapSize);

// The clipboard offers a metafile picture.
[[nodiscard]] bool ClipboardHasPicture();

// The clipboard's metafile read back; none when it offers none or it cannot be read.
[[nodiscard]] std::optional<graph::Picture> PictureFromClipboard();

}  // namespace voltrace::platform
