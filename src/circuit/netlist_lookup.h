// Look-ups of lines by type and name across the scopes of nested netlists, and the queries the commands
// use to decide what a netlist needs.
//
// NetLine::FindLine and FindLineByPath search only the line's own netlist; the functions here also search
// the enclosing netlists through the parent links. A netlist whose look-up index is on (see Netlist) answers
// from the index, in the same order as the scan.
//
// Usage:
//   NetLine* model = FindInNetlistByPath(line_type::kSubcircuit, "X1.X2.SUB", body);   // X1.X2.SUB, X1.SUB, SUB
//   if (HasCalls(netlist)) ...                                                          // Explode enabled
#pragma once

#include <optional>
#include <string_view>

namespace voltrace::circuit {

class NetLine;
class Netlist;

// The first line of `netlist` with the keyword of `type` and the name (both without regard to case), then
// the same in its parent, its parent's parent, and so on. Null for no name or a type outside 100..130.
[[nodiscard]] NetLine* FindInNetlist(int type, std::optional<std::string_view> name, const Netlist* netlist);

// FindInNetlist with the first 80 characters of the name, then with its second-to-last component removed,
// repeatedly: A.B.C, then A.C, then C.
[[nodiscard]] NetLine* FindInNetlistByPath(int type, std::optional<std::string_view> name, const Netlist* netlist);

// The first of `netlist`'s own lines (not its parents') with the keyword of `type` and the name, through the
// netlist's index when it is on. Null for no name or a type outside 100..130. NetLine::FindLine.
[[nodiscard]] NetLine* FindInOwnLines(int type, std::optional<std::string_view> name, const Netlist& netlist);

// FindInOwnLines with the whole name, then with everything up to each successive first "." dropped (A.B.C,
// then B.C, then C). NetLine::FindLineByPath.
[[nodiscard]] NetLine* FindInOwnLinesByPath(int type, std::optional<std::string_view> name,
                                            const Netlist& netlist);

// The netlist holds a subcircuit call or a library call (its own lines only, not bodies or parents).
[[nodiscard]] bool HasCalls(const Netlist& netlist);
// The netlist holds a "VGen" or "IGen" line.
[[nodiscard]] bool HasGenerators(const Netlist& netlist);
// The netlist holds a generator whose waveshape is the sine.
[[nodiscard]] bool HasSineGenerator(const Netlist& netlist);

// Every line's ten node numbers := -1.
void ResetNodes(Netlist& netlist);

}  // namespace voltrace::circuit
