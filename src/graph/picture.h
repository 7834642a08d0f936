// The display list a graph window records and replays: every drawing of a graph goes into a Picture in the
// fixed logical space of 15840 x 10800 units (twentieths of a point; x from the left, y from the bottom), and
// painting, printing and export play it back scaled. Pens and fonts are referred to by number: the player
// decides what pen 3 or the small font looks like.
//
// Usage:
//   Picture picture;
//   picture.SelectPen(9);
//   picture.Line({0, 0}, {15839, 0});
//   picture.Text({141, 10799}, kAlignLeft | kAlignTop, "Quiescent Analysis ");
//   for (const PictureRecord& record : picture.Records()) ...
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace voltrace::graph {

inline constexpr int kPictureWidth = 15840;
inline constexpr int kPictureHeight = 10800;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Text alignment, one horizontal and one vertical choice or'ed together. The values are those a metafile's
// SetTextAlign record takes, so the metafile writer copies a recorded alignment unchanged.
inline constexpr std::uint16_t kAlignLeft = 0x00;
inline constexpr std::uint16_t kAlignRight = 0x02;
inline constexpr std::uint16_t kAlignCenter = 0x06;
inline constexpr std::uint16_t kAlignTop = 0x00;
inline constexpr std::uint16_t kAlignBottom = 0x08;
inline constexpr std::uint16_t kAlignBaseline = 0x18;
inline constexpr std::uint16_t kAlignHorizontalMask = 0x06;
inline constexpr std::uint16_t kAlignVerticalMask = 0x18;

enum class FontKind : std::uint8_t { kNormal, kSmall };

enum class RecordKind : std::uint8_t {
  kSelectPen,    // value: pen number 1..10
  kSelectFont,   // value: FontKind
  kTextOpaque,   // value: 1 opaque text on the window colour, 0 transparent
  kPolyline,     // points: joined in order
  kPolygon,      // points: closed
  kText,         // points[0] the reference point, value the alignment, text
};

struct PictureRecord {
  RecordKind kind = RecordKind::kPolyline;
  int value = 0;
  std::vector<Point> points;
  std::string text;

  friend bool operator==(const PictureRecord&, const PictureRecord&) = default;
};

class Picture {
 public:
  void SelectPen(int pen);
  void SelectFont(FontKind font);
  void SetTextOpaque(bool opaque);
  void Line(Point from, Point to);
  // Fewer than two points record nothing.
  void Polyline(std::vector<Point> points);
  void Polygon(std::vector<Point> points);
  void Text(Point at, std::uint16_t align, std::string_view text);

  [[nodiscard]] const std::vector<PictureRecord>& Records() const { return m_records; }
  [[nodiscard]] bool Empty() const { return m_records.empty(); }
  void Clear() { m_records.clear(); }

  // A copy without the records `drop` selects (the label editor drops the old text of a label).
  [[nodiscard]] Picture CopyWithout(const std::function<bool(const PictureRecord&)>& drop) const;
  // The texts of every text record, in order.
  [[nodiscard]] std::vector<std::string> Texts() const;

 private:
  std::vector<PictureRecord> m_records;
};

}  // namespace voltrace::graph
