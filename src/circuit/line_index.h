// LineIndex: the first line of a netlist's line list for each (type keyword, name) pair, both compared
// without regard to case, so that a look-up costs the same however long the list is.
//
// The index covers a prefix of the list and indexes the lines appended since on the next look-up; it has no
// way to see lines removed, inserted before the end or renamed, so its owner clears it on such changes.
//
// Usage:
//   LineIndex index;
//   NetLine* definition = index.Find(netlist.Lines(), "SUBCKT", "X1.AMP");
//   index.Clear();                               // after any change other than an append
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace voltrace::circuit {

class NetLine;

class LineIndex {
 public:
  // The first line of `lines` whose name is `name` and whose type keyword is `keyword` (both without
  // regard to case), or null. `lines` must be the list the index was built over, at most grown at its end.
  [[nodiscard]] NetLine* Find(std::span<const std::unique_ptr<NetLine>> lines, std::string_view keyword,
                              std::string_view name);
  // Forgets every line; the next Find indexes the whole list again.
  void Clear();

 private:
  std::unordered_map<std::string, NetLine*> m_first;
  std::size_t m_indexed = 0;
};

}  // namespace voltrace::circuit
