// A Picture as a Windows metafile: the standard 18-byte header, a set-up of the anisotropic mapping onto the
// drawing space (window origin (0, 10800), extent (15840, -10800), so y runs upwards as in the Picture), the
// pens, fonts and a hollow brush created once, then one metafile record per Picture record, and optionally the
// 22-byte placeable header in front (1440 units to the inch, bounds 15840 x 10800).
//
// Object table of the written file: pens 1..10 at 0..9, the normal font at 10, the small font at 11, the brush
// at 12. Everything before the window-extent record is set-up; wmf_reader.h relies on that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "graph/metafile_style.h"
#include "graph/picture.h"

namespace voltrace::graph {

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr std::size_t kPlaceableHeaderSize = 22;
inline constexpr std::size_t kMetaHeaderSize = 18;

// Metafile record functions used here.
namespace wmf {
inline constexpr std::uint16_t kEof = 0x0000;
inline constexpr std::uint16_t kSetBkMode = 0x0102;
inline constexpr std::uint16_t kSetMapMode = 0x0103;
inline constexpr std::uint16_t kSetTextAlign = 0x012E;
inline constexpr std::uint16_t kSelectObject = 0x012D;
inline constexpr std::uint16_t kDeleteObject = 0x01F0;
inline constexpr std::uint16_t kSetBkColor = 0x0201;
inline constexpr std::uint16_t kSetTextColor = 0x0209;
inline constexpr std::uint16_t kSetWindowOrg = 0x020B;
inline constexpr std::uint16_t kSetWindowExt = 0x020C;
inline constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
inline constexpr std::uint16_t kCreateFontIndirect = 0x02FB;
inline constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
inline constexpr std::uint16_t kPolygon = 0x0324;
inline constexpr std::uint16_t kPolyline = 0x0325;
inline constexpr std::uint16_t kTextOut = 0x0521;
inline constexpr std::uint16_t kExtTextOut = 0x0A32;
inline constexpr std::uint16_t kMapModeAnisotropic = 8;
inline constexpr std::uint16_t kTransparent = 1;
inline constexpr std::uint16_t kOpaque = 2;
}  // namespace wmf

// The metafile bytes (no placeable header).
[[nodiscard]] std::vector<std::uint8_t> WriteWmf(const Picture& picture, const MetafileStyle& style);

// The 22-byte placeable header for the drawing space.
[[nodiscard]] std::vector<std::uint8_t> PlaceableHeader();

// The placeable header followed by the metafile.
[[nodiscard]] std::vector<std::uint8_t> WritePlaceableWmf(const Picture& picture, const MetafileStyle& style);

// Writes the file (placeable or not) beside `path` and renames it into place; on failure no new file is left
// and an old one stays.
config::WriteResult SaveWmfFile(const std::string& path, const Picture& picture, const MetafileStyle& style,
                                bool placeable);

}  // namespace voltrace::graph
