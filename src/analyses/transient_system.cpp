#include "analyses/transient_system.h"

#include "circuit/net_line.h"
#include "circuit/netlist.h"
#include "numeric/real48.h"

namespace voltrace::analyses {

using numeric::ClampTo48;

TransientSystem::TransientSystem(StepTarget& window, circuit::Netlist& netlist, SparseIndex order,
                                 std::uint16_t modeWord, Extended firstStep, circuit::Host& host)
    : m_netlist(netlist),
      m_step(ClampTo48(firstStep)),
      m_dc(window, netlist, order, modeWord, host),
      m_window(window) {}

circuit::PhaseContext TransientSystem::Phase() const {
  circuit::PhaseContext phase = m_dc.Phase();
  phase.step = m_step;
  phase.stepRatio = m_stepRatio;
  phase.time = m_time;
  return phase;
}

void TransientSystem::StartTransient() {
  const circuit::PhaseContext phase = Phase();
  for (const auto& line : m_netlist.Lines()) {
    line->BeginTransient(m_dc.Matrix(), m_dc.RightHandSide(), m_dc.Solution(), phase);
  }
  m_window.SetNextStep(StepCode::MSG_TIME_STEP);
}

void TransientSystem::SetStep(Extended newStep) {
  m_stepRatio = ClampTo48(newStep / m_step);
  m_stepChanged = true;
  m_step = ClampTo48(newStep);
}

void TransientSystem::Advance() {
  m_time = ClampTo48(m_time + m_step);
  const auto& lines = m_netlist.Lines();
  const circuit::PhaseContext phase = Phase();
  // RescaleStep changes no line, so one look-up serves both passes.
  const IdleLineCache::ActiveLines& active = m_dc.IdleLines().Active(lines);
  for (const std::size_t i : active.history) {
    lines[i]->AdvanceHistory(m_dc.RightHandSide(), m_dc.Solution(), phase);
  }
  if (m_stepChanged) {
    for (const auto& line : m_netlist.Lines()) {
      line->RescaleStep(m_dc.Matrix(), m_dc.RightHandSide(), m_dc.Solution(), phase);
    }
    m_stepChanged = false;
    m_stepRatio = 0;
  }
  for (const std::size_t i : active.timeSource) {
    lines[i]->StampTimeSource(m_dc.RightHandSide(), phase);
  }
  m_window.SetNextStep(StepCode::MSG_ITERATE);
  m_dc.SetCompletionStep(StepCode::MSG_TIME_POINT_DONE);
}

void TransientSystem::SetTime(Extended time) { m_time = ClampTo48(time); }

}  // namespace voltrace::analyses
