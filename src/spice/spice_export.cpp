#include "spice/spice_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "circuit/component.h"
#include "circuit/delay_fields.h"
#include "circuit/explode.h"
#include "circuit/generator_fields.h"
#include "circuit/line_types.h"
#include "circuit/net_line.h"
#include "circuit/no_case.h"
#include "circuit/string_table.h"
#include "devices/model_parameters.h"
#include "spice/spice_model_mapping.h"

namespace voltrace::spice {

namespace {

namespace type = circuit::line_type;
using circuit::LowerCase;
using circuit::StringId;

// This program's Boltzmann constant and elementary charge, with T = t + 273, against ngspice's (ngspice-39:
// CODATA 2014, T = t + 273.15).
constexpr double kOurBoltzmann = 1.380662e-23;
constexpr double kOurCharge = 1.6021892e-19;
constexpr double kNgspiceBoltzmann = 1.38064852e-23;
constexpr double kNgspiceCharge = 1.6021766208e-19;

// The breakdown current at which a zener reaches its voltage.
constexpr double kZenerCurrent = 1e-3;

// Waveshape numbers of the generators.
constexpr std::uint16_t kNone = 0;
constexpr std::uint16_t kStep = 2;
constexpr std::uint16_t kSine = 4;
constexpr std::uint16_t kPulse = 6;

// Twelve digits: the stored values are Real48s, whose 40-bit mantissas carry about that many.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

// A name ngspice reads as one word and not as a subcircuit path: letters, digits and "_" (flattened names
// "X1.mid" become "x1_mid").
std::string SpiceWord(std::string_view text) {
  std::string word = LowerCase(text);
  for (char& c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return word;
}

class Exporter {
 public:
  Exporter(const circuit::Netlist& flat, const config::Configuration& configuration,
           const std::filesystem::path& source, std::vector<Diagnostic>& diagnostics)
      : m_flat(flat),
        m_configuration(configuration),
        m_source(source),
        m_diagnostics(diagnostics),
        m_series(1 / static_cast<double>(configuration.numbers.Batcond())),
        m_leak(1 / static_cast<double>(configuration.numbers.GSurface())),
        m_junctionLeak(static_cast<double>(configuration.numbers.JLeak())),
        m_surface(static_cast<double>(configuration.numbers.GSurface())) {
    NameNodes();
  }

  std::string Elements() {
    for (const auto& owned : m_flat.Lines()) Line(*owned);
    return m_text;
  }

  [[nodiscard]] bool HasJunctions() const { return m_junctions; }

  // "v(out) v(a,b)": the enabled voltage probes, for the .print lines.
  [[nodiscard]] std::string ProbeVectors(const circuit::Network& network) const {
    std::string vectors;
    for (int index = 0; index < circuit::kProbeCount; ++index) {
      const circuit::Probe& probe = network.ProbeAt(index);
      if (!circuit::probe_kind::IsEnabled(probe.kind) ||
          circuit::probe_kind::Quantity(probe.kind) != circuit::probe_kind::kVoltage) {
        continue;
      }
      const std::string out = NodeAt(probe.outNode);
      const std::string ref = NodeAt(probe.refNode);
      vectors += " v(" + out + (ref == "0" ? "" : "," + ref) + ")";
    }
    return vectors;
  }

 private:
  // Node names: the first pin name of each node number. SPICE's ground is the node named 0 (or GND) when there
  // is one, else this program's reference node.
  void NameNodes() {
    std::map<int, std::string> names;
    for (const auto& line : m_flat.Lines()) {
      for (int pin = 1; pin <= 10; ++pin) {
        const int node = line->GetNode(pin);
        if (node < 0 || !line->GetPinName(pin)) continue;
        names.emplace(node, *line->GetPinName(pin));
      }
    }
    int ground = 0;
    for (const auto& [node, name] : names) {
      if (name == "0" || circuit::EqualNoCase(name, "gnd")) ground = node;
    }
    for (const auto& [node, name] : names) m_nodes[node] = node == ground ? "0" : SpiceWord(name);
  }

  std::string NodeAt(int node) const {
    const auto found = m_nodes.find(node);
    return found == m_nodes.end() ? "0" : found->second;
  }

  std::string Node(const circuit::NetLine& line, int pin) const { return NodeAt(line.GetNode(pin)); }

  // The element's SPICE name: its own when it starts with the letter, else the letter and "_" before it.
  static std::string Name(char letter, const circuit::NetLine& line) {
    const std::string name = SpiceWord(line.GetName().value_or(""));
    if (!name.empty() && circuit::FoldCase(name[0]) == circuit::FoldCase(letter)) return name;
    return std::string(1, letter) + "_" + name;
  }

  void Emit(const std::string& card) { m_text += card + '\n'; }

  void Refuse(const circuit::NetLine& line) {
    m_diagnostics.push_back({SourcePlace{m_source, 0}, StringId<1465>(),
                             std::string(line.TypeKeyword()) + " " + line.GetName().value_or(""), false});
  }

  // The 1/Batcond resistance from `from` to `to`, as a current-controlled voltage source: beside millisiemens,
  // a 1e5 S conductance would cost the double-precision solve digits. `sense` names its 0 V sense source.
  void Series(const std::string& sense, const std::string& from, const std::string& to) {
    const std::string middle = sense + "_m";
    Emit(sense + " " + from + " " + middle + " 0");
    std::string resistance = "h";
    resistance.append(sense, 1).append("_r ").append(middle).append(" ").append(to).append(" ").append(sense);
    Emit(resistance + " " + Number(m_series));
  }

  // " temp=T" when the element has a temperature of its own.
  std::string Temperature(const circuit::Component& component) const {
    const double own = static_cast<double>(component.GetTemperature());
    const double reference = static_cast<double>(m_configuration.ReferenceTemperature());
    if (std::fabs(own - reference) <= 0.01) return "";
    return " temp=" + Number(NgspiceTemperature(own));
  }

  void Line(const circuit::NetLine& line) {
    const circuit::Component* component = line.AsComponent();
    const std::uint16_t kind = line.TypeNumber();
    const double value = component ? static_cast<double>(component->GetValue()) : 0;
    switch (kind) {
      case type::kRemark:
        Emit("* " + line.GetName().value_or(""));
        return;
      case type::kModel:
      case type::kSubcircuit:
        return;  // models are written with the elements that use them; definitions are flattened away
      case type::kResistor: {
        std::string card = Name('r', line) + " " + Node(line, 1) + " " + Node(line, 2) + " " + Number(value);
        if (component->GetTc1() != 0) card += " tc1=" + Number(static_cast<double>(component->GetTc1()));
        Emit(card + Temperature(*component));
        return;
      }
      case type::kConductance:
        if (value > 0) Emit(Name('r', line) + " " + Node(line, 1) + " " + Node(line, 2) + " " + Number(1 / value));
        return;
      case type::kCapacitor: {
        const std::string name = Name('c', line);
        Emit(name + " " + Node(line, 1) + " " + Node(line, 2) + " " + Number(value));
        Emit("r" + name + "_leak " + Node(line, 1) + " " + Node(line, 2) + " " + Number(m_leak));
        return;
      }
      case type::kInductor:
        // Ideal: this program's inductor is a 1/Batcond short only at DC (I x 10 uOhm), and exactly j w L in
        // the frequency response.
        Emit(Name('l', line) + " " + Node(line, 1) + " " + Node(line, 2) + " " + Number(value));
        return;
      case type::kCVSource:
      case type::kVGen: {
        const std::string name = Name('v', line);
        const std::string inner = name + "_p";
        const std::optional<std::string> waveform = SourceText(line, value);
        if (!waveform) return Refuse(line);
        Emit(name + " " + inner + " " + Node(line, 1) + " " + *waveform);
        Series("v" + name + "_b", inner, Node(line, 2));
        return;
      }
      case type::kCCSource:
      case type::kIGen: {
        const std::optional<std::string> waveform = SourceText(line, value);
        if (!waveform) return Refuse(line);
        Emit(Name('i', line) + " " + Node(line, 1) + " " + Node(line, 2) + " " + *waveform);
        return;
      }
      case type::kVCVS:
      case type::kVCCS: {
        if (component->GetModelName() && !component->GetModelName()->empty()) return Refuse(line);
        const std::string control = Node(line, 3) + " " + Node(line, 4) + " " + Number(value);
        if (kind == type::kVCCS) {
          Emit(Name('g', line) + " " + Node(line, 1) + " " + Node(line, 2) + " " + control);
          return;
        }
        const std::string name = Name('e', line);
        Emit(name + " " + name + "_p " + Node(line, 1) + " " + control);
        Series("v" + name + "_b", name + "_p", Node(line, 2));
        return;
      }
      case type::kCCCS:
      case type::kCCVS: {
        if (component->GetModelName() && !component->GetModelName()->empty()) return Refuse(line);
        const std::string name = Name(kind == type::kCCCS ? 'f' : 'h', line);
        const std::string sense = "v" + name + "_c";
        Series(sense, Node(line, 3), Node(line, 4));
        if (kind == type::kCCCS) {
          Emit(name + " " + Node(line, 1) + " " + Node(line, 2) + " " + sense + " " + Number(value));
          return;
        }
        Emit(name + " " + name + "_p " + Node(line, 1) + " " + sense + " " + Number(value));
        Series("v" + name + "_b", name + "_p", Node(line, 2));
        return;
      }
      case type::kDiode:
      case type::kZener: {
        m_junctions = true;
        const std::string name = Name('d', line);
        std::string model = ".model " + name +
                            "_m d(is=" + Number(static_cast<double>(m_configuration.numbers.Saturation())) +
                            " n=" + Number(static_cast<double>(m_configuration.numbers.Emission()));
        double leak = m_junctionLeak;
        std::string area;
        if (kind == type::kZener) {
          model += " bv=" + Number(value) + " ibv=" + Number(kZenerCurrent);
          leak = m_surface;
        } else if (value > 1e-25) {
          area = " area=" + Number(value);
        }
        Emit(name + " " + Node(line, 1) + " " + Node(line, 2) + " " + name + "_m" + area + Temperature(*component));
        Emit("r" + name + "_leak " + Node(line, 1) + " " + Node(line, 2) + " " + Number(1 / leak));
        Emit(model + ")");
        return;
      }
      case type::kSpDiode:
        return Junction(line, *component);
      case type::kBJT:
      case type::kJFET:
        return Transistor(line, *component);
      default:
        Refuse(line);
        return;
    }
  }

  // The value part of an independent source: DC, or a generator's waveform with its AC excitation.
  std::optional<std::string> SourceText(const circuit::NetLine& line, double value) {
    const circuit::GeneratorFields* generator = line.AsGenerator();
    if (generator == nullptr) return "dc " + Number(value);
    if (generator->GetModulation() != 0) return std::nullopt;
    const double offset = static_cast<double>(generator->GetOffset());
    const double delay = line.AsDelayed() ? static_cast<double>(line.AsDelayed()->GetDelay()) : 0;
    const double frequency = static_cast<double>(generator->GetFrequency());
    const double rise = static_cast<double>(generator->GetRiseTime());
    const double fall = static_cast<double>(generator->GetFallTime());
    const double duty = static_cast<double>(generator->GetDutyFactor());
    const double phase = static_cast<double>(generator->GetPhase());
    const std::string dc = "dc " + Number(offset);
    switch (generator->GetWaveshape()) {
      case kNone:
        return dc;
      case kSine:
        // Only sine generators excite the frequency response, at their amplitude and phase.
        return dc + " ac " + Number(value) + " " + Number(phase) + " sin(" + Number(offset) + " " + Number(value) +
               " " + Number(frequency) + " " + Number(delay) + " 0 " + Number(phase) + ")";
      case kStep: {
        const double ramp = std::max(rise, 1e-15);
        std::string points = "0 " + Number(offset);
        if (delay > 0) points += " " + Number(delay) + " " + Number(offset);
        return dc + " pwl(" + points + " " + Number(delay + ramp) + " " + Number(offset + value) + ")";
      }
      case kPulse: {
        if (frequency <= 0 || phase != 0) return std::nullopt;
        const double period = 1 / frequency;
        return dc + " pulse(" + Number(offset) + " " + Number(offset + value) + " " + Number(delay) + " " +
               Number(rise) + " " + Number(fall) + " " + Number(duty * period - rise) + " " + Number(period) + ")";
      }
      default:
        return std::nullopt;
    }
  }

  // The parameters of the element's .Model line of one of `kinds`, as "name=value" pairs; nullopt without one.
  std::optional<std::map<std::string, double>> ModelOf(const circuit::Component& component,
                                                       std::initializer_list<ModelKind> kinds, ModelKind& kind) {
    const circuit::NetLine* model = devices::FindModelLine(component);
    if (model == nullptr || !model->GetKind()) return std::nullopt;
    const std::optional<ModelKind> found = ModelKindOf(*model->GetKind());
    if (!found || std::find(kinds.begin(), kinds.end(), *found) == kinds.end()) return std::nullopt;
    kind = *found;
    const std::vector<devices::ModelParameter> keywords = OurKeywords(kind);
    std::map<std::string, double> parameters;
    devices::ScanModelParameters(model->GetModelName().value_or(""), keywords, [&](int tag, circuit::Extended value) {
      for (const devices::ModelParameter& keyword : keywords) {
        if (keyword.tag == tag) parameters[LowerCase(keyword.word)] = static_cast<double>(value);
      }
    });
    return parameters;
  }

  // SpDiode: the junction from the anode to an inner node, the series resistance (RS, or the smallest one, per
  // area) from there to the cathode, JLeak across the junction and GSurface beside each of its capacitances.
  void Junction(const circuit::NetLine& line, const circuit::Component& component) {
    ModelKind kind = ModelKind::kDiode;
    std::optional<std::map<std::string, double>> parameters = ModelOf(component, {ModelKind::kDiode}, kind);
    if (!parameters) return Refuse(line);
    m_junctions = true;
    const double value = static_cast<double>(component.GetValue());
    const double area = value > 1e-20 ? value : 1;
    const std::string name = Name('d', line);
    const std::string junction = name + "_j";
    const double rs = parameters->count("rs") ? (*parameters)["rs"] : 0.001;
    parameters->erase("rs");
    double leak = m_junctionLeak;
    if ((*parameters)["cjo"] > 1e-20) leak += m_surface;
    if ((*parameters)["tt"] > 1e-20) leak += m_surface;
    if (!parameters->count("m")) (*parameters)["m"] = 0.5;
    if (!parameters->count("vj")) (*parameters)["vj"] = 1;
    Emit(name + " " + Node(line, 1) + " " + junction + " " + name + "_m area=" + Number(area) + Temperature(component));
    Emit("r" + name + "_leak " + Node(line, 1) + " " + junction + " " + Number(1 / leak));
    Emit("r" + name + "_rs " + junction + " " + Node(line, 2) + " " + Number(rs / area));
    std::string model = ".model " + name + "_m d(";
    for (const auto& [key, number] : *parameters) {
      if (number != 0 || key == "m") model += key + "=" + Number(number) + " ";
    }
    Emit(model + ")");
  }

  // BJT and JFET: the model's parameters under their SPICE names. The equations differ (an injection model
  // against Gummel-Poon, a square law with its own limits against Shichman-Hodges), so the results agree
  // within those model differences only.
  void Transistor(const circuit::NetLine& line, const circuit::Component& component) {
    const bool bipolar = line.TypeNumber() == type::kBJT;
    ModelKind kind = ModelKind::kNpn;
    const std::optional<std::map<std::string, double>> parameters =
        bipolar ? ModelOf(component, {ModelKind::kNpn, ModelKind::kPnp}, kind)
                : ModelOf(component, {ModelKind::kNjf, ModelKind::kPjf}, kind);
    if (!parameters) return Refuse(line);
    m_junctions = true;
    const std::string name = Name(bipolar ? 'q' : 'j', line);
    const double value = static_cast<double>(component.GetValue());
    Emit(name + " " + Node(line, 1) + " " + Node(line, 2) + " " + Node(line, 3) + " " + name + "_m" +
         (value > 1e-20 ? " area=" + Number(value) : std::string()) + Temperature(component));
    std::map<std::string, double> written = *parameters;
    if (bipolar) {
      const auto given = [&written](const std::string& key, double otherwise) {
        const auto found = written.find(key);
        return found != written.end() ? found->second : otherwise;
      };
      const double scale = ForwardSaturationScale(given("bf", kSpiceDefaultBf), given("br", kSpiceDefaultBr));
      written["is"] = given("is", kSpiceDefaultIs) * scale;
      if (written.contains("tf")) written["tf"] /= scale;
    }
    std::string model = ".model " + name + "_m " + LowerCase(KindWord(kind)) + "(";
    for (const auto& [key, number] : written) model += key + "=" + Number(number) + " ";
    Emit(model + ")");
    m_diagnostics.push_back({SourcePlace{m_source, 0}, StringId<1433>(),
                             std::string(line.TypeKeyword()) + " " + line.GetName().value_or("") +
                                 " (the transistor equations differ from ngspice's)",
                             true});
  }

  const circuit::Netlist& m_flat;
  const config::Configuration& m_configuration;
  std::filesystem::path m_source;
  std::vector<Diagnostic>& m_diagnostics;
  double m_series;
  double m_leak;
  double m_junctionLeak;
  double m_surface;
  std::map<int, std::string> m_nodes;
  std::string m_text;
  bool m_junctions = false;
};

}  // namespace

double NgspiceTemperature(double celsius) {
  const double thermalVoltage = kOurBoltzmann / kOurCharge * (celsius + 273.0);
  return thermalVoltage / (kNgspiceBoltzmann / kNgspiceCharge) - 273.15;
}

ExportResult ExportSpice(circuit::Netlist& netlist, const circuit::Network& network,
                         const config::Configuration& configuration, circuit::Host& host,
                         const std::filesystem::path& source) {
  ExportResult result;
  const circuit::ExplodeResult exploded = circuit::Explode(netlist, circuit::kTrialExplodeDepth, host);
  if (!exploded.flat) return result;
  Exporter exporter(*exploded.flat, configuration, source, result.diagnostics);
  const std::string elements = exporter.Elements();
  if (HasRefusal(result.diagnostics)) return result;

  std::string deck = std::string(circuit::Text(StringId<1466>())) + source.filename().string() + "\n" + elements;
  if (exporter.HasJunctions()) {
    // This program's thermal voltage at its reference temperature, which is also where the saturation currents
    // hold unscaled; no gmin beside the leaks written out above.
    const double reference = NgspiceTemperature(static_cast<double>(configuration.ReferenceTemperature()));
    deck += ".options temp=" + Number(reference) + " tnom=" + Number(reference) + " gmin=1e-20\n";
  }
  deck += ".op\n";
  const circuit::NetworkSettings& settings = network.Settings();
  const double startFreq = static_cast<double>(settings.startFreq);
  const double stopFreq = static_cast<double>(settings.stopFreq);
  // ngspice's batch mode prints the operating point by itself, the other analyses' vectors as listed.
  const std::string vectors = exporter.ProbeVectors(network);
  if (stopFreq > startFreq && settings.freqSteps > 0) {
    if (network.Settings().options.LogFrequency() && startFreq > 0) {
      const double perDecade = settings.freqSteps / std::log10(stopFreq / startFreq);
      deck += ".ac dec " + Number(std::round(perDecade)) + " " + Number(startFreq) + " " + Number(stopFreq) + "\n";
    } else {
      deck +=
          ".ac lin " + std::to_string(settings.freqSteps + 1) + " " + Number(startFreq) + " " + Number(stopFreq) + "\n";
    }
    if (!vectors.empty()) deck += ".print ac" + vectors + "\n";
  }
  const double startTime = std::max(0.0, static_cast<double>(settings.startTime));
  const double stopTime = static_cast<double>(settings.stopTime);
  const double stepTime = static_cast<double>(settings.stepTime);
  if (stopTime > startTime && stepTime > 0) {
    deck += ".tran " + Number(stepTime) + " " + Number(stopTime) + " " + Number(startTime) + "\n";
    if (!vectors.empty()) deck += ".print tran" + vectors + "\n";
  }
  // Without it ngspice's batch mode keeps only the vectors of the first analysis that prints any.
  result.deck = deck + ".save all\n.end\n";
  return result;
}

}  // namespace voltrace::spice
