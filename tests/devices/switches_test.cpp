// The delay line on its own: its length for delays below and above half a step, the order in which it hands
// values back, the cut at its limit, and resampling on a step change.
#include <gtest/gtest.h>

#include <vector>

#include "devices/delay_line.h"
#include "support/recording_host.h"

namespace voltrace::devices {
namespace {

struct LengthCase {
  Extended delay;
  std::int32_t length;  // n; the element then sees its control n + 1 steps late
};

TEST(DelayLine, LengthAndLatencyForDelaysAroundHalfAStep) {
  const LengthCase cases[] = {{0.3L, 0}, {0.5L, 0}, {0.7L, 0}, {1.4L, 0}, {1.6L, 1}, {10, 9}, {10.4L, 9}};
  for (const LengthCase& c : cases) {
    testing::RecordingHost host;
    DelayLine line(1, c.delay, -1, host);
    ASSERT_EQ(line.Length(), c.length) << c.delay;
    // A step at exchange 0 comes back out after n exchanges (the first n return the fill value).
    std::vector<Extended> out;
    for (int k = 0; k < 12; ++k) out.push_back(line.Exchange(k));
    for (int k = 0; k < 12; ++k) {
      const Extended expected = k < c.length ? -1 : k - c.length;
      ASSERT_EQ(out[static_cast<std::size_t>(k)], expected) << c.delay << " at " << k;
    }
    EXPECT_TRUE(host.messages.empty());
  }
}

TEST(DelayLine, ExcessiveDelayIsCutWithMessage23) {
  testing::RecordingHost host;
  DelayLine line(1, 20000, 0, host);
  EXPECT_EQ(line.Length(), DelayLine::kMaxDelaySteps);
  ASSERT_EQ(host.MessageNumbers(), std::vector<int>{23});
}

TEST(DelayLine, RescaleResamplesTheStoredValuesInTimeOrder) {
  testing::RecordingHost host;
  DelayLine line(1, 8.5L, 0, host);  // n = 8
  ASSERT_EQ(line.Length(), 8);
  for (int k = 1; k <= 11; ++k) line.Exchange(k);  // holds 4..11, oldest at the write position
  line.Rescale(2, host);                           // step 2: n' = trunc((8.5 - 1) / 2) = 3
  ASSERT_EQ(line.Length(), 3);
  // New entry i takes old position i·8/3 in time order: 4 + 0, 4 + 2.667, 4 + 5.333.
  EXPECT_NEAR(line.Exchange(0), 4, 1e-9L);
  EXPECT_NEAR(line.Exchange(0), 4 + 8.0L / 3, 1e-9L);
  EXPECT_NEAR(line.Exchange(0), 4 + 16.0L / 3, 1e-9L);
}

}  // namespace
}  // namespace voltrace::devices
