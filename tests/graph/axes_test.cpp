#include "graph/axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace voltrace::graph {
namespace {

void ExpectTicks(const std::optional<std::vector<Extended>>& got, const std::vector<double>& want) {
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(double((*got)[i]), want[i], 1e-12 * (1 + std::fabs(want[i]))) << i;
}

struct LinearCase {
  const char* name;
  Extended minimum, maximum, offset;
  int axisX;
  std::vector<double> ticks;
};

TEST(LinearTicks, FollowTheRangeOrderAndCrowding) {
  const LinearCase cases[] = {
      {"unit range, ticks every tenth", 0, 1, 0, 705, {0, .1, .2, .3, .4, .5, .6, .7, .8, .9, 1}},
      {"start below the range, fifths of ten", -3.7L, 12, 0, 705, {-2, 0, 2, 4, 6, 8, 10, 12}},
      {"negative range, halves", -5, -1, 0, 705, {-5, -4.5, -4, -3.5, -3, -2.5, -2, -1.5, -1}},
      {"offset mid-value, labels from -10", 990, 1010, 1000, 705, {-10, -7.5, -5, -2.5, 0, 2.5, 5, 7.5, 10}},
      {"wide label sample, whole steps only", 0, 100, 0, 4100, {0, 100}},
      {"medium label sample, quarters", 0, 100, 0, 1500, {0, 25, 50, 75, 100}},
      {"narrow range below one", 0.002L, 0.0075L, 0, 705, {.002, .0025, .003, .0035, .004, .0045, .005, .0055, .006, .0065, .007, .0075}},
  };
  for (const LinearCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTicks(LinearTicks(c.minimum, c.maximum, c.offset, c.axisX), c.ticks);
  }
}

TEST(LinearTicks, NearZeroTickIsExactlyZeroAndEmptyRangeFails) {
  const auto ticks = LinearTicks(-3.7L, 12, 0, 705);
  ASSERT_TRUE(ticks);
  EXPECT_EQ((*ticks)[1], 0.0L);
  EXPECT_FALSE(std::signbit((*ticks)[1]));
  EXPECT_FALSE(LinearTicks(1, 1, 0, 705));
  EXPECT_FALSE(LinearTicks(1, 1 + 1e-16L, 0, 705));
  EXPECT_FALSE(LinearTicks(2, 1, 0, 705));
}

TEST(LogTicks, PassesThinOutWithDecades) {
  // Six decades at a 705 wide label: only the decades.
  ExpectTicks(LogTicks(1, 1e6L, 705), {1, 10, 100, 1e3, 1e4, 1e5, 1e6});
  // Two decades: three passes, group by group.
  ExpectTicks(LogTicks(1, 100, 705), {1, 10, 100, 3.3, 33, 1.8, 18, 5.6, 56});
  // A range inside one decade with a narrow label: all five groups, only values within the range.
  ExpectTicks(LogTicks(100, 299, 100), {100, 180, 120, 150, 220, 270, 110, 130, 160, 200, 240});
  EXPECT_FALSE(LogTicks(1, 1, 705));
  EXPECT_FALSE(LogTicks(0, 10, 705));
  EXPECT_FALSE(LogTicks(10, 1, 705));
}

TEST(AxisPositions, MapValuesOntoTheAxis) {
  EXPECT_EQ(ClampPosition(LinearPosition(0.25L, 0, 1, 10000)), 2500);
  EXPECT_EQ(ClampPosition(LinearPosition(-4, -5, -1, 1000)), 250);
  EXPECT_EQ(ClampPosition(LogPosition(100, 10, 1e4L, 9000)), 3000);
  EXPECT_EQ(ClampPosition(PhasePosition(-180)), 1867);
  EXPECT_EQ(ClampPosition(PhasePosition(180)), 9273);
  EXPECT_EQ(ClampPosition(PhasePosition(0)), 5570);
  EXPECT_EQ(ClampPosition(LinearPosition(1e9L, 0, 1, 10000)), 32767);
  EXPECT_EQ(ClampPosition(LinearPosition(-1e9L, 0, 1, 10000)), -32768);
}

}  // namespace
}  // namespace voltrace::graph
