/*
 * Keeps the ordered lines of a circuit, owns them and acts as their back-reference for context and
 * look-ups. Lines enter through InsertAt or Load, which set the owner, and leave through Detach or
 * Clear. An optional index speeds up finding lines by keyword and name; changes that could make
 * its entries stale empty it. The context comes from the netlist itself, else from its parents,
 * else from the built-in one.
 */
#include "circuit/netlist.h"

#include <algorithm>

#include "circuit/circuit_context.h"
#include "circuit/host.h"
#include "circuit/line_index.h"
#include "circuit/object_stream.h"
#include "circuit/string_table.h"
#include "config/configuration.h"

namespace voltrace::circuit {

NetlistFileSettings FileSettingsFrom(const config::Configuration& configuration) {
  return NetlistFileSettings{configuration.librariesPath, configuration.libraryExtension,
                             configuration.generatorsPath, configuration.generatorExtension};
}

Netlist::Netlist(const CircuitContext* context) : m_context(context) {}

Netlist::~Netlist() = default;

void Netlist::Store(ObjectStream& stream) {
  stream.WriteWord(static_cast<std::uint16_t>(m_lines.size()));
  stream.WriteWord(m_limit);
  stream.WriteWord(m_delta);
  for (const auto& line : m_lines) stream.WriteObject(*line);
}

std::unique_ptr<Netlist> Netlist::Load(ObjectStream& stream) {
  const std::uint16_t count = stream.ReadWord();
  const std::uint16_t limit = stream.ReadWord();
  const std::uint16_t delta = stream.ReadWord();
  // The header must satisfy count <= limit <= kMaxLines before anything is allocated from it.
  if (stream.Failed() || count > limit || limit > kMaxLines) {
    stream.SetFailed();
    return nullptr;
  }
  auto netlist = std::make_unique<Netlist>(&stream.Context());
  netlist->m_limit = limit;
  netlist->m_delta = delta;
  // Every object takes at least its type word, so the bytes left bound what is worth reserving.
  netlist->m_lines.reserve(std::min<std::size_t>(count, stream.Remaining() / 2));
  for (std::uint16_t i = 0; i < count; ++i) {
    std::unique_ptr<NetLine> line = stream.ReadObjectAs<NetLine>();
    if (!line) {
      // The flag on the stream keeps the message from being shown again here for the same failure.
      if (Host* host = stream.GetHost(); host && !stream.FailureReported()) {
        ShowMessage(*host, StringId<182>(), box::kOk | box::kIconExclamation);
        stream.SetFailureReported();
      }
      stream.SetFailed();
      return nullptr;
    }
    // The line bypasses InsertAt here, so its owner has to be set by hand.
    line->SetOwner(netlist.get());
    netlist->m_lines.push_back(std::move(line));
  }
  return netlist;
}

// Answers the number of lines when the line is not held; Detach relies on that.
std::size_t Netlist::IndexOf(const NetLine* line) const {
  const auto it = std::find_if(m_lines.begin(), m_lines.end(), [line](const auto& held) { return held.get() == line; });
  return static_cast<std::size_t>(it - m_lines.begin());
}

void Netlist::GrowLimit() {
  while (m_lines.size() > m_limit && m_limit < kMaxLines) {
    // With limit 10, delta 5 and 11 lines the limit becomes 15. A delta of 0 counts as 1, or the
    // loop would not end, and the sum is formed in size_t so that it cannot wrap at 16 bits before
    // being capped.
    const std::size_t grown = static_cast<std::size_t>(m_limit) + std::max<std::uint16_t>(m_delta, 1);
    m_limit = static_cast<std::uint16_t>(std::min(grown, kMaxLines));
  }
}

bool Netlist::Insert(std::unique_ptr<NetLine> line) { return InsertAt(m_lines.size(), std::move(line)); }

// The line is taken by value, so a refused one is destroyed. An index past the end appends.
bool Netlist::InsertAt(std::size_t index, std::unique_ptr<NetLine> line) {
  if (!line || m_lines.size() >= kMaxLines) return false;
  line->SetOwner(this);
  index = std::min(index, m_lines.size());
  // An append is picked up by the next look-up; a line put before others can come first for its name.
  if (index < m_lines.size()) ForgetIndexedLines();
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
  GrowLimit();
  return true;
}

std::unique_ptr<NetLine> Netlist::Detach(const NetLine* line) {
  const std::size_t index = IndexOf(line);
  if (index >= m_lines.size()) return nullptr;
  std::unique_ptr<NetLine> detached = std::move(m_lines[index]);
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
  // The index must not keep a line that the caller may now destroy.
  ForgetIndexedLines();
  detached->SetOwner(nullptr);
  return detached;
}

void Netlist::Erase(const NetLine* line) { Detach(line).reset(); }

// Limit and delta keep their values.
void Netlist::Clear() {
  m_lines.clear();
  ForgetIndexedLines();
}

// Without a context of its own the netlist uses its parent's, so a new parent can change the
// keywords the index was built with.
void Netlist::SetParent(Netlist* parent) {
  m_parent = parent;
  ForgetIndexedLines();
}

void Netlist::SetContext(const CircuitContext* context) {
  m_context = context;
  ForgetIndexedLines();
}

void Netlist::SetLookupIndexed(bool indexed) {
  if (!indexed) {
    m_index.reset();
  } else if (!m_index) {
    m_index = std::make_unique<LineIndex>();
  }
}

NetLine* Netlist::FindIndexed(std::string_view keyword, std::string_view name) const {
  // Null means either "not found" or "no index".
  return m_index ? m_index->Find(m_lines, keyword, name) : nullptr;
}

// Empties the index but keeps it, so indexed look-up stays switched on.
void Netlist::ForgetIndexedLines() {
  if (m_index) m_index->Clear();
}

// The stream is bound to the context in force now; a context or parent set later does not reach
// it.
void Netlist::CreateScratchStream() { m_scratch = std::make_shared<ObjectStream>(&Context()); }

const CircuitContext& Netlist::Context() const {
  if (m_context) return *m_context;
  // Climbs parent by parent, so the chain must not form a ring.
  if (m_parent) return m_parent->Context();
  return BuiltInContext();
}

const config::Configuration& Netlist::Configuration() const { return Context().configuration; }

Extended Netlist::ReferenceTemperature() const { return Configuration().ReferenceTemperature(); }

}  // namespace voltrace::circuit
