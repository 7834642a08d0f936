/*
 * Turns the editor text into a tree of netlists and then prepares the network's node names and
 * probes from it. CompileNetlist drives the run: Compiler takes the logical lines one by one,
 * LineReader collects the words of a typed line into LineFields, ArgumentsFor keeps what the type
 * takes, and the registry creates the line object. Subcircuit bodies under construction form a
 * stack, and new lines go to the innermost one. The caller's netlist is replaced only after the
 * whole text has been read, but embedded settings are written to the Network and EditorState at
 * once and stay changed when a later line fails.
 */
#include "circuit/netlist_compiler.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/circuit_context.h"
#include "circuit/editor_state.h"
#include "circuit/explode.h"
#include "circuit/host.h"
#include "circuit/line_arguments.h"
#include "circuit/line_descriptor.h"
#include "circuit/line_registry.h"
#include "circuit/line_types.h"
#include "circuit/net_line.h"
#include "circuit/netlist.h"
#include "circuit/netlist_lookup.h"
#include "circuit/network.h"
#include "circuit/no_case.h"
#include "circuit/string_table.h"
#include "circuit/subcircuit_definition.h"
#include "circuit/type_keyword_table.h"
#include "circuit/value_diagnosis.h"
#include "numeric/eng_notation.h"

namespace voltrace::circuit {

namespace {

// Bodies that may be open at once; the top level is not one of them.
constexpr std::size_t kMaxOpenBodies = 10;
constexpr int kDefaultProbeNoticeMs = 2000;

constexpr std::string_view kProbeKeyword = ".PROBE";
constexpr std::string_view kFreqKeyword = ".FREQ";
constexpr std::string_view kTimeKeyword = ".TIME";
// What the list form writes after a keyword.
constexpr char kListSeparator = ',';

// The waveshape names 240..248; the fifth ("Sine") is the default, the fifth to eighth take a frequency next.
constexpr int kFirstWaveshapeName = 240;
constexpr int kDefaultWaveshapeName = kFirstWaveshapeName + 4;
constexpr int kLastPeriodicWaveshapeName = kFirstWaveshapeName + 7;

// The meaning a word without a tag gets. Tag::kNone here means that no bare word is expected, so
// the next one is rejected.
struct DefaultTag {
  Tag tag = Tag::kNone;
  int pin = 0;  // for Tag::kPin
};

// Everything one logical line gives, with the defaults of absent tags.
struct LineFields {
  // Set by the LineReader constructor; ArgumentsFor and Incomplete dereference it without a test.
  const LineDescriptor* type = nullptr;
  LineArguments arguments;
  // Also the next free slot: pair number pairCount goes to that index of both libraryPins and
  // pins.
  int pairCount = 0;
  // Read when a model name arrives: once a value has been given, the model no longer makes the
  // value the next bare word.
  bool valueGiven = false;
  // Tells a written temperature from the default one, so that AppendLine passes a temperature to
  // Append only for a line that named it.
  bool temperatureGiven = false;
  // A line starts by expecting pin 1. For a type without pins a first bare word therefore fails
  // the pin range test in Read, unless the type takes library pins.
  DefaultTag defaultTag{Tag::kPin, 1};
};

// A rejected word is where the compile stops: the caller places the error at its start.
enum class WordResult { kAccepted, kRejected };

// A small state machine over the words after the heading. A tagged word says what it is, a bare
// word takes its meaning from defaultTag, and each accepted word may move defaultTag on. The words
// must therefore be read in line order, and reading has to stop at the first rejection.
class LineReader {
 public:
  // Keeps a pointer to the descriptor, which has to outlive the reader.
  explicit LineReader(const LineDescriptor& type) {
    m_fields.type = &type;
    // Only a generator takes a waveshape from its line.
    if (type.Takes(line_field::kGenerator)) {
      m_fields.arguments.waveshapeName = std::string(Text(kDefaultWaveshapeName));
    }
  }

  // Returned for writing because the compiler puts the name, comment and kind in itself; those
  // never pass through Read.
  LineFields& Fields() { return m_fields; }
  // Why the last rejected word was rejected, where that is known.
  [[nodiscard]] const std::string& Detail() const { return m_detail; }
  // The last rejected word stood bare where the value goes: after the last pin.
  [[nodiscard]] bool RejectedBareValue() const { return m_rejectedBareValue; }

  WordResult Read(std::string_view word) {
    TagWord shape = RecognizeTag(word);
    // For a type with library pins a colon makes the whole word a pair, even when it begins like a
    // pin tag: "p1:out" gives library pin "p1" and node "out". Without this test the word would go
    // through SplitPinTag.
    if (m_fields.type->Takes(line_field::kLibraryPins) && (shape.tag == Tag::kNone || shape.tag == Tag::kPin) &&
        word.find(':') != std::string_view::npos) {
      return ReadPair(word);
    }
    bool bare = false;
    int pin = 0;
    std::string_view argument = word.substr(shape.argument);
    m_detail.clear();
    m_rejectedBareValue = false;
    if (shape.tag == Tag::kNone) {
      if (m_fields.defaultTag.tag == Tag::kNone) return WordResult::kRejected;
      bare = true;
      // Set before the value is parsed and cleared again once the word is accepted, so it stays
      // true only when a bare word was refused in the value's place. ReadFields then looks for
      // surplus pins.
      m_rejectedBareValue = m_fields.defaultTag.tag == Tag::kValue;
      shape.tag = m_fields.defaultTag.tag;
      pin = m_fields.defaultTag.pin;
      argument = word;
    }

    // Stays empty when the word has no say in what follows, which is different from holding
    // Tag::kNone.
    std::optional<DefaultTag> next;
    if (shape.tag == Tag::kPin) {
      // `argument` is both the source and the target here. That works because SplitPinTag takes
      // its text as a view by value, so writing the name does not disturb the text being read.
      if (!bare && !SplitPinTag(argument, pin, argument)) return WordResult::kRejected;
      // Only bare words arrive here: a word with a colon went to ReadPair, and a pin tag without
      // one has just failed in SplitPinTag. The third bare node thus becomes library pin "p3".
      // AddPair sets the default tag itself, so the code below is skipped.
      if (m_fields.type->Takes(line_field::kLibraryPins)) return AddPair(std::string("p").append(std::to_string(pin)), argument);
      // Pins count from 1 to the number the type has, and an empty node name is refused. A pin
      // named twice passes, and the later name replaces the earlier one.
      if (pin < 1 || pin > m_fields.type->pins || argument.empty()) return WordResult::kRejected;
      m_fields.arguments.pins[static_cast<std::size_t>(pin - 1)] = std::string(argument);
      next = AfterPin(pin);
    } else if (!ReadTag(shape.tag, argument, next)) {
      return WordResult::kRejected;
    }
    m_rejectedBareValue = false;

    // Three cases: a word that names a successor sets it; a bare word without one uses the default
    // up, so another bare word is rejected; a tagged word without one leaves the default alone.
    // With a two-pin type that takes a plain value, "a b 10 5" fills pins 1 and 2, the value 10
    // and a tolerance of 5 percent, and a fifth bare word would be refused.
    if (next) {
      m_fields.defaultTag = *next;
    } else if (bare) {
      m_fields.defaultTag = {};
    }
    return WordResult::kAccepted;
  }

 private:
  // "N:name" after the "p" of a pin tag.
  static bool SplitPinTag(std::string_view text, int& pin, std::string_view& name) {
    // One or two digits must precede the colon: "12:out" gives pin 12 and name "out", while ":out"
    // and "123:out" fail. The upper limit of the type and an empty name are left to Read.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2) return false;
    pin = 0;
    for (std::size_t i = 0; i < colon; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      pin = 10 * pin + (text[i] - '0');
    }
    name = text.substr(colon + 1);
    return true;
  }

  // Pins go in order; after the last comes what the type names (a value, a model, or nothing).
  DefaultTag AfterPin(int pin) const {
    // Follows the pin just named, not the first one still free: after a tag for pin 2 of a
    // three-pin type the next bare word is pin 3, and pin 1 stays unnamed until a tag gives it.
    if (pin < m_fields.type->pins) return {Tag::kPin, pin + 1};
    switch (m_fields.type->afterPins) {
      case AfterPins::kValue:
        return {Tag::kValue, 0};
      case AfterPins::kModelName:
        return {Tag::kModel, 0};
      case AfterPins::kNothing:
        break;
    }
    return {};
  }

  WordResult ReadPair(std::string_view word) {
    // The first colon divides the word, so a node name may itself contain colons.
    const std::size_t colon = word.find(':');
    return AddPair(word.substr(0, colon), word.substr(colon + 1));
  }

  WordResult AddPair(std::string_view libraryPin, std::string_view node) {
    // Slots are filled in the order written, whatever the library pin is called, and both arrays
    // stay in step. After "in:a out:b" the count is 2, so a bare "c" is stored at index 2 as "p3".
    // Once kMaxPins pairs are held the default tag becomes none and further pairs are refused.
    if (libraryPin.empty() || node.empty() || m_fields.pairCount >= kMaxPins) return WordResult::kRejected;
    const auto index = static_cast<std::size_t>(m_fields.pairCount++);
    m_fields.arguments.libraryPins[index] = std::string(libraryPin);
    m_fields.arguments.pins[index] = std::string(node);
    m_fields.defaultTag = m_fields.pairCount < kMaxPins ? DefaultTag{Tag::kPin, m_fields.pairCount + 1} : DefaultTag{};
    return WordResult::kAccepted;
  }

  // On failure `target` keeps its former value and m_detail receives the reason, which ReadFields
  // later hands to Fail.
  bool Number(std::string_view text, Extended lower, Extended upper, Extended& target) {
    const std::optional<Extended> value = numeric::ParseEng(text, lower, upper);
    if (!value) {
      m_detail = DescribeBadValue(text, lower, upper);
      return false;
    }
    target = *value;
    return true;
  }

  // Reads the argument of a value tag into the fields; `next` receives the default tag the tag sets.
  bool ReadTag(Tag tag, std::string_view argument, std::optional<DefaultTag>& next) {
    LineArguments& a = m_fields.arguments;
    const LineDescriptor& type = *m_fields.type;
    switch (tag) {
      case Tag::kValue:
        if (!Number(argument, type.minimumValue, kLargestValue, a.value)) return false;
        m_fields.valueGiven = true;
        // The type decides what a bare word after the value means. The generator test comes first,
        // so a type that takes both a generator and a delay expects the waveshape here.
        if (type.Takes(line_field::kGenerator)) {
          next = DefaultTag{Tag::kWaveshape, 0};
        } else if (type.Takes(line_field::kDelay)) {
          next = DefaultTag{Tag::kDelay, 0};
        } else {
          next = DefaultTag{Tag::kTolerance, 0};
        }
        return true;
      case Tag::kTolerance: {
        Extended percent = 0;
        // Written in percent and stored as a fraction: "5" becomes 0.05, and the limits keep the
        // result within 0.9999 of zero.
        if (!Number(argument, -99.99L, 99.99L, percent)) return false;
        a.tolerance = percent / 100;
        return true;
      }
      case Tag::kSweepStart:
        return Number(argument, type.minimumValue, kLargestValue, a.sweepStart);
      case Tag::kSweepEnd:
        return Number(argument, type.minimumValue, kLargestValue, a.sweepEnd);
      case Tag::kTemperature:
        if (!Number(argument, kUnsetTemperature, kLargestValue, a.temperature)) return false;
        m_fields.temperatureGiven = true;
        return true;
      case Tag::kTc:
        return Number(argument, -kLargestValue, kLargestValue, a.tc1);
      case Tag::kRiseTime:
        if (!Number(argument, 0, kLargestValue, a.riseTime)) return false;
        // A bare word after the rise time is the fall time. The fall time names no successor, so
        // when it was given bare the run of bare words ends there.
        next = DefaultTag{Tag::kFallTime, 0};
        return true;
      case Tag::kFallTime:
        return Number(argument, 0, kLargestValue, a.fallTime);
      case Tag::kDelay:
        return Number(argument, 0, kLargestValue, a.delay);
      case Tag::kJitter:
        return Number(argument, -kLargestValue, kLargestValue, a.jitter);
      case Tag::kFrequency:
        return Number(argument, 0, kLargestValue, a.frequency);
      case Tag::kOffset:
        return Number(argument, -kLargestValue, kLargestValue, a.offset);
      case Tag::kDutyFactor:
        return Number(argument, 0, 1, a.dutyFactor);
      case Tag::kPhase:
        return Number(argument, -180, 180, a.phase);
      case Tag::kWaveshape:
        if (argument.empty()) return false;
        // The name is stored as written and not compared with a list of permitted ones. The loop
        // only decides whether a frequency may follow bare, which holds for names 244 to 247.
        a.waveshapeName = std::string(argument);
        for (int name = kDefaultWaveshapeName; name <= kLastPeriodicWaveshapeName; ++name) {
          if (EqualNoCase(argument, Text(name))) next = DefaultTag{Tag::kFrequency, 0};
        }
        return true;
      case Tag::kModel:
        if (argument.empty()) return false;
        a.modelText = std::string(argument);
        // Lets a value follow the model name without a tag. If a value came earlier, a bare model
        // name ends the bare words instead.
        if (!m_fields.valueGiven) next = DefaultTag{Tag::kValue, 0};
        return true;
      case Tag::kInlineModel:
        // Unlike a model name, the argument may be empty, and the default tag set by earlier words
        // stays as it was unless this word was itself bare.
        a.modelText = std::string(argument);
        return true;
      case Tag::kNone:
      case Tag::kPin:
        break;
    }
    // Pins are handled by Read before it calls here, and a bare word has had its default tag put
    // in place of kNone, so neither case should arrive.
    return false;
  }

  LineFields m_fields;
  std::string m_detail;
  bool m_rejectedBareValue = false;
};

// The fields the type takes from its line; everything else keeps the class's own defaults.
LineArguments ArgumentsFor(const LineFields& fields) {
  using namespace line_field;
  const LineArguments& read = fields.arguments;
  const LineDescriptor& type = *fields.type;
  // Starts from fresh defaults and copies group by group. LineReader accepts tags without asking
  // whether the type takes them, so a value of a group that the type does not take is parsed and
  // range-checked but goes no further than this function.
  LineArguments a;
  a.name = read.name;
  a.comment = read.comment;
  if (type.Takes(kKind)) a.kind = read.kind;
  if (type.Takes(kModelName | kModelDefinition)) a.modelText = read.modelText;
  if (type.Takes(kPins)) a.pins = read.pins;
  if (type.Takes(kTemperature)) a.temperature = read.temperature;
  if (type.Takes(kLibraryPins)) a.libraryPins = read.libraryPins;
  if (type.Takes(kValue)) {
    a.value = read.value;
    a.tolerance = read.tolerance;
    a.sweepStart = read.sweepStart;
    a.sweepEnd = read.sweepEnd;
  }
  if (type.Takes(kTc)) a.tc1 = read.tc1;
  if (type.Takes(kDelay | kGenerator)) a.delay = read.delay;
  if (type.Takes(kJitter | kGenerator)) a.jitter = read.jitter;
  if (type.Takes(kGenerator)) {
    a.waveshapeName = read.waveshapeName;
    a.frequency = read.frequency;
    a.dutyFactor = read.dutyFactor;
    a.phase = read.phase;
    a.riseTime = read.riseTime;
    a.fallTime = read.fallTime;
    a.offset = read.offset;
  }
  return a;
}

// The words of an embedded-setting line: tabs, blanks, commas and parentheses separate them; a ";" ends
// them.
std::vector<std::string_view> EmbeddedWords(std::string_view text) {
  // The results are views into `text`, so the caller's text must outlive them. " 10,(20k) ; note"
  // gives "10" and "20k"; a text of separators alone gives an empty list, which callers catch by
  // testing the count.
  std::vector<std::string_view> words;
  std::size_t position = 0;
  const auto separates = [](char c) { return IsSeparator(c) || c == '(' || c == ')'; };
  while (position < text.size()) {
    while (position < text.size() && separates(text[position])) ++position;
    if (position >= text.size() || text[position] == ';') break;
    const std::size_t start = position;
    while (position < text.size() && !separates(text[position]) && text[position] != ';') ++position;
    words.push_back(text.substr(start, position - start));
  }
  return words;
}

// Holds the state of one compile. Call ReadText once; when it returns false the error getters tell
// where and why, and when it returns true TakeNetlist hands over the result. The top netlist
// exists from construction, so Current always has a target while lines are read.
class Compiler {
 public:
  Compiler(EditorState& editor, Network& network, const CircuitContext& context, Host& host)
      : m_editor(editor), m_network(network), m_context(context), m_host(host) {
    m_top = NewNetlist(nullptr);
  }

  // Reads every logical line; false with the error place on a syntax error.
  bool ReadText() {
    for (const LogicalLine& line : SplitLogicalLines(m_editor.text, &m_tooLong)) {
      if (!ReadLine(line)) return false;
    }
    // A body still open at the end of the text is reported at its header, the innermost one if
    // several are open. Its lines have not been given to the header, since only CloseBody does
    // that.
    if (!m_open.empty()) {
      m_error = m_open.back().headerPlace;
      return false;
    }
    return true;
  }

  [[nodiscard]] TextPlace ErrorPlace() const { return m_error; }
  // Zero unless Full refused a line; otherwise the string number of the message that names the
  // limit.
  [[nodiscard]] int LimitMessage() const { return m_limitMessage; }
  [[nodiscard]] const std::string& Detail() const { return m_detail; }
  [[nodiscard]] const std::vector<int>& TooLongLines() const { return m_tooLong; }
  // Leaves m_top null, which Current would dereference, so nothing may be read afterwards.
  std::unique_ptr<Netlist> TakeNetlist() { return std::move(m_top); }

 private:
  // A body between its header and its end line. It is owned here until CloseBody passes it to the
  // header. `header` does not own: the line belongs to the enclosing netlist, which holds it by
  // unique_ptr, so its address survives growth of that list and of m_open.
  struct OpenBody {
    std::unique_ptr<Netlist> body;
    SubcircuitDefinition* header = nullptr;
    TextPlace headerPlace;
  };

  // The parent is kept as a plain pointer. It refers to a netlist on the heap, owned by m_top or
  // by an entry of m_open, so moving those entries does not invalidate it.
  std::unique_ptr<Netlist> NewNetlist(Netlist* parent) const {
    auto netlist = std::make_unique<Netlist>(&m_context);
    netlist->SetFileSettings(FileSettingsFrom(m_context.configuration));
    netlist->SetParent(parent);
    return netlist;
  }

  Netlist& Current() { return m_open.empty() ? *m_top : *m_open.back().body; }

  // Always returns false, so a caller can record the error and leave in one statement. `offset`
  // counts within the joined text of the logical line, and PlaceOf turns it into a place in the
  // editor.
  bool Fail(const LogicalLine& line, std::size_t offset, std::string detail = {}) {
    m_error = line.PlaceOf(offset);
    m_detail = std::move(detail);
    return false;
  }

  // A Te= goes through SetTemperature once the line is in its netlist and so knows the reference
  // temperature: one within the resolution of it is stored as unset, as an edited temperature is.
  bool Append(std::unique_ptr<NetLine> line, std::optional<Extended> temperature = std::nullopt) {
    // A null line is accepted as an argument and counts as failure, so callers can pass the result
    // of the registry straight in. The plain pointer is taken before the move because the line is
    // needed again after its netlist owns it.
    if (!line) return false;
    NetLine* appended = line.get();
    if (!Current().Insert(std::move(line))) return false;
    if (temperature) appended->SetTemperature(*temperature);
    return true;
  }

  // The netlist being built holds as many lines as a netlist can: the line is refused with the limit named.
  bool Full(const LogicalLine& line) {
    // True means refused, with the error already recorded, so callers return false on it. The
    // count is that of the innermost netlist alone: a body has its own 16380 lines. Testing before
    // the line is created lets the error name the limit, which a failed Insert would not.
    if (Current().Count() < Netlist::kMaxLines) return false;
    m_limitMessage = StringId<1240>();
    Fail(line, line.begin);
    return true;
  }

  // One logical line: an embedded setting, a remark, the end of a body or a line of a type.
  bool ReadLine(const LogicalLine& line) {
    // The order of the tests matters. Settings and remarks are recognised on the raw text, before
    // SplitWords, so an unbalanced parenthesis in a remark is no error.
    const std::string_view rest = std::string_view(line.text).substr(line.begin);
    if (ReadEmbeddedSetting(rest)) return true;
    if (const std::optional<std::string_view> remark = RemarkText(rest)) return ReadRemark(line, *remark);

    WordSplit split = SplitWords(line.text, line.begin);
    if (split.unbalancedAt) return Fail(line, *split.unbalancedAt);
    if (split.words.empty()) return Fail(line, line.begin, RemarkHint());
    // Tested before Full because closing a body adds no line: a body that holds the maximum can
    // still be closed.
    if (EqualNoCase(split.words.front().text, kEndsKeyword)) return CloseBody(line, split.words.front());
    if (Full(line)) return false;
    return ReadTypedLine(line, split);
  }

  // ".PROBE", ".FREQ" and ".TIME" lines write the Network's settings; their errors never stop the compile.
  bool ReadEmbeddedSetting(std::string_view rest) {
    // Only the start of the line is compared, so no separator is needed after the keyword:
    // ".FREQ10 20k" reads like ".FREQ 10 20k". True means that the line was consumed, even if its
    // contents were faulty and a message was shown.
    if (StartsWithNoCase(rest, kProbeKeyword)) {
      ReadProbeLine(rest.substr(kProbeKeyword.size()));
      return true;
    }
    if (StartsWithNoCase(rest, kFreqKeyword)) {
      ReadFreqLine(rest.substr(kFreqKeyword.size()));
      return true;
    }
    if (StartsWithNoCase(rest, kTimeKeyword)) {
      ReadTimeLine(rest.substr(kTimeKeyword.size()));
      return true;
    }
    return false;
  }

  // The text after the remark keyword, for a line that starts with it.
  std::optional<std::string_view> RemarkText(std::string_view rest) const {
    // Without a remark keyword no line counts as a remark. The keyword need not be followed by a
    // separator; whatever comes directly after it belongs to the remark.
    const std::string_view remKeyword = m_context.keywords.Keyword(line_type::kRemark);
    if (remKeyword.empty() || !StartsWithNoCase(rest, remKeyword)) return std::nullopt;
    return rest.substr(remKeyword.size());
  }

  // For a comment written as a line of its own (SPICE's "*", or a ";" alone).
  std::string RemarkHint() const {
    const std::string_view remKeyword = m_context.keywords.Keyword(line_type::kRemark);
    return remKeyword.empty() ? std::string() : std::string(Text(StringId<1673>())).append(remKeyword);
  }

  bool ReadRemark(const LogicalLine& line, std::string_view remark) {
    if (Full(line)) return false;
    // The list form writes a comma after the keyword where the editor writes a tab: both go.
    if (!remark.empty() && remark.front() == kListSeparator) remark.remove_prefix(1);
    while (!remark.empty() && remark.front() == '\t') remark.remove_prefix(1);
    LineArguments arguments;
    // The text of a remark is carried in the name field. Leading blanks are kept; just one comma
    // and the tabs after it have been removed.
    arguments.name = NoneIfEmpty(std::string(remark));
    if (!Append(m_context.registry.Create(line_type::kRemark, arguments, m_context, m_host))) {
      return Fail(line, line.begin);
    }
    return true;
  }

  // A line's type and name: a keyword and the word after it, or one word whose first letter is a keyword.
  struct Heading {
    int type = 0;
    std::string name;
    std::size_t next = 0;  // the first word after the heading
  };

  std::optional<Heading> ReadHeading(const LogicalLine& line, const std::vector<Word>& words) {
    const Word& first = words.front();
    // The whole word is tried first, so a longer keyword wins over a reading as one letter and a
    // name. If "R" is a keyword, "R 1 a b" and "R1 a b" both give that type and the name "1", with
    // the fields starting at word 2 and word 1.
    if (const std::optional<int> type = m_context.keywords.FindType(first.text)) {
      if (words.size() >= 2) return Heading{*type, words[1].text, 2};
      // The keyword stands alone: the error goes to the end of the line, where the name should
      // have been.
      Fail(line, line.text.size());
      return std::nullopt;
    }
    if (const std::optional<int> type = m_context.keywords.FindType(std::string_view(first.text).substr(0, 1))) {
      // The name cannot be empty here: a single letter that is a keyword was already found by the
      // look-up of the whole word.
      return Heading{*type, first.text.substr(1), 1};
    }
    std::string unknown = std::string(Text(StringId<1660>())).append(1, '\'').append(first.text).append(1, '\'');
    if (const std::string_view nearest = m_context.keywords.Nearest(first.text); !nearest.empty()) {
      unknown.append(Text(StringId<1661>())).append(nearest);
    } else if (first.text.front() == '*' && !RemarkHint().empty()) {
      unknown.append(": ").append(RemarkHint());
    }
    Fail(line, first.start, std::move(unknown));
    return std::nullopt;
  }

  bool ReadTypedLine(const LogicalLine& line, WordSplit& split) {
    std::vector<Word>& words = split.words;
    const Word& first = words.front();
    std::optional<Heading> heading = ReadHeading(line, words);
    if (!heading) return false;
    const LineDescriptor* type = m_context.registry.Descriptor(static_cast<std::uint16_t>(heading->type));
    if (!type) return Fail(line, first.start);
    // Must run before the reader sees the words, since it rewrites and may remove some. It starts
    // after the heading, so a generator named "DC" keeps its name, and `first` stays valid because
    // nothing at or before it is erased.
    if (type->Takes(line_field::kGenerator)) RewriteDc(words, heading->next);

    LineReader reader(*type);
    LineFields& fields = reader.Fields();
    fields.arguments.name = NoneIfEmpty(std::move(heading->name));
    fields.arguments.comment = NoneIfEmpty(split.comment);
    if (!ReadFields(line, words, heading->next, reader)) return false;
    // Asked once all words are in, because a pin or value may come from a tag anywhere on the
    // line. The error is placed at the end, where the missing part would be added.
    if (std::optional<std::string> problem = Incomplete(fields)) {
      return Fail(line, line.text.size(), std::move(*problem));
    }

    if (type->opensBody) return OpenBodyFor(line, first, fields);
    return AppendLine(line, first, fields);
  }

  // The words after the heading: the kind where the type has one, then the tagged and bare fields.
  bool ReadFields(const LogicalLine& line, const std::vector<Word>& words, std::size_t next, LineReader& reader) {
    LineFields& fields = reader.Fields();
    if (fields.type->Takes(line_field::kKind)) {
      if (next >= words.size()) return Fail(line, line.text.size());
      // Taken as it stands, without looking for a tag, and not passed to the reader.
      fields.arguments.kind = words[next].text;
      ++next;
    }
    if (fields.type->Takes(line_field::kModelDefinition) && ReadModelDefinition(line.text, words, next, fields)) {
      return true;
    }
    for (std::size_t i = next; i < words.size(); ++i) {
      if (reader.Read(words[i].text) == WordResult::kRejected) {
        const std::optional<std::string> pins =
            reader.RejectedBareValue() ? ExtraPins(*fields.type, words, i) : std::nullopt;
        // For a bare word refused in the value's place, the pin count replaces the complaint about
        // a bad number when ExtraPins finds one; otherwise the reader's own detail is used.
        return Fail(line, words[i].start, pins.value_or(reader.Detail()));
      }
    }
    return true;
  }

  // A word where the value goes that is no number, followed by more bare words and then a number: the line
  // names too many pins.
  static std::optional<std::string> ExtraPins(const LineDescriptor& type, const std::vector<Word>& words,
                                              std::size_t rejected) {
    // A word that looks like a number but was refused is a value out of range, not a pin, so the
    // reader's detail stands.
    if (!type.ChecksPins() || LooksLikeNumber(words[rejected].text)) return std::nullopt;
    for (std::size_t i = rejected + 1; i < words.size(); ++i) {
      const std::string_view word = words[i].text;
      if (RecognizeTag(word).tag != Tag::kNone) return std::nullopt;
      // For a two-pin type, "R1 a b c 10" is rejected at "c", word 3; the number is word 4, so the
      // line names 2 + (4 - 3) = 3 pins. A tagged word before the number ends the search without a
      // verdict.
      if (LooksLikeNumber(word)) return PinCount(type.pins, type.pins + static_cast<int>(i - rejected));
    }
    return std::nullopt;
  }

  static std::string PinCount(int expected, int found) {
    return std::string(Text(StringId<1662>()))
        .append(std::to_string(expected))
        .append(Text(StringId<1663>()))
        .append(std::to_string(found));
  }

  // A model's parameters written without parentheses and without "Mo=" are the rest of the line, taken whole;
  // false leaves the words to be read one by one.
  static bool ReadModelDefinition(std::string_view text, const std::vector<Word>& words, std::size_t next,
                                  LineFields& fields) {
    if (next >= words.size()) return false;
    const std::size_t start = words[next].start;
    // Cut from the line text rather than joined from the words, so the separators between
    // parameters survive. With a tab between them, "Is=1n" and "N=2" become "(Is=1n N=2)".
    std::string modelText(text.substr(start, words.back().end - start));
    if (modelText.size() < 3 || modelText.front() == '(' || StartsWithNoCase(modelText, "Mo=")) return false;
    for (char& c : modelText) {
      if (c == '\t') c = ' ';
    }
    fields.arguments.modelText = "(" + modelText + ")";
    return true;
  }

  // What is missing: a pin the type must have, or a value where the type needs one; nullopt when nothing is.
  static std::optional<std::string> Incomplete(const LineFields& fields) {
    const LineDescriptor& type = *fields.type;
    if (type.ChecksPins()) {
      int named = 0;
      // Counts the pins that have a name, wherever they are: pins 1 and 3 of a three-pin type
      // count as 2.
      for (int pin = 0; pin < type.pins; ++pin) named += fields.arguments.pins[static_cast<std::size_t>(pin)] ? 1 : 0;
      if (named < type.pins) return PinCount(type.pins, named);
    }
    // Tests the number and not valueGiven, so a written zero counts as missing too.
    if (type.needsValue && fields.arguments.value == 0) return std::string(Text(StringId<1672>()));
    return std::nullopt;
  }

  bool AppendLine(const LogicalLine& line, const Word& keyword, const LineFields& fields) {
    const LineArguments arguments = ArgumentsFor(fields);
    if (fields.type->check != nullptr) {
      if (std::optional<LineProblem> problem = fields.type->check(arguments)) {
        // Points the error at the offending word, searched for after the keyword so that a match
        // in the keyword itself is not taken. If the word does not occur in the text, the error
        // goes to the keyword.
        const std::size_t at = line.text.find(problem->word, keyword.end);
        return Fail(line, at == std::string::npos ? keyword.start : at, std::move(problem->detail));
      }
    }
    const std::optional<Extended> temperature =
        fields.temperatureGiven ? std::optional<Extended>(arguments.temperature) : std::nullopt;
    if (!Append(m_context.registry.Create(fields.type->type, arguments, m_context, m_host), temperature)) {
      return Fail(line, keyword.start);
    }
    return true;
  }

  // For VGen and IGen the first word "DC" (else the first "dc") after the name stands for "Of=" joined to the
  // word after it; "DC=" followed by the value is the same offset.
  static void RewriteDc(std::vector<Word>& words, std::size_t from) {
    // The spelling is the outer loop, so a "DC" late in the line wins over an earlier "dc". One
    // occurrence is rewritten at most: both "DC=5" and "DC 5" become "Of=5".
    for (const std::string_view dc : {std::string_view("DC"), std::string_view("dc")}) {
      for (std::size_t i = from; i < words.size(); ++i) {
        const std::string_view word = words[i].text;
        if (word.size() > dc.size() && word.starts_with(dc) && word[dc.size()] == '=') {
          words[i].text = "Of=" + words[i].text.substr(dc.size() + 1);
          return;
        }
        if (word != dc) continue;
        words[i].text = "Of=";
        if (i + 1 < words.size()) {
          words[i].text += words[i + 1].text;
          // The joined word takes over the end of the word it absorbed, so that its extent still
          // covers both in the line text.
          words[i].end = words[i + 1].end;
          words.erase(words.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
        return;
      }
    }
  }

  bool OpenBodyFor(const LogicalLine& line, const Word& keyword, const LineFields& fields) {
    // Ten bodies may be open, so a header inside the tenth is refused.
    if (m_open.size() >= kMaxOpenBodies) return Fail(line, line.text.size());
    std::unique_ptr<NetLine> created =
        m_context.registry.Create(fields.type->type, ArgumentsFor(fields), m_context, m_host);
    auto* header = dynamic_cast<SubcircuitDefinition*>(created.get());
    // The header is appended before its body is pushed, while Current is still the enclosing
    // netlist; the other way round it would land inside its own body. `header` remains usable
    // after the move because the object itself stays in place.
    if (!header || !Append(std::move(created))) return Fail(line, keyword.start);
    Netlist& enclosing = Current();
    m_open.push_back({NewNetlist(&enclosing), header, line.PlaceOf(keyword.start)});
    return true;
  }

  bool CloseBody(const LogicalLine& line, const Word& keyword) {
    if (m_open.empty()) return Fail(line, keyword.start);
    // Moved out before the pop, which destroys the entry. Words after the end keyword are not
    // looked at, so a name written there is not compared with the header's.
    OpenBody closed = std::move(m_open.back());
    m_open.pop_back();
    closed.header->SetBody(std::move(closed.body));
    return true;
  }

  void ShowEmbeddedError(int stringNumber) {
    ShowMessage(m_host, stringNumber, box::kOk | box::kIconExclamation);
  }

  void ReadFreqLine(std::string_view text) {
    const std::vector<std::string_view> words = EmbeddedWords(text);
    NetworkSettings& settings = m_network.Settings();
    const auto fail = [this] { ShowEmbeddedError(StringId<69>()); };
    // Start and stop are required; the spot frequency and the number of points are optional, in
    // that order.
    if (words.size() < 2 || words.size() > 4) return fail();
    const std::optional<Extended> start = numeric::ParseEng(words[0], 0, kLargestValue);
    if (!start) return fail();
    // The margin vanishes when added to a start of 1e14 or more: stop must still lie above start.
    const std::optional<Extended> stop = numeric::ParseEng(words[1], *start + 1e-6L, kLargestValue);
    if (!stop || *stop <= *start) return fail();
    // Stored before the optional words are read. With ".FREQ 10 20k 1k 100.5" the message appears
    // for the points, yet start, stop and spot keep their new values.
    settings.startFreq = *start;
    settings.stopFreq = *stop;
    if (words.size() < 3) return;
    const std::optional<Extended> spot = numeric::ParseEng(words[2], 1e-6L, kLargestValue);
    if (!spot) return fail();
    settings.spotFreq = *spot;
    if (words.size() < 4) return;
    const std::optional<Extended> points = numeric::ParseEng(words[3], 3, 2048);
    // The count must be whole as well as within 3 to 2048, since the cast below would drop a
    // fraction.
    if (!points || *points != std::floor(*points)) return fail();
    settings.freqSteps = static_cast<std::uint16_t>(*points);
  }

  void ReadTimeLine(std::string_view text) {
    const std::vector<std::string_view> words = EmbeddedWords(text);
    NetworkSettings& settings = m_network.Settings();
    const auto fail = [this] { ShowEmbeddedError(StringId<68>()); };
    if (words.size() < 2 || words.size() > 3) return fail();
    const std::optional<Extended> start = numeric::ParseEng(words[0], -kLargestValue, kLargestValue);
    if (!start) return fail();
    const std::optional<Extended> stop = numeric::ParseEng(words[1], *start + 1e-15L, kLargestValue);
    // The start may be negative or large; where the tiny margin is lost in rounding, this
    // comparison still keeps stop above start.
    if (!stop || *stop <= *start) return fail();
    settings.startTime = *start;
    settings.stopTime = *stop;
    if (words.size() < 3) return;
    // The step may be at most about a fifth of the range. Dividing by slightly less than 5 leaves
    // room for rounding: for 0 to 5u the limit is about 1.0000002u, so a step of exactly 1u
    // passes. Start and stop are already stored if the step is refused.
    const std::optional<Extended> step = numeric::ParseEng(words[2], 1e-15L, (*stop - *start) / 4.999999L);
    if (!step) return fail();
    settings.stepTime = *step;
  }

  // ".PROBE" and up to four probe words; the probes it does not name are disabled.
  void ReadProbeLine(std::string_view text) {
    NetworkSettings& settings = m_network.Settings();
    // Done before any word is read, so an empty or faulty line also switches the old probes off.
    // Probes read before a faulty word stay enabled.
    for (Probe& probe : settings.probes) probe.kind &= static_cast<std::uint8_t>(~probe_kind::kEnabled);
    settings.xyKind &= static_cast<std::uint8_t>(~probe_kind::kEnabled);

    const auto fail = [this] { ShowEmbeddedError(StringId<70>()); };
    std::size_t position = 0;
    for (int index = 0;; ++index) {
      while (position < text.size() && IsSeparator(text[position])) ++position;
      if (position >= text.size() || text[position] == ';') return;
      // Another word after the last probe is an error, but the probes already read are kept.
      if (index >= kProbeCount) return fail();

      bool axis = false;
      // An "X" counts as a prefix on the first probe only: "XV(a,b)" sets probe 0 and also xyKind.
      // On a later probe it matches no quantity and fails.
      if (index == 0 && FoldCase(text[position]) == 'X') {
        axis = true;
        ++position;
      }
      if (position >= text.size()) return fail();
      std::uint8_t quantity = 0;
      switch (FoldCase(text[position])) {
        case 'V':
        case 'E':
          quantity = probe_kind::kVoltage;
          break;
        case 'I':
        case 'A':
          quantity = probe_kind::kCurrent;
          break;
        case 'W':
        case 'P':
          quantity = probe_kind::kPower;
          break;
        default:
          return fail();
      }
      ++position;
      while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;
      if (position >= text.size() || text[position] != '(') return fail();
      const std::size_t close = text.find(')', position);
      if (close == std::string_view::npos) return fail();
      const std::vector<std::string_view> arguments = EmbeddedWords(text.substr(position + 1, close - position - 1));
      position = close + 1;
      // Two arguments are needed in either form: two node names for a voltage, or a component's
      // type keyword and name for current and power.
      if (arguments.size() != 2) return fail();

      Probe& probe = settings.probes[static_cast<std::size_t>(index)];
      probe.component = nullptr;
      if (quantity == probe_kind::kVoltage) {
        probe.componentType = 0;
        probe.componentName.reset();
        // Only the names are noted here. Node numbers and component pointers follow in
        // ResolveProbes, because the netlist is not complete yet and a probe may come before what
        // it names.
        m_editor.NodeName(ProbePair(index), PairNode::kOut) = std::string(arguments[0]);
        m_editor.NodeName(ProbePair(index), PairNode::kRef) = std::string(arguments[1]);
      } else {
        const std::optional<int> type = m_context.keywords.FindType(arguments[0]);
        if (!type) return fail();
        probe.componentType = static_cast<std::uint16_t>(*type);
        probe.componentName = std::string(arguments[1]);
      }
      // Enabled last, so a probe with an unknown type keyword stays off.
      probe.kind = probe_kind::Make(quantity, true);
      if (axis) settings.xyKind = probe_kind::Make(quantity, true);
    }
  }

  EditorState& m_editor;
  Network& m_network;
  const CircuitContext& m_context;
  Host& m_host;
  std::unique_ptr<Netlist> m_top;
  std::vector<OpenBody> m_open;
  TextPlace m_error;
  int m_limitMessage = 0;
  std::string m_detail;
  std::vector<int> m_tooLong;
};

// Current and power probes find their component and take its pin names; every probe then finds its two
// cached node names in the node-name table. A probe that finds nothing is disabled.
void ResolveProbes(Network& network, EditorState& editor, const Netlist& netlist) {
  // An unknown name gives node 0 with `found` false, so the caller has to look at the flag: the
  // number alone does not tell a failure from node 0.
  const auto node = [&network](const OptionalString& name, bool& found) -> std::uint16_t {
    const std::int16_t number = network.FindNodeName(name);
    found = number >= 0;
    return found ? static_cast<std::uint16_t>(number) : 0;
  };
  for (int index = 0; index < kProbeCount; ++index) {
    Probe& probe = network.ProbeAt(index);
    // References into the editor state: for a current or power probe, assigning the pin names
    // below also updates what the editor holds.
    OptionalString& outName = editor.NodeName(ProbePair(index), PairNode::kOut);
    OptionalString& refName = editor.NodeName(ProbePair(index), PairNode::kRef);
    bool found = true;
    probe.component = nullptr;
    if (probe_kind::UsesComponent(probe.kind)) {
      NetLine* component = probe.componentName
                               ? FindInNetlist(probe.componentType, *probe.componentName, &netlist)
                               : nullptr;
      if (component) {
        probe.component = component;
        outName = component->GetPinName(1);
        refName = component->GetPinName(2);
      } else {
        found = false;
      }
    }
    bool outFound = false;
    bool refFound = false;
    probe.outNode = node(outName, outFound);
    probe.refNode = node(refName, refFound);
    // Disabled probes go through the look-up as well, but nothing here enables one. Clearing just
    // this bit keeps the quantity of the probe.
    if (!found || !outFound || !refFound) probe.kind &= static_cast<std::uint8_t>(~probe_kind::kEnabled);
  }
  // The dB reference has no enabled bit to clear: a name that is not found simply leaves that side
  // at node 0.
  bool ignored = false;
  DbReference& dbRef = network.Settings().dbRef;
  dbRef.plusNode = node(editor.NodeName(kDbReferencePair, PairNode::kOut), ignored);
  dbRef.minusNode = node(editor.NodeName(kDbReferencePair, PairNode::kRef), ignored);
}

void DefaultProbe(Network& network, EditorState& editor, Host& host) {
  // The default probe measures node 1 against node 0, so at least one counted node is needed.
  if (network.NodeCount() < 1) return;
  // ResolveProbes must have run first: a probe whose names were not found is disabled by then, and
  // if that leaves none, the default takes over slot 0.
  for (const Probe& probe : network.Settings().probes) {
    if (probe_kind::IsEnabled(probe.kind)) return;
  }
  Probe& probe = network.ProbeAt(0);
  probe.kind = probe_kind::Make(probe_kind::kVoltage, true);
  probe.component = nullptr;
  probe.outNode = 1;
  probe.refNode = 0;
  editor.NodeName(ProbePair(0), PairNode::kOut) = network.NodeName(1);
  editor.NodeName(ProbePair(0), PairNode::kRef) = network.NodeName(0);
  ShowTimedNotice(host, StringId<71>(), kDefaultProbeNoticeMs);
}

}  // namespace

CompileResult CompileNetlist(EditorState& editor, std::unique_ptr<Netlist>& netlist, Network& network,
                             const CircuitContext& context, Host& host) {
  CompileResult result;
  Compiler compiler(editor, network, context, host);
  const bool read = compiler.ReadText();
  // Passed on for failed and successful compiles alike.
  result.tooLongLines = compiler.TooLongLines();
  if (!read) {
    result.outcome = CompileResult::Outcome::kSyntaxError;
    result.errorPlace = compiler.ErrorPlace();
    result.limitMessage = compiler.LimitMessage();
    result.detail = compiler.Detail();
    // On this path `netlist` is untouched and `modified` keeps its value, so the caller still has
    // the result of its last good compile.
    editor.errorLine = result.errorPlace.line;
    editor.errorColumn = result.errorPlace.column;
    host.Beep();
    if (LooksLikeSpiceDeck(editor.text, context.keywords)) {
      host.TimedNotice(StringId<1461>(), Text(StringId<1461>()), 2000);
    }
    return result;
  }

  editor.modified = false;
  editor.errorLine = -1;
  editor.errorColumn = -1;
  // Has to precede the assignment below, which destroys the former netlist and with it the lines
  // that probes may still point to.
  network.ClearProbeComponents();
  netlist = compiler.TakeNetlist();

  const TrialResult trial = TrialExplode(*netlist, kTrialExplodeDepth, host);
  // The order counts: ResolveProbes looks names up in the table that RebuildNodeNames fills from
  // the new netlist. All three steps also run when the trial flattening failed, so that case
  // returns with the new netlist in place and only the default probe left out.
  network.SetNodeCount(trial.nodeCount);
  network.RebuildNodeNames(*netlist);
  ResolveProbes(network, editor, *netlist);
  if (!trial.flattened) {
    result.outcome = CompileResult::Outcome::kFlatteningFailed;
    return result;
  }
  DefaultProbe(network, editor, host);
  return result;
}

std::string SyntaxErrorText(const CompileResult& result, std::string_view text) {
  std::size_t pos = 0;
  for (int l = 0; l < result.errorPlace.line && pos != std::string_view::npos; ++l) {
    pos = text.find('\n', pos);
    if (pos != std::string_view::npos) ++pos;
  }
  std::string message(Text(StringId<1016>()));
  message.push_back('\'');
  if (pos != std::string_view::npos) {
    pos += static_cast<std::size_t>(result.errorPlace.column);
    // Copies up to the next blank, tab, comma or line end. An error placed at the end of a line,
    // as for a missing pin, therefore shows an empty pair of quotes.
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n' && text[pos] != ' ' && text[pos] != '\t' &&
           text[pos] != ',') {
      message.push_back(text[pos++]);
    }
  }
  message.push_back('\'');
  if (!result.detail.empty()) message.append(": ").append(result.detail);
  return message;
}

bool LooksLikeSpiceDeck(std::string_view text, const TypeKeywordTable& keywords) {
  static constexpr std::string_view kCommands[] = {".tran", ".ac",   ".op",   ".end",   ".include", ".inc",  ".lib",
                                                   ".param", ".print", ".plot", ".dc",   ".options", ".temp"};
  // Upper case, to match what FoldCase returns.
  static constexpr std::string_view kElementLetters = "RCLVIEFGHDQJXMKBSTW";
  bool title = true;
  int spiceLines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string_view> words;
    std::size_t pos = start;
    while (pos < end) {
      while (pos < end && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
      const std::size_t wordStart = pos;
      while (pos < end && text[pos] != ' ' && text[pos] != '\t' && text[pos] != '\r') ++pos;
      if (pos > wordStart) words.push_back(text.substr(wordStart, pos - wordStart));
    }
    start = end + 1;
    if (words.empty()) continue;
    const std::string_view first = words[0];
    if (title) {
      // The first line that is not blank is taken as the title of a deck. If it begins with a type
      // keyword of this program, the text is judged to be its own format straight away.
      if (keywords.FindType(first)) return false;
      title = false;
      continue;
    }
    if (first[0] == '*') continue;
    if (first[0] == '.') {
      // Compared exactly, so only commands in lower case count, and each line adds at most one.
      for (const std::string_view command : kCommands) spiceLines += first == command;
      continue;
    }
    // An element line needs a letter with a name after it and at least two more words: "R1 in out
    // 1k" counts, unless its first word is a type keyword here.
    if (first.size() >= 2 && words.size() >= 3 && kElementLetters.find(FoldCase(first[0])) != std::string_view::npos &&
        !keywords.FindType(first)) {
      ++spiceLines;
    }
  }
  // One match could be chance, so two are required: a title followed by "R1 a b 1k" and ".tran 1n
  // 1u" is enough.
  return spiceLines >= 2;
}

}  // namespace voltrace::circuit
