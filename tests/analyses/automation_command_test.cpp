#include <gtest/gtest.h>

#include <string>

#include "analyses/automation_command.h"
#include "analyses/workspace.h"

namespace voltrace::analyses {
namespace {

using Kind = AutomationCommand::Kind;
using circuit::NetworkOption;

struct PostCase {
  const char* text;
  int post;
};

TEST(AutomationCommand, PostsTheMenuCommandWhateverTheCaseAndTrailingText) {
  const PostCase cases[] = {
      {"[FrequencyResponse]", 301},  {"[frequencyresponse]", 301},       {"[FREQUENCYRESPONSE] and more", 301},
      {"[ImpedanceResponse]", 302},  {"[TransientResponse]", 306},       {"[DCQuiescent]", 305},
      {"[QuiescentSweep]", 309},     {"[Fourier]", 307},                 {"[SpotPhasor]", 303},
      {"[PhasorSweep]", 310},        {"[SpotImpedance]", 304},           {"[ImpedanceSweep]", 311},
      {"[CloseAll]", 611},           {"[IconiseAll]", 612},              {"[RestoreAll]", 613},
      {"[EnterHelpMode]", 703},      {"[ExitHelpMode]", 704},            {"[Tile]", 24336},
      {"[Cascade]", 24337},          {"[Explode]", 204},                 {"[Implode]", 209},
      {"[TidyEditor]", 109},         {"[DialogGens]", 505},              {"[DialogProbes]", 504},
      {"[DialogColours]", 608},      {"[DialogTolerance]", 308},         {"[DialogdBRef]", 407},
      {"[DialogTimes]", 501},        {"[DialogFreqs]", 401},             {"[DialogOpen]", 102},
      {"[DialogScale]", 606},
  };
  for (const PostCase& c : cases) {
    const AutomationCommand command = ParseAutomationCommand(c.text);
    EXPECT_EQ(command.kind, Kind::kPost) << c.text;
    EXPECT_EQ(command.post, c.post) << c.text;
    EXPECT_FALSE(command.flag) << c.text;
    EXPECT_FALSE(command.traceLabelMode) << c.text;
  }
}

struct FlagCase {
  const char* text;
  NetworkOption flag;
  bool before;  // the value set before the toggle is posted
  int post;
};

TEST(AutomationCommand, SetAndClearFormsLeaveTheOppositeValueForTheirToggle) {
  const FlagCase cases[] = {
      {"[SetLogFreq]", NetworkOption::kLogFrequency, false, 408},
      {"[ClearLogFreq]", NetworkOption::kLogFrequency, true, 408},
      {"[SetdBs]", NetworkOption::kDbPlot, false, 406},
      {"[CleardBs]", NetworkOption::kDbPlot, true, 406},
      {"[SetPhase]", NetworkOption::kPhasePlot, false, 409},
      {"[ClearRealImaginary]", NetworkOption::kRealImaginary, true, 414},
      {"[SetGroupDelay]", NetworkOption::kGroupDelay, false, 416},
      {"[ClearHanning]", NetworkOption::kHanning, true, 410},
      {"[SetNegativeFreq]", NetworkOption::kNegativeFrequencies, false, 411},
      {"[ClearAutoDispersion]", NetworkOption::kAutoDispersion, true, 412},
      {"[SetPrecharge]", NetworkOption::kPrecharge, false, 507},
      {"[ClearLines]", NetworkOption::kLinesToOrigin, true, 413},
      {"[SetGrid]", NetworkOption::kGraphGrid, false, 601},
      {"[ClearThick]", NetworkOption::kThickTrace, true, 609},
      {"[SetComplexPlane]", NetworkOption::kComplexPlane, false, 415},
  };
  for (const FlagCase& c : cases) {
    const AutomationCommand command = ParseAutomationCommand(c.text);
    EXPECT_EQ(command.kind, Kind::kPost) << c.text;
    ASSERT_TRUE(command.flag) << c.text;
    EXPECT_EQ(*command.flag, c.flag) << c.text;
    EXPECT_EQ(command.flagValue, c.before) << c.text;
    EXPECT_EQ(command.post, c.post) << c.text;
  }

  const AutomationCommand setIds = ParseAutomationCommand("[SetTraceIds]");
  EXPECT_EQ(setIds.post, 610);
  EXPECT_EQ(setIds.traceLabelMode, std::optional<std::int16_t>(0));
  EXPECT_EQ(ParseAutomationCommand("[ClearTraceIds]").traceLabelMode, std::optional<std::int16_t>(4));

  const AutomationCommand extendible = ParseAutomationCommand("[SetExtendible]");
  EXPECT_EQ(extendible.kind, Kind::kSetExtendible);
  EXPECT_EQ(extendible.post, 0);
  EXPECT_TRUE(extendible.flagValue);
  EXPECT_FALSE(ParseAutomationCommand("[ClearExtendible]").flagValue);
}

struct ArgumentCase {
  const char* text;
  Kind kind;
  const char* argument;  // null: not processed
};

TEST(AutomationCommand, FileArgumentsAreTheTextInsideTheParenthesesOrTheQuotes) {
  const ArgumentCase cases[] = {
      {"[Load(AMP)]", Kind::kLoad, "AMP"},
      {"[load(\"/nets/AMP\")]", Kind::kLoad, "/nets/AMP"},
      {"[Load(  \"my amp.cmp\" )]", Kind::kLoad, "my amp.cmp"},
      {"[Load(a(b)c)]", Kind::kLoad, "a(b)c"},
      {"[Load(\"x)]", Kind::kLoad, "\"x"},  // one quote is not a quoted name
      {"[Load()]", Kind::kLoad, nullptr},
      {"[Load(\"\")]", Kind::kLoad, nullptr},
      {"[Load(AMP", Kind::kLoad, nullptr},
      {"[Load)(", Kind::kLoad, nullptr},
      {"[Import(list.txt)]", Kind::kImport, "list.txt"},
      {"[ImportFFT(wave)]", Kind::kImportFourier, "wave"},
  };
  for (const ArgumentCase& c : cases) {
    const AutomationCommand command = ParseAutomationCommand(c.text);
    if (!c.argument) {
      EXPECT_EQ(command.kind, Kind::kNotProcessed) << c.text;
      continue;
    }
    EXPECT_EQ(command.kind, c.kind) << c.text;
    EXPECT_EQ(command.argument, c.argument) << c.text;
  }
}

TEST(AutomationCommand, HelpTakesADecimalContextOfZeroOrMore) {
  EXPECT_EQ(ParseAutomationCommand("[Help(305)]").helpContext, 305);
  EXPECT_EQ(ParseAutomationCommand("[Help(0)]").kind, Kind::kHelp);
  EXPECT_EQ(ParseAutomationCommand("[Help( 24000 )]").helpContext, 24000);
  for (const char* bad : {"[Help(-1)]", "[Help(abc)]", "[Help(12x)]", "[Help()]", "[Help(99999999999)]", "[Help(3"}) {
    EXPECT_EQ(ParseAutomationCommand(bad).kind, Kind::kNotProcessed) << bad;
  }
  EXPECT_EQ(ParseAutomationCommand("[CloseHelp]").kind, Kind::kCloseHelp);
  EXPECT_EQ(ParseAutomationCommand("[Wait]").kind, Kind::kWait);
  EXPECT_EQ(ParseAutomationCommand("[new]").kind, Kind::kNew);
}

TEST(AutomationCommand, UnknownEmptyAndOversizedTextsAreNotProcessed) {
  for (const char* bad : {"", "[", "FrequencyResponse", "[Frequency]", "[Tile", " [Tile]", "\x01\xff\x80"}) {
    EXPECT_EQ(ParseAutomationCommand(bad).kind, Kind::kNotProcessed) << bad;
  }
  // Only the first 160 bytes count: a command's closing text beyond them is not seen.
  const std::string padded = "[Load(" + std::string(200, 'a') + ")]";
  EXPECT_EQ(ParseAutomationCommand(padded).kind, Kind::kNotProcessed);
  const std::string fits = "[Load(" + std::string(150, 'a') + ")]";
  EXPECT_EQ(ParseAutomationCommand(fits).argument.size(), 150u);
  // A zero byte ends the text.
  EXPECT_EQ(ParseAutomationCommand(std::string_view("\0[Tile]", 7)).kind, Kind::kNotProcessed);
  EXPECT_EQ(ParseAutomationCommand(std::string_view("[Load(a\0b)]", 11)).kind, Kind::kNotProcessed);
}

TEST(AutomationCommand, NetListItemIsTheTextAndTheSettingsLines) {
  Workspace workspace;
  workspace.ImportText("Resistor\tR1\tin\t0\t1k");
  const std::string data = NetListItemData(workspace);
  EXPECT_EQ(data.rfind("Resistor\tR1\tin\t0\t1k\r\n.FREQ,", 0), 0u) << data;
  EXPECT_NE(data.find("\r\n.TIME,"), std::string::npos) << data;
  EXPECT_NE(data.find("\r\n.PROBE"), std::string::npos) << data;
  EXPECT_EQ(data.substr(data.size() - 2), "\r\n");

  workspace.ImportText("Resistor\tR1\tin\t0\t1k\r\n");
  EXPECT_EQ(NetListItemData(workspace).find("\r\n\r\n"), std::string::npos);
}

}  // namespace
}  // namespace voltrace::analyses
