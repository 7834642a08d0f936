// Network (type 200): the circuit document beside the Netlist. It holds what the analyses need besides the
// lines: the four probes, the frequency, time, tolerance and temperature settings, the presentation options,
// the graph scaling, the dB reference, and the node-name table of the compiled netlist.
//
// The stored settings are one plain record, NetworkSettings, so that dialogs and analyses can copy them and
// write them back whole. The node-name table and the node count are not stored; they are rebuilt from the
// netlist after every load and compile.
//
// Usage:
//   Network network(configuration);                  // the defaults of a new circuit
//   NetworkSettings& s = network.Settings();
//   s.probes[0].kind = probe_kind::Make(probe_kind::kVoltage, true);   // index 0 = probe 1
//   network.RebuildNodeNames(netlist);               // after Explode numbered the netlist's lines
//   std::int16_t node = network.FindNodeName("out");   // -1: no such node
//   stream.WriteObject(network);  auto read = stream.ReadObjectAs<Network>();
//
// Reals are held as Extended; whoever sets one is expected to hand a Real48-precision value (ParseEng results
// and configuration values are), and Store rounds what it writes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/net_line.h"
#include "circuit/streamable.h"
#include "numeric/extended.h"

namespace voltrace::config {
struct Configuration;
}

namespace voltrace::circuit {

class Netlist;
class ObjectStream;
class TypeKeywordTable;

// The record version Store writes; records of 256..261 are read with their conversions.
inline constexpr std::uint16_t kNetworkRecordVersion = 262;
// Records before this one carry no version word and no probe component fields; they read as this version.
inline constexpr std::uint16_t kUnversionedNetworkRecord = 258;

inline constexpr int kProbeCount = 4;
// Node numbers are 16-bit: the node-name table holds at most this many entries (0..32766), as many as
// flattening can number.
inline constexpr int kNodeNameCount = 32767;

// A probe's kind byte (and xyKind): bit 0 enabled, bits 1..2 the quantity.
namespace probe_kind {
inline constexpr std::uint8_t kEnabled = 0x01;
inline constexpr std::uint8_t kQuantityMask = 0x06;
inline constexpr std::uint8_t kVoltage = 0x02;
inline constexpr std::uint8_t kCurrent = 0x04;
inline constexpr std::uint8_t kPower = 0x06;

[[nodiscard]] constexpr bool IsEnabled(std::uint8_t kind) { return (kind & kEnabled) != 0; }
[[nodiscard]] constexpr std::uint8_t Quantity(std::uint8_t kind) { return kind & kQuantityMask; }
// Bit 1: the quantity is read across the probe's two nodes (voltage and power).
[[nodiscard]] constexpr bool UsesNodes(std::uint8_t kind) { return (kind & 0x02) != 0; }
// Bit 2: the quantity is read from the probed component (current and power).
[[nodiscard]] constexpr bool UsesComponent(std::uint8_t kind) { return (kind & 0x04) != 0; }
[[nodiscard]] constexpr std::uint8_t Make(std::uint8_t quantity, bool enabled) {
  return static_cast<std::uint8_t>((quantity & kQuantityMask) | (enabled ? kEnabled : 0));
}
}  // namespace probe_kind

// The toleranceMode word (the analyses hand it on to the lines as their mode word, circuit::mode).
namespace tolerance_mode {
inline constexpr std::uint16_t kSweepKindMask = 0x07;
inline constexpr std::uint16_t kNominal = 0;
inline constexpr std::uint16_t kMaximum = 1;
inline constexpr std::uint16_t kMinimum = 2;
inline constexpr std::uint16_t kMonteCarlo = 3;
inline constexpr std::uint16_t kLinear = 4;
inline constexpr std::uint16_t kLogarithmic = 5;
inline constexpr std::uint16_t kAntiLogarithmic = 6;
inline constexpr std::uint16_t kTemperatureSweep = 0x08;
inline constexpr std::uint16_t kValueSweep = mode::kValueSweep;
inline constexpr std::uint16_t kTolerance = mode::kTolerance;
inline constexpr std::uint16_t kJitter = mode::kJitter;

[[nodiscard]] constexpr std::uint16_t SweepKind(std::uint16_t modeWord) { return modeWord & kSweepKindMask; }
}  // namespace tolerance_mode

struct Probe {
  // Type number and name of the component a current or power probe reads.
  std::uint16_t componentType = 0;
  OptionalString componentName;
  // Resolved by every compile; not stored, none after reading.
  NetLine* component = nullptr;
  std::uint8_t kind = probe_kind::kVoltage;
  // The "&AC" setting, applied when time-domain traces are drawn.
  std::uint8_t acFlag = 0;
  Extended scale = 1;
  Extended offset = 0;
  // Indices into the node-name table.
  std::uint16_t outNode = 0;
  std::uint16_t refNode = 0;

  friend bool operator==(const Probe&, const Probe&) = default;
};

// The eighteen option bytes, numbered as stored.
enum class NetworkOption : int {
  kGraphGrid = 0,
  kRealImaginary = 1,
  kComplexPlane = 2,
  kReserved3 = 3,
  kLogFile = 4,
  kHanning = 5,
  kPhasePlot = 6,
  kDbPlot = 7,
  kLogFrequency = 8,
  kPrecharge = 9,
  kNegativeFrequencies = 10,
  kAutoDispersion = 11,
  kLinesToOrigin = 12,
  kReserved13 = 13,
  kExtendible = 14,
  kThickTrace = 15,
  kGroupDelay = 16,
  kReserved17 = 17,
};

inline constexpr int kNetworkOptionCount = 18;

struct NetworkOptions {
  // Each byte 0 or 1 as the commands leave them; a stored byte is kept as read.
  std::array<std::uint8_t, kNetworkOptionCount> bytes{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0};

  [[nodiscard]] bool Get(NetworkOption option) const { return bytes[static_cast<int>(option)] != 0; }
  void Set(NetworkOption option, bool on) { bytes[static_cast<int>(option)] = on ? 1 : 0; }
  void Toggle(NetworkOption option) { Set(option, !Get(option)); }

  [[nodiscard]] bool GraphGrid() const { return Get(NetworkOption::kGraphGrid); }
  [[nodiscard]] bool RealImaginary() const { return Get(NetworkOption::kRealImaginary); }
  [[nodiscard]] bool ComplexPlane() const { return Get(NetworkOption::kComplexPlane); }
  [[nodiscard]] bool LogFile() const { return Get(NetworkOption::kLogFile); }
  [[nodiscard]] bool Hanning() const { return Get(NetworkOption::kHanning); }
  [[nodiscard]] bool PhasePlot() const { return Get(NetworkOption::kPhasePlot); }
  [[nodiscard]] bool DbPlot() const { return Get(NetworkOption::kDbPlot); }
  [[nodiscard]] bool LogFrequency() const { return Get(NetworkOption::kLogFrequency); }
  [[nodiscard]] bool Precharge() const { return Get(NetworkOption::kPrecharge); }
  [[nodiscard]] bool NegativeFrequencies() const { return Get(NetworkOption::kNegativeFrequencies); }
  [[nodiscard]] bool AutoDispersion() const { return Get(NetworkOption::kAutoDispersion); }
  [[nodiscard]] bool LinesToOrigin() const { return Get(NetworkOption::kLinesToOrigin); }
  [[nodiscard]] bool Extendible() const { return Get(NetworkOption::kExtendible); }
  [[nodiscard]] bool ThickTrace() const { return Get(NetworkOption::kThickTrace); }
  [[nodiscard]] bool GroupDelay() const { return Get(NetworkOption::kGroupDelay); }

  friend bool operator==(const NetworkOptions&, const NetworkOptions&) = default;
};

// The axis ranges of the graph windows: a held limit keeps its value, an unheld one follows autoscaling.
struct GraphScaling {
  enum Limit : int { kYMax = 0, kYMin, kXMax, kXMin, kDbMax, kDbMin, kLimitCount };
  struct Entry {
    Extended value = 0;
    bool hold = false;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::array<Entry, kLimitCount> entries{};

  [[nodiscard]] Entry& operator[](Limit limit) { return entries[limit]; }
  [[nodiscard]] const Entry& operator[](Limit limit) const { return entries[limit]; }

  friend bool operator==(const GraphScaling&, const GraphScaling&) = default;
};

struct DbReference {
  // 0 "1.000", 1 maximum, 2 minimum, 3 mid band, 4 1 mW at 50 ohm, 5 1 mW at 600 ohm, 6 user value, 7 the
  // voltage between two nodes.
  std::uint8_t mode = 1;
  std::uint16_t plusNode = 0;
  std::uint16_t minusNode = 0;
  Extended userValue = 1;

  friend bool operator==(const DbReference&, const DbReference&) = default;
};

// Every stored field of a network except the record version, in record order.
struct NetworkSettings {
  // The defaults of a new network under `configuration`.
  explicit NetworkSettings(const config::Configuration& configuration);

  std::array<Probe, kProbeCount> probes{};  // index 0 = probe 1
  // Bit 0: probe 1 is the horizontal axis of an X-Y display; bits 1..2 the quantity it then shows.
  std::uint8_t xyKind = probe_kind::kVoltage;
  Extended startFreq = 0;  // Hz
  Extended stopFreq = 0;
  Extended spotFreq = 0;
  std::uint16_t freqSteps = 100;
  Extended startTime = 0;  // s
  Extended stopTime = 0;
  Extended stepTime = 0;
  NetworkOptions options;
  GraphScaling graphScaling;
  DbReference dbRef;
  std::uint16_t toleranceMode = 0;
  std::uint16_t runCount = 1;
  Extended startTemp = 0;  // °C
  Extended stopTemp = 0;
  std::uint16_t tempSteps = 1;

  friend bool operator==(const NetworkSettings&, const NetworkSettings&) = default;
};

class Network : public Streamable {
 public:
  // As long as the highest named node needs (it grows with SetNodeName and RebuildNodeNames).
  using NodeNameTable = std::vector<OptionalString>;

  // The defaults under the built-in configuration.
  Network();
  explicit Network(const config::Configuration& configuration);

  [[nodiscard]] std::uint16_t TypeNumber() const override { return 200; }
  // Writes the network record, version 262.
  void Store(ObjectStream& stream) override;
  // Reads a network record of any version (the registry's load function). The node-name table starts empty,
  // the probe components none; null when the record cannot be read. Conversions of old records use the
  // stream's configuration (reference temperature).
  [[nodiscard]] static std::unique_ptr<Network> Load(ObjectStream& stream);
  // Reads a network record into this network (the dump file's restore). On failure nothing changes; the
  // node-name table and the node count are kept either way.
  bool Restore(ObjectStream& stream);

  // The version of the record this network was read from; 262 for a new one.
  [[nodiscard]] std::uint16_t RecordVersion() const { return m_recordVersion; }

  [[nodiscard]] NetworkSettings& Settings() { return m_settings; }
  [[nodiscard]] const NetworkSettings& Settings() const { return m_settings; }
  // Index 0..3 (probe 1..4); another index is a programming error.
  [[nodiscard]] Probe& ProbeAt(int index) { return m_settings.probes[static_cast<std::size_t>(index)]; }
  [[nodiscard]] const Probe& ProbeAt(int index) const { return m_settings.probes[static_cast<std::size_t>(index)]; }
  // Forgets every probe's resolved component (before the netlist it points into goes away).
  void ClearProbeComponents();

  // What the last flattening returned: the highest node number, -1 when there was no node.
  [[nodiscard]] int NodeCount() const { return m_nodeCount; }
  void SetNodeCount(int count) { m_nodeCount = count; }

  // The name of node `node`; none beyond the table and for an unnamed node.
  [[nodiscard]] const OptionalString& NodeName(int node) const;
  // Ignored outside 0 .. kNodeNameCount - 1; "" is stored as none.
  void SetNodeName(int node, OptionalString name);
  [[nodiscard]] const NodeNameTable& NodeNames() const { return m_nodeNames; }
  // The table is not empty: node 0 has a name.
  [[nodiscard]] bool HasNodeNames() const { return !m_nodeNames.empty() && m_nodeNames[0].has_value(); }
  void ClearNodeNames();

  // The index of the entry equal to `name` without regard to case, searching from entry 0 up to the first
  // empty one; -1 when there is none or `name` is none.
  [[nodiscard]] std::int16_t FindNodeName(std::optional<std::string_view> name) const;
  // Empties the table, then names every node by the first pin, in netlist order (lines, then pins 1..10),
  // that carries its number. The names are copies.
  void RebuildNodeNames(const Netlist& netlist);
  // The probe check before an analysis: every enabled probe has distinct nodes when it reads a voltage or a
  // power, a component when it reads a current or a power, and named nodes; the X-Y quantity of probe 1 has
  // a component when it needs one; and at least one probe is enabled.
  [[nodiscard]] bool ProbesValid() const;

  // The embedded-setting lines, appended to `buffer`, items separated by `separator`, each ended by "\r\n":
  // ".FREQ" start stop spot, ".TIME" start stop step (values in FormatSci width 9), and ".PROBE" with one
  // word per enabled probe ("V(out,ref)", "I(keyword name)", "W(keyword name)", "X" in front of probe 1 when
  // it is the X-Y axis).
  void WriteFreqLine(std::string& buffer, char separator) const;
  void WriteTimeLine(std::string& buffer, char separator) const;
  void WriteProbeLine(std::string& buffer, char separator, const TypeKeywordTable& keywords) const;

 private:
  // Reads the record into this network's settings and version; the stream is failed when it cannot.
  bool ReadRecord(ObjectStream& stream);

  std::uint16_t m_recordVersion = kNetworkRecordVersion;
  NetworkSettings m_settings;
  NodeNameTable m_nodeNames{};
  int m_nodeCount = 0;
};

}  // namespace voltrace::circuit
