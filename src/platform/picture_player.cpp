#include "platform/picture_player.h"

#include <QFontMetricsF>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace voltrace::platform {

namespace {

class Mapping {
 public:
  explicit Mapping(const QRectF& target)
      : m_target(target), m_sx(target.width() / graph::kPictureWidth), m_sy(target.height() / graph::kPictureHeight) {}

  [[nodiscard]] QPointF operator()(graph::Point p) const {
    return {m_target.left() + p.x * m_sx, m_target.top() + (graph::kPictureHeight - p.y) * m_sy};
  }
  [[nodiscard]] double ScaleY() const { return m_sy; }
  [[nodiscard]] double ScaleX() const { return m_sx; }

 private:
  QRectF m_target;
  double m_sx;
  double m_sy;
};

QPen PenFor(int pen, const PictureStyle& style, const Mapping& map) {
  const int index = (pen >= 1 && pen <= config::kPenCount) ? pen - 1 : 8;
  QPen qpen(style.penColours[static_cast<std::size_t>(index)]);
  if (pen == 10) {
    qpen.setStyle(Qt::DotLine);
    qpen.setWidth(0);
  } else {
    const double width = style.penWidth * map.ScaleX();
    qpen.setWidthF(style.penWidth >= 20 && width > 1.0 ? width : 0.0);
  }
  return qpen;
}

}  // namespace

PictureStyle StyleFrom(const config::PresentationDefaults& presentation, bool thickTrace) {
  PictureStyle style;
  for (int i = 0; i < config::kPenCount; ++i) {
    const config::PenColour& colour = presentation.pens[static_cast<std::size_t>(i)];
    style.penColours[static_cast<std::size_t>(i)] = QColor(colour.red, colour.green, colour.blue);
  }
  style.penWidth = thickTrace ? 100 : 1;
  const config::LogicalFont& font = presentation.graphFont;
  style.font = QFont(QString::fromStdString(font.faceName));
  style.font.setWeight(font.weight >= 600 ? QFont::Bold : QFont::Normal);
  style.font.setItalic(font.italic);
  style.font.setUnderline(font.underline);
  style.font.setStrikeOut(font.strikeOut);
  style.fontHeight = font.height == 0 ? 300 : std::abs(font.height);
  if (presentation.graphFontColour) {
    const auto& c = *presentation.graphFontColour;
    style.textColour = QColor(c.red, c.green, c.blue);
  }
  return style;
}

void PlayPicture(const graph::Picture& picture, QPainter& painter, const QRectF& target, const PictureStyle& style) {
  const Mapping map(target);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QFont normal = style.font;
  normal.setPixelSize(std::max(1, static_cast<int>(std::lround(style.fontHeight * map.ScaleY()))));
  QFont small = style.font;
  small.setPixelSize(std::max(1, static_cast<int>(std::lround(style.fontHeight * 2.0 / 3.0 * map.ScaleY()))));
  // Texts stretch with the picture, so they keep their place among the lines in a window of any shape.
  const int stretch = std::clamp(static_cast<int>(std::lround(100.0 * map.ScaleX() / map.ScaleY())), 1, 4000);
  if (stretch != 100) {
    normal.setStretch(stretch);
    small.setStretch(stretch);
  }
  painter.setFont(normal);
  painter.setPen(PenFor(9, style, map));
  bool opaque = false;

  for (const graph::PictureRecord& record : picture.Records()) {
    switch (record.kind) {
      case graph::RecordKind::kSelectPen: painter.setPen(PenFor(record.value, style, map)); break;
      case graph::RecordKind::kSelectFont:
        painter.setFont(record.value == static_cast<int>(graph::FontKind::kSmall) ? small : normal);
        break;
      case graph::RecordKind::kTextOpaque: opaque = record.value != 0; break;
      case graph::RecordKind::kPolyline:
      case graph::RecordKind::kPolygon: {
        QPolygonF polygon;
        for (const graph::Point& p : record.points) polygon << map(p);
        if (record.kind == graph::RecordKind::kPolygon) {
          painter.drawPolygon(polygon);
        } else {
          painter.drawPolyline(polygon);
        }
        break;
      }
      case graph::RecordKind::kText: {
        if (style.skipText || record.points.empty()) break;
        const QString text = QString::fromLatin1(record.text.data(), static_cast<qsizetype>(record.text.size()));
        const QFontMetricsF metrics(painter.font(), painter.device());
        const QPointF at = map(record.points.front());
        const double width = metrics.horizontalAdvance(text);
        double x = at.x();
        switch (record.value & graph::kAlignHorizontalMask) {
          case graph::kAlignRight: x -= width; break;
          case graph::kAlignCenter: x -= width / 2; break;
          default: break;
        }
        double baseline = at.y();
        switch (record.value & graph::kAlignVerticalMask) {
          case graph::kAlignBottom: baseline -= metrics.descent(); break;
          case graph::kAlignBaseline: break;
          default: baseline += metrics.ascent(); break;
        }
        const QPen pen = painter.pen();
        if (opaque) {
          painter.fillRect(QRectF(x, baseline - metrics.ascent(), width, metrics.height()), style.background);
        }
        painter.setPen(style.textColour);
        painter.drawText(QPointF(x, baseline), text);
        painter.setPen(pen);
        break;
      }
    }
  }
  painter.restore();
}

}  // namespace voltrace::platform
