// Reads a Windows metafile (with or without the placeable header) back into a Picture: the records the
// writer of wmf_writer.h uses, plus ExtTextOut. Pens count by creation order (the n-th pen created is pen n,
// as the writer creates them; later ones wrap round), the first font created is the normal font and any
// smaller one the small font. Records before the window-extent record are set-up and yield no Picture
// records; other records are skipped. Coordinates are taken as drawing-space units.
//
// Every length is checked: a short or inconsistent file is a clean failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "graph/picture.h"

namespace voltrace::graph {

enum class WmfReadError { kNone, kTruncated, kBadHeader, kBadPlaceableChecksum, kBadRecord };

struct WmfReadResult {
  WmfReadError error = WmfReadError::kNone;
  Picture picture;
  bool placeable = false;
  [[nodiscard]] bool Ok() const { return error == WmfReadError::kNone; }
};

[[nodiscard]] WmfReadResult ReadWmf(std::span<const std::uint8_t> bytes);
[[nodiscard]] WmfReadResult ReadWmfFile(const std::string& path);

}  // namespace voltrace::graph
