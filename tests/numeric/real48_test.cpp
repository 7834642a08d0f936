#include "numeric/real48.h"

#include <gtest/gtest.h>

#include <cmath>

namespace voltrace::numeric {
namespace {

Real48 Store(Extended x) {
  const std::optional<Real48> r = Real48::FromExtended(x);
  EXPECT_TRUE(r) << static_cast<double>(x);
  return r.value_or(Real48{});
}

TEST(Real48, ByteLayout) {
  // 1.0 = 1.0 * 2^0: exponent byte 129, fraction 0, sign clear.
  EXPECT_EQ(Store(1.0L).GetBytes(), (Real48::Bytes{129, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Store(-1.0L).GetBytes(), (Real48::Bytes{129, 0, 0, 0, 0, 0x80}));
  // 1.5: the top fraction bit is bit 6 of byte 5.
  EXPECT_EQ(Store(1.5L).GetBytes(), (Real48::Bytes{129, 0, 0, 0, 0, 0x40}));
  // 2^-39 above one: the lowest fraction bit is bit 0 of byte 1.
  EXPECT_EQ(Store(1.0L + std::ldexp(1.0L, -39)).GetBytes(), (Real48::Bytes{129, 1, 0, 0, 0, 0}));
  EXPECT_EQ(Store(0.0L).GetBytes(), (Real48::Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Store(-0.0L).GetBytes(), (Real48::Bytes{0, 0, 0, 0, 0, 0}));
}

TEST(Real48, StoredValuesConvertBackExactly) {
  for (const Extended x : {1.0L, -2.5L, 0.1L, 1e-30L, 1e30L, 4700.0L, -3.3e-6L, 123456789.0L}) {
    const Real48 r = Store(x);
    const Extended back = r.ToExtended();
    EXPECT_EQ(Store(back), r);
    EXPECT_NEAR(static_cast<double>(back / x), 1.0, 1e-11);
  }
}

TEST(Real48, RoundsHalfAwayFromZeroOnTheFirstDroppedBit) {
  const Extended ulp = std::ldexp(1.0L, -39);
  const Extended half = ulp / 2;
  const Extended quarter = ulp / 4;
  EXPECT_EQ(*RoundTo48(1.0L + half), 1.0L + ulp);
  EXPECT_EQ(*RoundTo48(-(1.0L + half)), -(1.0L + ulp));
  EXPECT_EQ(*RoundTo48(1.0L + half - std::ldexp(1.0L, -63)), 1.0L);  // just below half: dropped
  EXPECT_EQ(*RoundTo48(1.0L + quarter), 1.0L);
  // Half an ulp above 1 + ulp rounds up, not to even.
  EXPECT_EQ(*RoundTo48(1.0L + ulp + half), 1.0L + 2 * ulp);
}

TEST(Real48, CarryOutOfTheMantissaRaisesTheExponent) {
  const Extended justBelowTwo = 2.0L - std::ldexp(1.0L, -41);
  const Real48 r = Store(justBelowTwo);
  EXPECT_EQ(r.GetBytes(), (Real48::Bytes{130, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r.ToExtended(), 2.0L);
}

TEST(Real48, UnderflowGivesZeroAndOverflowIsAnError) {
  // Smallest stored exponent is 1: 2^-128.
  EXPECT_EQ(Store(std::ldexp(1.0L, -128)).GetBytes()[0], 1);
  EXPECT_TRUE(Store(std::ldexp(1.0L, -129)).IsZero());
  EXPECT_TRUE(Store(1e-300L).IsZero());
  // Rounding up can lift a value just below 2^-128 into range.
  EXPECT_EQ(Store(std::ldexp(1.0L, -128) - std::ldexp(1.0L, -190)).GetBytes()[0], 1);

  EXPECT_TRUE(Real48::FromExtended(std::ldexp(1.0L, 126)));
  EXPECT_FALSE(Real48::FromExtended(std::ldexp(1.0L, 127)));
  EXPECT_FALSE(Real48::FromExtended(2e38L));
  EXPECT_FALSE(Real48::FromExtended(INFINITY));
  EXPECT_FALSE(Real48::FromExtended(NAN));
  // The largest finite value, and a value that rounds past it.
  EXPECT_TRUE(Real48::FromExtended(MaxReal48()));
  EXPECT_FALSE(Real48::FromExtended(MaxReal48() * (1.0L + std::ldexp(1.0L, -40))));
  EXPECT_NEAR(static_cast<double>(MaxReal48()), 1.7014118346e38, 1e28);
}

TEST(Real48, ClampKeepsOutOfRangeValuesStorable) {
  EXPECT_EQ(ClampTo48(1e40L), MaxReal48());
  EXPECT_EQ(ClampTo48(-1e40L), -MaxReal48());
  EXPECT_EQ(ClampTo48(0.5L), 0.5L);
  EXPECT_EQ(ClampTo48(NAN), 0.0L);
}

TEST(Real48, DenormalExtendedIsZero) {
  const Extended denormal = std::numeric_limits<Extended>::denorm_min();
  EXPECT_TRUE(Store(denormal).IsZero());
}

}  // namespace
}  // namespace voltrace::numeric
