// Set-up of the equation-system tests: the stamping fixture's circuit, a window that records its next step,
// a line that records what the systems ask of it, and a loop that iterates to the completion step.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "analyses/dc_system.h"
#include "analyses/step_target.h"
#include "circuit/line_types.h"
#include "circuit/net_line.h"
#include "devices/stamping_fixture.h"

namespace voltrace::analyses::test {

using devices::test::StampingFixture;

class RecordingWindow : public StepTarget {
 public:
  void SetNextStep(StepCode step) override { next = step; }
  [[nodiscard]] StepCode NextStep() const override { return next; }
  StepCode next = StepCode::kNone;
};

// Stamps nothing; records every junction limit and step ratio it is handed and converges as told.
class ProbeLine : public circuit::NetLine {
 public:
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kRemark; }
  void NewtonUpdate(SparseMatrix&, SparseRow&, const SparseRow&, const circuit::PhaseContext& phase,
                    bool& converged) override {
    limits.push_back(phase.junctionVoltageLimit);
    if (!converges(phase.junctionVoltageLimit)) converged = false;
  }
  void RescaleStep(SparseMatrix&, SparseRow&, const SparseRow&, const circuit::PhaseContext& phase) override {
    ratios.push_back(phase.stepRatio);
  }

  std::function<bool(Extended)> converges = [](Extended) { return true; };
  std::vector<Extended> limits;
  std::vector<Extended> ratios;
};

inline ProbeLine& AddProbe(StampingFixture& f) {
  auto probe = std::make_unique<ProbeLine>();
  ProbeLine& ref = *probe;
  f.netlist.Insert(std::move(probe));
  return ref;
}

// Iterates until the window's next step is no longer MSG_ITERATE; the last result.
template <class System>
IterationResult IterateToCompletion(System& system, RecordingWindow& window, int budget = 1000) {
  IterationResult result = IterationResult::kContinue;
  for (int i = 0; i < budget; ++i) {
    result = system.Iterate();
    if (result != IterationResult::kContinue || window.next != StepCode::MSG_ITERATE) return result;
  }
  ADD_FAILURE() << "no completion within " << budget << " iterations";
  return result;
}

inline SparseRow Voltages(std::initializer_list<std::pair<int, Extended>> values) {
  SparseRow v;
  for (const auto& [node, value] : values) v.SetEntry(static_cast<numeric::SparseIndex>(node), value);
  return v;
}

}  // namespace voltrace::analyses::test
