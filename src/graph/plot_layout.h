// The whole plot of an analysis recorded into a Picture: ticks and grid, the phase axis, the axis lines,
// captions, legend with statistics marks, then the traces. The input is neutral: the stored points of any
// analysis (x, up to eight values, a run marker), what the four probes show and the scaling in use.
//
// Usage:
//   PlotInput input;                        // flags, scaling and offsets (see plot_scaling.h), probes, points
//   const PlotLayout layout = MeasurePlotLayout(input.flags, &metrics);   // or nullptr: no text metrics
//   Picture picture;
//   const PlotDrawing drawn = DrawPlot(input, layout, picture);
//   if (!drawn.ok) show notice drawn.notice;  // picture untouched
//
// Pens: trace j uses pen j (1..8), phase traces of probes 1..4 pens 5..8, axes pen 9, grid pen 10.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/network.h"
#include "graph/picture.h"
#include "numeric/extended.h"

namespace voltrace::graph {

using numeric::Extended;

namespace plot_flag {
inline constexpr std::uint16_t kBar = 0x0001;
inline constexpr std::uint16_t kSpoke = 0x0002;
inline constexpr std::uint16_t kPhase = 0x0004;
inline constexpr std::uint16_t kLogX = 0x0008;
inline constexpr std::uint16_t kEightTraces = 0x0010;
inline constexpr std::uint16_t kDb = 0x0020;
inline constexpr std::uint16_t kNoAxes = 0x0040;
inline constexpr std::uint16_t kXFrequency = 0x0080;
inline constexpr std::uint16_t kXVoltage = 0x0100;
inline constexpr std::uint16_t kXImpedance = 0x0200;
inline constexpr std::uint16_t kYImpedance = 0x0400;
inline constexpr std::uint16_t kComplex = 0x0800;
inline constexpr std::uint16_t kXIteration = 0x1000;
inline constexpr std::uint16_t kYTime = 0x2000;
}  // namespace plot_flag

inline constexpr int kPlotProbeCount = 4;
inline constexpr int kPlotValueCount = 8;
inline constexpr int kTickLength = 141;

// Measures text in drawing units with the graph font.
struct TextMetrics {
  std::function<int(std::string_view)> width;
  int height = 400;
};

// Metrics without a font engine: Arial-like advance widths at `fontHeight` units per em, text height 1.15 em.
[[nodiscard]] TextMetrics EstimatedTextMetrics(int fontHeight);

struct PlotLayout {
  int plotWidth = 15839;
  int plotHeight = 10799;
  int axisX = 705;  // x of the Y axis
  int axisY = 1200;  // y of the X axis
  int textHeight = 400;
  int phaseLabelX = 15135;

  friend bool operator==(const PlotLayout&, const PlotLayout&) = default;
};

// The layout for `flags`; without metrics, the fixed values of a plot that could not be measured.
[[nodiscard]] PlotLayout MeasurePlotLayout(std::uint16_t flags, const TextMetrics* metrics);

struct PlotPoint {
  Extended x = 0;
  // Traces 1..4, then the second values of traces 1..4 (phase or imaginary part).
  std::array<Extended, kPlotValueCount> values{};
  // Nonzero on the first point of a run: the run's number.
  std::uint16_t runId = 0;
};

struct PlotProbe {
  bool enabled = false;
  // A power probe shows only its mean mark.
  bool power = false;
  std::string legend;
  Extended mean = 0;
  Extended rms = 0;
};

struct PlotInput {
  std::uint16_t flags = 0;
  circuit::GraphScaling scaling;
  Extended xOffset = 0;
  Extended yOffset = 0;
  bool grid = false;
  bool traceLabels = false;
  int traceLabelValue = 4;
  std::array<PlotProbe, kPlotProbeCount> probes{};
  std::vector<PlotPoint> points;
  std::string yCaption;
  std::string xCaption;
};

struct PlotDrawing {
  bool ok = false;
  int notice = 0;  // the timed notice to show when not ok
  // The captions as drawn: labels 1 and 2 of the window.
  std::string yLabel;
  std::string xLabel;
};

// Autoscales the unheld ranges of `input` over its points: X over the x values, Y (or dB) over every value of
// the traces shown (the phase values excepted).
void AutoscalePlot(PlotInput& input);

// Records the plot at the end of `picture`; on failure nothing is recorded.
[[nodiscard]] PlotDrawing DrawPlot(const PlotInput& input, const PlotLayout& layout, Picture& picture);

// Position of a value in drawing space, as the traces are drawn (not clamped to the plotting rectangle).
[[nodiscard]] Point PlotPosition(const PlotInput& input, const PlotLayout& layout, Extended x, Extended y);

}  // namespace voltrace::graph
