/*
 * Checks that a Configuration survives being saved to an INI file and read back, and that bad
 * input leaves built-in values in place. Key names come from the string table through TableText,
 * which the tests pass to the reading and writing functions. Some tests go through a real file
 * with SaveConfiguration and LoadConfiguration; others parse text into an IniFile and call
 * ReadConfiguration, whose result lists the refused settings. A default-constructed Configuration
 * serves as the reference for what must stay when a setting is missing or refused.
 */
#include "config/configuration_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The key names are the string table's texts. The table's rows are constant data in its header, so the
// configuration tests read them without linking the circuit library.
#include "circuit/string_table.h"
#include "numeric/eng_notation.h"
#include "temp_folder.h"

namespace voltrace::config {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// An unknown number gives an empty view, not a failure. The refusal tests rely on this to notice a
// reason that has no text in the table.
std::string_view TableText(int number) {
  for (const circuit::StringEntry& entry : circuit::kStringEntries) {
    if (entry.number == number) return entry.text;
  }
  return {};
}

// EXPECT is used because the fatal ASSERT macros need a function returning void. The list of
// refusals is dropped, so tests that care about it call ReadConfiguration themselves.
Configuration Read(const std::string& text) {
  IniFile ini;
  EXPECT_EQ(ini.Parse(text), IniFileStatus::kRead);
  Configuration config;
  ReadConfiguration(ini, "Voltrace", TableText, config);
  return config;
}

// Every setting the INI file holds.
void ExpectSameSettings(const Configuration& actual, const Configuration& expected) {
  for (int kind = 0; kind < kPathKindCount; ++kind) {
    EXPECT_EQ(actual.Path(static_cast<PathKind>(kind)), expected.Path(static_cast<PathKind>(kind))) << "path " << kind;
  }
  // Seven characters of engineering notation hold five or six digits; reading them back rounds once more to
  // the 40-bit stored mantissa.
  for (const NumericKeyInfo& info : kNumericKeys) {
    const Extended want = expected.numbers.Get(info.key);
    // The tolerance is relative: a value of 1e6 may be off by 1e-5. Rounding to 40 bits costs
    // about 1e-12 of the value, well inside this. An expected value of 0 leaves no tolerance and
    // must match exactly.
    EXPECT_NEAR(static_cast<double>(actual.numbers.Get(info.key)), static_cast<double>(want),
                std::abs(static_cast<double>(want)) * 1e-11)
        << TableText(info.stringNumber);
  }
  EXPECT_EQ(actual.presentation.pens, expected.presentation.pens);
  EXPECT_EQ(actual.presentation.tabWidths, expected.presentation.tabWidths);
  EXPECT_EQ(actual.typeKeywords, expected.typeKeywords);
  EXPECT_EQ(actual.presentation.traceLabelMode, expected.presentation.traceLabelMode);
  EXPECT_EQ(actual.framePlacement, expected.framePlacement);
}

// The six texts all differ, so two paths saved under each other's keys would show up.
void SetPaths(Configuration& config) {
  config.networksPath = "/n/";
  config.librariesPath = "/l/";
  config.generatorsPath = "/g/";
  config.listsPath = "/li/";
  config.metafilesPath = "/m/";
  config.logsPath = "/lo/";
}

TEST(ConfigurationFile, FullConfigurationRoundTrips) {
  Configuration config;
  config.networksPath = "/home/user/circuits/";
  config.librariesPath = "/usr/share/voltrace/libraries/";
  config.generatorsPath = "relative/gens/";
  config.listsPath = "/tmp/lists/";
  config.metafilesPath = "/";
  config.logsPath = "/home/user/logs with blanks/";
  // Values that seven characters of engineering notation hold.
  const Extended values[kNumericKeyCount] = {25,  2e-14L, 1.5,    2e5L, 2e-9L,  400,    2e-8L, 2.5e-11L,
                                             3.5, 2500,   2.25e6, 3000, -2e-6L, 2e-3L,  1e-5L};
  // Values are paired with keys by position. Each must also pass the range and span checks on
  // reading, or it would be refused and come back as the built-in value.
  for (int i = 0; i < kNumericKeyCount; ++i) config.numbers.Set(kNumericKeys[i].key, values[i]);
  // The last pen, n = 9, gets 225, 246 and 81, so each component fits a byte. No two pens are
  // alike, which would expose a mix-up of pens or of colours.
  for (int n = 0; n < kPenCount; ++n) {
    config.presentation.pens[n] = PenColour{static_cast<std::uint8_t>(n * 25), static_cast<std::uint8_t>(255 - n),
                                            static_cast<std::uint8_t>(n * n)};
  }
  // The widths run from 1 to 73. They must stay within three digits, since a wider one is saved as
  // "?" and would not come back.
  for (int n = 0; n < kTabWidthCount; ++n) config.presentation.tabWidths[n] = static_cast<std::int16_t>(8 * n + 1);
  // The keyword numbers run from 100, Resistor, to 130, X, so the overrides cover both ends and
  // one between.
  config.SetTypeKeywordOverride(100, "Res");
  config.SetTypeKeywordOverride(123, ".MOD");
  config.SetTypeKeywordOverride(130, "Call");
  config.presentation.traceLabelMode = -1234;
  config.framePlacement = FramePlacement{-1280, 24, 1024, 700, true};

  TempFolder folder;
  const fs::path file = folder.Path() / "voltrace.ini";
  ASSERT_TRUE(SaveConfiguration(file, "Voltrace", TableText, config));
  // Reading into a fresh object matters: a setting that was not read would show its built-in value
  // and not the one saved.
  Configuration read;
  EXPECT_EQ(LoadConfiguration(file, "Voltrace", TableText, read), IniFileStatus::kRead);
  ExpectSameSettings(read, config);
  // Writing what was read gives the same file.
  const std::string first = ReadBytes(file);
  // The second save goes onto the existing file, so this also shows that keys are replaced where
  // they stand and not added again, and that the rounded numbers print as the same text.
  ASSERT_TRUE(SaveConfiguration(file, "Voltrace", TableText, read));
  EXPECT_EQ(ReadBytes(file), first);
}

TEST(ConfigurationFile, FreshFileIsWrittenInTheWritingOrder) {
  Configuration config;
  SetPaths(config);
  config.numbers.Set(NumericKey::kStartFrequency, 1e4L);
  config.presentation.pens[9] = PenColour{1, 2, 3};
  config.presentation.tabWidths[2] = 1000;
  config.SetTypeKeywordOverride(100, "Res");
  config.presentation.traceLabelMode = 0;

  TempFolder folder;
  const fs::path file = folder.Path() / "voltrace.ini";
  ASSERT_TRUE(SaveConfiguration(file, "VOLTRACE", TableText, config));
  // The whole file is compared, so the order of the groups and the format are both fixed here.
  // Each number fills seven characters, counting sign, point and scale letter, as in 27.0000,
  // 10.000f and -1.000u. Keywords without an override are written with their default name. There
  // are no Frame keys because no placement was set.
  EXPECT_EQ(ReadBytes(file),
            "[VOLTRACE]\n"
            "Nets=/n/\n"
            "Libs=/l/\n"
            "Logs=/lo/\n"
            "Lists=/li/\n"
            "Gens=/g/\n"
            "Mets=/m/\n"
            "Reference Temperature=27.0000\n"
            "Saturation=10.000f\n"
            "Emission=1.00000\n"
            "Batcond=100.00k\n"
            "TolAbsolute=1.0000n\n"
            "TolFractional=500.000\n"
            "JLeak=10.000n\n"
            "GSurface=10.000p\n"
            "Ten degree factor=4.50000\n"
            "Start Frequency=10.000k\n"
            "Stop Frequency=1.0000M\n"
            "Spot Freqency=1.0000k\n"
            "Start Time=-1.000u\n"
            "Stop Time=1.0000m\n"
            "Step Time=5.0000u\n"
            "Pen1(Red)=0\n"
            "Pen1(Green)=0\n"
            "Pen1(Blue)=0\n"
            "Pen2(Red)=127\n"
            "Pen2(Green)=0\n"
            "Pen2(Blue)=0\n"
            "Pen3(Red)=254\n"
            "Pen3(Green)=0\n"
            "Pen3(Blue)=0\n"
            "Pen4(Red)=0\n"
            "Pen4(Green)=0\n"
            "Pen4(Blue)=127\n"
            "Pen5(Red)=127\n"
            "Pen5(Green)=0\n"
            "Pen5(Blue)=127\n"
            "Pen6(Red)=254\n"
            "Pen6(Green)=0\n"
            "Pen6(Blue)=127\n"
            "Pen7(Red)=0\n"
            "Pen7(Green)=0\n"
            "Pen7(Blue)=254\n"
            "Pen8(Red)=127\n"
            "Pen8(Green)=0\n"
            "Pen8(Blue)=254\n"
            "Pen9(Red)=254\n"
            "Pen9(Green)=0\n"
            "Pen9(Blue)=254\n"
            "Pen10(Red)=1\n"
            "Pen10(Green)=2\n"
            "Pen10(Blue)=3\n"
            "TabDelta1=32\n"
            "TabDelta2=32\n"
            "TabDelta3=?\n"
            "TabDelta4=32\n"
            "TabDelta5=32\n"
            "TabDelta6=32\n"
            "TabDelta7=32\n"
            "TabDelta8=32\n"
            "TabDelta9=32\n"
            "TabDelta10=32\n"
            "Resistor=Res\n"
            "Conductance=Conductance\n"
            "CVSource=CVSource\n"
            "CCSource=CCSource\n"
            "Capacitor=Capacitor\n"
            "Inductor=Inductor\n"
            "Zener=Zener\n"
            "Diode=Diode\n"
            "VCCS=VCCS\n"
            "Switch=Switch\n"
            "SquareLaw=SquareLaw\n"
            "ArbGen=ArbGen\n"
            "Library=Library\n"
            "VGen=VGen\n"
            "IGen=IGen\n"
            "Rem=Rem\n"
            "VCVS=VCVS\n"
            "DelVCVS=DelVCVS\n"
            "CCCS=CCCS\n"
            "CCVS=CCVS\n"
            "DelVCCS=DelVCCS\n"
            "DelSwitch=DelSwitch\n"
            "Line=Line\n"
            ".Model=.Model\n"
            "DelCCCS=DelCCCS\n"
            "DelCCVS=DelCCVS\n"
            "BJT=BJT\n"
            "SpDiode=SpDiode\n"
            "JFET=JFET\n"
            ".SUBCKT=.SUBCKT\n"
            "X=X\n"
            "Trace Labelling=0\n");

  // A tab width too wide for its three digits went out as "?", which reads back as 0.
  Configuration read;
  // The section was written as VOLTRACE and is asked for as voltrace, so the name has to match
  // without regard to case.
  ASSERT_EQ(LoadConfiguration(file, "voltrace", TableText, read), IniFileStatus::kRead);
  EXPECT_EQ(read.presentation.tabWidths[2], 0);
  EXPECT_EQ(read.numbers.StartFrequency(), 10000);
  EXPECT_EQ(read.presentation.pens[9], (PenColour{1, 2, 3}));
}

TEST(ConfigurationFile, ExistingFileKeepsItsOrderAndWhatElseItHolds) {
  TempFolder folder;
  const fs::path file = folder.Path() / "voltrace.ini";
  // The file uses its own case for the section and two known keys, and holds a foreign section, an
  // unknown key and a comment. A save must update the known keys and leave the rest as it was.
  WriteBytes(file,
             "[Other]\n"
             "Dir=/elsewhere/\n"
             "[voltrace]\n"
             "; hand-edited\n"
             "trace labelling=1\n"
             "MYSETTING=kept\n"
             "NETS=/old/\n");
  Configuration config;
  SetPaths(config);
  ASSERT_TRUE(SaveConfiguration(file, "Voltrace", TableText, config));
  IniFile ini;
  ASSERT_EQ(ini.Load(file), IniFileStatus::kRead);
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Other", "voltrace"}));
  EXPECT_EQ(ini.Find("Other", "Dir"), "/elsewhere/");
  const std::vector<std::string> keys = ini.KeyNames("Voltrace");
  // A save writes 93 keys: 6 paths, 15 numbers, 30 pen colours, 10 tab widths, 31 keywords and
  // Trace Labelling. Nets and Trace Labelling are already in the file, so 91 new keys join the 3
  // present, which makes 94. The sum leaves Trace Labelling out and takes 1 off for Nets.
  ASSERT_EQ(keys.size(), 3u + 6 + 15 + 30 + 10 + 31 - 1);
  EXPECT_EQ(keys[0], "trace labelling");
  EXPECT_EQ(keys[1], "MYSETTING");
  EXPECT_EQ(keys[2], "NETS");
  // Nets comes first in the writing order but was updated in place, so Libs is the first key to be
  // added.
  EXPECT_EQ(keys[3], "Libs");
  // The built-in mode, 4, has replaced the 1 from the file, under the key as the file spells it.
  EXPECT_EQ(ini.Find("Voltrace", "Trace Labelling"), "4");
  EXPECT_EQ(ini.Find("Voltrace", "Nets"), "/n/");
  EXPECT_EQ(ini.Find("Voltrace", "MySetting"), "kept");
  EXPECT_NE(ReadBytes(file).find("; hand-edited\n"), std::string::npos);
}

TEST(ConfigurationFile, KeysAndSectionAreReadInAnyCase) {
  const Configuration config = Read(
      "[vOlTrAcE]\n"
      "nets=/x\n"
      "LIBS=/y//\n"
      "START FREQUENCY=10k\n"
      "spot freqency=2k\n"
      "pen1(RED)=5\n"
      "TABDELTA2=8\n"
      "resistor=Res\n"
      "TRACE LABELLING=0\n");
  // Paths are brought to a single final slash on reading, whether the file gives none or two.
  EXPECT_EQ(config.networksPath, "/x/");
  EXPECT_EQ(config.librariesPath, "/y/");
  EXPECT_EQ(config.numbers.StartFrequency(), 10000);
  EXPECT_EQ(config.numbers.SpotFrequency(), 2000);
  // Keys count from 1 and the arrays from 0, so Pen1 is pens[0] and TabDelta2 is tabWidths[1].
  EXPECT_EQ(config.presentation.pens[0].red, 5);
  EXPECT_EQ(config.presentation.tabWidths[1], 8);
  EXPECT_EQ(config.TypeKeywordOverride(100), "Res");
  EXPECT_EQ(config.presentation.traceLabelMode, 0);
}

TEST(ConfigurationFile, MissingOrUnreadableFileLeavesTheBuiltInValues) {
  TempFolder folder;
  const Configuration builtIn;
  std::vector<int> positions;
  Configuration config;
  EXPECT_EQ(LoadConfiguration(folder.Path() / "absent.ini", "Voltrace", TableText, config,
                              [&](int position) { positions.push_back(position); }),
            IniFileStatus::kMissing);
  ExpectSameSettings(config, builtIn);
  // The meter runs from 0 to the end of its range in single steps.
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.front(), 0);
  EXPECT_EQ(positions.back(), kConfigurationProgressEnd);
  // A repeated position is accepted, a skipped one is not.
  for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_LE(positions[i] - positions[i - 1], 1);

  const fs::path binary = folder.Path() / "binary.ini";
  // The file starts with a valid section and path, so the test shows that nothing at all is taken
  // from a file judged not to be text.
  std::string bytes = "[Voltrace]\nNets=/x/\n";
  // Since 31 is odd, the low byte of i * 31 goes through all 256 values, twice in 512 steps. The
  // zero byte comes first, at i = 0.
  for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>(i * 31));
  WriteBytes(binary, bytes);
  Configuration fromBinary;
  EXPECT_EQ(LoadConfiguration(binary, "Voltrace", TableText, fromBinary), IniFileStatus::kNotText);
  ExpectSameSettings(fromBinary, builtIn);
}

TEST(ConfigurationFile, MalformedFileReadsWhatIsGoodAndKeepsDefaultsForTheRest) {
  // With the key and the slashes the line is seven characters over the limit. It must be dropped
  // whole, because a cut line would set a wrong path.
  const std::string longLine = "Libs=/" + std::string(IniFile::kMaxLineLength, 'l') + "/";
  // Bad lines do not make the parse fail: Read still expects kRead. The text mixes keys outside
  // the section, a key without "=", a repeated key, an overlong line, a control character, an
  // empty key and a header without its closing bracket.
  const Configuration config = Read(
      "garbage before any section\n"
      "Nets=/orphan/\n"
      "[]\n"
      "Gens=/nameless/\n"
      "[Voltrace]\n"
      "Start Frequency\n"
      "Stop Frequency=2M\n"
      "Stop Frequency=3M\n" +
      longLine +
      "\n"
      "Pen1(Red)=9\x01\n"
      "=5\n"
      "[Voltrace\n"
      "Emission=2\n"
      "[Voltrace]\n"
      "Batcond=1\n");
  const Configuration builtIn;
  EXPECT_EQ(config.networksPath, builtIn.networksPath);
  EXPECT_EQ(config.generatorsPath, builtIn.generatorsPath);
  EXPECT_EQ(config.librariesPath, builtIn.librariesPath);
  EXPECT_EQ(config.numbers.StartFrequency(), builtIn.numbers.StartFrequency());
  // Of two entries with the same key the first counts, so this is 2M and not 3M.
  EXPECT_EQ(config.numbers.StopFrequency(), 2e6L);
  EXPECT_EQ(config.presentation.pens[0], builtIn.presentation.pens[0]);
  // Emission=2 is a valid setting, so the built-in value here means that the unclosed header ended
  // the section and the key no longer belonged to it.
  EXPECT_EQ(config.numbers.Emission(), builtIn.numbers.Emission());
  // A second section of the same name is not read.
  EXPECT_EQ(config.numbers.Batcond(), builtIn.numbers.Batcond());
}

TEST(ConfigurationFile, ValuesOutOfRangeAreRefused) {
  using Setting = long double (*)(const Configuration&);
  // Lambdas without captures convert to plain function pointers, so one table can hold settings of
  // different types. Each is returned as long double to be compared alike.
  const Setting startFrequency = [](const Configuration& c) -> long double { return c.numbers.StartFrequency(); };
  const Setting stopFrequency = [](const Configuration& c) -> long double { return c.numbers.StopFrequency(); };
  const Setting pen2Red = [](const Configuration& c) -> long double { return c.presentation.pens[1].red; };
  const Setting tab1 = [](const Configuration& c) -> long double { return c.presentation.tabWidths[0]; };
  const Setting labels = [](const Configuration& c) -> long double { return c.presentation.traceLabelMode; };
  struct Case {
    const char* line;
    Setting setting;
    std::optional<long double> expected;  // none: refused, the built-in value stays
  };
  // Limits are tried on both sides: 255 and 256 for a pen, 32767 and 32768 for a tab width, 1e15
  // and 2e15 for a frequency. Text that is no number is refused for a frequency but reads as 0 for
  // a pen. A tab width of "?" also reads as 0, which matches what a save writes for a width that
  // does not fit.
  const Case cases[] = {
      {"Start Frequency=10k", startFrequency, 10000},
      {"Stop Frequency=1e15", stopFrequency, 1e15L},
      {"Stop Frequency=2e15", stopFrequency, std::nullopt},
      {"Start Frequency=-1.1e15", startFrequency, std::nullopt},
      {"Start Frequency=ten", startFrequency, std::nullopt},
      {"Start Frequency=", startFrequency, std::nullopt},
      {"Pen2(Red)=255", pen2Red, 255},
      {"Pen2(Red)=256", pen2Red, std::nullopt},
      {"Pen2(Red)=-1", pen2Red, std::nullopt},
      {"Pen2(Red)=", pen2Red, std::nullopt},
      {"Pen2(Red)=red", pen2Red, 0},  // not a number: 0, as the profile rules read it
      {"TabDelta1=32767", tab1, 32767},
      {"TabDelta1=32768", tab1, std::nullopt},
      {"TabDelta1=-4", tab1, std::nullopt},
      {"TabDelta1=?", tab1, 0},
      {"TabDelta1=99999999999999", tab1, std::nullopt},
      {"Trace Labelling=-32768", labels, -32768},
      {"Trace Labelling=32768", labels, std::nullopt},
  };
  const Configuration builtIn;
  for (const Case& c : cases) {
    const Configuration config = Read(std::string("[Voltrace]\n") + c.line + "\n");
    // A refused line is compared with the same setting of the built-in configuration, so the table
    // needs no copies of the default values.
    EXPECT_EQ(c.setting(config), c.expected.value_or(c.setting(builtIn))) << c.line;
  }
}

TEST(ConfigurationFile, FramePlacementIsTakenWholeOrRefused) {
  struct Case {
    const char* lines;
    std::optional<FramePlacement> expected;
    // Counts refused keys, not placements. With Frame Top missing, the three keys given are all
    // refused; with one bad value among four, only that key is, though the placement is dropped
    // either way.
    std::size_t refused;
  };
  // Negative positions are allowed, as a frame may lie left of or above the origin, but a width of
  // 0 is not. Frame Maximised may be left out and then means false.
  const Case cases[] = {
      {"", std::nullopt, 0},
      {"Frame Left=10\nFrame Top=-20\nFrame Width=640\nFrame Height=480\n", FramePlacement{10, -20, 640, 480, false}, 0},
      {"Frame Left=0\nFrame Top=0\nFrame Width=1\nFrame Height=1\nFrame Maximised=1\n",
       FramePlacement{0, 0, 1, 1, true}, 0},
      // A placement given in part would put the frame somewhere nobody chose.
      {"Frame Left=10\nFrame Width=640\nFrame Height=480\n", std::nullopt, 3},
      {"Frame Left=10\nFrame Top=20\nFrame Width=0\nFrame Height=480\n", std::nullopt, 1},
      {"Frame Left=10\nFrame Top=20\nFrame Width=640\nFrame Height=?\n", std::nullopt, 1},
      {"Frame Left=40000\nFrame Top=20\nFrame Width=640\nFrame Height=480\n", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ASSERT_EQ(ini.Parse(std::string("[Voltrace]\n") + c.lines), IniFileStatus::kRead);
    Configuration config;
    const std::vector<RefusedSetting> refused = ReadConfiguration(ini, "Voltrace", TableText, config);
    EXPECT_EQ(config.framePlacement, c.expected) << c.lines;
    EXPECT_EQ(refused.size(), c.refused) << c.lines;
    // The reason is a number in the string table, so it must lead to a text that can be shown.
    for (const RefusedSetting& setting : refused) EXPECT_FALSE(TableText(setting.reason).empty()) << c.lines;
  }
}

TEST(ConfigurationFile, NumbersOutsideTheirPhysicalRangeAreRefusedAndNamed) {
  struct Case {
    const char* lines;
    // An empty list means that the lines must be accepted in full.
    std::vector<std::string> refusedKeys;  // in the order they are reported
    int reason = 0;                        // of the first refusal
  };
  // Span checks use built-in values for keys the file leaves out, and only keys in the file are
  // reported. Start Frequency=2M fails alone against the built-in stop of 1M, but passes with a
  // stop of 3M. Time starts at -1u, so Stop Time=10u spans 11u: the built-in step of 5u gives 2.2
  // steps and is refused, 1u gives 11 and passes, and 3u gives about 3.7, which names both keys,
  // Step Time first.
  const std::vector<Case> cases = {
      {"Reference Temperature=-1e15", {"Reference Temperature"}, 1246},
      {"Reference Temperature=-273", {"Reference Temperature"}, 1246},
      {"Reference Temperature=-272", {}},
      {"Reference Temperature=5000", {}},
      {"Reference Temperature=5001", {"Reference Temperature"}, 1246},
      {"Reference Temperature=hot", {"Reference Temperature"}, 1245},
      {"Saturation=0", {"Saturation"}, 1247},
      {"Saturation=0.1f", {}},
      {"Emission=0", {"Emission"}, 1248},
      {"Emission=2", {}},
      {"Batcond=0", {"Batcond"}, 1249},
      {"Batcond=999", {"Batcond"}, 1249},
      {"Batcond=1k", {}},
      {"Batcond=2G", {"Batcond"}, 1249},
      {"TolAbsolute=0", {"TolAbsolute"}, 1250},
      {"TolFractional=0.5", {"TolFractional"}, 1251},
      {"TolFractional=1k", {}},
      {"JLeak=0\nGSurface=-1p", {"JLeak", "GSurface"}, 1252},
      {"GSurface=1p", {}},
      {"Ten degree factor=0.5", {"Ten degree factor"}, 1253},
      {"Start Frequency=-1", {"Start Frequency"}, 1254},
      {"Spot Freqency=0", {"Spot Freqency"}, 1254},
      // Spans: stop above start, and at least five steps in the time span.
      {"Start Frequency=2M", {"Start Frequency"}, 1255},
      {"Start Frequency=2M\nStop Frequency=3M", {}},
      {"Start Frequency=3M\nStop Frequency=2M", {"Start Frequency", "Stop Frequency"}, 1255},
      {"Stop Time=-2u", {"Stop Time"}, 1256},
      {"Step Time=1", {"Step Time"}, 1257},
      {"Stop Time=10u", {"Stop Time"}, 1257},
      {"Stop Time=10u\nStep Time=1u", {}},
      {"Stop Time=10u\nStep Time=3u", {"Step Time", "Stop Time"}, 1257},
      {"Pen1(Red)=300\nTabDelta2=-1", {"Pen1(Red)", "TabDelta2"}, 1258},
  };
  const Configuration builtIn;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    IniFile ini;
    ASSERT_EQ(ini.Parse(std::string("[Voltrace]\n") + c.lines + "\n"), IniFileStatus::kRead);
    Configuration config;
    const std::vector<RefusedSetting> refused = ReadConfiguration(ini, "Voltrace", TableText, config);
    std::vector<std::string> keys;
    for (const RefusedSetting& setting : refused) {
      keys.push_back(setting.key);
      // Key and value must come back just as the file has them, so that a user can find the line.
      // A value that had been converted and printed again would not be found in the text.
      EXPECT_NE(std::string(c.lines).find(setting.key + "=" + setting.value), std::string::npos) << setting.key;
      EXPECT_FALSE(TableText(setting.reason).empty()) << setting.reason;
    }
    EXPECT_EQ(keys, c.refusedKeys);
    // A failed EXPECT does not stop the test, so the list may be empty here and refused[0] must be
    // guarded.
    if (!refused.empty()) {
      EXPECT_EQ(refused[0].reason, c.reason);
    }
    // A refused key keeps its built-in value.
    for (const NumericKeyInfo& info : kNumericKeys) {
      const std::string key(TableText(info.stringNumber));
      // Pen and tab keys are not among the numeric keys, so they are never found here and only
      // numbers are compared.
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
        EXPECT_EQ(config.numbers.Get(info.key), builtIn.numbers.Get(info.key)) << key;
      }
    }
  }

  IniFile ini;
  ASSERT_EQ(ini.Parse("[Voltrace]\nBatcond=0\n"), IniFileStatus::kRead);
  Configuration config;
  const std::vector<RefusedSetting> refused = ReadConfiguration(ini, "Voltrace", TableText, config);
  ASSERT_EQ(refused.size(), 1u);
  // The message is built from the key, the value as read and the table's text for the reason, so
  // rewording that text means changing this expectation too.
  EXPECT_EQ(DescribeRefusal(refused[0], TableText),
            "Setting refused, the built-in value stays: Batcond=0: Batcond must lie from 1e3 to 1e9 S: below it a "
            "voltage source sags under its load, above it swamps the other conductances.");
}

TEST(ConfigurationFile, PathsAndKeywordsThatCannotServeAreRefused) {
  struct Case {
    const char* value;
    std::optional<std::string> keyword;  // none: the default keyword stays
  };
  // A keyword equal to the default is not stored as an override. This matters because a save
  // writes default names too, as in "Diode=Diode", and reading them must not create overrides. The
  // comparison respects case, so RESISTOR is kept. Empty keywords and those with a blank, comma,
  // bracket or semicolon are refused.
  const Case cases[] = {
      {"Res", "Res"},   {"Resistor", std::nullopt},  {"RESISTOR", "RESISTOR"}, {"", std::nullopt},
      {"R 1", std::nullopt}, {"R,1", std::nullopt},  {"R(1)", std::nullopt},   {"R;", std::nullopt},
  };
  for (const Case& c : cases) {
    const Configuration config = Read(std::string("[Voltrace]\nResistor=") + c.value + "\n");
    EXPECT_EQ(config.TypeKeywordOverride(100), c.keyword) << c.value;
  }
  // The limit itself is still allowed; one character more is refused and not cut short.
  EXPECT_EQ(Read("[Voltrace]\nX=" + std::string(kMaxKeywordLength, 'x') + "\n").TypeKeywordOverride(130),
            std::string(kMaxKeywordLength, 'x'));
  EXPECT_EQ(Read("[Voltrace]\nX=" + std::string(kMaxKeywordLength + 1, 'x') + "\n").TypeKeywordOverride(130),
            std::nullopt);

  const Configuration builtIn;
  // An empty path in the file is refused, whereas ApplyPathTexts turns an empty text into "/".
  EXPECT_EQ(Read("[Voltrace]\nNets=\n").networksPath, builtIn.networksPath);
  EXPECT_EQ(Read("[Voltrace]\nNets=/" + std::string(5000, 'n') + "\n").networksPath, builtIn.networksPath);
  EXPECT_EQ(Read("[Voltrace]\nNets=/\n").networksPath, "/");
  EXPECT_EQ(Read("[Voltrace]\nMets=pictures\n").metafilesPath, "pictures/");
}

TEST(ConfigurationFile, PathThatTheFileCannotHoldFailsTheSaveButNotTheOtherKeys) {
  Configuration config;
  SetPaths(config);
  // A line break inside the value would split the entry into two lines of the file.
  config.listsPath = "/li\nst/";
  IniFile ini;
  // The result reports the failure, yet writing goes on: Mets follows Lists in the writing order
  // and Trace Labelling comes last, and both must be there.
  EXPECT_FALSE(WriteConfiguration(config, "Voltrace", TableText, ini));
  EXPECT_EQ(ini.Find("Voltrace", "Lists"), std::nullopt);
  EXPECT_EQ(ini.Find("Voltrace", "Mets"), "/m/");
  EXPECT_EQ(ini.Find("Voltrace", "Trace Labelling"), "4");
}

TEST(Configuration, RememberFileTakesFolderNameAndExtension) {
  Configuration config;
  // The folder keeps its final slash, and the extension keeps its dot and its case.
  config.RememberFile(RememberedKind::kNetwork, "/home/me/amps/Amp.Cir");
  EXPECT_EQ(config.networksPath, "/home/me/amps/");
  EXPECT_EQ(config.networkFile, "Amp.Cir");
  EXPECT_EQ(config.networkExtension, ".Cir");

  const std::string lists = config.listsPath;
  // A bare name has neither folder nor extension, so the lists path and the extension .LST stay as
  // they were. Each kind has its own fields, so the network file remembered above must not change.
  config.RememberFile(RememberedKind::kList, "notes");
  EXPECT_EQ(config.listsPath, lists);
  EXPECT_EQ(config.lastListFile, "notes");
  EXPECT_EQ(config.listExtension, ".LST");
  EXPECT_EQ(config.networkFile, "Amp.Cir");
}

}  // namespace
}  // namespace voltrace::config
