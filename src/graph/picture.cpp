#include "graph/picture.h"

#include <utility>

namespace voltrace::graph {

void Picture::SelectPen(int pen) { m_records.push_back({RecordKind::kSelectPen, pen, {}, {}}); }

void Picture::SelectFont(FontKind font) {
  m_records.push_back({RecordKind::kSelectFont, static_cast<int>(font), {}, {}});
}

void Picture::SetTextOpaque(bool opaque) { m_records.push_back({RecordKind::kTextOpaque, opaque ? 1 : 0, {}, {}}); }

void Picture::Line(Point from, Point to) { Polyline({from, to}); }

void Picture::Polyline(std::vector<Point> points) {
  if (points.size() < 2) return;
  m_records.push_back({RecordKind::kPolyline, 0, std::move(points), {}});
}

void Picture::Polygon(std::vector<Point> points) {
  if (points.size() < 2) return;
  m_records.push_back({RecordKind::kPolygon, 0, std::move(points), {}});
}

void Picture::Text(Point at, std::uint16_t align, std::string_view text) {
  m_records.push_back({RecordKind::kText, align, {at}, std::string(text)});
}

Picture Picture::CopyWithout(const std::function<bool(const PictureRecord&)>& drop) const {
  Picture copy;
  for (const PictureRecord& record : m_records) {
    if (!drop(record)) copy.m_records.push_back(record);
  }
  return copy;
}

std::vector<std::string> Picture::Texts() const {
  std::vector<std::string> texts;
  for (const PictureRecord& record : m_records) {
    if (record.kind == RecordKind::kText) texts.push_back(record.text);
  }
  return texts;
}

}  // namespace voltrace::graph
