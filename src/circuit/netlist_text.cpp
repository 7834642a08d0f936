#include "circuit/netlist_text.h"

#include <algorithm>
#include <array>

#include "circuit/no_case.h"

namespace voltrace::circuit {

TextPlace LogicalLine::PlaceOf(std::size_t offset) const {
  if (pieces.empty()) return {};
  offset = std::min(offset, text.size());
  // The last piece starting at or before the offset: an empty continuation shares its start with the next.
  auto piece = std::upper_bound(pieces.begin(), pieces.end(), offset,
                                [](std::size_t value, const Piece& p) { return value < p.start; });
  --piece;
  return {piece->line, piece->column + static_cast<int>(offset - piece->start)};
}

std::vector<LogicalLine> SplitLogicalLines(std::string_view text, std::vector<int>* tooLong) {
  std::vector<LogicalLine> lines;
  // Every line end starts at most one logical line: reserving for them spares the regrowth of a long text.
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  // Whether the last logical line may still take continuations: it must come from the physical line just
  // before.
  bool open = false;
  int physical = 0;
  std::size_t position = 0;
  while (true) {
    // A plain scan: find_first_of searches its set once for every character of the text.
    const auto lineEnd = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(position), text.end(),
                                      [](char c) { return c == '\r' || c == '\n'; });
    const auto end = static_cast<std::size_t>(lineEnd - text.begin());
    const std::string_view line = text.substr(position, end - position);

    if (line.empty() || line.size() >= kMaxLineLength) {
      if (!line.empty() && tooLong) tooLong->push_back(physical);
      open = false;
    } else if (line.front() == '+' && open && lines.back().text.size() + line.size() - 1 < kMaxLineLength) {
      LogicalLine& last = lines.back();
      last.pieces.push_back({last.text.size(), physical, 1});
      last.text.append(line.substr(1));
    } else {
      LogicalLine& added = lines.emplace_back();
      added.text.assign(line);
      added.pieces.push_back({0, physical, 0});
      open = true;
    }

    if (end == text.size()) break;
    position = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    ++physical;
  }

  for (LogicalLine& line : lines) {
    while (line.begin < line.text.size() && IsSeparator(line.text[line.begin])) ++line.begin;
  }
  std::erase_if(lines, [](const LogicalLine& line) { return line.begin == line.text.size(); });
  return lines;
}

WordSplit SplitWords(std::string_view line, std::size_t from) {
  WordSplit split;
  // A typed line has a handful of words: one allocation in place of the regrowth from one.
  split.words.reserve(8);
  std::size_t position = from;
  while (position < line.size()) {
    while (position < line.size() && IsSeparator(line[position])) ++position;
    if (position >= line.size()) break;
    if (line[position] == ';') {
      std::string_view comment = line.substr(position + 1);
      while (!comment.empty() && IsSeparator(comment.back())) comment.remove_suffix(1);
      split.comment.emplace(comment);
      break;
    }

    Word word;
    word.start = position;
    int depth = 0;
    bool tabInParentheses = false;
    while (position < line.size()) {
      const char c = line[position];
      if (depth == 0 && (IsSeparator(c) || c == ';')) break;
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 0) {
          split.unbalancedAt = word.start;
          return split;
        }
        --depth;
      }
      if (depth > 0 && c == '\t') tabInParentheses = true;
      ++position;
    }
    if (depth != 0) {
      split.unbalancedAt = word.start;
      return split;
    }
    word.end = position;
    word.text.assign(line.substr(word.start, position - word.start));
    if (tabInParentheses) {
      // The word's parentheses balance, so the depth is walked again over the copy.
      int inner = 0;
      for (char& c : word.text) {
        if (c == '(') ++inner;
        if (c == ')') --inner;
        if (inner > 0 && c == '\t') c = ' ';
      }
    }
    split.words.push_back(std::move(word));
  }
  return split;
}

namespace {

struct TagName {
  std::string_view text;
  Tag tag;
};

constexpr std::array<TagName, 14> kThreeCharacterTags = {{
    {"vs=", Tag::kSweepStart},
    {"vf=", Tag::kSweepEnd},
    {"Te=", Tag::kTemperature},
    {"Tc=", Tag::kTc},
    {"Tr=", Tag::kRiseTime},
    {"Tf=", Tag::kFallTime},
    {"De=", Tag::kDelay},
    {"Ji=", Tag::kJitter},
    {"Fr=", Tag::kFrequency},
    {"Of=", Tag::kOffset},
    {"Df=", Tag::kDutyFactor},
    {"Sp=", Tag::kPhase},
    {"Mo=", Tag::kModel},
    {"Ex=", Tag::kWaveshape},
}};

constexpr std::array<TagName, 2> kTwoCharacterTags = {{
    {"v=", Tag::kValue},
    {"%=", Tag::kTolerance},
}};

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TagWord RecognizeTag(std::string_view word) {
  if (word.empty()) return {};
  if (word.front() == '(') return {Tag::kInlineModel, 0};
  // Every tag ends in "=": a word without one in its place is no tag of that length, unsearched.
  if (word.size() >= 3 && word[2] == '=') {
    for (const TagName& name : kThreeCharacterTags) {
      if (StartsWithNoCase(word, name.text)) return {name.tag, name.text.size()};
    }
  }
  if (word.size() >= 2 && word[1] == '=') {
    for (const TagName& name : kTwoCharacterTags) {
      if (StartsWithNoCase(word, name.text)) return {name.tag, name.text.size()};
    }
  }
  // A "p" followed by a digit: names such as "Pulse" or "plus" stay bare words.
  if (FoldCase(word.front()) == 'P' && word.size() > 1 && IsDigit(word[1])) return {Tag::kPin, 1};
  return {};
}

}  // namespace voltrace::circuit
