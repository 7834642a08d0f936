#include "analyses/workspace.h"

#include "circuit/explode.h"
#include "circuit/host.h"
#include "circuit/line_types.h"
#include "circuit/netlist_lookup.h"
#include "circuit/string_table.h"
#include "devices/register_line_types.h"

namespace voltrace::analyses {

namespace {

circuit::LineRegistry FilledRegistry() {
  circuit::LineRegistry registry;
  devices::RegisterLineTypes(registry);
  return registry;
}

// Lines that hold no element of the circuit.
bool IsElementLine(const circuit::NetLine& line) {
  namespace lt = circuit::line_type;
  const std::uint16_t type = line.TypeNumber();
  return type != lt::kRemark && type != lt::kModel && type != lt::kSubcircuit;
}

// An analysis needs an element to solve for, and every element of a type the equations include: a line left
// out of them would give results for another circuit.
bool CanAnalyse(const circuit::Netlist& flat, const circuit::CircuitContext& context, circuit::Host& host) {
  bool anyElement = false;
  for (const auto& line : flat.Lines()) {
    if (!IsElementLine(*line)) continue;
    anyElement = true;
    // Every line was made through the registry, so its type has a descriptor.
    const circuit::LineDescriptor* descriptor = context.registry.Descriptor(line->TypeNumber());
    if (descriptor == nullptr || descriptor->simulated) continue;
    std::string text(context.keywords.Keyword(line->TypeNumber()));
    if (const circuit::OptionalString& name = line->GetName()) text.append(" ").append(*name);
    text.append(circuit::Text(circuit::StringId<1220>()));
    host.MessageBox(0, text, circuit::box::kOk | circuit::box::kIconExclamation);
    return false;
  }
  if (!anyElement) {
    circuit::ShowMessage(host, circuit::StringId<1221>(), circuit::box::kOk | circuit::box::kIconExclamation);
  }
  return anyElement;
}

}  // namespace

Workspace::Workspace(config::Configuration configuration)
    : m_configuration(std::move(configuration)),
      m_keywords(m_configuration),
      m_registry(FilledRegistry()),
      m_context{m_configuration, m_keywords, m_registry},
      m_network(m_configuration) {
  New();
}

Workspace::~Workspace() {
  // The network's probes point into the netlist; forget them before the lines go.
  m_network.ClearProbeComponents();
}

void Workspace::New() {
  m_explodeStack.clear();
  m_fourierData.reset();
  m_network = circuit::Network(m_configuration);
  ReplaceNetlist(std::make_unique<circuit::Netlist>(&m_context));
  m_editor = circuit::EditorState{};
}

void Workspace::ReplaceNetlist(std::unique_ptr<circuit::Netlist> netlist) {
  m_network.ClearProbeComponents();
  if (netlist) netlist->SetFileSettings(circuit::FileSettingsFrom(m_configuration));
  m_netlist = std::move(netlist);
}

void Workspace::ImportText(std::string_view text) {
  m_editor.text = std::string(text);
  m_editor.modified = !m_editor.text.empty();
}

circuit::CompileResult Workspace::CompileFirst(circuit::Host& host) {
  if (m_editor.text.empty()) {
    circuit::CompileResult empty;
    empty.outcome = circuit::CompileResult::Outcome::kSyntaxError;
    return empty;
  }
  circuit::CompileResult result = circuit::CompileNetlist(m_editor, m_netlist, m_network, m_context, host);
  if (m_netlist) m_netlist->SetFileSettings(circuit::FileSettingsFrom(m_configuration));
  return result;
}

circuit::LoadResult Workspace::LoadNetworkFile(const std::filesystem::path& path, circuit::Host& host) {
  RaiseBusy();
  const circuit::LoadResult result =
      circuit::LoadNetworkFile(path, m_netlist, m_network, m_editor, m_context, host);
  if (result == circuit::LoadResult::kLoaded || result == circuit::LoadResult::kSettingsKept) {
    m_explodeStack.clear();
    m_fourierData.reset();
  }
  LowerBusy();
  return result;
}

void Workspace::SetFourierData(std::unique_ptr<FourierDataSet> data) {
  if (data && data->points.size() <= kFourierMinimumPoints) data.reset();
  m_fourierData = std::move(data);
}

bool Workspace::ImportFourierData(const std::filesystem::path& path) {
  RaiseBusy();
  m_fourierData.reset();
  std::optional<FourierDataSet> data = LoadFourierData(path);
  if (data) SetFourierData(std::make_unique<FourierDataSet>(std::move(*data)));
  LowerBusy();
  return data.has_value();
}

bool Workspace::SaveNetworkFile(const std::filesystem::path& path, circuit::Host& host) {
  if (!m_netlist) {
    circuit::ShowMessage(host, 3, circuit::box::kIconExclamation);
    return false;
  }
  RaiseBusy();
  const bool saved = circuit::SaveNetworkFile(path, *m_netlist, m_network, m_context, host);
  if (saved) m_editor.modified = false;
  LowerBusy();
  return saved;
}

void Workspace::WriteList(std::ostream& out) const {
  if (m_netlist) {
    for (const auto& line : m_netlist->Lines()) line->WriteListLine(out);
  }
  std::string settings;
  m_network.WriteFreqLine(settings, ',');
  m_network.WriteTimeLine(settings, ',');
  m_network.WriteProbeLine(settings, ',', m_keywords);
  out << settings;
}

std::optional<int> Workspace::NodesUsed(circuit::Host& host) {
  if (!m_netlist) return std::nullopt;
  const circuit::TrialResult result = circuit::TrialExplode(*m_netlist, circuit::kTrialExplodeDepth, host);
  if (!result.flattened) return std::nullopt;
  return result.nodeCount;
}

bool Workspace::CheckProbes(circuit::Host& host) const {
  if (m_network.ProbesValid()) return true;
  circuit::ShowMessage(host, circuit::StringId<64>(), circuit::box::kOk | circuit::box::kIconExclamation);
  return false;
}

std::optional<AnalysisSetup> Workspace::PrepareAnalysis(circuit::Host& host) {
  if (!m_netlist) return std::nullopt;
  circuit::ExplodeResult result = circuit::Explode(*m_netlist, circuit::kTrialExplodeDepth, host);
  if (!result.flat || !CanAnalyse(*result.flat, m_context, host) || result.nodeCount < 0) return std::nullopt;
  result.flat->SetFileSettings(circuit::FileSettingsFrom(m_configuration));

  AnalysisSetup setup{m_network.Settings(), {}, std::move(result.flat), result.nodeCount, {}};
  for (circuit::Probe& probe : setup.settings.probes) {
    probe.component = probe.componentName
                          ? circuit::FindInNetlist(probe.componentType, *probe.componentName, setup.flat.get())
                          : nullptr;
  }
  setup.nodeNames.reserve(m_network.NodeNames().size());
  for (const circuit::OptionalString& name : m_network.NodeNames()) {
    if (!name) break;
    setup.nodeNames.push_back(*name);
  }
  setup.flatNodeNames.resize(static_cast<std::size_t>(setup.nodeCount) + 1);
  for (const auto& line : setup.flat->Lines()) {
    for (int pin = 1; pin <= circuit::kMaxPins; ++pin) {
      const std::int16_t node = line->GetNode(pin);
      const circuit::OptionalString& name = line->GetPinName(pin);
      if (node < 0 || node > setup.nodeCount || !name) continue;
      std::string& entry = setup.flatNodeNames[static_cast<std::size_t>(node)];
      if (entry.empty()) entry = *name;
    }
  }
  return setup;
}

std::array<circuit::OptionalString, circuit::kProbeNodeNameCount> Workspace::ProbeNodeNames() const {
  std::array<circuit::OptionalString, circuit::kProbeNodeNameCount> names{};
  const circuit::NetworkSettings& settings = m_network.Settings();
  for (int i = 0; i < circuit::kProbeCount; ++i) {
    names[static_cast<std::size_t>(i + 1)] = m_network.NodeName(settings.probes[i].outNode);
    names[static_cast<std::size_t>(i + 6)] = m_network.NodeName(settings.probes[i].refNode);
  }
  names[0] = m_network.NodeName(settings.dbRef.plusNode);
  names[5] = m_network.NodeName(settings.dbRef.minusNode);
  return names;
}

void Workspace::RemapProbeNodes(const std::array<circuit::OptionalString, circuit::kProbeNodeNameCount>& names) {
  m_network.RebuildNodeNames(*m_netlist);
  circuit::NetworkSettings& settings = m_network.Settings();
  auto remap = [&](std::uint16_t& node, const circuit::OptionalString& name) {
    if (!name || name->empty()) return;
    const std::int16_t found = m_network.FindNodeName(*name);
    if (found >= 0) node = static_cast<std::uint16_t>(found);
  };
  for (int i = 0; i < circuit::kProbeCount; ++i) {
    remap(settings.probes[i].outNode, names[static_cast<std::size_t>(i + 1)]);
    remap(settings.probes[i].refNode, names[static_cast<std::size_t>(i + 6)]);
  }
  remap(settings.dbRef.plusNode, names[0]);
  remap(settings.dbRef.minusNode, names[5]);
}

bool Workspace::Explode(circuit::Host& host, int levels) {
  if (!m_netlist) {
    circuit::ShowMessage(host, 8, circuit::box::kIconExclamation);
    return false;
  }
  for (int level = 0; level < levels; ++level) {
    const auto names = ProbeNodeNames();
    circuit::ExplodeResult result = circuit::Explode(*m_netlist, 1, host);
    if (!result.flat) return false;
    m_network.ClearProbeComponents();
    result.flat->SetFileSettings(circuit::FileSettingsFrom(m_configuration));
    m_explodeStack.push_back(std::move(m_netlist));
    m_netlist = std::move(result.flat);
    RemapProbeNodes(names);
    circuit::FillFromNetlist(m_editor, m_netlist.get(), m_network, host);
  }
  return true;
}

bool Workspace::Implode(circuit::Host& host) {
  if (m_explodeStack.empty()) return false;
  const auto names = ProbeNodeNames();
  m_network.ClearProbeComponents();
  m_netlist = std::move(m_explodeStack.back());
  m_explodeStack.pop_back();
  RemapProbeNodes(names);
  circuit::FillFromNetlist(m_editor, m_netlist.get(), m_network, host);
  return true;
}

}  // namespace voltrace::analyses
