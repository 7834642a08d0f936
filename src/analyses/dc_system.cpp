#include "analyses/dc_system.h"

#include <cmath>
#include <cstdint>

#include "circuit/circuit_context.h"
#include "circuit/net_line.h"
#include "circuit/netlist.h"
#include "numeric/math_helpers.h"
#include "numeric/real48.h"

namespace voltrace::analyses {

namespace {

Extended VoltageAt(const SparseRow& voltages, int node) {
  return node > 0 ? voltages.GetEntry(static_cast<SparseIndex>(node)) : Extended{0};
}

}  // namespace

Extended ClampReadout(Extended value) {
  if (std::fabs(value) >= kReadoutLimit) return value > 0 ? kReadoutLimit : -kReadoutLimit;
  return numeric::ClampTo48(value);
}

DCSystem::DCSystem(StepTarget& window, circuit::Netlist& netlist, SparseIndex order, std::uint16_t modeWord,
                   circuit::Host& host)
    : m_netlist(netlist),
      m_order(order),
      m_junctionLimit(numeric::ClampTo48(kUndampedJunctionLimit)),
      m_window(window),
      m_temperature(numeric::ClampTo48(netlist.ReferenceTemperature())),
      m_sweepFraction(numeric::ClampTo48(kInitialSweepFraction)),
      m_mode(modeWord),
      m_host(host),
      m_factorization(numeric::OrderingMethod::kMinimumDegree) {}

circuit::PhaseContext DCSystem::Phase() const {
  return {.modeWord = m_mode,
          .analysisTemperature = m_temperature,
          .sweepFraction = m_sweepFraction,
          .host = &m_host,
          .junctionVoltageLimit = m_junctionLimit};
}

const IdleLineCache::ActiveLines& IdleLineCache::Active(std::span<const std::unique_ptr<circuit::NetLine>> lines) {
  if (m_activeBuilt && m_activeFor.size() == lines.size()) {
    // Without an early exit, so that the comparison runs as a vector loop.
    std::uintptr_t differ = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      differ |= reinterpret_cast<std::uintptr_t>(lines[i].get()) ^ reinterpret_cast<std::uintptr_t>(m_activeFor[i]);
    }
    if (differ == 0) return m_active;
  }
  m_activeFor.clear();
  m_active = ActiveLines{};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const circuit::NetLine& line = *lines[i];
    m_activeFor.push_back(&line);
    const devices::IdleOperations& idle = Of(i, line);
    if (!idle.history) m_active.history.push_back(i);
    if (!idle.timeSource) m_active.timeSource.push_back(i);
    if (!idle.newton) m_active.newton.push_back({i, idle});
  }
  m_activeBuilt = true;
  return m_active;
}

void DCSystem::ResetIterationControl() {
  m_level = 0;
  m_triedLevels.reset();
  m_iterationCount = 0;
  m_iterationLimit = kInitialIterationLimit;
}

void DCSystem::Reset() {
  m_idleLines.Clear();
  m_solution.ClearVector();
  m_rhs.ClearVector();
  m_matrix.ClearMatrix();
  const circuit::PhaseContext phase = Phase();
  for (const auto& line : m_netlist.Lines()) line->StampDC(m_matrix, m_rhs, phase);
  m_residual.Clear();
  ResetIterationControl();
}

SolveOutcome DCSystem::SolveLinear() {
  if (m_reuseFactorization && m_factorization.Valid() && m_factoredRevision == m_matrix.Revision() &&
      m_factorization.SolveFor(m_rhs, m_solution)) {
    ++m_reusedSolves;
    m_lastSolve = SolveOutcome{};
    return m_lastSolve;
  }
  if (m_reuseFactorization && m_factorization.Refactor(m_matrix) && m_factorization.SolveFor(m_rhs, m_solution)) {
    m_factoredRevision = m_matrix.Revision();
    ++m_refactoredSolves;
    m_lastSolve = SolveOutcome{};
    return m_lastSolve;
  }
  const auto n = m_order;
  const auto rhsColumn = static_cast<SparseIndex>(n + 1);
  m_work.ClearMatrix();
  numeric::CopyBlockNew(m_work, m_matrix, 1, n, 1, n, false);
  numeric::VectorToColumn(m_work, m_rhs, 1, n, rhsColumn, false);
  m_lastSolve = m_factorization.Factor(m_work, n, rhsColumn);
  m_factoredRevision = m_matrix.Revision();
  m_solution.ClearVector();
  numeric::ColumnToVector(m_solution, m_work, rhsColumn, 1, n);
  // The next solves refactor the matrix in place: the work copy would only hold memory.
  if (m_reuseFactorization) m_work = SparseMatrix{};
  return m_lastSolve;
}

void DCSystem::ConvergencePass(bool& converged) {
  const auto& lines = m_netlist.Lines();
  const circuit::PhaseContext phase = Phase();
  bool called = false;
  for (const IdleLineCache::NewtonLine& entry : m_idleLines.Active(lines).newton) {
    circuit::NetLine& line = *lines[entry.index];
    if (devices::NewtonIdle(entry.idle, line)) continue;
    line.NewtonUpdate(m_matrix, m_rhs, m_solution, phase, converged);
    called = true;
  }
  m_newtonLines = called;
}

IterationResult DCSystem::Iterate() {
  m_junctionLimit = numeric::ClampTo48(kUndampedJunctionLimit * numeric::IntPower(kDampingFactor, m_level));
  if (m_newtonLines) m_residual.Track(m_matrix, m_rhs);
  if (!SolveLinear()) {
    ResetIterationControl();
    return IterationResult::kSingular;
  }
  ++m_iterationCount;
  bool converged = true;
  ConvergencePass(converged);

  if (!converged) {
    m_window.SetNextStep(StepCode::MSG_ITERATE);
    if (m_iterationCount < m_iterationLimit) return IterationResult::kContinue;
    if (m_level > kHighestLevel || m_triedLevels[m_level]) {
      ResetIterationControl();
      m_window.SetNextStep(m_completionStep);
      return IterationResult::kNoConvergence;
    }
    // A smaller junction limit from the present solution, with the same budget.
    m_triedLevels.set(m_level);
    m_level = static_cast<std::uint16_t>(m_level + kLevelIncrement);
    m_iterationCount = 0;
    return IterationResult::kContinue;
  }

  if (m_level > 0) {
    // The converged solution starts the slightly less limited problem.
    m_window.SetNextStep(StepCode::MSG_ITERATE);
    --m_level;
    m_iterationLimit = kStepDownIterationLimit;
    m_iterationCount = 0;
    return IterationResult::kContinue;
  }
  if (m_newtonLines &&
      !m_residual.Satisfied(m_matrix, m_rhs, m_solution, m_netlist.Context().configuration.numbers)) {
    ResetIterationControl();
    m_window.SetNextStep(m_completionStep);
    return IterationResult::kNoConvergence;
  }
  m_window.SetNextStep(m_completionStep);
  m_triedLevels.reset();
  m_iterationCount = 0;
  m_iterationLimit = kInitialIterationLimit;
  return IterationResult::kContinue;
}

Extended DCSystem::NodeVoltage(int i, int j) const {
  return ClampReadout(VoltageAt(m_solution, i) - VoltageAt(m_solution, j));
}

Extended DCSystem::ComponentVoltage(const circuit::NetLine& component) const {
  return ClampReadout(component.BranchVoltage(m_solution));
}

Extended DCSystem::ComponentCurrent(const circuit::NetLine& component) const {
  return ClampReadout(component.BranchCurrent(m_solution));
}

Extended DCSystem::ComponentPower(const circuit::NetLine& component) const {
  return numeric::ClampTo48(ComponentVoltage(component) * ComponentCurrent(component));
}

void DCSystem::SetAnalysisTemperature(Extended temperature) { m_temperature = numeric::ClampTo48(temperature); }

void DCSystem::SetSweepFraction(Extended fraction) { m_sweepFraction = numeric::ClampTo48(fraction); }

void DCSystem::SetFactorizationReuse(bool reuse) {
  m_reuseFactorization = reuse;
  m_factorization.Reset();
}

}  // namespace voltrace::analyses
