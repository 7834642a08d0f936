/*
 * Turns the command-line texts of one run into changes of the workspace's network settings, or
 * into one refusal message. ApplyRunOptions builds a short-lived Applier, which takes sweep,
 * frequencies, times, probes, dB reference and option bytes in that order and stops at the first
 * refusal. A group with no option given keeps the circuit's settings. Sweep, frequency, time and
 * dB reference changes are stored once their whole text has passed, whereas probes and option
 * bytes are stored entry by entry, so a refusal undoes nothing already written. Probe and
 * reference nodes also go to the editor's name cache.
 */
#include "cli/run_options.h"

#include <array>
#include <charconv>

#include "analyses/sweep_settings.h"
#include "analyses/workspace.h"
#include "circuit/line_types.h"
#include "circuit/net_line.h"
#include "circuit/netlist_lookup.h"
#include "circuit/no_case.h"
#include "numeric/eng_notation.h"

namespace voltrace::cli {

namespace {

using numeric::Extended;
namespace tm = circuit::tolerance_mode;
namespace pk = circuit::probe_kind;

// Shared upper limit of frequencies, times, probe scale and offset and the dB user value; start
// time and offset also take its negative as their lower limit.
constexpr Extended kLargest = 1e15L;
// Wide enough for any Real48; the option's own bounds are checked after reading.
constexpr Extended kAnyReal = 1e38L;
// ReadNode refuses names that begin with this, so such a node can be neither probed nor used as a
// dB reference.
constexpr std::string_view kInternalNodePrefix = "$$$";

// Keeps empty parts, so n separators give n + 1 parts: "10:100k:" gives "10", "100k" and "", and
// an empty text gives one empty part. The callers' checks of parts.size() rely on this. The parts
// are views into `text`, whose characters must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Removes blanks and tabs only; the result is a view into the same characters.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A decimal integer and nothing else, as the dialogs' integer fields read it.
std::optional<int> ParseInteger(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that does not fit, so "12x" reads 12 and is refused
  // because `last` falls short of `end`. A number too large for int comes back as an error, and
  // leading blanks or a plus sign are refused too. A minus sign is accepted, so ranges are left to
  // the callers.
  if (text.empty() || error != std::errc() || last != end) return std::nullopt;
  return value;
}

// The message of a refused option: "--name VALUE: what" ("--name: what" for a setting the circuit brought).
std::string Refusal(std::string_view option, std::string_view value, std::string_view what) {
  std::string message(option);
  if (!value.empty()) message.append(" ").append(value);
  message.append(": ").append(what);
  return message;
}

// Holds references only, so the options and the workspace must outlive it. m_settings refers to
// the workspace's own record: a write to it takes effect at once and there is no rollback.
class Applier {
 public:
  Applier(const RunOptions& options, analyses::Workspace& workspace)
      : m_options(options), m_workspace(workspace), m_settings(workspace.Network().Settings()) {}

  // Each step returns nothing on success. With several bad options, this order decides which one
  // is reported.
  std::optional<std::string> Apply() {
    if (auto error = ApplySweep()) return error;
    if (auto error = ApplyFrequencies()) return error;
    if (auto error = ApplyTimes()) return error;
    if (auto error = ApplyProbes()) return error;
    if (auto error = ApplyDbReference()) return error;
    return ApplyOptionBytes();
  }

 private:
  // --- sweeps ------------------------------------------------------------------------------------------
  std::optional<std::string> ApplySweep() {
    const RunOptions& o = m_options;
    // Without this return, the validation below would judge the circuit's own sweep settings and
    // could refuse a run that asked for no sweep change.
    if (!o.sweep && !o.runs && !o.tolerance && !o.valueSweep && !o.jitter && !o.temperature) return std::nullopt;

    // A working copy: m_settings stays untouched until ApplySweepSettings at the end.
    analyses::SweepSettings sweep = analyses::SweepSettingsOf(m_settings);
    // The mode word holds the sweep kind as a number beside independent flag bits. They are taken
    // apart here so that an option can replace one and keep the other, and joined again before
    // validation.
    std::uint16_t kind = tm::SweepKind(sweep.toleranceMode);
    std::uint16_t flags = sweep.toleranceMode & static_cast<std::uint16_t>(~tm::kSweepKindMask);
    if (o.sweep) {
      // The position in this table is the number of the sweep kind, so the order must match the
      // tolerance_mode constants: "max" gives 1 and "linear" gives 4.
      static constexpr std::array<std::string_view, 7> kKinds{"nominal", "max",    "min",    "monte-carlo",
                                                              "linear",  "log",    "antilog"};
      std::optional<std::uint16_t> chosen;
      for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (circuit::EqualNoCase(*o.sweep, kKinds[i])) chosen = static_cast<std::uint16_t>(i);
      }
      if (!chosen) {
        return Refusal("--sweep", *o.sweep,
                       "the sweep must be nominal, max, min, monte-carlo, linear, log or antilog");
      }
      kind = *chosen;
      // Choosing nominal clears the three function checks, as in the dialog.
      if (kind == tm::kNominal) {
        // Runs before the explicit switches below, so a function switched on together with nominal
        // is set again and then judged by the validation. The temperature flag is not among the
        // bits cleared.
        flags &= static_cast<std::uint16_t>(~(tm::kValueSweep | tm::kTolerance | tm::kJitter));
      }
    }
    // Three states: an absent option keeps the circuit's bit, true sets it and false clears it.
    const auto setFlag = [&flags](const std::optional<bool>& on, std::uint16_t bit) {
      if (!on) return;
      flags = *on ? static_cast<std::uint16_t>(flags | bit) : static_cast<std::uint16_t>(flags & ~bit);
    };
    setFlag(o.valueSweep, tm::kValueSweep);
    setFlag(o.tolerance, tm::kTolerance);
    setFlag(o.jitter, tm::kJitter);

    if (o.runs) {
      // Only the form is checked here. A count outside the range comes back from
      // ValidateSweepSettings as a kRunCount error.
      const std::optional<int> runs = ParseInteger(*o.runs);
      if (!runs) return Refusal("--runs", *o.runs, "the number of runs must be an integer from 1 to 500");
      // `kind` is the circuit's own when --sweep is absent. The comparison needs the kinds that
      // take a number of runs to be numbered from kMonteCarlo upwards.
      if (kind < tm::kMonteCarlo) {
        return Refusal("--runs", *o.runs,
                       "only the monte-carlo, linear, log and antilog sweeps take a number of runs");
      }
      sweep.runCount = *runs;
    }

    if (o.temperature) {
      // Changes `flags` as well as `sweep`, so it has to come before the mode word is put
      // together.
      if (auto error = ReadTemperature(*o.temperature, sweep, flags)) return error;
    }

    sweep.toleranceMode = static_cast<std::uint16_t>(kind | flags);
    if (const std::optional<analyses::SweepSettingsError> error = analyses::ValidateSweepSettings(sweep)) {
      // Traces the faulty setting back to the option that edits it. When the fault came with the
      // circuit there is no typed text, and the refusal shows the option name alone, or for the
      // run count the circuit's number.
      switch (error->field) {
        case analyses::SweepField::kSweepKind:
          return Refusal("--sweep", o.sweep.value_or(""), error->message);
        case analyses::SweepField::kRunCount:
          return Refusal("--runs", o.runs.value_or(std::to_string(sweep.runCount)), error->message);
        case analyses::SweepField::kStartTemperature:
        case analyses::SweepField::kStopTemperature:
        case analyses::SweepField::kTemperatureSteps:
          return Refusal("--temperature", o.temperature.value_or(""), error->message);
        case analyses::SweepField::kFunctions:
          return Refusal("--sweep", o.sweep.value_or(""),
                         kind == tm::kNominal ? error->message
                                              : error->message + ": add --value-sweep, --tolerance or --jitter");
      }
    }
    analyses::ApplySweepSettings(sweep, m_settings);
    return std::nullopt;
  }

  // Stores a single temperature as a sweep of one step: "27" gives start 27, stop 27 and 1 step,
  // while "0:100:5" gives 0, 100 and 5. The word "off" clears the flag and leaves the temperatures
  // as they are. A refusal may leave `sweep` half changed, which does no harm because the caller
  // then drops its copy.
  static std::optional<std::string> ReadTemperature(const std::string& text, analyses::SweepSettings& sweep,
                                                    std::uint16_t& flags) {
    if (circuit::EqualNoCase(text, "off")) {
      flags &= static_cast<std::uint16_t>(~tm::kTemperatureSweep);
      return std::nullopt;
    }
    const std::vector<std::string_view> parts = Split(text, ':');
    // Two parts are refused, because START:STOP does not say how many steps to take.
    if (parts.size() != 1 && parts.size() != 3) {
      return Refusal("--temperature", text, "give one temperature T, a sweep START:STOP:STEPS, or off");
    }
    const std::optional<Extended> start = numeric::ParseEng(parts[0], -kAnyReal, kAnyReal);
    if (!start) return Refusal("--temperature", text, "the start temperature is not a number");
    sweep.startTemp = *start;
    sweep.stopTemp = *start;
    sweep.tempSteps = 1;
    if (parts.size() == 3) {
      const std::optional<Extended> stop = numeric::ParseEng(parts[1], -kAnyReal, kAnyReal);
      if (!stop) return Refusal("--temperature", text, "the stop temperature is not a number");
      const std::optional<int> steps = ParseInteger(parts[2]);
      if (!steps) {
        return Refusal("--temperature", text, "the number of temperature steps must be an integer from 1 to 500");
      }
      sweep.stopTemp = *stop;
      sweep.tempSteps = *steps;
    }
    // Set last, so the flag goes on only when every part has been read.
    flags |= tm::kTemperatureSweep;
    return std::nullopt;
  }

  // --- frequencies and times ---------------------------------------------------------------------------
  std::optional<std::string> ApplyFrequencies() {
    if (!m_options.freq) return std::nullopt;
    const std::string& text = *m_options.freq;
    const std::vector<std::string_view> parts = Split(text, ':');
    if (parts.size() < 2 || parts.size() > 4) return Refusal("--freq", text, "give START:STOP[:SPOT[:STEPS]]");
    const std::optional<Extended> start = numeric::ParseEng(parts[0], 0, kLargest);
    if (!start) return Refusal("--freq", text, "the start frequency must lie within 0 and 1e15 Hz");
    // The lower bound depends on the start just read: a start of 10 asks for a stop of at least
    // 10.000001.
    const std::optional<Extended> stop = numeric::ParseEng(parts[1], *start + 1e-6L, kLargest);
    // The margin vanishes when added to a start of 1e14 or more: stop must still lie above start.
    if (!stop || *stop <= *start) {
      return Refusal("--freq", text, "the stop frequency must lie above start, within start + 1e-6 and 1e15 Hz");
    }
    // Spot and steps stay empty when they are not given, and the circuit's values are then kept.
    std::optional<Extended> spot;
    if (parts.size() >= 3) {
      spot = numeric::ParseEng(parts[2], 1e-6L, kLargest);
      if (!spot) return Refusal("--freq", text, "the spot frequency must lie within 1e-6 and 1e15 Hz");
    }
    std::optional<int> steps;
    if (parts.size() == 4) {
      steps = ParseInteger(parts[3]);
      // These bounds also make sure that the later cast to 16 bits keeps the value.
      if (!steps || *steps < 3 || *steps > 2048) {
        return Refusal("--freq", text, "the number of frequency steps must be an integer from 3 to 2048");
      }
    }
    // Nothing is written before all parts have passed, so a refused text leaves the four frequency
    // settings as they were.
    m_settings.startFreq = *start;
    m_settings.stopFreq = *stop;
    if (spot) m_settings.spotFreq = *spot;
    if (steps) m_settings.freqSteps = static_cast<std::uint16_t>(*steps);
    return std::nullopt;
  }

  std::optional<std::string> ApplyTimes() {
    if (!m_options.time) return std::nullopt;
    const std::string& text = *m_options.time;
    const std::vector<std::string_view> parts = Split(text, ':');
    if (parts.size() != 3) return Refusal("--time", text, "give START:STOP:STEP");
    // Unlike a frequency, the start time may be negative.
    const std::optional<Extended> start = numeric::ParseEng(parts[0], -kLargest, kLargest);
    if (!start) return Refusal("--time", text, "the start time must lie within -1e15 and 1e15 s");
    const std::optional<Extended> stop = numeric::ParseEng(parts[1], *start + 1e-15L, kLargest);
    if (!stop) return Refusal("--time", text, "the stop time must lie within start + 1e-15 and 1e15 s");
    // At least five steps in a run.
    const std::optional<Extended> step = numeric::ParseEng(parts[2], 1e-15L, (*stop - *start) / 4.9999999L);
    // The divisor lies just below 5 so that rounding does not refuse a step of exactly one fifth:
    // from 0 to 1 the bound is about 0.200000004. A run shorter than about 5e-15 s leaves no step
    // that meets both bounds.
    if (!step) return Refusal("--time", text, "the step time must lie within 1e-15 s and (stop - start) / 5");
    m_settings.startTime = *start;
    m_settings.stopTime = *stop;
    m_settings.stepTime = *step;
    return std::nullopt;
  }

  // --- probes ------------------------------------------------------------------------------------------
  struct ProbeText {
    std::string option;  // "--probe" or "--xy"
    std::string given;   // as typed, for the messages
  };

  std::optional<std::string> ApplyProbes() {
    if (m_options.probes.empty() && !m_options.xy) return std::nullopt;
    // The given probes are the whole set: the others are disabled, and so is the X-Y display.
    for (circuit::Probe& probe : m_settings.probes) probe.kind &= static_cast<std::uint8_t>(~pk::kEnabled);
    // Happens before any text is read, so a refused probe leaves the circuit's probes disabled.
    m_settings.xyKind &= static_cast<std::uint8_t>(~pk::kEnabled);

    // Marks the probes set by this call, so that a second text for the same probe is refused
    // instead of replacing the first.
    std::array<bool, circuit::kProbeCount> given{};
    if (m_options.xy) {
      const ProbeText text{"--xy", *m_options.xy};
      std::optional<std::uint8_t> quantity;
      // The horizontal axis takes the slot of probe 1, hence index 0 and the mark in given[0].
      if (auto error = ReadProbe(text, *m_options.xy, 0, quantity)) return error;
      // ReadProbe sets the quantity before it can succeed, so it holds a value here.
      m_settings.xyKind = pk::Make(*quantity, true);
      given[0] = true;
    }
    for (const std::string& entry : m_options.probes) {
      const ProbeText text{"--probe", entry};
      // The first equals sign ends the number, and later ones belong to the modifiers:
      // "2=v(out,0):scale=3" gives number 2 and the probe text "v(out,0):scale=3".
      const std::size_t equals = entry.find('=');
      const std::optional<int> number =
          equals == std::string::npos ? std::nullopt : ParseInteger(Trim(std::string_view(entry).substr(0, equals)));
      // A text with no equals sign has no number and is refused here too, as is
      // "v(out,0):scale=3", whose part before the sign is no integer.
      if (!number || *number < 1 || *number > circuit::kProbeCount) {
        return Refusal(text.option, entry,
                       "give the probe as N=v(OUT,REF), N=i(KEYWORD NAME) or N=p(KEYWORD NAME), N 1 to 4");
      }
      const int index = *number - 1;
      if (given[static_cast<std::size_t>(index)]) {
        return Refusal(text.option, entry,
                       index == 0 && m_options.xy ? "--xy already sets probe 1" : "this probe is given twice");
      }
      given[static_cast<std::size_t>(index)] = true;
      std::optional<std::uint8_t> quantity;
      if (auto error = ReadProbe(text, std::string_view(entry).substr(equals + 1), index, quantity)) return error;
    }
    return std::nullopt;
  }

  // One probe: the quantity and its nodes or component, then the modifiers after the closing parenthesis.
  std::optional<std::string> ReadProbe(const ProbeText& text, std::string_view written, int index,
                                       std::optional<std::uint8_t>& quantity) {
    const auto refuse = [&text](std::string_view what) { return Refusal(text.option, text.given, what); };
    written = Trim(written);
    if (written.empty()) return refuse("give v(OUT,REF), i(KEYWORD NAME) or p(KEYWORD NAME)");
    // The first letter alone decides the quantity, in either case; P and W both mean power.
    switch (circuit::FoldCase(written.front())) {
      case 'V': quantity = pk::kVoltage; break;
      case 'I': quantity = pk::kCurrent; break;
      case 'P':
      case 'W': quantity = pk::kPower; break;
      default: return refuse("the probe must be v(OUT,REF), i(KEYWORD NAME) or p(KEYWORD NAME)");
    }
    const std::size_t open = written.find('(');
    const std::size_t close = written.find(')');
    // The parenthesis must follow the letter directly, so "v (out,0)" is refused. In "v(out,0):ac"
    // the positions are 1 and 7, which leaves "out,0" inside.
    if (open != 1 || close == std::string_view::npos || close < open) {
      return refuse("the probe must be v(OUT,REF), i(KEYWORD NAME) or p(KEYWORD NAME)");
    }
    const std::string_view inside = Trim(written.substr(open + 1, close - open - 1));

    // Built on a copy of the slot and stored only at the end. Component, ac flag, scale and offset
    // are reset first, so the circuit's old modifiers do not carry over to the new probe.
    circuit::Probe probe = m_settings.probes[static_cast<std::size_t>(index)];
    probe.kind = pk::Make(*quantity, true);
    probe.component = nullptr;
    probe.acFlag = 0;
    probe.scale = 1;
    probe.offset = 0;
    std::string outName;
    std::string refName;
    if (*quantity == pk::kVoltage) {
      const std::vector<std::string_view> nodes = Split(inside, ',');
      if (nodes.size() != 2) return refuse("a voltage probe names two nodes: v(OUT,REF)");
      outName = std::string(Trim(nodes[0]));
      refName = std::string(Trim(nodes[1]));
      probe.componentType = 0;
      probe.componentName.reset();
    } else {
      // The keyword ends at the first blank or tab, and the rest, trimmed, is the name.
      const std::size_t blank = inside.find_first_of(" \t");
      if (blank == std::string_view::npos) return refuse("a current or power probe names a component: i(KEYWORD NAME)");
      const std::string_view keyword = inside.substr(0, blank);
      const std::string_view name = Trim(inside.substr(blank));
      const std::optional<int> type = m_workspace.Keywords().FindType(keyword);
      if (!type) return refuse("there is no element type " + std::string(keyword));
      if (!Probeable(*type)) return refuse(std::string(keyword) + " lines carry no current to probe");
      circuit::NetLine* line = circuit::FindInNetlist(*type, name, m_workspace.Netlist());
      if (!line) return refuse("the circuit has no " + std::string(keyword) + " " + std::string(name));
      probe.componentType = static_cast<std::uint16_t>(*type);
      // Takes the name as the line has it, and the typed one only if the line has none.
      probe.componentName = line->GetName().value_or(std::string(name));
      // Points at the line inside the workspace's netlist, so the probe depends on that netlist
      // staying in place.
      probe.component = line;
      // A component probe takes its nodes from pins 1 and 2. A missing pin name becomes an empty
      // text, which ReadNode refuses.
      outName = line->GetPinName(1).value_or("");
      refName = line->GetPinName(2).value_or("");
    }
    if (auto error = ReadNode(text, outName, probe.outNode)) return error;
    if (auto error = ReadNode(text, refName, probe.refNode)) return error;
    // Compares node numbers, not names, so two names that lead to the same node are refused as
    // well.
    if (pk::UsesNodes(probe.kind) && probe.outNode == probe.refNode) {
      return refuse(*quantity == pk::kVoltage ? "the two nodes must differ"
                                              : "a power probe needs a component whose pins are on different nodes");
    }

    const std::string_view modifiers = Trim(written.substr(close + 1));
    constexpr std::string_view kModifiers = "after the probe come :scale=S, :offset=O and :ac";
    if (!modifiers.empty() && modifiers.front() != ':') return refuse(kModifiers);
    // Split returns one empty part for an empty text, which the loop skips. An empty part within
    // given modifiers is an error: ":scale=2::ac" yields "scale=2", "" and "ac" and is refused.
    for (std::string_view modifier : Split(modifiers.empty() ? modifiers : modifiers.substr(1), ':')) {
      modifier = Trim(modifier);
      if (modifier.empty()) {
        if (!modifiers.empty()) return refuse(kModifiers);
        continue;
      }
      if (circuit::EqualNoCase(modifier, "ac")) {
        probe.acFlag = 1;
      } else if (circuit::StartsWithNoCase(modifier, "scale=")) {
        // The 6 skips "scale=", as the 7 below skips "offset=". The lower bound rules out zero and
        // negative scales. If a modifier is repeated, the last one counts.
        const std::optional<Extended> scale = numeric::ParseEng(modifier.substr(6), 1e-15L, kLargest);
        if (!scale) return refuse("the scale must lie within 1e-15 and 1e15");
        probe.scale = *scale;
      } else if (circuit::StartsWithNoCase(modifier, "offset=")) {
        const std::optional<Extended> offset = numeric::ParseEng(modifier.substr(7), -kLargest, kLargest);
        if (!offset) return refuse("the offset must lie within -1e15 and 1e15");
        probe.offset = *offset;
      } else {
        return refuse(kModifiers);
      }
    }

    m_settings.probes[static_cast<std::size_t>(index)] = probe;
    // The editor keeps its own copy of the node names, which must change together with the node
    // numbers in the probe.
    circuit::EditorState& editor = m_workspace.Editor();
    editor.NodeName(circuit::ProbePair(index), circuit::PairNode::kOut) = outName;
    editor.NodeName(circuit::ProbePair(index), circuit::PairNode::kRef) = refName;
    return std::nullopt;
  }

  // The probe panel lists every line but remarks, models, library and subcircuit definitions and calls.
  static bool Probeable(int type) {
    namespace lt = circuit::line_type;
    // Works by exclusion: a line type not named here counts as probeable.
    return type != lt::kRemark && type != lt::kModel && type != lt::kLibrary && type != lt::kSubcircuit &&
           type != lt::kSubcircuitCall;
  }

  // A node the probe panel and the dB reference lists offer: named in the circuit, not an internal node.
  std::optional<std::string> ReadNode(const ProbeText& text, const std::string& name, std::uint16_t& node) const {
    // A negative number means that the name was not found. `node` is written only on success.
    const std::int16_t number = m_workspace.Network().FindNodeName(name);
    if (name.empty() || number < 0 || circuit::StartsWithNoCase(name, kInternalNodePrefix)) {
      return Refusal(text.option, text.given, "the circuit has no node " + (name.empty() ? "''" : name));
    }
    node = static_cast<std::uint16_t>(number);
    return std::nullopt;
  }

  // --- dB reference ------------------------------------------------------------------------------------
  std::optional<std::string> ApplyDbReference() {
    if (!m_options.dbRef) return std::nullopt;
    const std::string& text = *m_options.dbRef;
    const std::size_t equals = text.find('=');
    // Without an equals sign, `equals` is npos and substr takes the whole text as the mode.
    const std::string_view mode = Trim(std::string_view(text).substr(0, equals));
    const std::string_view value =
        equals == std::string::npos ? std::string_view() : Trim(std::string_view(text).substr(equals + 1));
    // The position is the stored mode number, 0 to 5; "user" and "nodes" continue with 6 and 7
    // below. Reordering the table would change what is stored.
    static constexpr std::array<std::string_view, 6> kPlainModes{"unity", "max", "min", "mid-band", "1mW-50",
                                                                 "1mW-600"};
    // Starting from the circuit's reference keeps the fields that the chosen mode does not set,
    // such as the user value when only the mode changes.
    circuit::DbReference reference = m_settings.dbRef;
    const auto refuse = [&text](std::string_view what) { return Refusal("--db-ref", text, what); };
    for (std::size_t i = 0; i < kPlainModes.size(); ++i) {
      if (!circuit::EqualNoCase(mode, kPlainModes[i])) continue;
      // Tests for the sign and not the value, so "unity=" is refused too.
      if (equals != std::string::npos) return refuse("this reference takes no value");
      reference.mode = static_cast<std::uint8_t>(i);
      m_settings.dbRef = reference;
      return std::nullopt;
    }
    if (circuit::EqualNoCase(mode, "user")) {
      const std::optional<Extended> level = numeric::ParseEng(value, 0, kLargest);
      if (!level) return refuse("the user value must lie within 0 and 1e15");
      reference.mode = 6;
      reference.userValue = *level;
      m_settings.dbRef = reference;
      return std::nullopt;
    }
    if (circuit::EqualNoCase(mode, "nodes")) {
      const std::vector<std::string_view> nodes = Split(value, ',');
      if (nodes.size() != 2) return refuse("give the two nodes as nodes=PLUS,MINUS");
      const std::string plus(Trim(nodes[0]));
      const std::string minus(Trim(nodes[1]));
      // Only carries the option name and the typed text into ReadNode's messages.
      const ProbeText probeText{"--db-ref", text};
      // Writes to the local copy, so a bad second node leaves the stored reference unchanged.
      if (auto error = ReadNode(probeText, plus, reference.plusNode)) return error;
      if (auto error = ReadNode(probeText, minus, reference.minusNode)) return error;
      if (reference.plusNode == reference.minusNode) return refuse("the two nodes must differ");
      reference.mode = 7;
      m_settings.dbRef = reference;
      circuit::EditorState& editor = m_workspace.Editor();
      editor.NodeName(circuit::kDbReferencePair, circuit::PairNode::kOut) = plus;
      editor.NodeName(circuit::kDbReferencePair, circuit::PairNode::kRef) = minus;
      return std::nullopt;
    }
    return refuse("the reference must be unity, max, min, mid-band, 1mW-50, 1mW-600, user=VALUE or nodes=PLUS,MINUS");
  }

  // --- option bytes ------------------------------------------------------------------------------------
  std::optional<std::string> ApplyOptionBytes() {
    // Entries take effect one by one: for a repeated name the last one counts, and entries ahead
    // of a refused one stay applied.
    for (const std::string& entry : m_options.options) {
      const std::size_t equals = entry.find('=');
      const std::string_view name = Trim(std::string_view(entry).substr(0, equals));
      const std::string_view state =
          equals == std::string::npos ? std::string_view() : Trim(std::string_view(entry).substr(equals + 1));
      const NamedNetworkOption* found = nullptr;
      for (const NamedNetworkOption& option : NetworkOptionNames()) {
        if (circuit::EqualNoCase(name, option.name)) found = &option;
      }
      if (!found) {
        // The list in the message comes from the table that was searched, so the two cannot drift
        // apart.
        std::string names;
        for (const NamedNetworkOption& option : NetworkOptionNames()) {
          names.append(names.empty() ? "" : ", ").append(option.name);
        }
        return Refusal("--option", entry, "the option must be one of " + names);
      }
      // An entry with no equals sign has an empty state, matches neither word and is refused.
      if (circuit::EqualNoCase(state, "on")) {
        m_settings.options.Set(found->option, true);
      } else if (circuit::EqualNoCase(state, "off")) {
        m_settings.options.Set(found->option, false);
      } else {
        return Refusal("--option", entry, "give NAME=on or NAME=off");
      }
    }
    return std::nullopt;
  }

  const RunOptions& m_options;
  analyses::Workspace& m_workspace;
  circuit::NetworkSettings& m_settings;
};

}  // namespace

const std::vector<NamedNetworkOption>& NetworkOptionNames() {
  using circuit::NetworkOption;
  // Built on the first call and kept until the program ends, so references and pointers to its
  // entries stay valid.
  static const std::vector<NamedNetworkOption> kNames{
      {"grid", NetworkOption::kGraphGrid},
      {"real-imag", NetworkOption::kRealImaginary},
      {"complex-plane", NetworkOption::kComplexPlane},
      {"log-file", NetworkOption::kLogFile},
      {"hanning", NetworkOption::kHanning},
      {"phase", NetworkOption::kPhasePlot},
      {"db", NetworkOption::kDbPlot},
      {"log-freq", NetworkOption::kLogFrequency},
      {"precharge", NetworkOption::kPrecharge},
      {"neg-freq", NetworkOption::kNegativeFrequencies},
      {"auto-dispersion", NetworkOption::kAutoDispersion},
      {"lines", NetworkOption::kLinesToOrigin},
      {"extendible", NetworkOption::kExtendible},
      {"thick", NetworkOption::kThickTrace},
      {"group-delay", NetworkOption::kGroupDelay},
  };
  return kNames;
}

std::optional<std::string> ApplyRunOptions(const RunOptions& options, analyses::Workspace& workspace) {
  // The Applier lasts for this statement only; the returned message owns its text.
  return Applier(options, workspace).Apply();
}

}  // namespace voltrace::cli
