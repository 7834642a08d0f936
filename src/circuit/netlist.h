// Netlist (type 300): the ordered collection of netlist lines (insertion order is netlist order), owning its
// lines. Besides the lines it carries what flattening and file access need: the library and generator
// directories and extensions, nesting depth and maximum depth, the scratch stream CloneInto uses, the parent
// netlist and the CircuitContext (configuration, keywords, registry) that its lines reach through it.
//
// Usage:
//   Netlist netlist(&context);
//   netlist.Insert(std::move(line));                    // owner := &netlist
//   for (const auto& line : netlist.Lines()) ...        // in order
//   stream.WriteObject(netlist);  auto copy = stream.ReadObjectAs<Netlist>();
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/net_line.h"
#include "circuit/streamable.h"

namespace voltrace::config {
struct Configuration;
}

namespace voltrace::circuit {

// The configuration strings a netlist opens library and generator files with; empty = not set.
struct NetlistFileSettings {
  std::string libraryDirectory;
  std::string libraryExtension;
  std::string generatorDirectory;
  std::string generatorExtension;

  friend bool operator==(const NetlistFileSettings&, const NetlistFileSettings&) = default;
};

[[nodiscard]] NetlistFileSettings FileSettingsFrom(const config::Configuration& configuration);

class LineIndex;

class Netlist : public Streamable {
 public:
  static constexpr std::size_t kMaxLines = 16380;
  static constexpr std::uint16_t kInitialLimit = 20;
  static constexpr std::uint16_t kInitialDelta = 20;

  // `context` may be null: the netlist then uses its parent's, or the built-in one.
  explicit Netlist(const CircuitContext* context = nullptr);
  ~Netlist() override;

  Netlist(const Netlist&) = delete;
  Netlist& operator=(const Netlist&) = delete;

  [[nodiscard]] std::uint16_t TypeNumber() const override { return 300; }
  // The collection record: count, limit, delta, then every line as an object.
  void Store(ObjectStream& stream) override;
  // Reads a collection record. Every line gets this netlist as owner; the extra fields start empty and the
  // context is the stream's. A line that comes back as no object shows message 182 (through the stream's
  // host) and fails the read.
  [[nodiscard]] static std::unique_ptr<Netlist> Load(ObjectStream& stream);

  [[nodiscard]] std::size_t Count() const { return m_lines.size(); }
  [[nodiscard]] bool Empty() const { return m_lines.empty(); }
  [[nodiscard]] NetLine* LineAt(std::size_t index) const {
    return index < m_lines.size() ? m_lines[index].get() : nullptr;
  }
  [[nodiscard]] std::span<const std::unique_ptr<NetLine>> Lines() const { return m_lines; }
  // Position of the line in this netlist, or Count() when it is not here.
  [[nodiscard]] std::size_t IndexOf(const NetLine* line) const;

  // Room for `count` lines in all, so that appending that many moves no line; the limit is left alone.
  void Reserve(std::size_t count) { m_lines.reserve(std::min(count, kMaxLines)); }
  // Appends the line and makes this netlist its owner; false (the line is dropped) when the netlist is full.
  bool Insert(std::unique_ptr<NetLine> line);
  bool InsertAt(std::size_t index, std::unique_ptr<NetLine> line);
  // Takes the line out without disposing it (its owner becomes null); null when it is not here.
  std::unique_ptr<NetLine> Detach(const NetLine* line);
  // Removes and disposes the line.
  void Erase(const NetLine* line);
  // Takes out every line for which `take(line)` is true, in one pass: the others keep their order, the lines
  // taken come back in netlist order without an owner.
  template <class Predicate>
  std::vector<std::unique_ptr<NetLine>> ExtractIf(Predicate take) {
    std::vector<std::unique_ptr<NetLine>> taken;
    std::size_t kept = 0;
    for (std::unique_ptr<NetLine>& line : m_lines) {
      if (take(static_cast<const NetLine&>(*line))) {
        line->SetOwner(nullptr);
        taken.push_back(std::move(line));
      } else {
        if (&m_lines[kept] != &line) m_lines[kept] = std::move(line);
        ++kept;
      }
    }
    m_lines.resize(kept);
    ForgetIndexedLines();
    return taken;
  }
  void Clear();

  [[nodiscard]] std::uint16_t Limit() const { return m_limit; }
  [[nodiscard]] std::uint16_t Delta() const { return m_delta; }

  [[nodiscard]] const NetlistFileSettings& FileSettings() const { return m_fileSettings; }
  void SetFileSettings(NetlistFileSettings settings) { m_fileSettings = std::move(settings); }
  [[nodiscard]] std::int16_t Depth() const { return m_depth; }
  void SetDepth(std::int16_t depth) { m_depth = depth; }
  [[nodiscard]] std::int16_t MaxDepth() const { return m_maxDepth; }
  void SetMaxDepth(std::int16_t depth) { m_maxDepth = depth; }
  // Shared between the netlists of one flattening; null when there is none.
  [[nodiscard]] ObjectStream* ScratchStream() const { return m_scratch.get(); }
  [[nodiscard]] const std::shared_ptr<ObjectStream>& SharedScratchStream() const { return m_scratch; }
  void SetScratchStream(std::shared_ptr<ObjectStream> stream) { m_scratch = std::move(stream); }
  // A new in-memory scratch stream over this netlist's context.
  void CreateScratchStream();
  [[nodiscard]] Netlist* Parent() const { return m_parent; }
  void SetParent(Netlist* parent);

  // The netlist's own context, else its parent's, else the built-in one.
  [[nodiscard]] const CircuitContext& Context() const;
  [[nodiscard]] const CircuitContext* OwnContext() const { return m_context; }
  void SetContext(const CircuitContext* context);
  [[nodiscard]] const config::Configuration& Configuration() const;
  [[nodiscard]] Extended ReferenceTemperature() const;

  // While the look-up index is on, the look-ups by type and name (FindInNetlist and its kin) read a
  // LineIndex in place of scanning the lines. The index follows appended lines; any other change of the list,
  // and a new parent or context (which can change the lines' type keywords), drops it until the next look-up.
  // Renaming a line is not seen: the index is for stretches in which names stay fixed, such as the
  // expansion of the calls of a netlist already numbered.
  void SetLookupIndexed(bool indexed);
  [[nodiscard]] bool LookupIndexed() const { return m_index != nullptr; }
  // Through the index: the first line with this type keyword and name, both without regard to case; null
  // also when the index is off.
  [[nodiscard]] NetLine* FindIndexed(std::string_view keyword, std::string_view name) const;

 private:
  void GrowLimit();
  void ForgetIndexedLines();

  std::vector<std::unique_ptr<NetLine>> m_lines;
  std::uint16_t m_limit = kInitialLimit;
  std::uint16_t m_delta = kInitialDelta;
  NetlistFileSettings m_fileSettings;
  std::int16_t m_depth = 0;
  std::int16_t m_maxDepth = 0;
  std::shared_ptr<ObjectStream> m_scratch;
  Netlist* m_parent = nullptr;
  const CircuitContext* m_context = nullptr;
  // Null while the look-up index is off; filled by the look-ups, which are const.
  mutable std::unique_ptr<LineIndex> m_index;
};

}  // namespace voltrace::circuit
