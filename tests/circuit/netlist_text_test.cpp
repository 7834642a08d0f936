// The line scanner: logical lines and where their characters came from, words and comments, word shapes.
#include "circuit/netlist_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace voltrace::circuit {
namespace {

TEST(NetlistText, LogicalLinesMapBackToPhysicalPlaces) {
  const std::vector<LogicalLine> lines = SplitLogicalLines("  R1 a\r\n+b c\r\n+\r\n\r\n,\t \r\nnext\n+x\ry");
  ASSERT_EQ(lines.size(), 3u);
  // A continuation is joined without a space, so the a and the b of two physical lines become one
  // word.
  EXPECT_EQ(lines[0].text, "  R1 ab c");
  EXPECT_EQ(lines[0].begin, 2u);
  EXPECT_EQ(lines[0].PlaceOf(2), (TextPlace{0, 2}));
  EXPECT_EQ(lines[0].PlaceOf(6), (TextPlace{1, 1}));  // "b", after the "+"
  EXPECT_EQ(lines[0].PlaceOf(8), (TextPlace{1, 3}));
  EXPECT_EQ(lines[0].EndPlace(), (TextPlace{2, 1}));  // the empty continuation is the end of the line
  EXPECT_EQ(lines[1].text, "nextx");
  EXPECT_EQ(lines[1].PlaceOf(4), (TextPlace{6, 1}));
  EXPECT_EQ(lines[2].text, "y");
  EXPECT_EQ(lines[2].PlaceOf(0), (TextPlace{7, 0}));
}

struct WordsCase {
  std::string line;
  std::vector<std::string> words;
  std::optional<std::string> comment;
  std::optional<std::size_t> unbalancedAt;
};

TEST(NetlistText, WordsCommentsAndParentheses) {
  // Blanks, tabs and commas separate words only outside parentheses; inside, a tab becomes a space
  // and a semicolon starts no comment. An unbalanced parenthesis is reported at the start of its
  // word: in "a b) c" that is 2, not the 3 of the parenthesis itself. The words before it are
  // kept.
  const std::vector<WordsCase> cases = {
      {"a, b\t c,,", {"a", "b", "c"}, std::nullopt, std::nullopt},
      {"a (1\t2, 3) b", {"a", "(1 2, 3)", "b"}, std::nullopt, std::nullopt},
      {"f((a\tb)\tc)x\ty", {"f((a b) c)x", "y"}, std::nullopt, std::nullopt},
      {"Mo=(x (y) ;z) w", {"Mo=(x (y) ;z)", "w"}, std::nullopt, std::nullopt},
      {"a;b ; c,\t ", {"a"}, "b ; c", std::nullopt},
      {"a ;", {"a"}, "", std::nullopt},
      {"a (b c", {"a"}, std::nullopt, 2u},
      {"a b) c", {"a"}, std::nullopt, 2u},
      {"a ;(", {"a"}, "(", std::nullopt},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.line);
    const WordSplit split = SplitWords(c.line, 0);
    std::vector<std::string> words;
    for (const Word& word : split.words) words.push_back(word.text);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(split.comment, c.comment);
    EXPECT_EQ(split.unbalancedAt, c.unbalancedAt);
  }
  // Offsets count from the start of the line, not from the place where the split begins, and end
  // is one past the last character: the six characters of (1\t2) run from 3 to 8.
  const WordSplit split = SplitWords("xx (1\t2) y", 3);
  ASSERT_EQ(split.words.size(), 2u);
  EXPECT_EQ(split.words[0].start, 3u);
  EXPECT_EQ(split.words[0].end, 8u);
}

TEST(NetlistText, WordShapes) {
  // The number is the offset where the argument starts: 2 after "v=", 3 after "te=", 1 for a pin,
  // whose number follows the p, and 0 for an inline model, which is taken whole. Letter case does
  // not matter, but a tag without its equals sign, such as Te, is an ordinary word, and so is a p
  // without a digit after it.
  const std::vector<std::pair<std::string, TagWord>> cases = {
      {"v=1k", {Tag::kValue, 2}},       {"V=1k", {Tag::kValue, 2}},
      {"%=5", {Tag::kTolerance, 2}},    {"VS=1", {Tag::kSweepStart, 3}},
      {"vf=1", {Tag::kSweepEnd, 3}},    {"te=50", {Tag::kTemperature, 3}},
      {"Tc=1u", {Tag::kTc, 3}},         {"TR=1", {Tag::kRiseTime, 3}},
      {"tf=1", {Tag::kFallTime, 3}},    {"De=1", {Tag::kDelay, 3}},
      {"Ji=1", {Tag::kJitter, 3}},      {"fr=1", {Tag::kFrequency, 3}},
      {"Of=1", {Tag::kOffset, 3}},      {"Df=1", {Tag::kDutyFactor, 3}},
      {"Sp=1", {Tag::kPhase, 3}},       {"Ex=Sine", {Tag::kWaveshape, 3}},
      {"mo=X", {Tag::kModel, 3}},       {"(1 2)", {Tag::kInlineModel, 0}},
      {"p1:a", {Tag::kPin, 1}},         {"P10:a", {Tag::kPin, 1}},
      {"p1", {Tag::kPin, 1}},           {"Pulse", {Tag::kNone, 0}},
      {"plus", {Tag::kNone, 0}},        {"p", {Tag::kNone, 0}},
      {"Te", {Tag::kNone, 0}},          {"in:a", {Tag::kNone, 0}},
      {"v", {Tag::kNone, 0}},           {"1k", {Tag::kNone, 0}},
  };
  for (const auto& [word, expected] : cases) {
    SCOPED_TRACE(word);
    const TagWord shape = RecognizeTag(word);
    EXPECT_EQ(shape.tag, expected.tag);
    EXPECT_EQ(shape.argument, expected.argument);
  }
}

}  // namespace
}  // namespace voltrace::circuit
