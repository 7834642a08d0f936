#include "spice/spice_import.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "circuit/no_case.h"
#include "circuit/string_table.h"
#include "spice/spice_deck.h"
#include "spice/spice_model_mapping.h"
#include "spice/spice_number.h"
#include "spice/spice_waveform.h"

namespace voltrace::spice {

namespace {

namespace fs = std::filesystem;
using circuit::EqualNoCase;
using circuit::LowerCase;
using circuit::StringId;

constexpr std::size_t kMaxLineLength = 511;
constexpr std::size_t kMaxPins = 10;
constexpr std::size_t kMaxProbes = 4;

bool IsGround(std::string_view node) { return node == "0" || EqualNoCase(node, "gnd"); }

// One line of the netlist text being built.
struct OutLine {
  std::string keyword;
  std::string name;
  std::string kind;  // ArbGen's waveform file, before the pins
  std::vector<std::string> pins;
  std::string rest;        // values and tags after the pins
  bool element = false;    // takes the .temp temperature
  bool symmetric = false;  // its two pins may be exchanged (R, C, L)
  bool nested = false;     // inside a .SUBCKT body (or its header and .ENDS)
  std::string text;        // a whole line (remarks, models, subcircuit headers): the fields above unused

  [[nodiscard]] std::string Render() const {
    if (!text.empty()) return text;
    std::string line = keyword + "  " + name;
    if (!kind.empty()) line += "  " + kind;
    for (const std::string& pin : pins) line += "  " + pin;
    if (!rest.empty()) line += "  " + rest;
    return line;
  }
};

// A .subckt body (or the top level): its cards, nested definitions and, once translated, its lines.
struct Block {
  const Card* header = nullptr;
  std::string name;               // lower case
  std::string displayName;        // as written
  std::vector<std::string> pins;  // as written
  Block* parent = nullptr;
  std::vector<const Card*> cards;  // in order; a nested definition is its header card
  std::vector<std::unique_ptr<Block>> children;
  // Translation state.
  bool translating = false;
  bool translated = false;
  bool needsGround = false;
  std::vector<OutLine> lines;
};

// Where a current-controlled source senses: from `from` to `to`, in series with the named voltage source.
struct Sense {
  std::string from;
  std::string to;
};

struct SenseChain {
  std::vector<Sense> senses;  // one per controlled source, in card order
  std::size_t used = 0;
  std::string sourcePlus;  // the voltage source's new plus node; empty when the source is left out
};

struct SourceDescription {
  std::optional<double> dc;
  std::optional<double> acMagnitude;
  double acPhase = 0;
  std::string function;  // SIN, PULSE, ... (upper case); empty for none
  std::vector<double> arguments;
};

class Translator {
 public:
  Translator(const ImportOptions& options, std::vector<Diagnostic>& diagnostics)
      : m_options(options), m_diagnostics(diagnostics) {}

  std::string Translate(const Deck& deck) {
    m_stem = deck.titlePlace.file.stem().string();
    Block top;
    if (!BuildBlocks(deck, top)) return {};
    Prescan(deck);
    TranslateBlock(top);
    if (HasRefusal(m_diagnostics)) return {};
    return Assemble(deck, top);
  }

  // The waveform files of the translated cards.
  std::vector<GeneratedFile> TakeWaveforms() { return std::move(m_waveforms); }

 private:
  // --- diagnostics --------------------------------------------------------------------------------------

  void Refuse(const SourcePlace& place, int message, std::string detail = {}) {
    m_card.push_back({place, message, std::move(detail), false});
  }
  void Warn(const SourcePlace& place, int message, std::string detail = {}) {
    m_card.push_back({place, message, std::move(detail), true});
  }
  // Moves the current card's diagnostics out; true when the card had no refusal. With --lenient its refusals
  // become warnings that say the card is left out.
  bool FlushCard() {
    bool refused = false;
    for (Diagnostic& diagnostic : m_card) {
      if (!diagnostic.warning) {
        refused = true;
        if (m_options.lenient) {
          diagnostic.warning = true;
          diagnostic.leftOut = true;
        }
      }
      m_diagnostics.push_back(std::move(diagnostic));
    }
    m_card.clear();
    return !refused;
  }

  // --- structure ----------------------------------------------------------------------------------------

  bool BuildBlocks(const Deck& deck, Block& top) {
    Block* current = &top;
    for (const Card& card : deck.cards) {
      const std::vector<std::string> words = SplitWords(card.text);
      if (words.empty()) continue;
      if (EqualNoCase(words[0], ".subckt")) {
        auto child = std::make_unique<Block>();
        child->header = &card;
        child->parent = current;
        if (words.size() >= 2) {
          child->name = LowerCase(words[1]);
          child->displayName = words[1];
        }
        for (std::size_t i = 2; i < words.size(); ++i) {
          if (words[i] == "=" || EqualNoCase(words[i], "params:") || (i + 1 < words.size() && words[i + 1] == "=")) {
            Refuse(card.place, StringId<1423>(), card.text);
            break;
          }
          child->pins.push_back(IsGround(words[i]) ? "0" : words[i]);
        }
        if (words.size() < 2) Refuse(card.place, StringId<1428>(), card.text);
        FlushCard();
        current->cards.push_back(&card);
        current->children.push_back(std::move(child));
        current = current->children.back().get();
        continue;
      }
      if (EqualNoCase(words[0], ".ends")) {
        if (current == &top) {
          m_diagnostics.push_back({card.place, StringId<1444>(), "", false});
          continue;
        }
        current = current->parent;
        continue;
      }
      current->cards.push_back(&card);
    }
    if (current != &top) {
      m_diagnostics.push_back({current->header->place, StringId<1443>(), " " + current->name, false});
      return false;
    }
    return !HasRefusal(m_diagnostics) || m_options.lenient;
  }

  // Models, the transient's times and the analyses' presence, which several translations need first.
  void Prescan(const Deck& deck) {
    for (const Card& card : deck.cards) {
      const std::vector<std::string> words = SplitWords(card.text);
      if (words.empty()) continue;
      if (EqualNoCase(words[0], ".model") && words.size() >= 3) {
        m_models[LowerCase(words[1])] = ModelKindOf(words[2]);
      } else if (EqualNoCase(words[0], ".tran") && words.size() >= 3) {
        m_tran = true;
        m_tstep = ParseSpiceNumber(words[1]).value_or(0);
        m_tstop = ParseSpiceNumber(words[2]).value_or(0);
      } else if (EqualNoCase(words[0], ".ac")) {
        m_ac = true;
      }
    }
  }

  Block* FindSubcircuit(const Block& from, const std::string& name) const {
    for (const Block* scope = &from; scope != nullptr; scope = scope->parent) {
      for (const auto& child : scope->children) {
        if (child->name == name) return child.get();
      }
    }
    return nullptr;
  }

  // --- blocks -------------------------------------------------------------------------------------------

  void TranslateBlock(Block& block) {
    if (block.translated || block.translating) return;
    block.translating = true;
    // Nested definitions first: a call needs to know whether its subcircuit takes the ground pin.
    for (auto& child : block.children) TranslateBlock(*child);
    PlanSenses(block);
    std::size_t childIndex = 0;
    for (const Card* card : block.cards) {
      const std::vector<std::string> words = SplitWords(card->text);
      if (EqualNoCase(words[0], ".subckt")) {
        Block& child = *block.children[childIndex++];
        AppendDefinition(block, child);
        continue;
      }
      TranslateCard(block, *card, words);
    }
    for (const OutLine& line : block.lines) {
      if (std::find(line.pins.begin(), line.pins.end(), "0") != line.pins.end()) block.needsGround = true;
    }
    block.translating = false;
    block.translated = true;
  }

  void AppendDefinition(Block& block, const Block& child) {
    std::vector<std::string> pins = child.pins;
    if (child.needsGround) pins.push_back("0");
    if (pins.size() > kMaxPins) {
      Refuse(child.header->place, StringId<1441>(), std::to_string(pins.size()));
      FlushCard();
      return;
    }
    OutLine header;
    header.keyword = ".SUBCKT";
    header.name = child.displayName;
    header.pins = pins;
    header.nested = true;
    block.lines.push_back(header);
    for (OutLine line : child.lines) {
      line.nested = true;
      block.lines.push_back(line);
    }
    OutLine ends;
    ends.text = ".ENDS  " + header.name;
    ends.nested = true;
    block.lines.push_back(ends);
  }

  // The senses of the current-controlled sources of `block`, chained in series with the voltage sources they
  // name.
  void PlanSenses(const Block& block) {
    m_chains.clear();
    std::map<std::string, const Card*> sources;
    std::vector<std::pair<std::string, const Card*>> references;
    for (const Card* card : block.cards) {
      const std::vector<std::string> words = SplitWords(card->text);
      if (words.empty()) continue;
      const char letter = circuit::FoldCase(words[0][0]);
      if (letter == 'V') sources[LowerCase(words[0])] = card;
      if ((letter == 'F' || letter == 'H') && words.size() >= 4) {
        const bool poly = EqualNoCase(words[3], "poly");
        const std::size_t at = poly ? 5 : 3;
        if (at < words.size()) references.emplace_back(LowerCase(words[at]), card);
      }
    }
    std::map<std::string, std::size_t> counts;
    for (const auto& [name, card] : references) ++counts[name];
    for (const auto& [name, count] : counts) {
      const auto source = sources.find(name);
      if (source == sources.end()) continue;  // refused when the controlled source is translated
      const std::vector<std::string> words = SplitWords(source->second->text);
      if (words.size() < 3) continue;
      const std::string plus = IsGround(words[1]) ? "0" : words[1];
      const std::string minus = IsGround(words[2]) ? "0" : words[2];
      const SourceDescription parsed = ParseSource(words, nullptr);
      const bool onlySenses = parsed.function.empty() && !parsed.acMagnitude && parsed.dc.value_or(0) == 0;
      SenseChain chain;
      std::string from = plus;
      for (std::size_t k = 1; k <= count; ++k) {
        std::string to = (k == count && onlySenses) ? minus : words[0] + "#" + std::to_string(k);
        chain.senses.push_back({from, to});
        from = to;
      }
      if (!onlySenses) chain.sourcePlus = from;
      m_chains[name] = chain;
    }
  }

  // --- cards --------------------------------------------------------------------------------------------

  void TranslateCard(Block& block, const Card& card, const std::vector<std::string>& words) {
    m_place = card.place;
    if (card.text[0] == '*') {
      std::string remark = card.text.substr(1);
      while (!remark.empty() && (remark[0] == ' ' || remark[0] == '*')) remark.erase(0, 1);
      OutLine line;
      line.text = "Rem  " + remark;
      if (line.text.size() >= kMaxLineLength) line.text.resize(kMaxLineLength - 1);
      block.lines.push_back(line);
      return;
    }
    if (card.text.find('{') != std::string::npos || card.text.find('\'') != std::string::npos) {
      Refuse(card.place, StringId<1423>());
      FlushCard();
      return;
    }
    std::optional<OutLine> line;
    m_extra.clear();
    m_cardWaveforms.clear();
    if (words[0][0] == '.') {
      line = TranslateCommand(block, card, words);
    } else {
      line = TranslateElement(block, words);
    }
    if (line) m_extra.insert(m_extra.begin(), *line);
    for (OutLine& out : m_extra) {
      for (std::string& pin : out.pins) {
        if (IsGround(pin)) pin = "0";
        if (pin.find(':') != std::string::npos) Refuse(card.place, StringId<1457>(), pin);
      }
      if (out.Render().size() >= kMaxLineLength) Refuse(card.place, StringId<1460>(), words[0]);
    }
    if (!FlushCard() || !line) return;
    block.lines.insert(block.lines.end(), m_extra.begin(), m_extra.end());
    for (GeneratedFile& file : m_cardWaveforms) m_waveforms.push_back(std::move(file));
  }

  std::optional<OutLine> TranslateCommand(Block& block, const Card& card, const std::vector<std::string>& words) {
    const std::string command = LowerCase(words[0]);
    const bool top = block.parent == nullptr;
    if (command == ".model") return TranslateModel(words);
    if (command == ".op" || command == ".title" || command == ".endl") return std::nullopt;
    if (!top && (command == ".ac" || command == ".tran" || command == ".temp" || command == ".print" ||
                 command == ".plot" || command == ".probe")) {
      Refuse(m_place, StringId<1425>(), words[0] + " (inside .subckt)");
      return std::nullopt;
    }
    if (command == ".ac") {
      TranslateAc(words);
    } else if (command == ".tran") {
      TranslateTran(words);
    } else if (command == ".temp") {
      if (words.size() < 2 || !ParseSpiceNumber(words[1])) {
        Refuse(m_place, StringId<1427>(), card.text);
      } else {
        m_temperature = ParseSpiceNumber(words[1]);
        if (words.size() > 2) Warn(m_place, StringId<1462>(), words[1]);
      }
    } else if (command == ".print" || command == ".plot" || command == ".probe") {
      TranslateProbes(card.text);
    } else if (command == ".options" || command == ".option" || command == ".opt" || command == ".ic" ||
               command == ".nodeset" || command == ".save" || command == ".width") {
      Warn(m_place, StringId<1448>(), card.text);
    } else if (command == ".param" || command == ".func" || command == ".csparam") {
      Refuse(m_place, StringId<1423>(), " " + words[0]);
    } else {
      Refuse(m_place, StringId<1425>(), words[0]);
    }
    return std::nullopt;
  }

  std::optional<OutLine> TranslateModel(const std::vector<std::string>& words) {
    if (words.size() < 3) {
      Refuse(m_place, StringId<1428>(), ".model NAME KIND");
      return std::nullopt;
    }
    const std::optional<ModelKind> kind = ModelKindOf(words[2]);
    if (!kind) {
      Warn(m_place, StringId<1431>(), words[1] + " " + words[2]);
      return std::nullopt;
    }
    const std::vector<std::string> parameters(words.begin() + 3, words.end());
    const std::string text = TranslateModelParameters(*kind, parameters, m_place, m_card);
    // A refused parameter leaves the model out unless --lenient keeps the rest of it.
    bool refused = false;
    for (Diagnostic& diagnostic : m_card) {
      if (!diagnostic.warning && m_options.lenient) {
        diagnostic.warning = true;
        diagnostic.leftOut = true;
      }
      refused = refused || !diagnostic.warning;
    }
    if (refused) return std::nullopt;
    OutLine line;
    line.text = ".Model  " + words[1] + "  " + std::string(KindWord(*kind)) + (text.empty() ? "" : "  " + text);
    return line;
  }

  void TranslateAc(const std::vector<std::string>& words) {
    if (words.size() < 5) {
      Refuse(m_place, StringId<1428>(), ".ac DEC|OCT|LIN N FSTART FSTOP");
      return;
    }
    const std::optional<double> count = ParseSpiceNumber(words[2]);
    const std::optional<double> start = ParseSpiceNumber(words[3]);
    const std::optional<double> stop = ParseSpiceNumber(words[4]);
    if (!count || !start || !stop) {
      Refuse(m_place, StringId<1427>(), words[2] + " " + words[3] + " " + words[4]);
      return;
    }
    double points = 0;
    const std::string sweep = LowerCase(words[1]);
    if (sweep == "dec" || sweep == "oct") {
      if (*start <= 0 || *stop <= *start) {
        Refuse(m_place, StringId<1450>(), words[3] + " " + words[4]);
        return;
      }
      points = std::round(*count * (sweep == "dec" ? std::log10(*stop / *start) : std::log2(*stop / *start)));
      Warn(m_place, StringId<1449>());
    } else if (sweep == "lin") {
      points = *count - 1;
    } else {
      Refuse(m_place, StringId<1425>(), ".ac " + words[1]);
      return;
    }
    if (*stop <= *start + 1e-6 || points < 3 || points > 2048) {
      Refuse(m_place, StringId<1450>(), words[2] + " points");
      return;
    }
    const double spot = *start > 0 ? std::sqrt(*start * *stop) : *stop / 2;
    m_freqLine = ".FREQ  " + FormatNumber(*start) + "  " + FormatNumber(*stop) + "  " + FormatNumber(spot) + "  " +
                 std::to_string(static_cast<int>(points));
  }

  void TranslateTran(const std::vector<std::string>& words) {
    std::vector<double> numbers;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (EqualNoCase(words[i], "uic")) {
        Warn(m_place, StringId<1448>(), "UIC");
        continue;
      }
      const std::optional<double> value = ParseSpiceNumber(words[i]);
      if (!value) {
        Refuse(m_place, StringId<1427>(), words[i]);
        return;
      }
      numbers.push_back(*value);
    }
    if (numbers.size() < 2) {
      Refuse(m_place, StringId<1428>(), ".tran TSTEP TSTOP");
      return;
    }
    const double step = numbers[0];
    const double stop = numbers[1];
    const double start = numbers.size() > 2 ? numbers[2] : 0;
    if (stop <= start || step < 1e-15 || step > (stop - start) / 4.999999) {
      Refuse(m_place, StringId<1450>(), FormatNumber(step) + " " + FormatNumber(stop));
      return;
    }
    m_timeLine = ".TIME  " + FormatNumber(start) + "  " + FormatNumber(stop) + "  " + FormatNumber(step);
  }

  // Voltage probes of .print/.plot/.probe: V(a), V(a,b) and the magnitude forms VM, VDB.
  void TranslateProbes(const std::string& text) {
    std::size_t pos = 0;
    while ((pos = text.find('(', pos)) != std::string::npos) {
      std::size_t begin = pos;
      while (begin > 0 && std::isalpha(static_cast<unsigned char>(text[begin - 1]))) --begin;
      const std::string function = LowerCase(text.substr(begin, pos - begin));
      const std::size_t close = text.find(')', pos);
      if (close == std::string::npos) break;
      std::vector<std::string> nodes = SplitWords(text.substr(pos + 1, close - pos - 1));
      const std::string probe = text.substr(begin, close + 1 - begin);
      pos = close + 1;
      if (function.empty()) continue;
      if (function[0] == 'i') {
        Warn(m_place, StringId<1452>(), probe);
        continue;
      }
      if (function != "v" && function != "vm" && function != "vdb" && function != "vr") {
        Warn(m_place, StringId<1452>(), probe);
        continue;
      }
      if (nodes.empty() || nodes.size() > 2) continue;
      if (nodes.size() == 1) nodes.push_back("0");
      for (std::string& node : nodes) {
        if (IsGround(node)) node = "0";
      }
      if (m_probes.size() >= kMaxProbes) {
        Warn(m_place, StringId<1451>(), probe);
        continue;
      }
      m_probes.push_back("V(" + nodes[0] + "," + nodes[1] + ")");
    }
  }

  // --- elements -----------------------------------------------------------------------------------------

  std::optional<double> Number(const std::string& word) {
    const std::optional<double> value = ParseSpiceNumber(word);
    if (!value) Refuse(m_place, StringId<1427>(), word);
    return value;
  }

  bool NeedWords(const std::vector<std::string>& words, std::size_t count, const char* form) {
    if (words.size() >= count) return true;
    Refuse(m_place, StringId<1428>(),
           std::string("expected ") + form + ", found " + std::to_string(words.size() - 1) + " words after the name");
    return false;
  }

  // NAME = VALUE triples from `first` on; anything else is refused.
  std::vector<std::pair<std::string, std::string>> Parameters(const std::vector<std::string>& words,
                                                              std::size_t first) {
    std::vector<std::pair<std::string, std::string>> parameters;
    for (std::size_t i = first; i < words.size();) {
      if (i + 2 < words.size() && words[i + 1] == "=") {
        parameters.emplace_back(LowerCase(words[i]), words[i + 2]);
        i += 3;
      } else {
        parameters.emplace_back(LowerCase(words[i]), std::string());
        ++i;
      }
    }
    return parameters;
  }

  std::optional<OutLine> TranslateElement(Block& block, const std::vector<std::string>& words) {
    switch (circuit::FoldCase(words[0][0])) {
      case 'R':
        return Passive(words, "Resistor", true);
      case 'C':
        return Passive(words, "Capacitor", false);
      case 'L':
        return Passive(words, "Inductor", false);
      case 'V':
        return Source(words, true);
      case 'I':
        return Source(words, false);
      case 'E':
        return VoltageControlled(words, "VCVS", true);
      case 'G':
        return VoltageControlled(words, "VCCS", false);
      case 'F':
        return CurrentControlled(words, "CCCS", false);
      case 'H':
        return CurrentControlled(words, "CCVS", true);
      case 'D':
        return Semiconductor(words, 2, {ModelKind::kDiode}, "SpDiode");
      case 'Q':
        return Semiconductor(words, 3, {ModelKind::kNpn, ModelKind::kPnp}, "BJT");
      case 'J':
        return Semiconductor(words, 3, {ModelKind::kNjf, ModelKind::kPjf}, "JFET");
      case 'X':
        return Call(block, words);
      case 'M':
        Refuse(m_place, StringId<1422>());
        return std::nullopt;
      case 'B':
        Refuse(m_place, StringId<1423>());
        return std::nullopt;
      case 'K':
        Refuse(m_place, StringId<1288>(), words[0]);
        return std::nullopt;
      case 'S':
      case 'W':
        Refuse(m_place, StringId<1424>(), words[0].substr(0, 1) + " (switch)");
        return std::nullopt;
      case 'T':
      case 'O':
      case 'U':
        Refuse(m_place, StringId<1424>(), words[0].substr(0, 1) + " (transmission line)");
        return std::nullopt;
      default:
        Refuse(m_place, StringId<1424>(), words[0]);
        return std::nullopt;
    }
  }

  OutLine Element(const std::string& keyword, const std::vector<std::string>& words, std::vector<std::string> pins) {
    OutLine line;
    line.keyword = keyword;
    line.name = words[0];
    line.pins = std::move(pins);
    line.element = true;
    return line;
  }

  std::optional<OutLine> Passive(const std::vector<std::string>& words, const char* keyword, bool resistor) {
    if (!NeedWords(words, 4, "2 nodes and a value")) return std::nullopt;
    const std::optional<double> value = Number(words[3]);
    if (!value) return std::nullopt;
    const bool capacitor = circuit::FoldCase(words[0][0]) == 'C';
    if (capacitor ? *value < 0 : *value <= 0) {
      Refuse(m_place, StringId<1453>(), words[3]);
      return std::nullopt;
    }
    OutLine line = Element(keyword, words, {words[1], words[2]});
    line.symmetric = true;
    line.rest = FormatNumber(*value);
    for (const auto& [name, value] : Parameters(words, 4)) {
      if (resistor && (name == "tc1" || name == "tc")) {
        if (const std::optional<double> tc = Number(value)) line.rest += "  Tc=" + FormatNumber(*tc);
      } else if (name == "temp") {
        if (const std::optional<double> te = Number(value)) line.rest += "  Te=" + FormatNumber(*te);
      } else if (name == "ic" || name == "tc2" || name == "dtemp" || name == "noisy" || name == "ac") {
        Warn(m_place, StringId<1438>(), name + (value.empty() ? "" : "=" + value));
      } else if ((name == "m" || name == "scale") && ParseSpiceNumber(value).value_or(0) == 1) {
        continue;
      } else {
        Refuse(m_place, StringId<1437>(), name + (value.empty() ? "" : "=" + value));
      }
    }
    return line;
  }

  // The value parts of a V or I card after its two nodes. `place` null: parse quietly (planning).
  SourceDescription ParseSource(const std::vector<std::string>& words, const SourcePlace* place) {
    SourceDescription source;
    const auto refuse = [&](int message, const std::string& detail) {
      if (place != nullptr) Refuse(*place, message, detail);
    };
    for (std::size_t i = 3; i < words.size(); ++i) {
      const std::string word = LowerCase(words[i]);
      const auto number = [&](std::size_t at) -> std::optional<double> {
        return at < words.size() ? ParseSpiceNumber(words[at]) : std::nullopt;
      };
      if (word == "dc") {
        if (const std::optional<double> value = number(i + 1)) {
          source.dc = value;
          ++i;
        } else {
          refuse(StringId<1427>(), i + 1 < words.size() ? words[i + 1] : "DC");
        }
      } else if (word == "ac") {
        source.acMagnitude = 1;
        if (const std::optional<double> value = number(i + 1)) {
          source.acMagnitude = value;
          ++i;
          if (const std::optional<double> phase = number(i + 1)) {
            source.acPhase = *phase;
            ++i;
          }
        }
      } else if (word == "sin" || word == "pulse" || word == "exp" || word == "pwl" || word == "sffm" || word == "am" ||
                 word == "trnoise" || word == "trrandom") {
        source.function = word;
        while (const std::optional<double> value = number(i + 1)) {
          source.arguments.push_back(*value);
          ++i;
        }
      } else if (word == "distof1" || word == "distof2") {
        if (place != nullptr) Warn(*place, StringId<1438>(), words[i]);
        while (number(i + 1)) ++i;
      } else if (i == 3 && ParseSpiceNumber(words[i])) {
        source.dc = ParseSpiceNumber(words[i]);
      } else {
        refuse(StringId<1437>(), words[i]);
      }
    }
    return source;
  }

  static std::string Tag(const char* tag, double value) { return std::string("  ") + tag + FormatNumber(value); }

  std::optional<OutLine> Source(const std::vector<std::string>& words, bool voltage) {
    if (!NeedWords(words, 3, "2 nodes")) return std::nullopt;
    const SourceDescription source = ParseSource(words, &m_place);
    std::string plus = words[1];
    const std::string minus = words[2];
    if (voltage) {
      const auto chain = m_chains.find(LowerCase(words[0]));
      if (chain != m_chains.end()) {
        if (chain->second.sourcePlus.empty()) return std::nullopt;  // only senses: the shorts replace it
        plus = chain->second.sourcePlus;
      }
    }
    // This program's voltage sources have their plus node as pin 2; its current sources drive from pin 1 to
    // pin 2 through the source, as SPICE's do.
    std::vector<std::string> pins =
        voltage ? std::vector<std::string>{minus, plus} : std::vector<std::string>{plus, minus};
    const double dc = source.dc.value_or(0);
    if (source.function.empty() && !source.acMagnitude) {
      OutLine line = Element(voltage ? "CVSource" : "CCSource", words, pins);
      line.rest = FormatNumber(dc);
      return line;
    }
    OutLine line = Element(voltage ? "VGen" : "IGen", words, pins);
    const std::vector<double>& a = source.arguments;
    const auto argument = [&](std::size_t k, double fallback) { return k < a.size() ? a[k] : fallback; };
    const std::string function = source.function;
    if (function.empty()) {
      line.rest = FormatNumber(*source.acMagnitude) + "  Ex=Sine" + Tag("Of=", dc) + Tag("Sp=", Phase(source.acPhase));
      if (m_tran) Warn(m_place, StringId<1436>(), words[0]);
      return line;
    }
    if (function == "sin") {
      if (a.size() < 2) {
        Refuse(m_place, StringId<1447>(), "SIN with fewer than 2 values");
        return std::nullopt;
      }
      const double frequency = argument(2, m_tstop > 0 ? 1 / m_tstop : 1000);
      const double delay = argument(3, 0);
      const double damping = argument(4, 0);
      const double phase = argument(5, 0);
      line.rest = FormatNumber(a[1]) + "  Ex=Sine" + Tag("Fr=", frequency) + Tag("Of=", a[0]) + Tag("De=", delay) +
                  Tag("Sp=", Phase(phase));
      if (damping != 0) line.rest += "  (Exp " + FormatNumber(-damping) + ")";
      if (delay > 0 && phase != 0) Warn(m_place, StringId<1464>(), words[0]);
      if (source.acMagnitude && std::fabs(*source.acMagnitude - a[1]) > 1e-12 * std::fabs(a[1])) {
        Warn(m_place, StringId<1455>(), FormatNumber(a[1]));
      }
      if (!source.acMagnitude && m_ac) Warn(m_place, StringId<1456>(), words[0]);
      if (source.dc && *source.dc != a[0]) Warn(m_place, StringId<1438>(), "DC " + FormatNumber(*source.dc));
      return line;
    }
    if (source.acMagnitude) Warn(m_place, StringId<1438>(), "AC " + FormatNumber(*source.acMagnitude));
    if (function == "pulse") {
      if (a.size() < 2) {
        Refuse(m_place, StringId<1447>(), "PULSE with fewer than 2 values");
        return std::nullopt;
      }
      const double delay = argument(2, 0);
      const double rise = argument(3, 0) > 0 ? a[3] : m_tstep;
      const double fall = argument(4, 0) > 0 ? a[4] : m_tstep;
      const double width = argument(5, m_tstop);
      double period = argument(6, m_tstop);
      if (period <= 0) period = rise + width + fall;
      if (period <= 0 || rise + width + fall > period * (1 + 1e-12)) {
        Refuse(m_place, StringId<1447>(), "PULSE whose rise, width and fall exceed its period");
        return std::nullopt;
      }
      line.rest = FormatNumber(a[1] - a[0]) + "  Ex=Pulse" + Tag("Fr=", 1 / period) +
                  Tag("Df=", std::min(1.0, (rise + width) / period)) + Tag("Tr=", rise) + Tag("Tf=", fall) +
                  Tag("Of=", a[0]) + Tag("De=", delay);
      if (source.dc && *source.dc != a[0]) Warn(m_place, StringId<1438>(), "DC " + FormatNumber(*source.dc));
      return line;
    }
    if (function == "pwl") {
      // One ramp from the first value to the last: a step with a rise time.
      std::vector<std::pair<double, double>> points;
      for (std::size_t k = 0; k + 1 < a.size(); k += 2) points.emplace_back(a[k], a[k + 1]);
      std::size_t changes = 0;
      for (std::size_t k = 1; k < points.size(); ++k) changes += points[k].second != points[k - 1].second;
      if (a.size() % 2 != 0 || points.empty() || changes > 1) {
        return Arbitrary(words, pins, voltage, PwlWaveform(a));
      }
      double start = 0, end = 0;
      for (std::size_t k = 1; k < points.size(); ++k) {
        if (points[k].second != points[k - 1].second) {
          start = points[k - 1].first;
          end = points[k].first;
        }
      }
      const double first = points.front().second;
      const double last = points.back().second;
      if (points.front().first > 0 && changes > 0 && points.front().first > start) start = points.front().first;
      line.rest =
          FormatNumber(last - first) + "  Ex=Step" + Tag("De=", start) + Tag("Tr=", end - start) + Tag("Of=", first);
      return line;
    }
    if (function == "exp") return Arbitrary(words, pins, voltage, ExpWaveform(a, m_tstep, m_tstop));
    if (function == "sffm") return Arbitrary(words, pins, voltage, SffmWaveform(a, m_tstep, m_tstop));
    Refuse(m_place, StringId<1447>(), Upper(function));
    return std::nullopt;
  }

  // An ArbGen of value 1 playing `waveform` from its file. ArbGen gives 0 V in DC (and a current source's
  // internal ArbGen 0 A), so the value at time 0 is a constant source of its own, in series with a voltage
  // source's ArbGen and beside a current source's, and the file holds the rest.
  std::optional<OutLine> Arbitrary(const std::vector<std::string>& words, const std::vector<std::string>& pins,
                                   bool voltage, const Waveform& waveform) {
    if (waveform.points.empty()) {
      Refuse(m_place, StringId<1447>(), waveform.refusal);
      return std::nullopt;
    }
    const double start = waveform.points.front().value;
    // DECK_ELEMENT.gen in lower case, made unique across subcircuits that reuse an element name.
    std::string base = LowerCase(m_stem + "_" + words[0]);
    for (char& c : base) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
    }
    std::string file = base + ".gen";
    for (int k = 2; m_fileNames.count(file) != 0; ++k) file = base + "_" + std::to_string(k) + ".gen";
    m_fileNames.insert(file);
    m_cardWaveforms.push_back({file, WaveformFileText(waveform.points, start)});
    Warn(m_place, StringId<1287>(), file);

    // pins: a voltage source's are (minus, plus), a current source's (from, to).
    OutLine generator = Element("ArbGen", words, {});
    generator.kind = file;
    generator.rest = "1";
    if (voltage) {
      const std::string middle = words[0] + "#dc";
      generator.pins = start != 0 ? std::vector<std::string>{middle, pins[1]} : pins;
      if (start != 0) {
        OutLine constant = Element("CVSource", words, {pins[0], middle});
        constant.name = words[0] + "_dc";
        constant.rest = FormatNumber(start);
        m_extra.push_back(constant);
      }
      return generator;
    }
    // A current source: the ArbGen's node, referred to ground, drives a transconductance of 1 S.
    const std::string node = words[0] + "#w";
    generator.pins = {"0", node};
    generator.name = words[0] + "_w";
    OutLine source = Element("VCCS", words, {pins[0], pins[1], node, "0"});
    source.rest = "1";
    m_extra.push_back(generator);
    if (start != 0) {
      OutLine constant = Element("CCSource", words, pins);
      constant.name = words[0] + "_dc";
      constant.rest = FormatNumber(start);
      m_extra.push_back(constant);
    }
    return source;
  }

  static std::string Upper(std::string text) {
    for (char& c : text) c = circuit::FoldCase(c);
    return text;
  }

  // Degrees in -180 .. 180.
  static double Phase(double degrees) {
    double phase = std::fmod(degrees, 360.0);
    if (phase > 180) phase -= 360;
    if (phase < -180) phase += 360;
    return phase;
  }

  // The linear gain, or with POLY(1) the coefficients as a polynomial model text with gain 1. `first` is the
  // word after the control part.
  std::optional<std::string> Gain(const std::vector<std::string>& words, std::size_t first, bool poly) {
    if (!poly) {
      if (first >= words.size()) {
        Refuse(m_place, StringId<1428>(), "no gain");
        return std::nullopt;
      }
      const std::optional<double> gain = Number(words[first]);
      if (!gain) return std::nullopt;
      if (first + 1 < words.size()) Refuse(m_place, StringId<1437>(), words[first + 1]);
      return FormatNumber(*gain);
    }
    std::string coefficients;
    std::size_t count = 0;
    for (std::size_t i = first; i < words.size(); ++i) {
      const std::optional<double> value = Number(words[i]);
      if (!value) return std::nullopt;
      coefficients += (count++ ? " " : "") + FormatNumber(*value);
    }
    // A single coefficient would read as a constant beside the linear gain, not as the constant alone.
    if (count < 2) {
      Refuse(m_place, StringId<1439>());
      return std::nullopt;
    }
    return "1  (" + coefficients + ")";
  }

  // The behavioural forms name their kind where the control nodes would stand.
  bool IsBehavioural(const std::vector<std::string>& words) {
    if (words.size() < 4) return false;
    const std::string& word = words[3];
    if (EqualNoCase(word, "value") || EqualNoCase(word, "table") || EqualNoCase(word, "laplace") ||
        EqualNoCase(word, "freq") || EqualNoCase(word, "vol") || EqualNoCase(word, "cur")) {
      Refuse(m_place, StringId<1423>());
      return true;
    }
    return false;
  }

  // POLY(1) is written "POLY 1" once parentheses are separators; higher dimensions are refused.
  std::optional<bool> Poly(const std::vector<std::string>& words, std::size_t at) {
    if (at >= words.size() || !EqualNoCase(words[at], "poly")) return false;
    if (at + 1 >= words.size() || words[at + 1] != "1") {
      Refuse(m_place, StringId<1439>());
      return std::nullopt;
    }
    return true;
  }

  std::optional<OutLine> VoltageControlled(const std::vector<std::string>& words, const char* keyword, bool voltage) {
    if (IsBehavioural(words) || !NeedWords(words, 4, "2 nodes, 2 control nodes and a gain")) return std::nullopt;
    const std::optional<bool> poly = Poly(words, 3);
    if (!poly) return std::nullopt;
    const std::size_t control = *poly ? 5 : 3;
    if (!NeedWords(words, control + 3, "2 nodes, 2 control nodes and a gain")) return std::nullopt;
    const std::optional<std::string> gain = Gain(words, control + 2, *poly);
    if (!gain) return std::nullopt;
    // A controlled voltage source has its plus node as pin 2, a current source drives from pin 1 to pin 2.
    std::vector<std::string> pins =
        voltage ? std::vector<std::string>{words[2], words[1]} : std::vector<std::string>{words[1], words[2]};
    pins.push_back(words[control]);
    pins.push_back(words[control + 1]);
    OutLine line = Element(keyword, words, pins);
    line.rest = *gain;
    return line;
  }

  std::optional<OutLine> CurrentControlled(const std::vector<std::string>& words, const char* keyword, bool voltage) {
    if (IsBehavioural(words) || !NeedWords(words, 5, "2 nodes, a voltage source and a gain")) return std::nullopt;
    const std::optional<bool> poly = Poly(words, 3);
    if (!poly) return std::nullopt;
    const std::size_t control = *poly ? 5 : 3;
    if (!NeedWords(words, control + 2, "2 nodes, a voltage source and a gain")) return std::nullopt;
    const auto chain = m_chains.find(LowerCase(words[control]));
    if (chain == m_chains.end()) {
      Refuse(m_place, StringId<1440>(), words[control]);
      return std::nullopt;
    }
    const std::optional<std::string> gain = Gain(words, control + 1, *poly);
    if (!gain) return std::nullopt;
    const Sense& sense = chain->second.senses[chain->second.used++ % chain->second.senses.size()];
    std::vector<std::string> pins =
        voltage ? std::vector<std::string>{words[2], words[1]} : std::vector<std::string>{words[1], words[2]};
    pins.push_back(sense.from);
    pins.push_back(sense.to);
    OutLine line = Element(keyword, words, pins);
    line.rest = *gain;
    return line;
  }

  std::optional<OutLine> Semiconductor(const std::vector<std::string>& words, std::size_t nodes,
                                       std::initializer_list<ModelKind> kinds, const char* keyword) {
    if (!NeedWords(words, nodes + 2, nodes == 2 ? "2 nodes and a model" : "3 nodes and a model")) return std::nullopt;
    std::size_t modelAt = nodes + 1;
    if (m_models.count(LowerCase(words[modelAt])) == 0 && keyword == std::string_view("BJT") &&
        modelAt + 1 < words.size() && m_models.count(LowerCase(words[modelAt + 1])) != 0) {
      Refuse(m_place, StringId<1463>());
      return std::nullopt;
    }
    const auto model = m_models.find(LowerCase(words[modelAt]));
    if (model == m_models.end()) {
      Refuse(m_place, StringId<1429>(), words[modelAt]);
      return std::nullopt;
    }
    if (!model->second || std::find(kinds.begin(), kinds.end(), *model->second) == kinds.end()) {
      Refuse(m_place, StringId<1430>(), words[modelAt]);
      return std::nullopt;
    }
    OutLine line = Element(keyword, words, std::vector<std::string>(words.begin() + 1, words.begin() + 1 + nodes));
    line.rest = words[modelAt];
    std::size_t i = modelAt + 1;
    if (i < words.size() && (i + 1 >= words.size() || words[i + 1] != "=") && ParseSpiceNumber(words[i])) {
      line.rest += "  " + FormatNumber(*ParseSpiceNumber(words[i]));
      ++i;
    }
    for (const auto& [name, value] : Parameters(words, i)) {
      if (name == "temp") {
        if (const std::optional<double> te = Number(value)) line.rest += "  Te=" + FormatNumber(*te);
      } else if (name == "off" || name == "ic" || name == "dtemp") {
        Warn(m_place, StringId<1438>(), name + (value.empty() ? "" : "=" + value));
      } else if (name == "area") {
        if (const std::optional<double> area = Number(value)) line.rest += "  v=" + FormatNumber(*area);
      } else if (name == "m" && ParseSpiceNumber(value).value_or(0) == 1) {
        continue;
      } else {
        Refuse(m_place, StringId<1437>(), name + (value.empty() ? "" : "=" + value));
      }
    }
    return line;
  }

  std::optional<OutLine> Call(const Block& block, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
      if (word == "=" || EqualNoCase(word, "params:")) {
        Refuse(m_place, StringId<1423>());
        return std::nullopt;
      }
    }
    if (!NeedWords(words, 2, "nodes and a subcircuit name")) return std::nullopt;
    const std::string& name = words.back();
    Block* definition = FindSubcircuit(block, LowerCase(name));
    if (definition == nullptr) {
      Refuse(m_place, StringId<1442>(), name);
      return std::nullopt;
    }
    if (!definition->translated) {
      // A definition later in the deck: translated now, with this card's state kept aside.
      std::map<std::string, SenseChain> chains = std::move(m_chains);
      std::vector<Diagnostic> card = std::move(m_card);
      std::vector<OutLine> extra = std::move(m_extra);
      std::vector<GeneratedFile> waveforms = std::move(m_cardWaveforms);
      const SourcePlace place = m_place;
      m_card.clear();
      TranslateBlock(*definition);
      m_chains = std::move(chains);
      m_card = std::move(card);
      m_extra = std::move(extra);
      m_cardWaveforms = std::move(waveforms);
      m_place = place;
    }
    std::vector<std::string> pins(words.begin() + 1, words.end() - 1);
    if (pins.size() != definition->pins.size()) {
      Refuse(m_place, StringId<1428>(),
             "expected " + std::to_string(definition->pins.size()) + ", found " + std::to_string(pins.size()));
      return std::nullopt;
    }
    if (definition->needsGround) pins.push_back("0");
    if (pins.size() > kMaxPins) {
      Refuse(m_place, StringId<1441>(), std::to_string(pins.size()));
      return std::nullopt;
    }
    OutLine line = Element("X", words, pins);
    line.rest = "Mo=" + definition->displayName;
    return line;
  }

  // --- the netlist text ---------------------------------------------------------------------------------

  std::string Assemble(const Deck& deck, Block& top) {
    std::vector<OutLine> lines = top.lines;
    if (m_temperature) {
      for (OutLine& line : lines) {
        if (line.text.empty() && line.element && !line.nested) line.rest += "  Te=" + FormatNumber(*m_temperature);
      }
    }
    // Node numbers follow the first appearance of each name, and the first is the reference: the subcircuit
    // definitions go after the elements (calls find them anywhere), and the first element that can start on
    // node 0 to the front.
    std::stable_partition(lines.begin(), lines.end(), [](const OutLine& line) { return !line.nested; });
    for (std::size_t i = 0; i < lines.size(); ++i) {
      OutLine& line = lines[i];
      if (!line.text.empty() || line.pins.empty() || line.nested || !line.element) continue;
      const bool first = line.pins[0] == "0";
      const bool swappable = line.symmetric && line.pins.size() == 2 && line.pins[1] == "0";
      if (!first && !swappable) continue;
      if (swappable) std::swap(line.pins[0], line.pins[1]);
      std::rotate(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i),
                  lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      break;
    }
    std::string title = "Rem  " + deck.title;
    if (title.size() >= kMaxLineLength) title.resize(kMaxLineLength - 1);
    std::string text = title + "\r\n";
    for (const OutLine& line : lines) text += line.Render() + "\r\n";
    if (!m_freqLine.empty()) text += m_freqLine + "\r\n";
    if (!m_timeLine.empty()) text += m_timeLine + "\r\n";
    if (!m_probes.empty()) {
      text += ".PROBE";
      for (const std::string& probe : m_probes) text += "  " + probe;
      text += "\r\n";
    }
    return text;
  }

  const ImportOptions& m_options;
  std::vector<Diagnostic>& m_diagnostics;
  std::vector<Diagnostic> m_card;  // the current card's, until FlushCard
  SourcePlace m_place;
  std::map<std::string, std::optional<ModelKind>> m_models;  // lower-case name; nullopt: a kind not supported
  std::map<std::string, SenseChain> m_chains;                // the current block's, by voltage source
  bool m_tran = false;
  bool m_ac = false;
  double m_tstep = 0;
  double m_tstop = 0;
  std::optional<double> m_temperature;
  std::string m_freqLine;
  std::string m_timeLine;
  std::vector<std::string> m_probes;
  std::string m_stem;                          // the deck's file name without its extension
  std::vector<OutLine> m_extra;                // the current card's lines after its own
  std::vector<GeneratedFile> m_cardWaveforms;  // the current card's, until it is taken
  std::vector<GeneratedFile> m_waveforms;
  std::set<std::string> m_fileNames;
};

}  // namespace

ImportResult ImportSpiceText(std::string_view text, const std::filesystem::path& path, const ImportOptions& options) {
  ImportResult result;
  const Deck deck = ReadDeck(text, path, result.diagnostics);
  if (deck.cards.empty()) {
    result.diagnostics.push_back({SourcePlace{path, 0}, StringId<1458>(), "", false});
    return result;
  }
  if (HasRefusal(result.diagnostics) && !options.lenient) return result;
  if (options.lenient) {
    for (Diagnostic& diagnostic : result.diagnostics) {
      if (!diagnostic.warning) diagnostic.warning = diagnostic.leftOut = true;
    }
  }
  Translator translator(options, result.diagnostics);
  result.netlist = translator.Translate(deck);
  result.waveforms = translator.TakeWaveforms();
  if (!result.Ok()) {
    result.netlist.clear();
    result.waveforms.clear();
  }
  return result;
}

ImportResult ImportSpiceFile(const std::filesystem::path& path, const ImportOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ImportResult result;
    result.diagnostics.push_back({SourcePlace{path, 0}, StringId<1426>(), path.string(), false});
    return result;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    ImportResult result;
    result.diagnostics.push_back({SourcePlace{path, 0}, StringId<1426>(), path.string(), false});
    return result;
  }
  return ImportSpiceText(text, path, options);
}

}  // namespace voltrace::spice
