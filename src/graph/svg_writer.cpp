#include "graph/svg_writer.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "graph/plot_layout.h"

namespace voltrace::graph {

namespace {

std::string Hex(Rgb c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.red, c.green, c.blue);
  return buffer;
}

// Latin-1 to UTF-8 with the XML specials escaped; control characters, which XML forbids, become blanks.
std::string XmlText(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto u = static_cast<unsigned char>(ch);
    switch (u) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (u < 0x20) {
          out += ' ';
        } else if (u < 0x80) {
          out += ch;
        } else {
          out += static_cast<char>(0xC0 | (u >> 6));
          out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
  }
  return out;
}

int SvgY(int y) { return kPictureHeight - y; }

std::string PointList(const std::vector<Point>& points) {
  std::string out;
  for (const Point& p : points) {
    if (!out.empty()) out += ' ';
    out += std::to_string(p.x) + "," + std::to_string(SvgY(p.y));
  }
  return out;
}

}  // namespace

std::string WriteSvg(const Picture& picture, const MetafileStyle& style) {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"11in\" height=\"7.5in\" viewBox=\"0 0 "
      << kPictureWidth << ' ' << kPictureHeight << "\">\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << kPictureWidth << "\" height=\"" << kPictureHeight << "\" fill=\""
      << Hex(style.background) << "\"/>\n";
  int pen = 9;
  int fontHeight = style.fontHeight;
  bool opaque = false;
  const auto stroke = [&] {
    std::ostringstream s;
    s << "fill=\"none\" stroke=\"" << Hex(style.pens[static_cast<std::size_t>(std::clamp(pen, 1, 10) - 1)])
      << "\" stroke-width=\"" << (pen == 10 ? 1 : std::max(1, style.penWidth)) << '"';
    if (pen == 10) s << " stroke-dasharray=\"20,20\" vector-effect=\"non-scaling-stroke\"";
    if (pen != 10 && style.penWidth < 20) s << " vector-effect=\"non-scaling-stroke\"";
    return s.str();
  };
  const TextMetrics metrics = EstimatedTextMetrics(style.fontHeight);

  for (const PictureRecord& record : picture.Records()) {
    switch (record.kind) {
      case RecordKind::kSelectPen: pen = record.value; break;
      case RecordKind::kSelectFont:
        fontHeight = record.value == static_cast<int>(FontKind::kSmall) ? SmallFontSize(style.fontHeight)
                                                                        : style.fontHeight;
        break;
      case RecordKind::kTextOpaque: opaque = record.value != 0; break;
      case RecordKind::kPolyline:
        svg << "<polyline points=\"" << PointList(record.points) << "\" " << stroke() << "/>\n";
        break;
      case RecordKind::kPolygon:
        svg << "<polygon points=\"" << PointList(record.points) << "\" " << stroke() << "/>\n";
        break;
      case RecordKind::kText: {
        if (record.points.empty()) break;
        const Point at = record.points.front();
        int baseline = SvgY(at.y);
        switch (record.value & kAlignVerticalMask) {
          case kAlignBottom: baseline -= fontHeight / 5; break;
          case kAlignBaseline: break;
          default: baseline += fontHeight * 4 / 5; break;
        }
        const char* anchor = "start";
        const int width = metrics.width(record.text) * fontHeight / std::max(1, style.fontHeight);
        int left = at.x;
        switch (record.value & kAlignHorizontalMask) {
          case kAlignRight: anchor = "end"; left -= width; break;
          case kAlignCenter: anchor = "middle"; left -= width / 2; break;
          default: break;
        }
        if (opaque) {
          svg << "<rect x=\"" << left << "\" y=\"" << baseline - fontHeight * 4 / 5 << "\" width=\"" << width
              << "\" height=\"" << fontHeight << "\" fill=\"" << Hex(style.background) << "\"/>\n";
        }
        svg << "<text x=\"" << at.x << "\" y=\"" << baseline << "\" text-anchor=\"" << anchor
            << "\" font-family=\"" << XmlText(style.faceName) << "\" font-size=\"" << fontHeight << "\" fill=\""
            << Hex(style.text) << "\" xml:space=\"preserve\"" << (style.italic ? " font-style=\"italic\"" : "")
            << (style.fontWeight >= 600 ? " font-weight=\"bold\"" : "") << '>' << XmlText(record.text)
            << "</text>\n";
        break;
      }
    }
  }
  svg << "</svg>\n";
  return svg.str();
}

config::WriteResult SaveSvgFile(const std::string& path, const Picture& picture, const MetafileStyle& style) {
  return config::WriteWholeFile(path, WriteSvg(picture, style));
}

}  // namespace voltrace::graph
