// TransientSystem: the time-domain equations of one flattened netlist. It reuses the matrix, right-hand side
// and solution of the DCSystem it holds; reactive elements enter as trapezoidal companion models for the step
// h, and every time point is an operating-point iteration on them.
//
// Order of calls in a transient run:
//   TransientSystem tr(window, *flat, nodeCount, modeWord, firstStep, host);
//   tr.SetCompletionStep(StepCode::MSG_TRANSIENT_START); tr.Reset();
//   ... tr.Iterate() until the completion step ...      // the operating point (optional)
//   tr.StartTransient();                                 // BeginTransient(h); next step MSG_TIME_STEP
//   each MSG_TIME_STEP: [tr.SetStep(h2);] tr.Advance();  // next MSG_ITERATE, completion MSG_TIME_POINT_DONE
//   ... tr.Iterate() until MSG_TIME_POINT_DONE, then readouts at tr.GetTime() ...
#pragma once

#include <cstdint>

#include "analyses/dc_system.h"

namespace voltrace::analyses {

class TransientSystem {
 public:
  // t starts at 0 with no step change pending.
  TransientSystem(StepTarget& window, circuit::Netlist& netlist, SparseIndex order, std::uint16_t modeWord,
                  Extended firstStep, circuit::Host& host);

  TransientSystem(const TransientSystem&) = delete;
  TransientSystem& operator=(const TransientSystem&) = delete;

  void Reset() { m_dc.Reset(); }
  [[nodiscard]] IterationResult Iterate() { return m_dc.Iterate(); }

  // BeginTransient(M, B, X, phase) on every line; the window's next step becomes MSG_TIME_STEP.
  void StartTransient();
  // The operating point's phase inputs with the step, the step ratio and the time.
  [[nodiscard]] circuit::PhaseContext Phase() const;
  // Records the ratio new / old step for the elements to rescale at the next Advance, even when equal.
  void SetStep(Extended newStep);
  // t += h; AdvanceHistory on every line; RescaleStep when a step change is pending; StampTimeSource at the new
  // t; then the window's next step is MSG_ITERATE with MSG_TIME_POINT_DONE as the completion step. Lines whose
  // AdvanceHistory or StampTimeSource does nothing (devices::IdleOperationsOf) are not called.
  void Advance();

  void SetTime(Extended time);
  [[nodiscard]] Extended GetTime() const { return m_time; }
  [[nodiscard]] Extended GetStep() const { return m_step; }
  [[nodiscard]] bool StepChanged() const { return m_stepChanged; }
  [[nodiscard]] Extended StepRatio() const { return m_stepRatio; }

  [[nodiscard]] Extended NodeVoltage(int i, int j) const { return m_dc.NodeVoltage(i, j); }
  [[nodiscard]] Extended ComponentCurrent(const circuit::NetLine& component) const {
    return m_dc.ComponentCurrent(component);
  }
  [[nodiscard]] Extended ComponentPower(const circuit::NetLine& component) const {
    return m_dc.ComponentPower(component);
  }

  void SetAnalysisTemperature(Extended temperature) { m_dc.SetAnalysisTemperature(temperature); }
  [[nodiscard]] Extended GetAnalysisTemperature() const { return m_dc.GetAnalysisTemperature(); }
  void SetSweepFraction(Extended fraction) { m_dc.SetSweepFraction(fraction); }
  void SetCompletionStep(StepCode step) { m_dc.SetCompletionStep(step); }

  [[nodiscard]] DCSystem& DC() { return m_dc; }
  [[nodiscard]] const DCSystem& DC() const { return m_dc; }

 private:
  circuit::Netlist& m_netlist;
  Extended m_step;
  Extended m_time = 0;
  DCSystem m_dc;
  StepTarget& m_window;
  Extended m_stepRatio = 0;
  bool m_stepChanged = false;
};

}  // namespace voltrace::analyses
