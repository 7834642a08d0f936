/*
 * Reads and writes the network record, keeps the table that turns node numbers into names, checks
 * the probes and formats the embedded-setting lines. Store and ReadRecord are two halves of one
 * byte layout, so a field added or moved in one must change in the other, with a new record
 * version for the reader to branch on. Load and Restore both go through ReadRecord, which also
 * converts older records to the current field meanings. The name table is not in the record: it
 * must be filled before FindNodeName, ProbesValid or WriteProbeLine can find names.
 */
#include "circuit/network.h"

#include "circuit/circuit_context.h"
#include "circuit/netlist.h"
#include "circuit/no_case.h"
#include "circuit/object_stream.h"
#include "circuit/type_keyword_table.h"
#include "config/configuration.h"
#include "numeric/eng_notation.h"
#include "numeric/real48.h"

namespace voltrace::circuit {

namespace {

// Record versions at which the layout changed.
constexpr std::uint16_t kFirstVersionedRecord = 259;     // version word and probe component fields
constexpr std::uint16_t kTemperatureBlockRecord = 260;   // startTemp, stopTemp, tempSteps stored
constexpr std::uint16_t kWordToleranceRecord = 261;      // toleranceMode as a word
constexpr std::uint16_t kReservedWordRecord = 262;       // trailing reserved word

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kSettingWidth = 9;

// Puts the separator in front of the value, so a keyword followed by several values gets no stray
// separator before the line end.
void AppendValue(std::string& buffer, char separator, Extended value) {
  buffer.push_back(separator);
  buffer.append(numeric::FormatSci(value, kSettingWidth));
}

}  // namespace

// Fields not listed here keep their header defaults, such as 100 frequency steps. Both
// temperatures begin at the reference, a range of zero width.
NetworkSettings::NetworkSettings(const config::Configuration& configuration)
    : startFreq(configuration.numbers.StartFrequency()),
      stopFreq(configuration.numbers.StopFrequency()),
      spotFreq(configuration.numbers.SpotFrequency()),
      startTime(configuration.numbers.StartTime()),
      stopTime(configuration.numbers.StopTime()),
      stepTime(configuration.numbers.StepTime()),
      startTemp(configuration.ReferenceTemperature()),
      stopTemp(configuration.ReferenceTemperature()) {}

Network::Network() : Network(config::BuiltInConfiguration()) {}

Network::Network(const config::Configuration& configuration) : m_settings(configuration) {}

// --- stream ------------------------------------------------------------------------------------------------

void Network::Store(ObjectStream& stream) {
  const NetworkSettings& s = m_settings;
  // The current version goes out whatever version was read, because the fields below always follow
  // the current layout. m_recordVersion is left as it was.
  stream.WriteWord(kNetworkRecordVersion);
  for (const Probe& probe : s.probes) {
    stream.WriteWord(probe.componentType);
    stream.WriteString(probe.componentName);
  }
  // From here on each field is written for all probes before the next field follows. The kinds
  // come first because unversioned records begin with them: this is the point where both layouts
  // meet in the reader.
  for (const Probe& probe : s.probes) stream.WriteByte(probe.kind);
  for (const Probe& probe : s.probes) stream.WriteByte(probe.acFlag);
  for (const Probe& probe : s.probes) stream.WriteReal(probe.scale);
  for (const Probe& probe : s.probes) stream.WriteReal(probe.offset);
  for (const Probe& probe : s.probes) stream.WriteWord(probe.outNode);
  for (const Probe& probe : s.probes) stream.WriteWord(probe.refNode);
  stream.WriteByte(s.xyKind);
  stream.WriteReal(s.startFreq);
  stream.WriteReal(s.stopFreq);
  stream.WriteReal(s.spotFreq);
  stream.WriteWord(s.freqSteps);
  stream.WriteReal(s.startTime);
  stream.WriteReal(s.stopTime);
  stream.WriteReal(s.stepTime);
  stream.WriteBytes(s.options.bytes);
  for (const GraphScaling::Entry& entry : s.graphScaling.entries) {
    stream.WriteReal(entry.value);
    stream.WriteByte(entry.hold ? 1 : 0);
  }
  stream.WriteByte(s.dbRef.mode);
  stream.WriteWord(s.dbRef.plusNode);
  stream.WriteWord(s.dbRef.minusNode);
  stream.WriteReal(s.dbRef.userValue);
  stream.WriteWord(s.toleranceMode);
  stream.WriteWord(s.runCount);
  stream.WriteReal(s.startTemp);
  stream.WriteReal(s.stopTemp);
  stream.WriteWord(s.tempSteps);
  stream.WriteWord(0);  // reserved
}

// Fills the settings in place, so a failure midway leaves them partly overwritten; callers must
// read into an object they can throw away. After the first word the reads are not checked one by
// one; the stream's state is tested once at the end.
bool Network::ReadRecord(ObjectStream& stream) {
  NetworkSettings& s = m_settings;
  const std::size_t start = stream.Position();
  const std::uint16_t first = stream.ReadWord();
  if (stream.Failed()) return false;
  // The test works because kind bytes in unversioned records are 0 or 1: two of them read as a
  // word give at most 0x0101, which is 257 and below 259.
  if (first < kFirstVersionedRecord) {
    // No version word: the word held the first two kind bytes.
    stream.Seek(start);
    m_recordVersion = kUnversionedNetworkRecord;
    // Restore reads into a copy of a live network, so without this the previous component types
    // and names would survive beside the newly read probes.
    for (Probe& probe : s.probes) {
      probe.componentType = 0;
      probe.componentName.reset();
    }
  } else {
    m_recordVersion = first;
    for (Probe& probe : s.probes) {
      probe.componentType = stream.ReadWord();
      probe.componentName = stream.ReadString();
    }
  }
  // The pointer is not in the record, and a copied one would belong to the probe's previous type
  // and name. It stays null until a compile resolves it.
  for (Probe& probe : s.probes) probe.component = nullptr;

  for (Probe& probe : s.probes) probe.kind = stream.ReadByte();
  for (Probe& probe : s.probes) probe.acFlag = stream.ReadByte();
  for (Probe& probe : s.probes) probe.scale = stream.ReadReal();
  for (Probe& probe : s.probes) probe.offset = stream.ReadReal();
  for (Probe& probe : s.probes) probe.outNode = stream.ReadWord();
  for (Probe& probe : s.probes) probe.refNode = stream.ReadWord();
  s.xyKind = stream.ReadByte();
  s.startFreq = stream.ReadReal();
  s.stopFreq = stream.ReadReal();
  s.spotFreq = stream.ReadReal();
  s.freqSteps = stream.ReadWord();
  s.startTime = stream.ReadReal();
  s.stopTime = stream.ReadReal();
  s.stepTime = stream.ReadReal();
  stream.ReadBytes(s.options.bytes);
  for (GraphScaling::Entry& entry : s.graphScaling.entries) {
    entry.value = stream.ReadReal();
    entry.hold = stream.ReadByte() != 0;
  }
  s.dbRef.mode = stream.ReadByte();
  s.dbRef.plusNode = stream.ReadWord();
  s.dbRef.minusNode = stream.ReadWord();
  s.dbRef.userValue = stream.ReadReal();

  // Reading a word from a record before 261 would swallow the first byte of runCount and shift
  // every later field.
  s.toleranceMode = m_recordVersion < kWordToleranceRecord ? stream.ReadByte() : stream.ReadWord();
  s.runCount = stream.ReadWord();
  // This conversion must come before the quantity check further down. The temperature bit, 8,
  // leaves the sweep kind at 0, so the check passes it by; an unconverted 6 would be taken for a
  // tolerance sweep.
  if (m_recordVersion < kTemperatureBlockRecord) {
    // The old anti-logarithmic code 6 is the temperature sweep bit of later records.
    if (s.toleranceMode == 6) s.toleranceMode = tolerance_mode::kTemperatureSweep;
    // Without stored temperatures the range is centred on the reference and is runCount + 1
    // degrees wide. With a reference of 25 and a runCount of 10, halfWidth is 5.5, giving 19.5 to
    // 30.5 with tempSteps 10. The conversion to Extended comes before the division, so the half is
    // kept.
    const Extended reference = stream.Context().configuration.ReferenceTemperature();
    const Extended halfWidth = (static_cast<Extended>(s.runCount) + 1) / 2;
    s.tempSteps = s.runCount;
    s.startTemp = numeric::ClampTo48(reference - halfWidth);
    s.stopTemp = numeric::ClampTo48(reference + halfWidth);
  } else {
    s.startTemp = stream.ReadReal();
    s.stopTemp = stream.ReadReal();
    s.tempSteps = stream.ReadWord();
  }
  // A sweep without a named quantity sweeps the tolerances.
  constexpr std::uint16_t kQuantities = tolerance_mode::kValueSweep | tolerance_mode::kTolerance | tolerance_mode::kJitter;
  // A plain linear sweep, 4, gains the tolerance bit here. Nominal mode, 0, has no sweep kind and
  // is left alone.
  if (tolerance_mode::SweepKind(s.toleranceMode) != 0 && (s.toleranceMode & kQuantities) == 0) {
    s.toleranceMode |= tolerance_mode::kTolerance;
  }
  // Kinds of old records held only the enable bit; they were voltage probes.
  for (Probe& probe : s.probes) {
    // Kind 1 becomes 3, an enabled voltage probe, and 0 becomes 2, a disabled one. Kinds from 2 up
    // already name a quantity and stay as they are, so no version test is needed.
    if (probe.kind < probe_kind::kVoltage) probe.kind += probe_kind::kVoltage;
  }
  if (s.xyKind < probe_kind::kVoltage) s.xyKind += probe_kind::kVoltage;

  // The value is dropped, but the word must be consumed so that the stream stands at the end of
  // the record for whatever follows.
  if (m_recordVersion >= kReservedWordRecord) stream.ReadWord();
  return stream.Ok();
}

std::unique_ptr<Network> Network::Load(ObjectStream& stream) {
  auto network = std::make_unique<Network>(stream.Context().configuration);
  if (!network->ReadRecord(stream)) {
    stream.SetFailed();
    return nullptr;
  }
  return network;
}

// Reads into a full copy and takes over only the version and settings once the whole record has
// been read. That keeps this network intact on failure and leaves its name table and node count
// alone on success. Afterwards the probes have no resolved components.
bool Network::Restore(ObjectStream& stream) {
  Network read(*this);
  if (!read.ReadRecord(stream)) {
    stream.SetFailed();
    return false;
  }
  m_recordVersion = read.m_recordVersion;
  m_settings = std::move(read.m_settings);
  return true;
}

void Network::ClearProbeComponents() {
  for (Probe& probe : m_settings.probes) probe.component = nullptr;
}

// --- node names --------------------------------------------------------------------------------------------

const OptionalString& Network::NodeName(int node) const {
  // The result is a reference, so "none" needs an object that outlives the call. References to
  // real entries last only until the table is resized or cleared.
  static const OptionalString kNone;
  return (node >= 0 && static_cast<std::size_t>(node) < m_nodeNames.size())
             ? m_nodeNames[static_cast<std::size_t>(node)]
             : kNone;
}

void Network::SetNodeName(int node, OptionalString name) {
  if (node < 0 || node >= kNodeNameCount) return;
  const auto index = static_cast<std::size_t>(node);
  // Growing the table fills the skipped entries with none: setting node 5 in an empty table leaves
  // 0 to 4 unnamed.
  if (index >= m_nodeNames.size()) m_nodeNames.resize(index + 1);
  m_nodeNames[index] = NoneIfEmpty(std::move(name));
}

void Network::ClearNodeNames() { m_nodeNames.clear(); }

std::int16_t Network::FindNodeName(std::optional<std::string_view> name) const {
  if (!name) return -1;
  for (std::size_t i = 0; i < m_nodeNames.size(); ++i) {
    const OptionalString& entry = m_nodeNames[i];
    // A gap ends the search. If entry 0 is none, a name at node 5 is not found here, although
    // NodeName(5) still returns it.
    if (!entry) break;
    if (EqualNoCase(*entry, *name)) return static_cast<std::int16_t>(i);
  }
  return -1;
}

void Network::RebuildNodeNames(const Netlist& netlist) {
  ClearNodeNames();
  for (const auto& line : netlist.Lines()) {
    for (int pin = 1; pin <= kMaxPins; ++pin) {
      const std::int16_t node = line->GetNode(pin);
      // Negative numbers mark pins without a node and cannot index the table.
      if (node < 0) continue;
      const auto index = static_cast<std::size_t>(node);
      if (index >= m_nodeNames.size()) m_nodeNames.resize(index + 1);
      OptionalString& entry = m_nodeNames[index];
      // A pin without a name leaves the entry none, so a later pin on the same node can still
      // supply one. Once named, the entry is not replaced.
      if (!entry) entry = line->GetPinName(pin);
    }
  }
}

// --- probes ------------------------------------------------------------------------------------------------

bool Network::ProbesValid() const {
  bool anyEnabled = false;
  for (const Probe& probe : m_settings.probes) {
    if (!probe_kind::IsEnabled(probe.kind)) continue;
    anyEnabled = true;
    if (probe.outNode == probe.refNode && probe_kind::UsesNodes(probe.kind)) return false;
    if (probe_kind::UsesComponent(probe.kind) && (probe.componentType == 0 || !probe.componentName)) return false;
    // Applies to current probes too, although they do not read across their nodes.
    if (!NodeName(probe.outNode) || !NodeName(probe.refNode)) return false;
  }
  // The X-Y quantity is separate from probe 1's own kind but uses its component. The loop does not
  // cover this when probe 1 is disabled or shows a voltage.
  const Probe& first = m_settings.probes[0];
  if (probe_kind::UsesComponent(m_settings.xyKind) && (first.componentType == 0 || !first.componentName)) {
    return false;
  }
  return anyEnabled;
}

// --- embedded settings -------------------------------------------------------------------------------------

void Network::WriteFreqLine(std::string& buffer, char separator) const {
  buffer.append(".FREQ");
  AppendValue(buffer, separator, m_settings.startFreq);
  AppendValue(buffer, separator, m_settings.stopFreq);
  AppendValue(buffer, separator, m_settings.spotFreq);
  buffer.append(kLineEnd);
}

void Network::WriteTimeLine(std::string& buffer, char separator) const {
  buffer.append(".TIME");
  AppendValue(buffer, separator, m_settings.startTime);
  AppendValue(buffer, separator, m_settings.stopTime);
  AppendValue(buffer, separator, m_settings.stepTime);
  buffer.append(kLineEnd);
}

void Network::WriteProbeLine(std::string& buffer, char separator, const TypeKeywordTable& keywords) const {
  buffer.append(".PROBE");
  for (std::size_t i = 0; i < m_settings.probes.size(); ++i) {
    const Probe& probe = m_settings.probes[i];
    if (!probe_kind::IsEnabled(probe.kind)) continue;
    buffer.push_back(separator);
    // The X mark belongs to probe 1 alone and is written only if that probe is itself enabled,
    // since disabled probes were skipped above.
    if (i == 0 && probe_kind::IsEnabled(m_settings.xyKind)) buffer.push_back('X');
    if (probe_kind::UsesComponent(probe.kind)) {
      // Power has both quantity bits and current only the component bit: kind 7 gives "W(", kind 5
      // gives "I(", and kind 3 takes the other branch to "V(".
      buffer.append(probe_kind::UsesNodes(probe.kind) ? "W(" : "I(");
      buffer.append(keywords.Keyword(probe.componentType));
      buffer.push_back(' ');
      buffer.append(probe.componentName.value_or(std::string()));
    } else {
      buffer.append("V(");
      buffer.append(NodeName(probe.outNode).value_or(std::string()));
      buffer.push_back(',');
      buffer.append(NodeName(probe.refNode).value_or(std::string()));
    }
    buffer.push_back(')');
  }
  buffer.append(kLineEnd);
}

}  // namespace voltrace::circuit
