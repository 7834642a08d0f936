// NetLine: one line of a netlist, the base of every line class. It holds designation, kind, comment, the ten
// pins (names, node numbers, auxiliary pairs) and declares what the editor, the stream, the flattening and the
// analyses do with any line: its record, its text form, its equations and its look-ups.
//
// What only some classes have is reached through one accessor each, null for the other lines: AsComponent
// (value, tolerance, temperature coefficients, polynomial law, companion pair), AsGenerator (waveshape,
// modulation), AsDelayed (delay and jitter) and AsCall (expansion). The few operations left here that a line
// may lack (model text, temperature) abort with a message on such a line, in every build.
//
// Usage:
//   auto line = std::make_unique<RemarkLine>();            // or registry.Create(type, arguments, ...)
//   line->SetName("R1"); line->SetPinName(1, "in");         // pins are numbered 1..10
//   netlist.Insert(std::move(line));                       // the netlist owns it and is its owner
//   std::string text; netlist.LineAt(0)->BuildText(text, '\t', 0);
//
// Strings are std::optional<std::string>; an empty string is stored as none, as the file format does.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "circuit/line_arguments.h"
#include "circuit/phase_context.h"
#include "circuit/streamable.h"
#include "numeric/extended.h"

namespace voltrace::numeric {
class SparseRow;
class SparseMatrix;
}  // namespace voltrace::numeric

namespace voltrace::circuit {

class CallLine;
class Component;
class DelayFields;
class GeneratorFields;
class Host;
class Netlist;
class ObjectStream;
struct CircuitContext;

using numeric::Extended;
using numeric::SparseMatrix;
using numeric::SparseRow;
using OptionalString = std::optional<std::string>;

// The record version every line writes; records older than the version word read as kUnversionedRecord.
inline constexpr std::uint16_t kFormatVersion = 259;
inline constexpr std::uint16_t kUnversionedRecord = 256;

// Bits of the tolerance mode word (PhaseContext::modeWord, ComputeActualValue, ApplyJitter).
namespace mode {
inline constexpr std::uint16_t kSelectionMask = 0x07;  // 0 nominal, 1 maximum, 2 minimum, 3 Monte Carlo, 4..7 sweep
inline constexpr std::uint16_t kValueSweep = 0x10;
inline constexpr std::uint16_t kTolerance = 0x20;
inline constexpr std::uint16_t kJitter = 0x40;
}  // namespace mode

class NetLine : public Streamable {
 public:
  NetLine();
  // Name, kind, comment and pins 1..10 from the arguments.
  explicit NetLine(const LineArguments& arguments);
  ~NetLine() override;

  NetLine(const NetLine&) = delete;
  NetLine& operator=(const NetLine&) = delete;

  // --- stream -------------------------------------------------------------------------------------------
  // Writes the line record (version kFormatVersion). Classes with more fields write them after it.
  void Store(ObjectStream& stream) override;
  // Reads the record into a default-constructed object, accepting every older version. False (or a failed
  // stream) when the record cannot be read.
  [[nodiscard]] virtual bool Load(ObjectStream& stream);
  // Called by the factories after construction or loading, to build what the class derives from its stored
  // fields and the configuration (composite parts, switch conductances). False discards the object.
  [[nodiscard]] virtual bool CompleteSetUp(const CircuitContext& context);
  // The version of the record the object was read from; kFormatVersion for a new object.
  [[nodiscard]] std::uint16_t RecordVersion() const { return m_recordVersion; }

  // --- designation, pins, text form, equations ----------------------------------------------------------
  [[nodiscard]] std::string_view TypeKeyword() const;
  [[nodiscard]] const OptionalString& GetName() const { return m_name; }
  [[nodiscard]] const OptionalString& GetComment() const { return m_extras ? m_extras->comment : NoneString(); }
  [[nodiscard]] const OptionalString& GetKind() const { return m_extras ? m_extras->kind : NoneString(); }
  void SetName(OptionalString name);
  void SetComment(OptionalString comment);
  void SetKind(OptionalString kind);

  // The model text: the model name, an inline law or for a call the called subcircuit's name. Components and
  // call lines store it; on any other line the call aborts.
  [[nodiscard]] virtual const OptionalString& GetModelName() const;
  virtual void SetModelName(OptionalString text);
  // Element temperature in °C: the stored value, or the reference temperature while unset. Components and call
  // lines store it (unset within 0.01 of the reference); on any other line the call aborts.
  [[nodiscard]] virtual Extended GetTemperature() const;
  virtual void SetTemperature(Extended temperature);

  // The operations that only some lines have, each behind one accessor that answers null for the others.
  [[nodiscard]] virtual Component* AsComponent() { return nullptr; }
  [[nodiscard]] virtual GeneratorFields* AsGenerator() { return nullptr; }
  // Generators, delayed sources and the delayed switch.
  [[nodiscard]] virtual DelayFields* AsDelayed() { return nullptr; }
  // The subcircuit and library calls, which flattening replaces by the lines they call.
  [[nodiscard]] virtual CallLine* AsCall() { return nullptr; }
  [[nodiscard]] const Component* AsComponent() const { return const_cast<NetLine*>(this)->AsComponent(); }
  [[nodiscard]] const GeneratorFields* AsGenerator() const { return const_cast<NetLine*>(this)->AsGenerator(); }
  [[nodiscard]] const DelayFields* AsDelayed() const { return const_cast<NetLine*>(this)->AsDelayed(); }
  [[nodiscard]] const CallLine* AsCall() const { return const_cast<NetLine*>(this)->AsCall(); }

  // Pins are numbered 1..10; other numbers read as none / -1 / 0 and are ignored by the setters. The getters
  // are inline: flattening and the equations read the pins of every element.
  [[nodiscard]] const OptionalString& GetPinName(int pin) const {
    if (pin >= 1 && pin <= kInlinePins) return m_pinNames[static_cast<std::size_t>(pin - 1)];
    if (pin <= kInlinePins || pin > kMaxPins || !m_morePinNames) return NoneString();
    return (*m_morePinNames)[static_cast<std::size_t>(pin - kInlinePins - 1)];
  }
  void SetPinName(int pin, OptionalString name);
  [[nodiscard]] std::int16_t GetNode(int pin) const {
    return pin >= 1 && pin <= kMaxPins ? m_nodes[static_cast<std::size_t>(pin - 1)] : std::int16_t{-1};
  }
  void SetNode(int pin, std::int16_t node);
  [[nodiscard]] std::uint16_t GetPinAuxLow(int pin) const;
  [[nodiscard]] std::uint16_t GetPinAuxHigh(int pin) const;
  void SetPinAux(int pin, std::uint16_t low, std::uint16_t high);
  // The pins the text form, the stream and the equations use; the arrays are always ten long.
  [[nodiscard]] virtual int PinCount() const;

  // The text form with separator "," and a line end ("\r\n"), as one line of a list file.
  void WriteListLine(std::ostream& out);
  // Appends the text form; every item is followed by `separator` (the caller removes the last one).
  virtual void BuildText(std::string& buffer, char separator, int indent);
  // Appends an exact copy of every stored field, with this line's node numbers, to `target`, through the
  // owner's scratch stream. Without an owner, a scratch stream or with a failing stream: message 25, false.
  bool CloneInto(Netlist& target, Host& host);
  // The first half of CloneInto: the record written to the owner's scratch stream. Writing settles what a line
  // keeps only until it is stored (a generator drops the modulation text it has parsed). Message 25 and false
  // as for CloneInto.
  bool WriteToScratch(Host& host);
  // Whether WriteToScratch would succeed, without writing: the owner has a scratch stream whose registry knows
  // this line's type. Message 25 and false as for it.
  bool CanWriteToScratch(Host& host) const;

  // Equations: each operation reads the fields of `phase` its phase needs. Vectors are indexed by node number;
  // node 0 (the reference) and unnumbered pins are skipped. A line that is no element stamps nothing.
  virtual void StampDC(SparseMatrix& matrix, SparseRow& rhs, const PhaseContext& phase);
  virtual void AdvanceHistory(SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase);
  virtual void BeginTransient(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                              const PhaseContext& phase);
  virtual void RescaleStep(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                           const PhaseContext& phase);
  virtual void NewtonUpdate(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                            const PhaseContext& phase, bool& converged);
  virtual void StampTimeSource(SparseRow& rhs, const PhaseContext& phase);
  virtual void StampACSource(SparseRow& rhsReal, SparseRow& rhsImaginary, const PhaseContext& phase);
  virtual void PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution, const PhaseContext& phase);
  virtual void StampReactive(SparseMatrix& imaginary, SparseMatrix& real, const PhaseContext& phase);
  virtual void SetOwner(Netlist* owner);
  // V[node 1] - V[node 2].
  [[nodiscard]] virtual Extended BranchVoltage(const SparseRow& voltages) const;
  // The current from pin 1 to pin 2 through the element; 0 on a line that is no element.
  [[nodiscard]] virtual Extended BranchCurrent(const SparseRow& voltages) const;
  [[nodiscard]] virtual Extended BranchCurrentRe(const SparseRow& real, const SparseRow& imaginary) const;
  [[nodiscard]] virtual Extended BranchCurrentIm(const SparseRow& real, const SparseRow& imaginary) const;
  [[nodiscard]] Netlist* GetOwner() const { return m_owner; }
  // The first line of the owner netlist with the keyword of `type` and this name (both without regard to
  // case); null without an owner or a name, for a type outside 100..130 or one without keyword.
  [[nodiscard]] NetLine* FindLine(int type, std::optional<std::string_view> name) const;
  [[nodiscard]] static constexpr std::uint16_t FormatVersion() { return kFormatVersion; }
  // FindLine with the whole name, then with everything up to each successive first "." dropped.
  [[nodiscard]] NetLine* FindLineByPath(int type, std::optional<std::string_view> name) const;

  // --- record fields no operation reads, helpers --------------------------------------------------------
  // Three strings carried by the record from version 257 on and never interpreted (index 0..2).
  [[nodiscard]] const OptionalString& GetReservedString(int index) const;
  void SetReservedString(int index, OptionalString text);

  // The owner's context, or the built-in one.
  [[nodiscard]] const CircuitContext& Context() const;
  [[nodiscard]] Extended ReferenceTemperature() const;

  // Text-form pieces. Appends text and separator.
  static void AppendItem(std::string& buffer, std::string_view text, char separator);
  // "p<i>:<name>" for every pin 1..PinCount that has a name.
  void AppendPins(std::string& buffer, char separator) const;
  // Indent, keyword, name and kind: the first items of every text form.
  void AppendHead(std::string& buffer, char separator, int indent) const;

 protected:
  // The empty string shared by the getters of fields a line leaves unset.
  [[nodiscard]] static const OptionalString& NoneString();

  // Stores t, or the unset temperature when it is within 0.01 of the reference temperature.
  [[nodiscard]] Extended TemperatureToStore(Extended t) const;
  // The stored temperature, or the reference temperature while it is unset.
  [[nodiscard]] Extended TemperatureToReport(Extended stored) const;

 private:
  // What most lines leave unset, apart, so that a circuit of many lines stays small; allocated when one of
  // its fields is first set.
  struct Extras {
    OptionalString kind;
    OptionalString comment;
    std::array<OptionalString, 3> reservedStrings{};
    std::array<std::uint16_t, kMaxPins> pinAuxLow{};
    std::array<std::uint16_t, kMaxPins> pinAuxHigh{};
  };
  Extras& MutableExtras();

  // Most elements have two pins: those names are kept in place, the others beside.
  static constexpr int kInlinePins = 2;
  using MorePinNames = std::array<OptionalString, kMaxPins - kInlinePins>;

  Netlist* m_owner = nullptr;
  OptionalString m_name;
  std::unique_ptr<Extras> m_extras;
  std::array<OptionalString, kInlinePins> m_pinNames{};
  // Null while no pin beyond the inline ones has a name.
  std::unique_ptr<MorePinNames> m_morePinNames;
  std::array<std::int16_t, kMaxPins> m_nodes{};
  std::uint16_t m_recordVersion = kFormatVersion;
};

// The empty string as none.
[[nodiscard]] OptionalString NoneIfEmpty(OptionalString text);

// An engineering-notation number with 6 significant digits, without padding.
[[nodiscard]] std::string FormatEngValue(Extended value);

}  // namespace voltrace::circuit
