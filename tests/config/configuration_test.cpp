#include "config/configuration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "numeric/real48.h"

namespace voltrace::config {
namespace {

TEST(Configuration, NumericDefaultsAreTheBuiltInValuesAtStoredPrecision) {
  const Configuration config;
  struct Case {
    NumericKey key;
    Extended expected;
  };
  const Case cases[] = {
      {NumericKey::kReferenceTemperature, 27}, {NumericKey::kSaturation, 1e-14L}, {NumericKey::kEmission, 1},
      {NumericKey::kBatcond, 1e5L},           {NumericKey::kTolAbsolute, 1e-9L}, {NumericKey::kTolFractional, 500},
      {NumericKey::kJLeak, 1e-8L},            {NumericKey::kGSurface, 1e-11L},   {NumericKey::kTenDegreeFactor, 4.5L},
      {NumericKey::kStartFrequency, 1000},    {NumericKey::kStopFrequency, 1e6L}, {NumericKey::kSpotFrequency, 1000},
      {NumericKey::kStartTime, -1e-6L},       {NumericKey::kStopTime, 1e-3L},    {NumericKey::kStepTime, 5e-6L},
  };
  for (const Case& c : cases) {
    const Extended value = config.numbers.Get(c.key);
    EXPECT_EQ(value, *numeric::RoundTo48(c.expected)) << static_cast<int>(c.key);
    // Held exactly as a Real48 holds it.
    EXPECT_EQ(*numeric::RoundTo48(value), value);
  }
  EXPECT_EQ(config.numbers.Batcond(), *numeric::RoundTo48(1e5L));
  EXPECT_EQ(config.numbers.GSurface(), *numeric::RoundTo48(1e-11L));
  EXPECT_EQ(config.ReferenceTemperature(), 27);
}

TEST(Configuration, NumericKeysCarryTheirStringNumbersInFileOrder) {
  const int expected[] = {157, 158, 159, 192, 193, 194, 204, 195, 197, 198, 199, 200, 201, 202, 203};
  ASSERT_EQ(std::size(expected), kNumericKeys.size());
  for (std::size_t i = 0; i < kNumericKeys.size(); ++i) {
    EXPECT_EQ(kNumericKeys[i].stringNumber, expected[i]);
    EXPECT_EQ(static_cast<std::size_t>(kNumericKeys[i].key), i);
  }
}

TEST(Configuration, SetRoundsToStoredPrecisionAndClampsOverflow) {
  NumericDefaults numbers;
  numbers.Set(NumericKey::kBatcond, 0.1L);
  EXPECT_EQ(numbers.Batcond(), *numeric::RoundTo48(0.1L));
  EXPECT_NE(numbers.Batcond(), 0.1L);
  numbers.Set(NumericKey::kStopTime, 1e300L);
  EXPECT_EQ(numbers.StopTime(), numeric::MaxReal48());
}

TEST(Configuration, PathsAndExtensions) {
  const Configuration config;
  const std::string current = NormalizePath(std::filesystem::current_path().string());
  for (const std::string* path : {&config.networksPath, &config.listsPath, &config.metafilesPath, &config.logsPath,
                                  &config.librariesPath, &config.generatorsPath}) {
    EXPECT_EQ(*path, current);
  }
  EXPECT_EQ(config.networkExtension, ".CMP");
  EXPECT_EQ(config.listExtension, ".LST");
  EXPECT_EQ(config.logExtension, ".LOG");
  EXPECT_EQ(config.metafileExtension, ".WMF");
  EXPECT_EQ(config.libraryExtension, ".LIB");
  EXPECT_EQ(config.generatorExtension, ".GEN");
}

TEST(Configuration, ResetForNewForgetsRememberedFiles) {
  Configuration config;
  config.networkFile = "AMP.CMP";
  config.lastListFile = "a.lst";
  config.lastMetafile = "b.wmf";
  config.lastLogFile = "c.log";
  config.networksPath = "/nets/";
  config.ResetForNew("Untitled");
  EXPECT_EQ(config.networkFile, "Untitled");
  EXPECT_TRUE(config.lastListFile.empty());
  EXPECT_TRUE(config.lastMetafile.empty());
  EXPECT_TRUE(config.lastLogFile.empty());
  EXPECT_EQ(config.networksPath, "/nets/");
}

TEST(NormalizePath, LeavesExactlyOneTrailingSeparator) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"/home/nets//", "/home/nets/"}, {"/home/nets", "/home/nets/"}, {"", "/"},
      {"/", "/"},                      {"///", "/"},                  {"nets/", "nets/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
}

TEST(PresentationDefaults, PenTableFontAndTabs) {
  const PresentationDefaults presentation;
  const PenColour expected[] = {{0, 0, 0},     {127, 0, 0},   {254, 0, 0},   {0, 0, 127},   {127, 0, 127},
                                {254, 0, 127}, {0, 0, 254},   {127, 0, 254}, {254, 0, 254}, {0, 90, 0}};
  for (int i = 0; i < kPenCount; ++i) EXPECT_EQ(presentation.pens[i], expected[i]) << "pen " << i + 1;
  for (std::int16_t width : presentation.tabWidths) EXPECT_EQ(width, 32);
  EXPECT_EQ(presentation.graphFont.height, -300);
  EXPECT_EQ(presentation.graphFont.weight, 400);
  EXPECT_EQ(presentation.graphFont.quality, 1);
  EXPECT_EQ(presentation.graphFont.pitchAndFamily, LogicalFont::kFamilySwiss);
  EXPECT_EQ(presentation.graphFont.faceName, "Arial");
  EXPECT_FALSE(presentation.graphFontColour.has_value());
  EXPECT_EQ(presentation.traceLabelMode, 4);
}

TEST(Configuration, KeywordOverridesIgnoreEmptyTextAndForeignTypes) {
  Configuration config;
  EXPECT_FALSE(config.TypeKeywordOverride(100).has_value());
  config.SetTypeKeywordOverride(100, "R");
  EXPECT_EQ(config.TypeKeywordOverride(100), "R");
  config.SetTypeKeywordOverride(100, "");
  EXPECT_FALSE(config.TypeKeywordOverride(100).has_value());
  config.SetTypeKeywordOverride(131, "Q");
  EXPECT_FALSE(config.TypeKeywordOverride(131).has_value());
  config.SetTypeKeywordOverride(130, "Call");
  EXPECT_EQ(config.typeKeywords[30], "Call");
}

}  // namespace
}  // namespace voltrace::config
