#include "graph/wmf_writer.h"

#include <algorithm>

namespace voltrace::graph {

namespace {

constexpr std::uint16_t kFirstPenObject = 0;
constexpr std::uint16_t kNormalFontObject = 10;
constexpr std::uint16_t kSmallFontObject = 11;
constexpr std::uint16_t kBrushObject = 12;
constexpr std::uint16_t kObjectCount = 13;
constexpr std::uint16_t kPenSolid = 0;
constexpr std::uint16_t kPenDot = 2;
constexpr std::uint16_t kBrushHollow = 1;
constexpr std::size_t kFaceNameBytes = 32;

std::int16_t Coordinate(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

std::uint32_t ColourRef(Rgb c) {
  return static_cast<std::uint32_t>(c.red) | (static_cast<std::uint32_t>(c.green) << 8) |
         (static_cast<std::uint32_t>(c.blue) << 16);
}

class RecordWriter {
 public:
  void Begin(std::uint16_t function) {
    m_start = m_bytes.size();
    Put32(0);
    Put16(function);
  }
  void End() {
    if (m_bytes.size() % 2 != 0) m_bytes.push_back(0);
    const std::uint32_t words = static_cast<std::uint32_t>((m_bytes.size() - m_start) / 2);
    for (int i = 0; i < 4; ++i) m_bytes[m_start + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(words >> (8 * i));
    m_maxRecord = std::max(m_maxRecord, words);
  }
  void Put16(std::uint16_t v) {
    m_bytes.push_back(static_cast<std::uint8_t>(v));
    m_bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void PutS16(int v) { Put16(static_cast<std::uint16_t>(Coordinate(v))); }
  void Put32(std::uint32_t v) {
    Put16(static_cast<std::uint16_t>(v));
    Put16(static_cast<std::uint16_t>(v >> 16));
  }
  void Put8(std::uint8_t v) { m_bytes.push_back(v); }

  void Simple(std::uint16_t function, std::initializer_list<int> params) {
    Begin(function);
    for (const int p : params) PutS16(p);
    End();
  }
  void Colour(std::uint16_t function, Rgb c) {
    Begin(function);
    Put32(ColourRef(c));
    End();
  }
  void Pen(std::uint16_t style, int width, Rgb c) {
    Begin(wmf::kCreatePenIndirect);
    Put16(style);
    PutS16(width);
    PutS16(0);
    Put32(ColourRef(c));
    End();
  }
  void Font(const MetafileStyle& style, int height, int width) {
    Begin(wmf::kCreateFontIndirect);
    PutS16(-height);
    PutS16(width);
    PutS16(0);
    PutS16(0);
    PutS16(style.fontWeight);
    Put8(style.italic ? 1 : 0);
    Put8(0);  // underline
    Put8(0);  // strike-out
    Put8(0);  // character set
    Put8(0);  // output precision
    Put8(0);  // clip precision
    Put8(1);  // quality: draft
    Put8(style.pitchAndFamily);
    std::string face = style.faceName.substr(0, kFaceNameBytes - 1);
    for (const char c : face) Put8(static_cast<std::uint8_t>(c));
    Put8(0);
    End();
  }
  void Points(std::uint16_t function, const std::vector<Point>& points) {
    Begin(function);
    const std::size_t n = std::min<std::size_t>(points.size(), 0x7FFF);
    Put16(static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
      PutS16(points[i].x);
      PutS16(points[i].y);
    }
    End();
  }
  void TextOut(Point at, const std::string& text) {
    Begin(wmf::kTextOut);
    const std::size_t n = std::min<std::size_t>(text.size(), 0x7FFF);
    Put16(static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) Put8(static_cast<std::uint8_t>(text[i]));
    if (n % 2 != 0) Put8(0);
    PutS16(at.y);
    PutS16(at.x);
    End();
  }

  std::vector<std::uint8_t>& Bytes() { return m_bytes; }
  [[nodiscard]] std::uint32_t MaxRecord() const { return m_maxRecord; }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_start = 0;
  std::uint32_t m_maxRecord = 0;
};

void PutLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::vector<std::uint8_t> WriteWmf(const Picture& picture, const MetafileStyle& style) {
  RecordWriter w;
  for (int i = 0; i < 9; ++i) w.Put16(0);  // header, filled in below

  w.Simple(wmf::kSetMapMode, {wmf::kMapModeAnisotropic});
  for (int pen = 1; pen <= 10; ++pen) {
    const Rgb colour = style.pens[static_cast<std::size_t>(pen - 1)];
    if (pen == 10) {
      w.Pen(kPenDot, 1, colour);
    } else {
      w.Pen(kPenSolid, style.penWidth, colour);
    }
  }
  w.Font(style, style.fontHeight, style.fontWidth);
  w.Font(style, SmallFontSize(style.fontHeight), SmallFontSize(style.fontWidth));
  w.Begin(wmf::kCreateBrushIndirect);
  w.Put16(kBrushHollow);
  w.Put32(0);
  w.Put16(0);
  w.End();
  w.Simple(wmf::kSelectObject, {kBrushObject});
  w.Simple(wmf::kSelectObject, {kFirstPenObject + 8});
  w.Simple(wmf::kSelectObject, {kNormalFontObject});
  w.Simple(wmf::kSetBkMode, {wmf::kTransparent});
  w.Colour(wmf::kSetTextColor, style.text);
  w.Colour(wmf::kSetBkColor, style.background);
  w.Simple(wmf::kSetTextAlign, {kAlignLeft | kAlignTop});
  // Parameters of the window records come y first.
  w.Simple(wmf::kSetWindowOrg, {kPictureHeight, 0});
  w.Simple(wmf::kSetWindowExt, {-kPictureHeight, kPictureWidth});

  int align = kAlignLeft | kAlignTop;
  for (const PictureRecord& record : picture.Records()) {
    switch (record.kind) {
      case RecordKind::kSelectPen:
        w.Simple(wmf::kSelectObject, {kFirstPenObject + std::clamp(record.value, 1, 10) - 1});
        break;
      case RecordKind::kSelectFont:
        w.Simple(wmf::kSelectObject, {record.value == static_cast<int>(FontKind::kSmall) ? kSmallFontObject
                                                                                          : kNormalFontObject});
        break;
      case RecordKind::kTextOpaque: w.Simple(wmf::kSetBkMode, {record.value ? wmf::kOpaque : wmf::kTransparent}); break;
      case RecordKind::kPolyline: w.Points(wmf::kPolyline, record.points); break;
      case RecordKind::kPolygon: w.Points(wmf::kPolygon, record.points); break;
      case RecordKind::kText:
        if (record.points.empty()) break;
        if (record.value != align) {
          align = record.value;
          w.Simple(wmf::kSetTextAlign, {align});
        }
        w.TextOut(record.points.front(), record.text);
        break;
    }
  }
  for (std::uint16_t object = 0; object < kObjectCount; ++object) w.Simple(wmf::kDeleteObject, {object});
  w.Begin(wmf::kEof);
  w.End();

  std::vector<std::uint8_t>& out = w.Bytes();
  const std::uint32_t words = static_cast<std::uint32_t>(out.size() / 2);
  PutLe16(out, 0, 1);  // on disk
  PutLe16(out, 2, 9);  // header words
  PutLe16(out, 4, 0x0300);
  PutLe16(out, 6, static_cast<std::uint16_t>(words));
  PutLe16(out, 8, static_cast<std::uint16_t>(words >> 16));
  PutLe16(out, 10, kObjectCount);
  PutLe16(out, 12, static_cast<std::uint16_t>(w.MaxRecord()));
  PutLe16(out, 14, static_cast<std::uint16_t>(w.MaxRecord() >> 16));
  PutLe16(out, 16, 0);
  return std::move(out);
}

std::vector<std::uint8_t> PlaceableHeader() {
  const std::uint16_t words[10] = {static_cast<std::uint16_t>(kPlaceableKey & 0xFFFF),
                                   static_cast<std::uint16_t>(kPlaceableKey >> 16),
                                   0,
                                   0,
                                   0,
                                   kPictureWidth,
                                   kPictureHeight,
                                   1440,
                                   0,
                                   0};
  std::vector<std::uint8_t> out(kPlaceableHeaderSize, 0);
  std::uint16_t checksum = 0;
  for (std::size_t i = 0; i < 10; ++i) {
    PutLe16(out, 2 * i, words[i]);
    checksum ^= words[i];
  }
  PutLe16(out, 20, checksum);
  return out;
}

std::vector<std::uint8_t> WritePlaceableWmf(const Picture& picture, const MetafileStyle& style) {
  std::vector<std::uint8_t> out = PlaceableHeader();
  const std::vector<std::uint8_t> body = WriteWmf(picture, style);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

config::WriteResult SaveWmfFile(const std::string& path, const Picture& picture, const MetafileStyle& style,
                                bool placeable) {
  const std::vector<std::uint8_t> bytes = placeable ? WritePlaceableWmf(picture, style) : WriteWmf(picture, style);
  return config::WriteWholeFile(path, std::span<const std::uint8_t>(bytes));
}

}  // namespace voltrace::graph
