#include "graph/plot_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace voltrace::graph {
namespace {

using Limit = circuit::GraphScaling::Limit;

// Every character 100 units wide, text 300 high.
TextMetrics FixedMetrics() { return {[](std::string_view t) { return static_cast<int>(t.size()) * 100; }, 300}; }

PlotInput UnitPlot() {
  PlotInput input;
  input.scaling[Limit::kXMax].value = 1;
  input.scaling[Limit::kXMin].value = 0;
  input.scaling[Limit::kYMax].value = 1;
  input.scaling[Limit::kYMin].value = 0;
  input.probes[0] = {true, false, "V(out) - V(0)", 0, 0};
  input.yCaption = "volts";
  input.xCaption = "seconds ";
  return input;
}

std::vector<const PictureRecord*> PolylinesWithPen(const Picture& picture, int pen) {
  std::vector<const PictureRecord*> out;
  int current = 0;
  for (const PictureRecord& r : picture.Records()) {
    if (r.kind == RecordKind::kSelectPen) current = r.value;
    if (r.kind == RecordKind::kPolyline && current == pen) out.push_back(&r);
  }
  return out;
}

const PictureRecord* TextRecord(const Picture& picture, std::string_view text) {
  for (const PictureRecord& r : picture.Records()) {
    if (r.kind == RecordKind::kText && r.text == text) return &r;
  }
  return nullptr;
}

TEST(PlotLayout, MeasuredUnmeasuredAndWithoutAxes) {
  const TextMetrics metrics = FixedMetrics();
  const PlotLayout plain = MeasurePlotLayout(0, &metrics);
  EXPECT_EQ(plain, (PlotLayout{15840 - 700 - 100, 10658 - 900, 700, 741, 300, 15840 - 600}));
  const PlotLayout phase = MeasurePlotLayout(plot_flag::kPhase, &metrics);
  EXPECT_EQ(phase.plotWidth, 15840 - 600 - 700);
  EXPECT_EQ(MeasurePlotLayout(0, nullptr), (PlotLayout{15839, 10799, 705, 1200, 400, 15135}));
  EXPECT_EQ(MeasurePlotLayout(plot_flag::kNoAxes, &metrics), (PlotLayout{15839, 10799, 0, 0, 400, 15135}));
}

TEST(PlotLayout, TracePointsLandWhereTheScalingPutsThem) {
  const TextMetrics metrics = FixedMetrics();
  const PlotLayout layout = MeasurePlotLayout(0, &metrics);
  PlotInput input = UnitPlot();
  // Two runs; the second leaves the top of the range and is clipped there.
  const std::vector<std::pair<double, double>> run1{{0, 0}, {0.25, 0.5}, {1, 1}};
  const std::vector<std::pair<double, double>> run2{{0, 0.5}, {0.5, 1.5}};
  for (std::size_t i = 0; i < run1.size(); ++i) {
    input.points.push_back({run1[i].first, {run1[i].second}, static_cast<std::uint16_t>(i == 0 ? 1 : 0)});
  }
  for (std::size_t i = 0; i < run2.size(); ++i) {
    input.points.push_back({run2[i].first, {run2[i].second}, static_cast<std::uint16_t>(i == 0 ? 2 : 0)});
  }
  Picture picture;
  ASSERT_TRUE(DrawPlot(input, layout, picture).ok);

  const auto at = [&](double x, double y) {
    return Point{layout.axisX + static_cast<int>(std::lround(layout.plotWidth * x)),
                 layout.axisY + static_cast<int>(std::lround(layout.plotHeight * y))};
  };
  std::vector<const PictureRecord*> lines = PolylinesWithPen(picture, 1);
  // The legend's stroke comes first, then one line per run.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1]->points, (std::vector<Point>{at(0, 0), at(0.25, 0.5), at(1, 1)}));
  // 0.5 -> 1.5 over x 0 -> 0.5 crosses the top at x 0.25.
  EXPECT_EQ(lines[2]->points, (std::vector<Point>{at(0, 0.5), at(0.25, 1)}));
  EXPECT_EQ(PlotPosition(input, layout, 0.25L, 0.5L), at(0.25, 0.5));
}

TEST(PlotLayout, AxesTicksCaptionsAndLegend) {
  const TextMetrics metrics = FixedMetrics();
  const PlotLayout layout = MeasurePlotLayout(0, &metrics);
  PlotInput input = UnitPlot();
  input.yOffset = 1000;
  input.scaling[Limit::kYMax].value = 1010;
  input.scaling[Limit::kYMin].value = 990;
  input.probes[0].mean = 1005;
  input.probes[0].rms = 1005.5L;
  Picture picture;
  const PlotDrawing drawn = DrawPlot(input, layout, picture);
  ASSERT_TRUE(drawn.ok);
  EXPECT_EQ(drawn.yLabel, "Add 1.00000k volts");
  EXPECT_EQ(drawn.xLabel, "seconds ");

  // Y ticks from -10 to 10 in quarters of ten, labelled relative to the offset, left at x 0.
  const PictureRecord* zero = TextRecord(picture, " 0.000");
  ASSERT_NE(zero, nullptr);
  const int yZero = layout.axisY + layout.plotHeight / 2;
  EXPECT_EQ(zero->points[0], (Point{0, yZero - layout.textHeight / 3}));
  EXPECT_EQ(zero->value, kAlignLeft | kAlignBaseline);
  EXPECT_NE(TextRecord(picture, " -7.50"), nullptr);
  EXPECT_NE(TextRecord(picture, " 10.00"), nullptr);
  // X ticks every tenth, centred under the axis.
  const PictureRecord* half = TextRecord(picture, "500m ");
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->points[0], (Point{layout.axisX + static_cast<int>(std::lround(layout.plotWidth * 0.5)),
                                    layout.axisY - 141}));
  EXPECT_EQ(half->value, kAlignCenter | kAlignTop);
  // The two axis lines with the axes pen.
  const auto axes = PolylinesWithPen(picture, 9);
  const int right = layout.axisX + layout.plotWidth;
  const int top = layout.axisY + layout.plotHeight;
  EXPECT_NE(std::find_if(axes.begin(), axes.end(), [&](const PictureRecord* r) {
              return r->points == std::vector<Point>{{layout.axisX, top}, {layout.axisX, layout.axisY}};
            }), axes.end());
  EXPECT_NE(std::find_if(axes.begin(), axes.end(), [&](const PictureRecord* r) {
              return r->points == std::vector<Point>{{layout.axisX, layout.axisY}, {right, layout.axisY}};
            }), axes.end());
  // Mean and rms marks point at the Y axis at their values; the legend text sits at the bottom left.
  std::vector<const PictureRecord*> marks;
  for (const PictureRecord& r : picture.Records()) {
    if (r.kind == RecordKind::kPolygon) marks.push_back(&r);
  }
  ASSERT_EQ(marks.size(), 2u);
  const int yMean = layout.axisY + static_cast<int>(std::lround(layout.plotHeight * 0.75));
  EXPECT_EQ(marks[0]->points[1], (Point{layout.axisX, yMean}));
  EXPECT_EQ(marks[0]->points[0], (Point{layout.axisX - 141, yMean + 70}));
  EXPECT_EQ(marks[1]->points[0].x, layout.axisX - 282);
  const PictureRecord* legend = TextRecord(picture, "V(out) - V(0)");
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(legend->points[0], (Point{705, 0}));
}

TEST(PlotLayout, GridTicksSpanThePlotAndLogAxisTicksDecades) {
  const TextMetrics metrics = FixedMetrics();
  const PlotLayout layout = MeasurePlotLayout(plot_flag::kLogX, &metrics);
  PlotInput input = UnitPlot();
  input.flags = plot_flag::kLogX;
  input.grid = true;
  input.scaling[Limit::kXMin].value = 10;
  input.scaling[Limit::kXMax].value = 1e5L;
  Picture picture;
  ASSERT_TRUE(DrawPlot(input, layout, picture).ok);
  const auto grid = PolylinesWithPen(picture, 10);
  const int x1k = layout.axisX + static_cast<int>(std::lround(layout.plotWidth * 0.5));
  EXPECT_NE(std::find_if(grid.begin(), grid.end(), [&](const PictureRecord* r) {
              return r->points == std::vector<Point>{{x1k, layout.axisY}, {x1k, layout.axisY + layout.plotHeight}};
            }), grid.end());
  EXPECT_NE(TextRecord(picture, "1.00k"), nullptr);
  EXPECT_NE(TextRecord(picture, "100k "), nullptr);
}

TEST(PlotLayout, PhaseAxisLabelsThinOutWithTextHeight) {
  for (const auto& [height, every] : std::vector<std::pair<int, int>>{{150, 1}, {200, 2}, {400, 3}}) {
    SCOPED_TRACE(height);
    TextMetrics metrics = FixedMetrics();
    metrics.height = height;
    PlotInput input = UnitPlot();
    input.flags = plot_flag::kPhase;
    Picture picture;
    ASSERT_TRUE(DrawPlot(input, MeasurePlotLayout(input.flags, &metrics), picture).ok);
    int labels = 0;
    for (int deg = -180; deg <= 180; deg += 10) labels += TextRecord(picture, std::to_string(deg) + " ") != nullptr;
    int expected = 0;
    for (int tens = -18; tens <= 18; ++tens) expected += tens % every == 0;
    EXPECT_EQ(labels, expected);
    EXPECT_NE(TextRecord(picture, "Phase "), nullptr);
  }
}

TEST(PlotLayout, PhaseTraceBreaksAtTheWrapAndRunIdentifiersSpreadAlongTraces) {
  const TextMetrics metrics = FixedMetrics();
  PlotInput input = UnitPlot();
  input.flags = plot_flag::kPhase;
  input.traceLabels = true;
  for (int run = 1; run <= 3; ++run) {
    for (int i = 0; i < 5; ++i) {
      PlotPoint p{i / 4.0L, {0.2L * run}, static_cast<std::uint16_t>(i == 0 ? run : 0)};
      p.values[4] = i < 2 ? 175 : -175;  // wraps between points 2 and 3
      input.points.push_back(p);
    }
  }
  const PlotLayout layout = MeasurePlotLayout(input.flags, &metrics);
  Picture picture;
  ASSERT_TRUE(DrawPlot(input, layout, picture).ok);
  // Each run's phase breaks once: two pieces per run (the legend's second stroke first).
  EXPECT_EQ(PolylinesWithPen(picture, 5).size(), 1u + 3 * 2);
  for (int run = 1; run <= 3; ++run) {
    const PictureRecord* id = TextRecord(picture, std::to_string(run));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->points[0], PlotPosition(input, layout, (run - 1) / 4.0L, 0.2L * run));
  }
}

TEST(PlotLayout, EmptyRangeFailsWithoutRecording) {
  PlotInput input = UnitPlot();
  input.scaling[Limit::kYMin].value = 1;
  Picture picture;
  const PlotDrawing drawn = DrawPlot(input, MeasurePlotLayout(0, nullptr), picture);
  EXPECT_FALSE(drawn.ok);
  EXPECT_EQ(drawn.notice, 178);
  EXPECT_TRUE(picture.Empty());
}

TEST(PlotLayout, AutoscaleCoversTheShownTraces) {
  PlotInput input = UnitPlot();
  input.flags = plot_flag::kPhase;
  input.probes[1].enabled = true;
  input.points.push_back({2, {1, -3, 99, 0, 170}, 1});
  input.points.push_back({4, {2, 5, -99, 0, -170}, 0});
  AutoscalePlot(input);
  EXPECT_EQ(input.scaling[Limit::kXMin].value, 2);
  EXPECT_EQ(input.scaling[Limit::kXMax].value, 4);
  EXPECT_EQ(input.scaling[Limit::kYMin].value, -3);  // probe 3 is off, phases are not on the Y axis
  EXPECT_EQ(input.scaling[Limit::kYMax].value, 5);
}

}  // namespace
}  // namespace voltrace::graph
