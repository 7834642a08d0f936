#include "graph/plot_scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/real48.h"

namespace voltrace::graph {
namespace {

using Limit = circuit::GraphScaling::Limit;

circuit::GraphScaling Scaling(Extended yMax, bool yMaxHeld, Extended yMin, bool yMinHeld) {
  circuit::GraphScaling s;
  s[Limit::kYMax] = {yMax, yMaxHeld};
  s[Limit::kYMin] = {yMin, yMinHeld};
  return s;
}

struct AutoscaleCase {
  const char* name;
  circuit::GraphScaling scaling;
  std::vector<Extended> values;
  double max, min, offset;
};

TEST(Autoscale, YRangesOffsetsAndHolds) {
  const AutoscaleCase cases[] = {
      {"unheld: data range", Scaling(0, false, 0, false), {-2, 3, 1}, 3, -2, 0},
      {"held maximum kept", Scaling(10, true, 0, false), {-2, 3, 1}, 10, -2, 0},
      {"held minimum kept", Scaling(0, false, -7, true), {-2, 3, 1}, 3, -7, 0},
      {"both held: untouched", Scaling(5, true, 4, true), {-2, 3, 1}, 5, 4, 0},
      {"within 2% of 1000: offset", Scaling(0, false, 0, false), {995, 1005, 1001}, 1005, 995, 1000},
      {"flat trace widened", Scaling(0, false, 0, false), {2, 2}, (2 + 5e-13) * 1.001, (2 - 5e-13) * 0.999, 2},
      {"flat at zero", Scaling(0, false, 0, false), {0, 0}, 5e-13 * 1.001, -5e-13 * 0.999, 0},
  };
  for (const AutoscaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    circuit::GraphScaling s = c.scaling;
    Extended offset = 0;
    AutoscaleAxis(s, ScaledAxis::kY, c.values, offset);
    EXPECT_NEAR(double(s[Limit::kYMax].value), c.max, 1e-9 * (1 + std::fabs(c.max)));
    EXPECT_NEAR(double(s[Limit::kYMin].value), c.min, 1e-9 * (1 + std::fabs(c.min)));
    EXPECT_NEAR(double(offset), c.offset, 1e-9);
    EXPECT_EQ(s[Limit::kYMax].value, numeric::RoundTo48(s[Limit::kYMax].value).value());
  }
}

TEST(Autoscale, XAndDbMinimumSpans) {
  circuit::GraphScaling s;
  Extended offset = 0;
  // At zero the widening survives the stored precision (at 5 it would not: 5 + 1e-12 rounds to 5).
  const std::vector<Extended> xs{0, 0};
  AutoscaleAxis(s, ScaledAxis::kX, xs, offset);
  EXPECT_NEAR(double(s[Limit::kXMax].value - s[Limit::kXMin].value), 1e-12, 1e-20);
  const std::vector<Extended> dbs{-3, -3};
  AutoscaleAxis(s, ScaledAxis::kDb, dbs, offset);
  EXPECT_NEAR(double(s[Limit::kDbMax].value), -2.995, 1e-9);
  EXPECT_NEAR(double(s[Limit::kDbMin].value), -3.005, 1e-9);
  EXPECT_EQ(s[Limit::kYMax].value, 0);  // other axes untouched
}

TEST(Autoscale, NoPointsLeaveAnEmptyRange) {
  circuit::GraphScaling s;
  Extended offset = 0;
  AutoscaleAxis(s, ScaledAxis::kDb, {}, offset);
  EXPECT_LT(s[Limit::kDbMax].value, s[Limit::kDbMin].value);
  EXPECT_NEAR(double(s[Limit::kDbMax].value), -299.995, 1e-9);
  EXPECT_NEAR(double(s[Limit::kDbMin].value), 299.995, 1e-9);
}

TEST(Autoscale, StoreBackCopiesOnlyUnheldEntriesAndHeldWarningFollowsTheAxisShown) {
  circuit::GraphScaling used = Scaling(9, false, 1, true);
  used[Limit::kDbMax] = {40, true};
  circuit::GraphScaling network = Scaling(0, false, -5, true);
  StoreScalingBack(used, network);
  EXPECT_EQ(network[Limit::kYMax].value, 9);
  EXPECT_EQ(network[Limit::kYMin].value, -5);
  EXPECT_EQ(network[Limit::kDbMax].value, 0);

  circuit::GraphScaling onlyDb;
  onlyDb[Limit::kDbMin].hold = true;
  EXPECT_TRUE(HeldScaleApplies(onlyDb, true));
  EXPECT_FALSE(HeldScaleApplies(onlyDb, false));
  circuit::GraphScaling onlyX;
  onlyX[Limit::kXMax].hold = true;
  EXPECT_TRUE(HeldScaleApplies(onlyX, false));
  EXPECT_TRUE(HeldScaleApplies(onlyX, true));
  EXPECT_FALSE(HeldScaleApplies(circuit::GraphScaling{}, false));
}

}  // namespace
}  // namespace voltrace::graph
