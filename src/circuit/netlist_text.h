// The line scanner of the netlist text: physical lines joined into logical lines ("+" continuations), a
// logical line cut into words and its comment, and the shapes of words (tags, inline models, bare words).
// The compiler (circuit/netlist_compiler.h) gives the words their meaning.
//
// Usage:
//   for (const LogicalLine& line : SplitLogicalLines(editorText)) {
//     WordSplit split = SplitWords(line.text, line.begin);
//     if (split.unbalancedAt) ... line.PlaceOf(*split.unbalancedAt) ...
//     for (const Word& word : split.words) { TagWord tag = RecognizeTag(word.text); ... }
//   }
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voltrace::circuit {

// Physical and joined logical lines must stay below this many characters.
inline constexpr std::size_t kMaxLineLength = 511;

// A character of the editor text: physical line and character, both from 0.
struct TextPlace {
  int line = 0;
  int column = 0;
  friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

// One physical line with the "+" lines that continue it, joined.
struct LogicalLine {
  // A piece of `text` that came from one physical line: it starts at `start` in `text` and at `column` of
  // physical line `line` (column 1 for a continuation, after its "+").
  struct Piece {
    std::size_t start = 0;
    int line = 0;
    int column = 0;
  };

  std::string text;
  // The first character after the leading tabs, blanks and commas.
  std::size_t begin = 0;
  std::vector<Piece> pieces;

  // Where character `offset` of `text` (or its end) stands in the editor text.
  [[nodiscard]] TextPlace PlaceOf(std::size_t offset) const;
  [[nodiscard]] TextPlace EndPlace() const { return PlaceOf(text.size()); }
};

// Splits the text ("\r\n", "\n" or "\r" line ends) into logical lines. A physical line of kMaxLineLength or
// more characters is dropped (its number, from 0, is added to `tooLong` when given), and so is an empty one. A line whose first character is "+" continues the line
// before it (its text from the second character on is appended) while the joined text stays below
// kMaxLineLength; otherwise, and when there is no line right before it, it starts a logical line of its own.
// Lines that hold nothing but tabs, blanks and commas are dropped.
[[nodiscard]] std::vector<LogicalLine> SplitLogicalLines(std::string_view text,
                                                        std::vector<int>* tooLong = nullptr);

[[nodiscard]] constexpr bool IsSeparator(char c) { return c == '\t' || c == ' ' || c == ','; }

struct Word {
  // The word as read: inside parentheses a tab reads as a blank.
  std::string text;
  // Where it starts and ends in the line.
  std::size_t start = 0;
  std::size_t end = 0;
};

struct WordSplit {
  std::vector<Word> words;
  // The text after the first ";" outside parentheses, without trailing separators; none when there is none.
  std::optional<std::string> comment;
  // The start of the word whose parentheses do not balance.
  std::optional<std::size_t> unbalancedAt;
};

// Cuts `line` from `from` on into words: tabs, blanks and commas separate words outside parentheses; a
// parenthesised text, separators and all, belongs to the word it is in.
[[nodiscard]] WordSplit SplitWords(std::string_view line, std::size_t from);

enum class Tag {
  kNone,  // a bare word; as a default tag: there is none
  kPin,
  kValue,
  kTolerance,
  kSweepStart,
  kSweepEnd,
  kTemperature,
  kTc,
  kRiseTime,
  kFallTime,
  kDelay,
  kJitter,
  kFrequency,
  kOffset,
  kDutyFactor,
  kPhase,
  kWaveshape,
  kModel,
  kInlineModel,  // a word beginning with "("
};

struct TagWord {
  Tag tag = Tag::kNone;
  // Where the tag's argument starts in the word: after "Te=", after "v=", after the "p" of a pin tag, 0 for
  // an inline model and a bare word.
  std::size_t argument = 0;
};

// The shape of a word, without regard to case. Three-character tags ("vs=", "Te=", "Mo=" ...) are known by
// their first three characters, "v=" and "%=" by two, a pin tag by its "p" and the digit after it.
[[nodiscard]] TagWord RecognizeTag(std::string_view word);

}  // namespace voltrace::circuit
