/*
 * Carries out what netlist lines have in common: the stored record, the separated text form,
 * copying into a netlist, and neutral answers for the equations. Seldom-used fields sit in a block
 * that exists only once one of them is set; without it the getters answer none or 0. Copying goes
 * through the record: CloneInto has the line written to the owner's scratch stream, reads a new
 * object back and hands it to the target, so Store and Load must keep the same field order. The
 * owner gives access to context, look-ups and scratch stream; without one the built-in context
 * serves and look-ups answer null.
 */
#include "circuit/net_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "circuit/circuit_context.h"
#include "circuit/host.h"
#include "circuit/line_types.h"
#include "circuit/netlist.h"
#include "circuit/netlist_lookup.h"
#include "circuit/object_stream.h"
#include "circuit/string_table.h"
#include "numeric/eng_notation.h"
#include "numeric/real48.h"
#include "numeric/sparse_row.h"

namespace voltrace::circuit {

namespace {

constexpr Extended kTemperatureResolution = 0.01L;
// TemperatureToReport tests against this limit rather than for equality: a stored 25 is reported
// as 25, while -273 reads as unset and gives the reference temperature.
constexpr Extended kUnsetThreshold = -272.9L;
// "Six significant digits" is the six-character field of FormatEng, as everywhere a width is named so.
constexpr int kEngDigitsWidth = 6;
constexpr char kListSeparator = ',';
constexpr std::string_view kLineEnd = "\r\n";

// A call that the line's class cannot perform is a fault of the caller: it stops the program in every build
// rather than answer with a made-up value.
[[noreturn]] void Unsupported(const NetLine& line, const char* operation) {
  std::fprintf(stderr, "NetLine::%s called on a line of type %u\n", operation,
               static_cast<unsigned>(line.TypeNumber()));
  std::abort();
}

// The getters return references, so "none" has to be an object that outlives the call; this static
// one serves them all.
const OptionalString& NoString() {
  static const OptionalString kNone;
  return kNone;
}

bool ValidPin(int pin) { return pin >= 1 && pin <= kMaxPins; }

}  // namespace

OptionalString NoneIfEmpty(OptionalString text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::string FormatEngValue(Extended value) {
  std::string text = numeric::FormatEng(value, kEngDigitsWidth);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// -1 marks a pin without a number and differs from 0, the reference node. The member's own
// initialiser would put the pins on node 0.
NetLine::NetLine() { m_nodes.fill(-1); }

// Delegates first, so that the nodes are -1 before the setters run. Empty arguments become none,
// and a line with neither kind nor comment gets no extras block.
NetLine::NetLine(const LineArguments& arguments) : NetLine() {
  m_name = NoneIfEmpty(arguments.name);
  SetKind(arguments.kind);
  SetComment(arguments.comment);
  for (int pin = kMaxPins; pin >= 1; --pin) SetPinName(pin, arguments.pins[pin - 1]);
}

NetLine::~NetLine() = default;

// --- stream ----------------------------------------------------------------------------------------------

void NetLine::Store(ObjectStream& stream) {
  // The version word must come first, and must be 256 or more, because Load tells it by its size
  // from the name length that opens an unversioned record.
  stream.WriteWord(kFormatVersion);
  stream.WriteString(m_name);
  stream.WriteString(GetKind());
  stream.WriteString(GetComment());
  for (int i = 0; i < 3; ++i) stream.WriteString(GetReservedString(i));
  // PinCount is virtual and no count is written: the class alone decides how many names and pairs
  // the record holds. Changing the count of a class changes its record layout.
  const int pins = PinCount();
  for (int pin = 1; pin <= pins; ++pin) stream.WriteString(GetPinName(pin));
  for (int pin = 1; pin <= pins; ++pin) {
    stream.WriteWord(GetPinAuxLow(pin));
    stream.WriteWord(GetPinAuxHigh(pin));
  }
}

bool NetLine::Load(ObjectStream& stream) {
  const std::size_t start = stream.Position();
  const std::uint16_t first = stream.ReadWord();
  if (stream.Failed()) return false;
  // 259, as written by Store, is a version; a word such as 5 is the length of a five-character
  // name, so the stream goes back and ReadString meets that word again. A first word of exactly
  // 256 is consumed as a version, but the record then has no comment or reserved strings either.
  if (first < kUnversionedRecord) {
    // No version word: the word was the length of the name.
    stream.Seek(start);
    m_recordVersion = kUnversionedRecord;
  } else {
    m_recordVersion = first;
  }
  m_name = stream.ReadString();
  // Dropped before the setters run, so that nothing of an earlier content survives and a record
  // with these fields empty leaves the block unallocated.
  m_extras.reset();
  SetKind(stream.ReadString());
  // Reading these four strings from a record of version 256 would swallow the pin names that
  // follow the kind there.
  if (m_recordVersion > kUnversionedRecord) {
    SetComment(stream.ReadString());
    for (int i = 0; i < 3; ++i) SetReservedString(i, stream.ReadString());
  }
  // Node numbers are not in the record, so a loaded line starts unnumbered.
  m_nodes.fill(-1);
  for (OptionalString& pin : m_pinNames) pin.reset();
  m_morePinNames.reset();
  const int pins = PinCount();
  for (int pin = 1; pin <= pins; ++pin) SetPinName(pin, stream.ReadString());
  for (int pin = 1; pin <= pins; ++pin) {
    // Read in a statement of its own: C++ does not fix the order in which the arguments of a call
    // are evaluated, and the low word has to leave the stream first.
    const std::uint16_t low = stream.ReadWord();
    SetPinAux(pin, low, stream.ReadWord());
  }
  // Failures after the first word are looked at only here, so the object may be partly filled when
  // the answer is false.
  return stream.Ok();
}

bool NetLine::CompleteSetUp(const CircuitContext&) { return true; }

// --- names -----------------------------------------------------------------------------------------------

std::string_view NetLine::TypeKeyword() const { return Context().keywords.Keyword(TypeNumber()); }

void NetLine::SetName(OptionalString name) { m_name = NoneIfEmpty(std::move(name)); }
void NetLine::SetComment(OptionalString comment) {
  comment = NoneIfEmpty(std::move(comment));
  // Without a block the comment already reads as none, so storing none need not allocate one. With
  // a block none must be written, or the earlier comment would stay.
  if (comment || m_extras) MutableExtras().comment = std::move(comment);
}

void NetLine::SetKind(OptionalString kind) {
  kind = NoneIfEmpty(std::move(kind));
  if (kind || m_extras) MutableExtras().kind = std::move(kind);
}

NetLine::Extras& NetLine::MutableExtras() {
  if (!m_extras) m_extras = std::make_unique<Extras>();
  return *m_extras;
}

const OptionalString& NetLine::NoneString() { return NoString(); }

// --- model text and temperature: components and call lines -----------------------------------------------

const OptionalString& NetLine::GetModelName() const { Unsupported(*this, "GetModelName"); }
void NetLine::SetModelName(OptionalString) { Unsupported(*this, "SetModelName"); }
Extended NetLine::GetTemperature() const { Unsupported(*this, "GetTemperature"); }
void NetLine::SetTemperature(Extended) { Unsupported(*this, "SetTemperature"); }

// --- pins ------------------------------------------------------------------------------------------------

void NetLine::SetPinName(int pin, OptionalString name) {
  if (!ValidPin(pin)) return;
  if (name && name->empty()) name.reset();
  if (pin <= kInlinePins) {
    m_pinNames[static_cast<std::size_t>(pin - 1)] = std::move(name);
    return;
  }
  // Clearing pin 3..10 needs no block while none exists. This keeps the constructor, which passes
  // through all ten pins, from allocating one for a line with two named pins.
  if (!name && !m_morePinNames) return;
  // Entry 0 of this block is pin 3 and entry 7 is pin 10.
  if (!m_morePinNames) m_morePinNames = std::make_unique<MorePinNames>();
  (*m_morePinNames)[static_cast<std::size_t>(pin - kInlinePins - 1)] = std::move(name);
}

void NetLine::SetNode(int pin, std::int16_t node) {
  if (ValidPin(pin)) m_nodes[pin - 1] = node;
}

std::uint16_t NetLine::GetPinAuxLow(int pin) const {
  return ValidPin(pin) && m_extras ? m_extras->pinAuxLow[static_cast<std::size_t>(pin - 1)] : 0;
}

std::uint16_t NetLine::GetPinAuxHigh(int pin) const {
  return ValidPin(pin) && m_extras ? m_extras->pinAuxHigh[static_cast<std::size_t>(pin - 1)] : 0;
}

void NetLine::SetPinAux(int pin, std::uint16_t low, std::uint16_t high) {
  // A zero pair is what the getters answer without a block; once there is one, zeros are written
  // like other values to replace an earlier pair.
  if (!ValidPin(pin) || (low == 0 && high == 0 && !m_extras)) return;
  Extras& extras = MutableExtras();
  extras.pinAuxLow[static_cast<std::size_t>(pin - 1)] = low;
  extras.pinAuxHigh[static_cast<std::size_t>(pin - 1)] = high;
}

// With 0 neither record nor text form contains pins, even where names have been set. Classes with
// pins must override this.
int NetLine::PinCount() const { return 0; }

// --- text form -------------------------------------------------------------------------------------------

void NetLine::AppendItem(std::string& buffer, std::string_view text, char separator) {
  buffer.append(text);
  buffer.push_back(separator);
}

// The indent consists of separators, so indent 2 with a tab gives two tabs. A missing name or kind
// leaves no empty item, and what follows moves up.
void NetLine::AppendHead(std::string& buffer, char separator, int indent) const {
  for (int i = 0; i < indent; ++i) buffer.push_back(separator);
  AppendItem(buffer, TypeKeyword(), separator);
  if (m_name) AppendItem(buffer, *m_name, separator);
  if (const OptionalString& kind = GetKind()) AppendItem(buffer, *kind, separator);
}

void NetLine::AppendPins(std::string& buffer, char separator) const {
  const int pins = PinCount();
  for (int i = 1; i <= pins; ++i) {
    const OptionalString& pin = GetPinName(i);
    // The number in the prefix keeps the pins apart when some are skipped: names "in" on pin 1 and
    // "out" on pin 3 give "p1:in,p3:out,".
    if (!pin) continue;
    buffer.push_back('p');
    buffer.append(std::to_string(i));
    buffer.push_back(':');
    AppendItem(buffer, *pin, separator);
  }
}

void NetLine::BuildText(std::string& buffer, char separator, int indent) {
  AppendHead(buffer, separator, indent);
  AppendPins(buffer, separator);
}

void NetLine::WriteListLine(std::ostream& out) {
  std::string buffer;
  BuildText(buffer, kListSeparator, 0);
  // Items end with a separator, so the last comma is surplus. The test matters because pop_back on
  // an empty string is undefined.
  if (!buffer.empty()) buffer.pop_back();
  out << buffer << kLineEnd;
}

// --- cloning ---------------------------------------------------------------------------------------------

bool NetLine::WriteToScratch(Host& host) {
  ObjectStream* scratch = m_owner ? m_owner->ScratchStream() : nullptr;
  if (scratch) {
    // A failure left from earlier use would otherwise be taken for a failure of this write.
    scratch->ClearFailed();
    scratch->Seek(0);
    scratch->WriteObject(*this);
    if (!scratch->Failed()) return true;
    // Leaves the shared stream usable for the next line after a failed write.
    scratch->ClearFailed();
    scratch->Seek(0);
  }
  ShowMessage(host, StringId<25>(), box::kOk | box::kIconStop);
  return false;
}

bool NetLine::CanWriteToScratch(Host& host) const {
  const ObjectStream* scratch = m_owner ? m_owner->ScratchStream() : nullptr;
  const std::uint16_t type = TypeNumber();
  if (scratch && type != 0 && scratch->Context().registry.IsRegistered(type)) return true;
  ShowMessage(host, StringId<25>(), box::kOk | box::kIconStop);
  return false;
}

bool NetLine::CloneInto(Netlist& target, Host& host) {
  // The record lacks the node numbers, so they are kept here and given to the copy after it has
  // been read.
  const std::array<std::int16_t, kMaxPins> nodes = m_nodes;
  if (!WriteToScratch(host)) return false;
  // The owner cannot be null here: WriteToScratch succeeds only with an owner that has a scratch
  // stream.
  ObjectStream* scratch = m_owner->ScratchStream();
  // Used for failures after the write only; WriteToScratch has already shown the message for its
  // own.
  const auto fail = [&host] {
    ShowMessage(host, StringId<25>(), box::kOk | box::kIconStop);
    return false;
  };
  scratch->Seek(0);
  std::unique_ptr<NetLine> copy = scratch->ReadObjectAs<NetLine>();
  if (!copy || scratch->Failed()) {
    scratch->ClearFailed();
    scratch->Seek(0);
    return fail();
  }
  copy->m_nodes = nodes;
  scratch->Seek(0);
  // Insert makes the target the owner of the copy, and refuses it when the target is full.
  if (!target.Insert(std::move(copy))) return fail();
  return true;
}

// --- equations: nothing on a plain line ------------------------------------------------------------------

void NetLine::StampDC(SparseMatrix&, SparseRow&, const PhaseContext&) {}
void NetLine::AdvanceHistory(SparseRow&, const SparseRow&, const PhaseContext&) {}
void NetLine::BeginTransient(SparseMatrix&, SparseRow&, const SparseRow&, const PhaseContext&) {}
void NetLine::RescaleStep(SparseMatrix&, SparseRow&, const SparseRow&, const PhaseContext&) {}
// Leaves `converged` as it was, so a plain line has no influence on the outcome.
void NetLine::NewtonUpdate(SparseMatrix&, SparseRow&, const SparseRow&, const PhaseContext&, bool&) {}
void NetLine::StampTimeSource(SparseRow&, const PhaseContext&) {}
void NetLine::StampACSource(SparseRow&, SparseRow&, const PhaseContext&) {}
void NetLine::PrepareAC(SparseMatrix&, SparseRow&, const SparseRow&, const PhaseContext&) {}
void NetLine::StampReactive(SparseMatrix&, SparseMatrix&, const PhaseContext&) {}

// A plain back pointer without ownership: the netlist sets it when it takes the line and clears it
// in Detach.
void NetLine::SetOwner(Netlist* owner) { m_owner = owner; }

namespace {

Extended NodeValue(const SparseRow& vector, std::int16_t node) {
  // The reference node is zero by definition and -1 is no index, so both count as 0: with 5 on the
  // first node and the second on node 0, BranchVoltage gives 5 - 0 = 5.
  if (node <= 0) return 0;
  return vector.GetEntry(static_cast<numeric::SparseIndex>(node));
}

}  // namespace

Extended NetLine::BranchVoltage(const SparseRow& voltages) const {
  return NodeValue(voltages, m_nodes[0]) - NodeValue(voltages, m_nodes[1]);
}

Extended NetLine::BranchCurrent(const SparseRow&) const { return 0; }
Extended NetLine::BranchCurrentRe(const SparseRow&, const SparseRow&) const { return 0; }
Extended NetLine::BranchCurrentIm(const SparseRow&, const SparseRow&) const { return 0; }

// --- look-up ---------------------------------------------------------------------------------------------

NetLine* NetLine::FindLine(int type, std::optional<std::string_view> name) const {
  return m_owner ? FindInOwnLines(type, name, *m_owner) : nullptr;
}

NetLine* NetLine::FindLineByPath(int type, std::optional<std::string_view> name) const {
  return m_owner ? FindInOwnLinesByPath(type, name, *m_owner) : nullptr;
}

// --- reserved strings, context, temperature rule ---------------------------------------------------------

const OptionalString& NetLine::GetReservedString(int index) const {
  return index >= 0 && index < 3 && m_extras ? m_extras->reservedStrings[static_cast<std::size_t>(index)] : NoString();
}

void NetLine::SetReservedString(int index, OptionalString text) {
  if (index < 0 || index >= 3) return;
  text = NoneIfEmpty(std::move(text));
  if (text || m_extras) MutableExtras().reservedStrings[static_cast<std::size_t>(index)] = std::move(text);
}

// Asked anew on each call, so a line moved to another netlist follows the keywords and reference
// temperature there.
const CircuitContext& NetLine::Context() const { return m_owner ? m_owner->Context() : BuiltInContext(); }

Extended NetLine::ReferenceTemperature() const { return Context().configuration.ReferenceTemperature(); }

Extended NetLine::TemperatureToStore(Extended t) const {
  // With a reference of 27, a value of 27.005 is stored as unset and follows later changes of the
  // reference; 27.5 is stored as a number of its own.
  if (std::fabs(t - ReferenceTemperature()) <= kTemperatureResolution) return kUnsetTemperature;
  return numeric::ClampTo48(t);
}

Extended NetLine::TemperatureToReport(Extended stored) const {
  return stored > kUnsetThreshold ? stored : ReferenceTemperature();
}

}  // namespace voltrace::circuit
