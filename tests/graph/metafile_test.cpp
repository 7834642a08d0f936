#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graph/plot_layout.h"
#include "graph/svg_writer.h"
#include "graph/wmf_reader.h"
#include "graph/wmf_writer.h"
#include "support/xml_check.h"

namespace voltrace::graph {
namespace {

using voltrace::testing::ReadText;
using voltrace::testing::WellFormed;

using Limit = circuit::GraphScaling::Limit;

std::uint16_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t DWord(const std::vector<std::uint8_t>& b, std::size_t at) {
  return Word(b, at) | (static_cast<std::uint32_t>(Word(b, at + 2)) << 16);
}

MetafileStyle TestStyle() {
  MetafileStyle style;
  for (int i = 0; i < 10; ++i) style.pens[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(25 * i), 0, 200};
  style.pens[8] = {0, 0, 0};
  style.pens[9] = {128, 128, 128};
  return style;
}

// A damped sine over two runs with the phase axis on: every kind of record the plots use.
Picture SamplePlot() {
  PlotInput input;
  input.flags = plot_flag::kPhase;
  input.grid = true;
  input.traceLabels = true;
  input.probes[0] = {true, false, "V(out) - V(0)", 0.1L, 0.5L};
  input.probes[1] = {true, false, "R R1", 0, 0};
  input.yCaption = "volts [27.000C]";
  input.xCaption = "seconds ";
  for (int run = 1; run <= 2; ++run) {
    for (int i = 0; i <= 200; ++i) {
      const Extended t = i * 5e-6L;
      PlotPoint p{t, {}, static_cast<std::uint16_t>(i == 0 ? run : 0)};
      p.values[0] = std::exp(-t * 1000) * std::sin(t * 2e4L) / run;
      p.values[1] = 0.3L * std::cos(t * 1e4L);
      p.values[4] = std::fmod(t * 7.2e5L, 360.0L) - 180;
      input.points.push_back(p);
    }
  }
  AutoscalePlot(input);
  Picture picture;
  const TextMetrics metrics = EstimatedTextMetrics(300);
  EXPECT_TRUE(DrawPlot(input, MeasurePlotLayout(input.flags, &metrics), picture).ok);
  picture.SelectFont(FontKind::kSmall);
  picture.SetTextOpaque(true);
  picture.Text({8000, 5000}, kAlignCenter | kAlignBottom, "label <&> \xB5s");
  return picture;
}

TEST(Wmf, PlaceableHeaderFieldsAndChecksum) {
  const std::vector<std::uint8_t> h = PlaceableHeader();
  ASSERT_EQ(h.size(), 22u);
  EXPECT_EQ(DWord(h, 0), 0x9AC6CDD7u);
  const std::uint16_t fields[] = {0, 0, 0, 15840, 10800, 1440};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(Word(h, 4 + 2 * i), fields[i]) << i;
  EXPECT_EQ(DWord(h, 16), 0u);
  std::uint16_t checksum = 0;
  for (std::size_t i = 0; i < 10; ++i) checksum ^= Word(h, 2 * i);
  EXPECT_EQ(Word(h, 20), checksum);
  EXPECT_EQ(checksum, 0x9AC6 ^ 0xCDD7 ^ 15840 ^ 10800 ^ 1440);
}

TEST(Wmf, HeaderAndRecordSizesDescribeTheFile) {
  const Picture picture = SamplePlot();
  const std::vector<std::uint8_t> plain = WriteWmf(picture, TestStyle());
  const std::vector<std::uint8_t> placeable = WritePlaceableWmf(picture, TestStyle());
  EXPECT_EQ(placeable.size(), plain.size() + 22);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), placeable.begin() + 22));

  EXPECT_EQ(Word(plain, 0), 1);
  EXPECT_EQ(Word(plain, 2), 9);
  EXPECT_EQ(Word(plain, 4), 0x0300);
  EXPECT_EQ(DWord(plain, 6) * 2, plain.size());
  EXPECT_EQ(Word(plain, 10), 13);
  std::size_t pos = 18;
  std::uint32_t largest = 0;
  std::size_t records = 0, polylines = 0;
  std::uint16_t function = 0xFFFF;
  while (pos < plain.size()) {
    const std::uint32_t words = DWord(plain, pos);
    function = Word(plain, pos + 4);
    ASSERT_GE(words, 3u);
    largest = std::max(largest, words);
    if (function == wmf::kPolyline) {
      ++polylines;
      EXPECT_EQ(words, 4u + 2u * Word(plain, pos + 6));
    }
    if (function == wmf::kTextOut) {
      EXPECT_EQ(words, 3u + 1 + (Word(plain, pos + 6) + 1) / 2 + 2);
    }
    pos += words * 2;
    ++records;
  }
  EXPECT_EQ(pos, plain.size());
  EXPECT_EQ(function, wmf::kEof);
  EXPECT_EQ(DWord(plain, 12), largest);
  std::size_t pictureLines = 0;
  for (const PictureRecord& r : picture.Records()) pictureLines += r.kind == RecordKind::kPolyline;
  EXPECT_EQ(polylines, pictureLines);
}

TEST(Wmf, WriteThenReadGivesTheSameRecords) {
  const Picture picture = SamplePlot();
  for (const bool placeable : {false, true}) {
    SCOPED_TRACE(placeable);
    const auto bytes = placeable ? WritePlaceableWmf(picture, TestStyle()) : WriteWmf(picture, TestStyle());
    const WmfReadResult read = ReadWmf(bytes);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.placeable, placeable);
    EXPECT_EQ(read.picture.Records(), picture.Records());
  }
}

TEST(Wmf, DamagedFilesFailCleanly) {
  Picture picture;
  picture.SelectPen(3);
  picture.Polyline({{0, 0}, {100, 100}, {200, 0}});
  picture.Text({5, 5}, kAlignRight | kAlignBaseline, "abc");
  const std::vector<std::uint8_t> bytes = WritePlaceableWmf(picture, TestStyle());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(ReadWmf(std::span(bytes.data(), n)).Ok()) << n;
  }
  std::vector<std::uint8_t> badChecksum = bytes;
  badChecksum[20] ^= 1;
  EXPECT_EQ(ReadWmf(badChecksum).error, WmfReadError::kBadPlaceableChecksum);
  std::vector<std::uint8_t> badCount = bytes;
  // The polyline's point count claims more points than its record holds.
  const auto& records = picture.Records();
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t pos = 22 + 18; pos < badCount.size();) {
    const std::uint32_t words = DWord(badCount, pos);
    if (Word(badCount, pos + 4) == wmf::kPolyline) {
      badCount[pos + 6] = 200;
      break;
    }
    pos += words * 2;
  }
  EXPECT_EQ(ReadWmf(badCount).error, WmfReadError::kBadRecord);
}

TEST(Svg, WellFormedWithAnElementPerRecord) {
  const Picture picture = SamplePlot();
  const std::string svg = WriteSvg(picture, TestStyle());
  std::map<std::string, int> counts;
  ASSERT_TRUE(WellFormed(svg, counts));
  int polylines = 0, polygons = 0, texts = 0;
  for (const PictureRecord& r : picture.Records()) {
    polylines += r.kind == RecordKind::kPolyline;
    polygons += r.kind == RecordKind::kPolygon;
    texts += r.kind == RecordKind::kText;
  }
  EXPECT_EQ(counts["svg"], 1);
  EXPECT_EQ(counts["polyline"], polylines);
  EXPECT_EQ(counts["polygon"], polygons);
  EXPECT_EQ(counts["text"], texts);
  EXPECT_NE(svg.find("viewBox=\"0 0 15840 10800\""), std::string::npos);
  EXPECT_NE(svg.find("label &lt;&amp;&gt; \xC2\xB5s"), std::string::npos);
  EXPECT_NE(svg.find(">Phase </text>"), std::string::npos);
}

// libwmf, an independent reader, renders the saved file.
TEST(Wmf, LibwmfRendersTheSavedFile) {
  const std::filesystem::path dir = VOLTRACE_GRAPH_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  const std::filesystem::path wmfPath = dir / "sample_plot.wmf";
  const Picture picture = SamplePlot();
  ASSERT_TRUE(SaveWmfFile(wmfPath.string(), picture, TestStyle(), true));
  ASSERT_TRUE(SaveSvgFile((dir / "sample_plot.svg").string(), picture, TestStyle()));
  const WmfReadResult back = ReadWmfFile(wmfPath.string());
  ASSERT_TRUE(back.Ok());
  EXPECT_EQ(back.picture.Records(), picture.Records());

  const std::filesystem::path svgPath = dir / "sample_plot.libwmf.svg";
  const std::filesystem::path pngPath = dir / "sample_plot.libwmf.png";
  std::filesystem::remove(svgPath);
  std::filesystem::remove(pngPath);
  const std::string quiet = " 2>" + (dir / "libwmf.log").string();
  ASSERT_EQ(std::system(("wmf2svg -o '" + svgPath.string() + "' '" + wmfPath.string() + "'" + quiet).c_str()), 0)
      << "wmf2svg (Debian package libwmf-bin) failed or is missing";
  ASSERT_EQ(std::system(("wmf2gd -t png --maxwidth=1584 --maxheight=1080 -o '" + pngPath.string() + "' '" +
                         wmfPath.string() + "'" + quiet)
                            .c_str()),
            0);
  // libwmf writes the texts unescaped, so its file is counted, not parsed.
  const std::string converted = ReadText(svgPath);
  const auto occurrences = [&](std::string_view what) {
    int n = 0;
    for (std::size_t pos = 0; (pos = converted.find(what, pos)) != std::string::npos; pos += what.size()) ++n;
    return n;
  };
  int pictureLines = 0, pictureTexts = 0;
  for (const PictureRecord& r : picture.Records()) {
    pictureLines += r.kind == RecordKind::kPolyline;
    pictureTexts += r.kind == RecordKind::kText;
  }
  EXPECT_EQ(occurrences("<polyline"), pictureLines);
  EXPECT_EQ(occurrences("<text"), pictureTexts);
  EXPECT_NE(converted.find("Phase"), std::string::npos);
  EXPECT_NE(converted.find("seconds"), std::string::npos);
  const std::string png = ReadText(pngPath);
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace voltrace::graph
