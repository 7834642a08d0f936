#include "graph/wmf_reader.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "graph/wmf_writer.h"

namespace voltrace::graph {

namespace {

class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  [[nodiscard]] bool Has(std::size_t n) const { return m_pos + n <= m_bytes.size(); }
  std::uint16_t U16() {
    const std::uint16_t v = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
    m_pos += 2;
    return v;
  }
  int S16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::uint8_t U8() { return m_bytes[m_pos++]; }
  void Skip(std::size_t n) { m_pos += n; }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
};

enum class ObjectKind { kNone, kPen, kFont, kOther };

struct Object {
  ObjectKind kind = ObjectKind::kNone;
  int value = 0;  // pen number or FontKind
};

class Reader {
 public:
  explicit Reader(Picture& picture) : m_picture(picture) {}

  // `params` holds the record's parameter words; false on a malformed record.
  bool Record(std::uint16_t function, std::span<const std::uint8_t> params) {
    Cursor c(params);
    const std::size_t size = params.size();
    switch (function) {
      case wmf::kSetWindowExt: m_started = true; return size >= 4;
      case wmf::kCreatePenIndirect: return Create({ObjectKind::kPen, (m_pensCreated++ % 10) + 1});
      case wmf::kCreateFontIndirect: {
        if (size < 2) return false;
        const int height = std::abs(c.S16());
        FontKind kind = FontKind::kNormal;
        if (m_normalFontHeight < 0) {
          m_normalFontHeight = height;
        } else if (height < m_normalFontHeight) {
          kind = FontKind::kSmall;
        }
        return Create({ObjectKind::kFont, static_cast<int>(kind)});
      }
      case wmf::kCreateBrushIndirect: return Create({ObjectKind::kOther, 0});
      case wmf::kSelectObject: {
        if (size < 2) return false;
        const std::uint16_t index = c.U16();
        if (index >= m_objects.size()) return true;
        const Object& object = m_objects[index];
        if (!m_started) return true;
        if (object.kind == ObjectKind::kPen) m_picture.SelectPen(object.value);
        if (object.kind == ObjectKind::kFont) m_picture.SelectFont(static_cast<FontKind>(object.value));
        return true;
      }
      case wmf::kDeleteObject: {
        if (size < 2) return false;
        const std::uint16_t index = c.U16();
        if (index < m_objects.size()) m_objects[index] = {};
        return true;
      }
      case wmf::kSetBkMode:
        if (size < 2) return false;
        if (m_started) m_picture.SetTextOpaque(c.U16() == wmf::kOpaque);
        return true;
      case wmf::kSetTextAlign:
        if (size < 2) return false;
        m_align = c.U16() & (kAlignHorizontalMask | kAlignVerticalMask);
        return true;
      case wmf::kPolyline:
      case wmf::kPolygon: {
        if (size < 2) return false;
        const std::size_t n = c.U16();
        if (size < 2 + 4 * n) return false;
        std::vector<Point> points(n);
        for (Point& p : points) {
          p.x = c.S16();
          p.y = c.S16();
        }
        m_started = true;
        if (function == wmf::kPolyline) {
          m_picture.Polyline(std::move(points));
        } else {
          m_picture.Polygon(std::move(points));
        }
        return true;
      }
      case wmf::kTextOut: {
        if (size < 2) return false;
        const std::size_t n = c.U16();
        const std::size_t padded = n + (n % 2);
        if (size < 2 + padded + 4) return false;
        std::string text(n, '\0');
        for (char& ch : text) ch = static_cast<char>(c.U8());
        c.Skip(padded - n);
        const int y = c.S16();
        const int x = c.S16();
        m_started = true;
        m_picture.Text({x, y}, static_cast<std::uint16_t>(m_align), text);
        return true;
      }
      case wmf::kExtTextOut: {
        if (size < 8) return false;
        const int y = c.S16();
        const int x = c.S16();
        const std::size_t n = c.U16();
        const std::uint16_t options = c.U16();
        std::size_t need = 8 + n;
        if (options & 0x0006) need += 8;
        if (size < need) return false;
        if (options & 0x0006) c.Skip(8);
        std::string text(n, '\0');
        for (char& ch : text) ch = static_cast<char>(c.U8());
        m_started = true;
        m_picture.Text({x, y}, static_cast<std::uint16_t>(m_align), text);
        return true;
      }
      default: return true;
    }
  }

 private:
  bool Create(Object object) {
    for (Object& slot : m_objects) {
      if (slot.kind == ObjectKind::kNone) {
        slot = object;
        return true;
      }
    }
    if (m_objects.size() >= 0xFFFF) return false;
    m_objects.push_back(object);
    return true;
  }

  Picture& m_picture;
  std::vector<Object> m_objects;
  int m_pensCreated = 0;
  int m_normalFontHeight = -1;
  int m_align = kAlignLeft | kAlignTop;
  bool m_started = false;
};

}  // namespace

WmfReadResult ReadWmf(std::span<const std::uint8_t> bytes) {
  WmfReadResult result;
  Cursor c(bytes);
  std::size_t offset = 0;
  if (bytes.size() >= 4 && Cursor(bytes).U32() == kPlaceableKey) {
    if (!c.Has(kPlaceableHeaderSize)) return {WmfReadError::kTruncated, {}, true};
    std::uint16_t checksum = 0;
    for (int i = 0; i < 10; ++i) checksum ^= c.U16();
    if (c.U16() != checksum) return {WmfReadError::kBadPlaceableChecksum, {}, true};
    result.placeable = true;
    offset = kPlaceableHeaderSize;
  }
  const std::span<const std::uint8_t> body = bytes.subspan(offset);
  Cursor h(body);
  if (!h.Has(kMetaHeaderSize)) return {WmfReadError::kTruncated, {}, result.placeable};
  const std::uint16_t type = h.U16();
  const std::uint16_t headerWords = h.U16();
  if ((type != 1 && type != 2) || headerWords != 9) return {WmfReadError::kBadHeader, {}, result.placeable};

  Reader reader(result.picture);
  std::size_t pos = kMetaHeaderSize;
  while (true) {
    if (pos + 6 > body.size()) return {WmfReadError::kTruncated, {}, result.placeable};
    Cursor r(body.subspan(pos));
    const std::uint32_t words = r.U32();
    const std::uint16_t function = r.U16();
    if (words < 3 || words > (body.size() - pos) / 2) {
      return {words < 3 ? WmfReadError::kBadRecord : WmfReadError::kTruncated, {}, result.placeable};
    }
    if (function == wmf::kEof) break;
    const std::size_t length = static_cast<std::size_t>(words) * 2;
    if (!reader.Record(function, body.subspan(pos + 6, length - 6))) {
      return {WmfReadError::kBadRecord, {}, result.placeable};
    }
    pos += length;
  }
  return result;
}

WmfReadResult ReadWmfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {WmfReadError::kTruncated, {}, false};
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return ReadWmf(bytes);
}

}  // namespace voltrace::graph
