#include "numeric/eng_notation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "numeric/real48.h"

namespace voltrace::numeric {
namespace {

constexpr Extended kBig = 1e15L;

struct ParseCase {
  const char* text;
  std::optional<Extended> expected;  // nullopt: the text is an error
};

class ParseEngCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEngCases, ReadsLikeTheNotationSays) {
  const ParseCase& c = GetParam();
  const std::optional<Extended> value = ParseEng(c.text, -kBig, kBig);
  if (!c.expected) {
    EXPECT_FALSE(value) << c.text << " read as " << static_cast<double>(value.value_or(0));
    return;
  }
  ASSERT_TRUE(value) << c.text;
  // Intermediates are held at 48-bit precision, so compare to a few units of its last place.
  EXPECT_NEAR(static_cast<double>(*value), static_cast<double>(*c.expected),
              std::fabs(static_cast<double>(*c.expected)) * 1e-11 + 1e-30)
      << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ParseEngCases,
    ::testing::Values(ParseCase{"4k7", 4700.0L}, ParseCase{"4R7", 4.7L}, ParseCase{"4r7", 4.7L},
                      ParseCase{"2.2u", 2.2e-6L}, ParseCase{"1E3", 1000.0L}, ParseCase{"1e3", 1000.0L},
                      ParseCase{"-5", -5.0L}, ParseCase{" -5", -5.0L}, ParseCase{"- 5", std::nullopt},
                      ParseCase{"5 ", 5.0L}, ParseCase{"1E 3", 1000.0L}, ParseCase{"1E-3", 0.001L},
                      ParseCase{"1E+3", 1000.0L}, ParseCase{"1E99", std::nullopt},
                      ParseCase{"1E100", std::nullopt}, ParseCase{"1E-100", std::nullopt},
                      ParseCase{"1kE3", 1e6L}, ParseCase{"10pF", std::nullopt}, ParseCase{"5V", std::nullopt},
                      ParseCase{"1M", 1e6L}, ParseCase{"1m", 1e-3L}, ParseCase{"4.7k5", 4.75e3L},
                      ParseCase{"1k2k", std::nullopt}, ParseCase{"1E2E3", std::nullopt},
                      ParseCase{"1.2.3", std::nullopt}, ParseCase{".5", 0.5L}, ParseCase{"k", 0.0L},
                      ParseCase{"", std::nullopt}, ParseCase{"3f", 3e-15L}, ParseCase{"1P", 1e15L}, ParseCase{"3P", std::nullopt},
                      ParseCase{"1 5", std::nullopt}, ParseCase{"--5", std::nullopt},
                      ParseCase{"1E--3", std::nullopt}, ParseCase{"1e-3k", std::nullopt},
                      ParseCase{"12345678", 12345678.0L}));

TEST(ParseEng, BoundsAreInclusive) {
  EXPECT_EQ(ParseEng("10", 0, 10), 10.0L);
  EXPECT_EQ(ParseEng("0", 0, 10), 0.0L);
  EXPECT_FALSE(ParseEng("10.001", 0, 10));
  EXPECT_FALSE(ParseEng("-1m", 0, 10));
  EXPECT_EQ(ParseEng("-99.99", -99.99L, 99.99L), RoundTo48(-99.99L));
}

// Values the reader gave before a bound could be met by the one-rounding power of ten; stored circuits and
// the written ".TIME" lines hold these texts, so they must keep reading bit for bit the same.
TEST(ParseEng, ExponentsKeepTheirSteppedValues) {
  struct Stored {
    const char* text;
    Extended value;
  };
  const Stored kBefore[] = {
      {"1e-3", 0x8.3126e978ep-13L},       {"1.0000E-03", 0x8.3126e978ep-13L}, {"5.0000E-06", 0xa.7c5ac471cp-21L},
      {"-1.0000E-06", -0x8.637bd05bp-23L}, {"1.0000E+03", 0xf.ap+6L},          {"1.0000E+06", 0xf.424p+16L},
      {"2.5000E-07", 0x8.637bd05bp-25L},  {"4.7e-9", 0xa.17da31fd3p-31L},     {"2.2e12", 0x8.00e8dfcp+38L},
      {"1.234567e20", 0xd.629c9d18fp+63L}, {"3.3E-13", 0xb.9c60316b1p-45L},   {"1e-14", 0xb.424dc3509p-50L},
      {"1e-15", 0x9.01d7cf73ap-53L},      {"2e-16", 0xe.69594bec3p-56L},      {"1ue-3", 0x8.9705f4136p-33L},
      {"4k7e-2", 0xb.cp+2L},              {"-6.8e-38", -0xb.91d156354p-127L}, {"9.99e37", 0x9.650148ddp+123L},
      {"1e1", 0xap+0L},                   {"100e-2", 0x8p-3L},
  };
  for (const Stored& stored : kBefore) {
    const std::optional<Extended> value = ParseEng(stored.text, -1e38L, 1e38L);
    ASSERT_TRUE(value) << stored.text;
    EXPECT_EQ(*value, stored.value) << stored.text;
  }
}

TEST(ParseEng, AnExponentMeetsTheBoundItsPrefixMeets) {
  // Stepped divisions put 1e-15 an ulp below 1e-15; read at that bound it takes the value 1f has.
  const std::optional<Extended> prefix = ParseEng("1f", 1e-15L, kBig);
  ASSERT_TRUE(prefix);
  EXPECT_EQ(ParseEng("1e-15", 1e-15L, kBig), prefix);
  EXPECT_EQ(ParseEng("1E-15", 1e-15L, kBig), prefix);
  EXPECT_EQ(ParseEng("1e-15", 0, kBig), 0x9.01d7cf73ap-53L);  // not at a bound: the stepped value stays
  EXPECT_FALSE(ParseEng("0.9e-15", 1e-15L, kBig));
  EXPECT_FALSE(ParseEng("1e16", -kBig, kBig));
}

TEST(ParseEng, ValuesCarryStoredPrecision) {
  const std::optional<Extended> v = ParseEng("1234.5678", -kBig, kBig);
  ASSERT_TRUE(v);
  EXPECT_EQ(RoundTo48(*v), *v);
  // A mantissa too long for the 48-bit store overflows into the error path instead of aborting.
  EXPECT_FALSE(ParseEng(std::string(60, '9'), -kBig, kBig));
}

struct FormatCase {
  Extended value;
  int width;
  const char* expected;
};

class FormatEngCases : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatEngCases, WritesFixedWidth) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatEng(c.value, c.width), c.expected) << static_cast<double>(c.value) << " / " << c.width;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FormatEngCases,
    ::testing::Values(FormatCase{1000, 6, "1.000k"}, FormatCase{4700, 6, "4.700k"},
                      FormatCase{470000, 6, "470.0k"}, FormatCase{27, 6, "27.000"},
                      FormatCase{999.99L, 6, "999.99"}, FormatCase{0.0047L, 6, "4.700m"},
                      FormatCase{-1000, 6, "-1.00k"}, FormatCase{0, 6, "0.0000"}, FormatCase{470000, 4, "470k"},
                      FormatCase{1e-16L, 6, "0.0000"}, FormatCase{5e20L, 6, "100.0P"},
                      FormatCase{-5e20L, 7, "-100.0P"}, FormatCase{1e-15L, 6, "1.000f"},
                      FormatCase{99999.6L, 6, "100.0k"}, FormatCase{2.5L, 9, "2.5000000"},
                      FormatCase{4.7e-9L, 6, "4.700n"}, FormatCase{47e-12L, 6, "47.00p"},
                      FormatCase{1, 1, "?"}));

TEST(FormatEng, ReadsBackThroughParseEng) {
  for (const Extended v : {1.0L, 4.7e3L, -3.3e-6L, 1.23456e9L, 9.87654e-12L, 100e3L}) {
    const std::string text = FormatEng(v, 8);
    ASSERT_EQ(text.size(), 8u);
    const std::optional<Extended> back = ParseEng(text, -1e17L, 1e17L);
    ASSERT_TRUE(back) << text;
    EXPECT_NEAR(static_cast<double>(*back), static_cast<double>(v), std::fabs(static_cast<double>(v)) * 1e-5)
        << text;
  }
}

TEST(FormatOthers, IntFixedSci) {
  EXPECT_EQ(FormatInt(123, 2), "?");
  EXPECT_EQ(FormatInt(123, 3), "123");
  EXPECT_EQ(FormatInt(-5, 6), "-5");
  EXPECT_EQ(FormatFixed(5, 6, 2), "5.00");
  EXPECT_EQ(FormatFixed(-12.346L, 6, 2), "-12.35");
  EXPECT_EQ(FormatFixed(12345.6L, 6, 2), "?");
  EXPECT_EQ(FormatSci(1234.5L, 10), "1.2345E+03");
  EXPECT_EQ(FormatSci(-1234.4L, 10), "-1.234E+03");
  EXPECT_EQ(FormatSci(2.5e-120L, 10), "2.500E-120");
  EXPECT_EQ(FormatSci(1.0L, 5), "?");
}

}  // namespace
}  // namespace voltrace::numeric
