#include "graph/plot_readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graph/plot_layout.h"

namespace voltrace::graph {
namespace {

using Limit = circuit::GraphScaling::Limit;
namespace pf = plot_flag;

// A measured layout (the fixed one has a 705-unit label column and a 1200-unit X label band).
PlotLayout Layout() { return MeasurePlotLayout(0, nullptr); }

circuit::GraphScaling Scaling(Extended xMin, Extended xMax, Extended yMin, Extended yMax, Extended dbMin = -60,
                              Extended dbMax = 0) {
  circuit::GraphScaling scaling;
  scaling[Limit::kXMin].value = xMin;
  scaling[Limit::kXMax].value = xMax;
  scaling[Limit::kYMin].value = yMin;
  scaling[Limit::kYMax].value = yMax;
  scaling[Limit::kDbMin].value = dbMin;
  scaling[Limit::kDbMax].value = dbMax;
  return scaling;
}

struct RoundTrip {
  const char* name;
  std::uint16_t flags;
  circuit::GraphScaling scaling;
  Extended x, y;
};

// A value drawn at its position reads back as itself, to within the one unit the position is rounded to.
TEST(PlotReadout, InverseOfTheDrawingMapping) {
  const RoundTrip cases[] = {
      {"linear", 0, Scaling(0, 1e-3L, -2, 2), 0.37e-3L, 1.25L},
      {"negative range", 0, Scaling(-3.7L, 12, -1e-6L, -0.5e-6L), 5.5L, -0.8e-6L},
      {"logarithmic frequency", pf::kLogX | pf::kXFrequency, Scaling(10, 100e3L, 0, 1), 1591.5L, 0.7071L},
      {"dB", pf::kDb | pf::kXFrequency, Scaling(10, 1000, 0, 1, -40, 10), 500, -3.01L},
  };
  const PlotLayout layout = Layout();
  for (const RoundTrip& c : cases) {
    PlotInput input;
    input.flags = c.flags;
    input.scaling = c.scaling;
    const Point at = PlotPosition(input, layout, c.x, c.y);
    const std::optional<PlotValues> back = ValuesAt(c.flags, c.scaling, layout, at.x, at.y);
    ASSERT_TRUE(back) << c.name;
    const bool db = (c.flags & pf::kDb) != 0;
    const Extended ySpan = db ? c.scaling[Limit::kDbMax].value - c.scaling[Limit::kDbMin].value
                              : c.scaling[Limit::kYMax].value - c.scaling[Limit::kYMin].value;
    EXPECT_NEAR(static_cast<double>(back->y), static_cast<double>(c.y),
                static_cast<double>(ySpan / layout.plotHeight))
        << c.name;
    if (c.flags & pf::kLogX) {
      const Extended decades = std::log10(c.scaling[Limit::kXMax].value / c.scaling[Limit::kXMin].value);
      EXPECT_NEAR(static_cast<double>(std::log10(back->x / c.x)), 0.0, static_cast<double>(decades / layout.plotWidth))
          << c.name;
    } else {
      const Extended xSpan = c.scaling[Limit::kXMax].value - c.scaling[Limit::kXMin].value;
      EXPECT_NEAR(static_cast<double>(back->x), static_cast<double>(c.x),
                  static_cast<double>(xSpan / layout.plotWidth))
          << c.name;
    }
  }
}

TEST(PlotReadout, CornersPhaseAndOutside) {
  const PlotLayout layout = Layout();
  const circuit::GraphScaling scaling = Scaling(100, 200, -1, 1);
  const auto low = ValuesAt(0, scaling, layout, layout.axisX, layout.axisY);
  ASSERT_TRUE(low);
  EXPECT_DOUBLE_EQ(static_cast<double>(low->x), 100.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(low->y), -1.0);
  const auto high = ValuesAt(0, scaling, layout, layout.axisX + layout.plotWidth, layout.axisY + layout.plotHeight);
  ASSERT_TRUE(high);
  EXPECT_DOUBLE_EQ(static_cast<double>(high->x), 200.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(high->y), 1.0);

  // The phase axis: -180 degrees at 1867, +180 at 9273.
  EXPECT_NEAR(static_cast<double>(ValuesAt(pf::kPhase, scaling, layout, 8000, 1867)->phase), -180.0, 1e-9);
  EXPECT_NEAR(static_cast<double>(ValuesAt(pf::kPhase, scaling, layout, 8000, 9273)->phase), 180.0, 1e-9);

  EXPECT_FALSE(ValuesAt(0, scaling, layout, layout.axisX - 1, 5000));
  EXPECT_FALSE(ValuesAt(0, scaling, layout, 8000, layout.axisY - 1));
  EXPECT_FALSE(ValuesAt(0, scaling, layout, layout.axisX + layout.plotWidth + 1, 5000));
  EXPECT_FALSE(ValuesAt(pf::kLogX, Scaling(0, 100, 0, 1), layout, 8000, 5000)) << "log axis from 0";
}

TEST(PlotReadout, NamesFollowThePlotFlags) {
  struct Case {
    std::uint16_t flags;
    const char* x;
    const char* y;
  };
  const Case cases[] = {
      {0, "t=", "v="},
      {pf::kXFrequency, "f=", "|V|="},
      {pf::kXFrequency | pf::kLogX | pf::kDb | pf::kPhase, "f=", "dB="},
      {pf::kXFrequency | pf::kEightTraces | pf::kComplex, "f=", "Vi="},
      {pf::kXFrequency | pf::kYTime, "f=", "t="},
      {pf::kXFrequency | pf::kYImpedance, "f=", "|Z|="},
      {pf::kXFrequency | pf::kYImpedance | pf::kEightTraces | pf::kComplex, "f=", "Zi="},
      {pf::kComplex | pf::kXVoltage, "Vr=", "Vi="},
      {pf::kComplex | pf::kXImpedance | pf::kYImpedance, "Zr=", "Zi="},
      {pf::kXVoltage, "Vx=", "Vy="},
      {pf::kXIteration | pf::kYImpedance | pf::kEightTraces, "N=", "R="},
      {pf::kXIteration, "N=", "v="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadoutXName(c.flags), c.x) << std::hex << c.flags;
    EXPECT_EQ(ReadoutYName(c.flags), c.y) << std::hex << c.flags;
  }
}

TEST(PlotReadout, TextMarksValuesShownRelative) {
  const std::uint16_t flags = pf::kXFrequency | pf::kDb | pf::kPhase;
  const PlotValues raw{1500, -3.25L, -45.04L};
  EXPECT_EQ(ReadoutText(flags, ShownValues(raw, 0, 0, {}), 0, 0, {}), "f=1.50k:dB=-3.25:ph=-45.0");

  // An axis offset on Y only: the y value is shown relative.
  const PlotValues withOffset = ShownValues({0.5L, 1000.25L, 0}, 0, 1000, {});
  EXPECT_EQ(ReadoutText(0, withOffset, 0, 1000, {}), "t=500m :\xBAv=250m ");

  // A reference point makes every part that differs from zero relative: here x and the phase.
  const PlotValues reference{1000, 0, 10};
  const PlotValues shown = ShownValues(raw, 0, 0, reference);
  EXPECT_DOUBLE_EQ(static_cast<double>(shown.x), 500.0);
  EXPECT_EQ(ReadoutText(flags, shown, 0, 0, reference), "\xBA" "f=500.0:dB=-3.25:\xBAph=-55.0");
}

}  // namespace
}  // namespace voltrace::graph
