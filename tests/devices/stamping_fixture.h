// Set-up of the stamping tests: a circuit built line by line through the registry with hand-numbered nodes,
// matrices and vectors read out as ordered maps, a comparison scaled per row, and an independent assembly of
// what the elements say they have stamped.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "circuit/circuit_context.h"
#include "circuit/component.h"
#include "circuit/line_types.h"
#include "circuit/netlist.h"
#include "config/configuration.h"
#include "devices/passive.h"
#include "devices/register_line_types.h"
#include "devices/sources.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"
#include "support/dc_phase.h"
#include "support/recording_host.h"

namespace voltrace::devices::test {

using circuit::Component;
using circuit::Extended;
using circuit::NetLine;
using numeric::SparseMatrix;
using numeric::SparseRow;

using MatrixMap = std::map<std::pair<int, int>, Extended>;
using VectorMap = std::map<int, Extended>;

struct StampingFixture {
  StampingFixture() { RegisterLineTypes(registry); }

  // Creates the line through the registry, names pin k after its node and numbers it, and appends it.
  template <class T = Component>
  T& Add(std::uint16_t type, const std::string& name, Extended value, const std::vector<int>& nodes,
         std::optional<std::string> modelText = std::nullopt) {
    circuit::LineArguments arguments;
    arguments.name = name;
    arguments.value = value;
    arguments.modelText = std::move(modelText);
    int pin = 0;
    for (int node : nodes) arguments.pins[pin++] = node == 0 ? "0" : "n" + std::to_string(node);
    std::unique_ptr<NetLine> line = registry.Create(type, arguments, context, host);
    EXPECT_TRUE(line) << type;
    pin = 1;
    for (int node : nodes) line->SetNode(pin++, static_cast<std::int16_t>(node));
    T& ref = dynamic_cast<T&>(*line);
    netlist.Insert(std::move(line));
    return ref;
  }

  // A ".Model" line: its kind word and parameter text.
  NetLine& AddModel(const std::string& name, const std::string& kind, const std::string& parameters) {
    circuit::LineArguments arguments;
    arguments.name = name;
    arguments.kind = kind;
    arguments.modelText = parameters;
    std::unique_ptr<NetLine> line = registry.Create(circuit::line_type::kModel, arguments, context, host);
    NetLine& ref = *line;
    netlist.Insert(std::move(line));
    return ref;
  }

  [[nodiscard]] Extended Batcond() const { return config.numbers.Batcond(); }
  [[nodiscard]] Extended GSurface() const { return config.numbers.GSurface(); }

  config::Configuration config;
  circuit::TypeKeywordTable keywords{config};
  circuit::LineRegistry registry;
  circuit::CircuitContext context{config, keywords, registry};
  testing::RecordingHost host;
  circuit::Netlist netlist{&context};
};

inline MatrixMap Entries(const SparseMatrix& matrix) {
  MatrixMap entries;
  matrix.ForEachRow([&](const SparseRow& row) {
    for (const numeric::SparseEntry entry : row) entries[{row.RowIndex(), entry.index}] = entry.value;
  });
  return entries;
}

inline VectorMap Entries(const SparseRow& vector) {
  VectorMap entries;
  for (const numeric::SparseEntry entry : vector) entries[entry.index] = entry.value;
  return entries;
}

inline Extended ValueAt(const MatrixMap& entries, int row, int column) {
  const auto found = entries.find({row, column});
  return found == entries.end() ? Extended{0} : found->second;
}

inline Extended ValueAt(const VectorMap& entries, int index) {
  const auto found = entries.find(index);
  return found == entries.end() ? Extended{0} : found->second;
}

// Entry by entry, absent reading 0; each difference may be `relative` times the largest magnitude of its row
// in either matrix (so that rounding left where a sum cancels passes, but a missing small term does not).
inline void ExpectSameEntries(const MatrixMap& expected, const MatrixMap& actual, Extended relative) {
  std::map<int, Extended> scale;
  for (const MatrixMap* m : {&expected, &actual}) {
    for (const auto& [key, value] : *m) scale[key.first] = std::max(scale[key.first], std::fabs(value));
  }
  MatrixMap keys = expected;
  keys.insert(actual.begin(), actual.end());
  for (const auto& [key, unused] : keys) {
    const Extended e = ValueAt(expected, key.first, key.second);
    const Extended a = ValueAt(actual, key.first, key.second);
    EXPECT_LE(std::fabs(a - e), relative * scale[key.first])
        << "M[" << key.first << "," << key.second << "] expected " << static_cast<double>(e) << " got "
        << static_cast<double>(a);
  }
}

inline void ExpectSameEntries(const VectorMap& expected, const VectorMap& actual, Extended relative) {
  Extended scale = 0;
  for (const VectorMap* m : {&expected, &actual}) {
    for (const auto& [key, value] : *m) scale = std::max(scale, std::fabs(value));
  }
  VectorMap keys = expected;
  keys.insert(actual.begin(), actual.end());
  for (const auto& [key, unused] : keys) {
    const Extended e = ValueAt(expected, key);
    const Extended a = ValueAt(actual, key);
    EXPECT_LE(std::fabs(a - e), relative * scale)
        << "B[" << key << "] expected " << static_cast<double>(e) << " got " << static_cast<double>(a);
  }
}

// What the elements of `netlist` say they have stamped, assembled afresh: each two-pin element's companion
// pair with its history current, GSurface across capacitors and square laws; for controlled sources the
// transconductance pair, c[0], the Batcond output conductance and the control short.
inline void AssembleRecorded(const circuit::Netlist& netlist, Extended batcond, Extended gSurface,
                             SparseMatrix& matrix, SparseRow& rhs) {
  matrix.ClearMatrix();
  rhs.ClearVector();
  for (const auto& line : netlist.Lines()) {
    const auto* component = dynamic_cast<const Component*>(line.get());
    if (component == nullptr) continue;
    const Extended g = component->GetCompanionConductance();
    const Extended i = component->GetCompanionCurrent();
    const std::uint16_t type = component->TypeNumber();
    if (const auto* source = dynamic_cast<const ControlledSource*>(component)) {
      source->StampTransconductanceGI(matrix, rhs, g, i);
      source->StampI(rhs, source->GetPolyCoef(0));
      if (type == circuit::line_type::kVCVS || type == circuit::line_type::kCCVS) source->StampG(matrix, batcond);
      if (type == circuit::line_type::kCCCS || type == circuit::line_type::kCCVS) {
        const int n3 = source->GetNode(3);
        const int n4 = source->GetNode(4);
        const auto add = [&](int r, int c, Extended x) {
          if (r > 0 && c > 0) {
            matrix.AddToMatrixEntry(static_cast<numeric::SparseIndex>(r), static_cast<numeric::SparseIndex>(c), x);
          }
        };
        add(n3, n3, batcond);
        add(n4, n4, batcond);
        add(n3, n4, -batcond);
        add(n4, n3, -batcond);
      }
      continue;
    }
    Extended history = 0;
    if (const auto* c = dynamic_cast<const Capacitor*>(component)) history = c->GetHistoryCurrent();
    if (const auto* l = dynamic_cast<const Inductor*>(component)) history = l->GetHistoryCurrent();
    component->StampGI(matrix, rhs, g, i + history);
    if (type == circuit::line_type::kCapacitor || type == circuit::line_type::kSquareLaw) {
      component->StampG(matrix, gSurface);
    }
  }
}

}  // namespace voltrace::devices::test
