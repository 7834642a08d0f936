#include "circuit/string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace voltrace::circuit {
namespace {

TEST(StringTable, IsSortedWithUniqueNumbers) {
  const auto table = StringTable();
  ASSERT_FALSE(table.empty());
  for (std::size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(table[i - 1].number, table[i].number) << "after entry " << table[i - 1].number;
  }
}

TEST(StringTable, NoEntryIsEmptyOrHoldsAStrayEscape) {
  for (const StringEntry& entry : StringTable()) {
    EXPECT_FALSE(entry.text.empty()) << entry.number;
    // A line break must be a real carriage return, never a literal backslash left over from the source text.
    EXPECT_EQ(entry.text.find('\\'), std::string_view::npos) << entry.number;
    EXPECT_EQ(entry.text.find('\n'), std::string_view::npos) << entry.number;
  }
}

TEST(StringTable, LoadStringFindsEveryEntryAndNothingElse) {
  for (const StringEntry& entry : StringTable()) {
    const auto text = LoadString(entry.number);
    ASSERT_TRUE(text.has_value()) << entry.number;
    EXPECT_EQ(*text, entry.text);
    EXPECT_EQ(Text(entry.number), entry.text);
  }
  for (int missing : {-1, 1, 9, 85, 129, 196, 249, 999, 32767}) {
    EXPECT_FALSE(LoadString(missing).has_value()) << missing;
    EXPECT_TRUE(Text(missing).empty()) << missing;
  }
}

struct SpotCheck {
  int number;
  std::string_view text;
};

// Distinctive entries: trailing blanks, carriage returns, accelerator markers, the odd spellings, number 0 and
// both ends of the table.
constexpr SpotCheck kSpotChecks[] = {
    {0, "Circuit has been modified. Would you like to save it ?"},
    {24, "Excessive or recursive library nesting. Maximum depth is seven."},
    {37, "Quiescent Analysis "},
    {41, "There are no sinewave generators in the network. Please select 'Sine' in the generators dialogue."},
    {65, "Error in network? Part may be floating.\rThere must be a dc path throughout network."},
    {80, "Transient analysis dump "},
    {87, "Analysis completed"},
    {91, "Monte-Carlo or value sweep iteration "},
    {96, "Resistor"},
    {119, ".Model"},
    {127, "NewType31"},
    {128, "NewType32"},
    {161, "Replace this occurence?"},
    {178, "Invalid values were passed \rto the graph scale routine."},
    {200, "Spot Freqency"},
    {209, "Syntax error in polynomial coefficients"},
    {217, "Using linear frequency scale.\rCannot label logarithmic axes\rwith small fractional range."},
    {226, "<New>"},
    {274, "Fractional &deviation"},
    {276, "Peak noise &voltage"},
    {303, "A (Imag)"},
    {337, "Really erase; this cannot be undone ?"},
    {338, "The file is in use by this or another application. Selecting 'New' will unlock it."},
    {348, "Open Fourier import file"},
};

TEST(StringTable, SpotChecks) {
  for (const SpotCheck& check : kSpotChecks) {
    const auto text = LoadString(check.number);
    ASSERT_TRUE(text.has_value()) << check.number;
    EXPECT_EQ(*text, check.text) << check.number;
  }
}

TEST(StringTable, CarriageReturnsAreSingleControlCharacters) {
  const std::string_view text = Text(217);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2);
  EXPECT_EQ(text.substr(text.find('\r') + 1, 6), "Cannot");
}

// Type keywords are looked up as entry (type - 4) for the line types 100..130.
TEST(StringTable, TypeKeywordsCoverEveryLineType) {
  constexpr std::string_view kKeywords[] = {
      "Resistor", "Conductance", "CVSource", "CCSource", "Capacitor", "Inductor", "Zener",   "Diode",
      "VCCS",     "Switch",      "SquareLaw", "ArbGen", "Library",   "VGen",     "IGen",    "Rem",
      "VCVS",     "DelVCVS",     "CCCS",     "CCVS",     "DelVCCS",   "DelSwitch", "Line",   ".Model",
      "DelCCCS",  "DelCCVS",     "BJT",      "SpDiode",  "JFET",      ".SUBCKT",  "X"};
  static_assert(std::size(kKeywords) == 31);
  for (int type = 100; type <= 130; ++type) {
    const auto text = LoadString(type - 4);
    ASSERT_TRUE(text.has_value()) << type;
    EXPECT_EQ(*text, kKeywords[type - 100]) << type;
  }
}

TEST(StringTable, WaveshapeAndModulationNamesAreIndexedByTheirWord) {
  constexpr std::string_view kWaveshapes[] = {"None", "Impulse", "Step",     "Ramp", "Sine",
                                              "Square", "Pulse", "Triangle", "Noise"};
  for (int word = 0; word <= 8; ++word) {
    EXPECT_EQ(LoadString(240 + word), kWaveshapes[word]) << word;
  }
  constexpr std::string_view kModulations[] = {"None",  "AM",  "FM",  "Ramp",  "Sine",
                                               "Square", "Pulse", "Cos", "Noise", "Exp"};
  for (int word = 0; word <= 9; ++word) {
    EXPECT_EQ(LoadString(256 + word), kModulations[word]) << word;
  }
}

// Contiguous runs that code walks by number: configuration key names, editor and file messages, error-handler
// texts, the modulation dialog labels, printing messages and file-dialog captions.
TEST(StringTable, ContiguousRangesArePresentInFull) {
  struct Range {
    int first;
    int last;
  };
  constexpr Range kRanges[] = {{28, 47},   {64, 73},   {86, 128},  {144, 163}, {176, 188}, {197, 204},
                               {208, 217}, {224, 226}, {240, 248}, {256, 265}, {272, 277}, {295, 309},
                               {320, 322}, {336, 348}};
  for (const Range& range : kRanges) {
    for (int number = range.first; number <= range.last; ++number) {
      EXPECT_TRUE(LoadString(number).has_value()) << number;
    }
  }
}

TEST(StringTable, StringIdIsCheckedAtCompileTime) {
  constexpr int kCompleted = StringId<87>();
  constexpr int kUntitled = StringId<31>();
  static_assert(kCompleted == 87 && kUntitled == 31);
  static_assert(HasStringEntry(0) && HasStringEntry(348) && !HasStringEntry(85));
  EXPECT_EQ(Text(kCompleted), "Analysis completed");
  EXPECT_EQ(Text(kUntitled), "Untitled");
}

}  // namespace
}  // namespace voltrace::circuit
