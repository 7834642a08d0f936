// The operations the equation systems leave out for a line must be ones that do nothing: each classified
// element, in its DC and its transient state, is called for every operation said to be idle and must leave
// the matrix, the right-hand side, the converged flag and its own companion pair as they were. Lines of any
// other class, subclasses of the classified ones among them, are called for everything. At a frequency point
// the same holds for the source and reactive stamps left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/idle_operations.h"
#include "stamping_fixture.h"

namespace voltrace::devices {
namespace {

using namespace circuit::line_type;
using test::Entries;
using test::StampingFixture;
using testing::DcPhase;

constexpr std::uint16_t kNominal = 0;

// A resistor that keeps a history of its own: not the Resistor class, so not classified.
class RecordingResistor : public Resistor {
 public:
  using Resistor::Resistor;
  void AdvanceHistory(SparseRow& rhs, const SparseRow&, const PhaseContext&) override { rhs.AddToEntry(1, 1); }
};

struct Snapshot {
  test::MatrixMap matrix;
  test::VectorMap rhs;
  Extended g = 0;
  Extended i = 0;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot Take(const SparseMatrix& m, const SparseRow& b, const circuit::Component& line) {
  return {Entries(m), Entries(b), line.GetCompanionConductance(), line.GetCompanionCurrent()};
}

TEST(IdleOperations, WhatIsLeftOutDoesNothing) {
  struct Case {
    const char* label;
    std::uint16_t type;
    Extended value;
    IdleOperations idle;
  };
  const std::vector<Case> cases = {
      {"resistor", kResistor, 1000, {true, true, false, true, true, true}},
      {"conductance", kConductance, 1e-3L, {true, true, false, true, true, true}},
      {"capacitor", kCapacitor, 1e-6L, {false, true, false, true, true, false}},
      {"inductor", kInductor, 1e-3L, {false, true, false, true, true, false}},
      {"diode", kDiode, 1, {true, true, false, false}},
      {"voltage source", kCVSource, 2, {true, true, true, false}},
      {"current source", kCCSource, 1e-3L, {true, true, true, false}},
      // Not classified: everything is called.
      {"zener", kZener, 5.1L, {}},
      {"voltage-controlled source", kVCVS, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StampingFixture f;
    const bool fourPins = c.type == kVCVS;
    circuit::Component& line = f.Add(c.type, "X1", c.value,
                                     fourPins ? std::vector<int>{1, 2, 2, 0} : std::vector<int>{1, 2});
    const IdleOperations idle = IdleOperationsOf(line);
    EXPECT_EQ(idle.history, c.idle.history);
    EXPECT_EQ(idle.timeSource, c.idle.timeSource);
    EXPECT_EQ(idle.newton, c.idle.newton);
    EXPECT_EQ(idle.newtonWhileLinear, c.idle.newtonWhileLinear);
    EXPECT_EQ(idle.acSource, c.idle.acSource);
    EXPECT_EQ(idle.reactive, c.idle.reactive);

    SparseMatrix m;
    SparseRow b;
    line.StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
    SparseRow x;
    x.SetEntry(1, 0.7L);
    x.SetEntry(2, -0.2L);
    for (const bool transient : {false, true}) {
      SCOPED_TRACE(transient ? "transient" : "dc");
      if (transient) line.BeginTransient(m, b, x, {.host = &f.host, .step = 1e-6L});
      const Snapshot before = Take(m, b, line);
      bool converged = true;
      if (idle.history) line.AdvanceHistory(b, x, {});
      if (idle.timeSource) line.StampTimeSource(b, {.step = 1e-6L, .time = 1e-5L});
      if (NewtonIdle(idle, line)) {
        line.NewtonUpdate(m, b, x, {.junctionVoltageLimit = 0.8L}, converged);
      }
      EXPECT_TRUE(converged);
      EXPECT_EQ(Take(m, b, line), before);
    }

    // A frequency point: the source and reactive stamps left out change nothing.
    SparseMatrix imaginary;
    SparseRow imaginaryRhs;
    const Snapshot real = Take(m, b, line);
    const Snapshot parts = Take(imaginary, imaginaryRhs, line);
    const PhaseContext point{.host = &f.host, .angularFrequency = 1e4L};
    if (idle.acSource) line.StampACSource(b, imaginaryRhs, point);
    if (idle.reactive) line.StampReactive(imaginary, m, point);
    EXPECT_EQ(Take(m, b, line), real);
    EXPECT_EQ(Take(imaginary, imaginaryRhs, line), parts);
  }
}

TEST(IdleOperations, AnElementWithAPolynomialLawIsUpdated) {
  StampingFixture f;
  circuit::Component& r = f.Add(kResistor, "R1", 1000, {1, 0}, "(1 0.2)");
  SparseMatrix m;
  SparseRow b;
  r.StampDC(m, b, DcPhase(kNominal, 27, 0.5L, f.host));
  const IdleOperations idle = IdleOperationsOf(r);
  ASSERT_TRUE(idle.newtonWhileLinear);
  ASSERT_GT(r.GetPolyCount(), 0);  // so the update is called
  const Snapshot before = Take(m, b, r);
  SparseRow x;
  x.SetEntry(1, 3);
  bool converged = true;
  r.NewtonUpdate(m, b, x, {.junctionVoltageLimit = 0.8L}, converged);
  EXPECT_FALSE(Take(m, b, r) == before);
}

TEST(IdleOperations, SubclassesAreNotClassified) {
  circuit::LineArguments arguments;
  arguments.value = 100;
  const RecordingResistor line(arguments);
  const IdleOperations idle = IdleOperationsOf(line);
  EXPECT_FALSE(idle.history);
  EXPECT_FALSE(idle.timeSource);
  EXPECT_FALSE(idle.newton);
  EXPECT_FALSE(idle.newtonWhileLinear);
}

}  // namespace
}  // namespace voltrace::devices
