// DCSystem: the nodal equations M·X = B of one flattened netlist and the operating-point iteration over them.
// The unknowns are the voltages of nodes 1..N (node 0 is the reference); voltage sources and current sensing
// are Norton forms, so there are no branch-current unknowns.
//
// The matrix and right-hand side are assembled in full once per run (Reset) and afterwards changed only by the
// elements' difference stamps, so every solve eliminates a work copy and leaves M and B as assembled. The work
// matrix is a member whose storage is reused; while M is unchanged since the last factorization, a new B is
// solved by replaying that factorization, and a changed M is first factored again in place over the kept
// elimination pattern while its pivots stay those of the last elimination: both give the same bits as
// eliminating a work copy again. The elimination takes the unknowns in a fill-reducing order (approximate
// minimum degree) kept while the matrix's pattern holds, so a node joined to many (a supply rail) does not fill
// the factors.
//
// How an analysis drives it (the window implements StepTarget):
//   DCSystem dc(window, *flat, nodeCount, modeWord, host);
//   dc.SetAnalysisTemperature(t); dc.SetSweepFraction(f); dc.SetCompletionStep(StepCode::MSG_QUIESCENT_DONE);
//   dc.Reset();                                   // every StampDC
//   window.SetNextStep(StepCode::MSG_ITERATE);
//   // each MSG_ITERATE step:
//   switch (dc.Iterate()) { ... }                 // sets the window's next step; kSingular: LastSolve().row
//   // at the completion step: dc.NodeVoltage(i, 0), dc.ComponentCurrent(line) ...
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "analyses/residual_check.h"
#include "analyses/step_codes.h"
#include "analyses/step_target.h"
#include "circuit/phase_context.h"
#include "devices/idle_operations.h"
#include "numeric/extended.h"
#include "numeric/gaussian_elimination.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::circuit {
class Host;
class NetLine;
class Netlist;
}  // namespace voltrace::circuit

namespace voltrace::analyses {

using numeric::Extended;
using numeric::SolveOutcome;
using numeric::SparseIndex;
using numeric::SparseMatrix;
using numeric::SparseRow;

// A DC readout: +-1e15 when its magnitude reaches 1e15, otherwise rounded to the stored precision.
inline constexpr Extended kReadoutLimit = 1e15L;
[[nodiscard]] Extended ClampReadout(Extended value);

enum class IterationResult : int {
  kContinue = 0,       // the window's next step is set (another iteration or the completion step)
  kSingular = 1,       // the linear system could not be solved
  kNoConvergence = 2,  // every damping level ran out of iterations, or the converged solution does not satisfy
                       // its equations (ResidualCheck); the next step is the completion step
};

// What each line of a netlist leaves undone (devices::IdleOperationsOf), found once per line object and looked
// up by the line's place, so that a line replaced in the netlist is classified afresh. Cleared at every Reset.
class IdleLineCache {
 public:
  // The places of the lines whose operation of each kind is not always idle, in netlist order, so that a pass
  // over thousands of lines visits only those that do something.
  struct NewtonLine {
    std::size_t index = 0;
    devices::IdleOperations idle;
  };
  struct ActiveLines {
    std::vector<std::size_t> history;
    std::vector<std::size_t> timeSource;
    std::vector<NewtonLine> newton;
  };

  void Clear() {
    m_entries.clear();
    m_activeFor.clear();
    m_activeBuilt = false;
  }
  [[nodiscard]] const devices::IdleOperations& Of(std::size_t index, const circuit::NetLine& line) {
    if (index >= m_entries.size()) m_entries.resize(index + 1);
    Entry& entry = m_entries[index];
    if (entry.line != &line) {
      entry.line = &line;
      entry.idle = devices::IdleOperationsOf(line);
    }
    return entry.idle;
  }
  // The lists for these lines: built anew whenever a line object differs from the last call's at its place
  // (a comparison of pointers, far cheaper than classifying every line again).
  [[nodiscard]] const ActiveLines& Active(std::span<const std::unique_ptr<circuit::NetLine>> lines);

 private:
  struct Entry {
    const circuit::NetLine* line = nullptr;
    devices::IdleOperations idle;
  };
  std::vector<Entry> m_entries;
  std::vector<const circuit::NetLine*> m_activeFor;
  bool m_activeBuilt = false;
  ActiveLines m_active;
};

class DCSystem {
 public:
  static constexpr std::uint16_t kInitialIterationLimit = 15;
  static constexpr std::uint16_t kStepDownIterationLimit = 80;
  static constexpr std::uint16_t kLevelIncrement = 9;
  static constexpr std::uint16_t kHighestLevel = 126;
  static constexpr Extended kUndampedJunctionLimit = 0.8L;
  static constexpr Extended kDampingFactor = 0.97L;
  static constexpr Extended kInitialSweepFraction = 0.5L;

  // `order` is N, the highest node number of the flattened netlist. The analysis temperature starts at the
  // netlist's reference temperature. Window, netlist and host must outlive the system.
  DCSystem(StepTarget& window, circuit::Netlist& netlist, SparseIndex order, std::uint16_t modeWord,
           circuit::Host& host);

  DCSystem(const DCSystem&) = delete;
  DCSystem& operator=(const DCSystem&) = delete;

  // Clears X, B and M, calls StampDC on every line, and starts the iteration control afresh.
  void Reset();
  // Solves M·X = B on a work copy; X receives the work copy's solution column even when the solve fails.
  [[nodiscard]] SolveOutcome SolveLinear();
  // NewtonUpdate(M, B, X, phase, converged) on every line; the caller sets converged to true first.
  // Lines whose update does nothing are not called; when none is left the system is linear.
  void ConvergencePass(bool& converged);
  // One operating-point iteration with the damping-level control; sets the window's next step. A solution that
  // converges undamped is checked against its equations before the completion step follows, unless every
  // line is linear: elimination with checked pivots then solves the assembled equations themselves.
  [[nodiscard]] IterationResult Iterate();
  // The outcome of the latest SolveLinear (row: the node the elimination stalled on).
  [[nodiscard]] const SolveOutcome& LastSolve() const { return m_lastSolve; }

  // X[i] - X[j], clamped; node 0 (and an unnumbered node) reads 0.
  [[nodiscard]] Extended NodeVoltage(int i, int j) const;
  [[nodiscard]] Extended ComponentVoltage(const circuit::NetLine& component) const;
  [[nodiscard]] Extended ComponentCurrent(const circuit::NetLine& component) const;
  // The product of the two clamped readouts, itself not clamped.
  [[nodiscard]] Extended ComponentPower(const circuit::NetLine& component) const;

  void SetAnalysisTemperature(Extended temperature);
  [[nodiscard]] Extended GetAnalysisTemperature() const { return m_temperature; }
  void SetSweepFraction(Extended fraction);
  [[nodiscard]] Extended GetSweepFraction() const { return m_sweepFraction; }
  void SetCompletionStep(StepCode step) { m_completionStep = step; }
  [[nodiscard]] StepCode GetCompletionStep() const { return m_completionStep; }

  [[nodiscard]] SparseMatrix& Matrix() { return m_matrix; }
  [[nodiscard]] const SparseMatrix& Matrix() const { return m_matrix; }
  [[nodiscard]] SparseRow& RightHandSide() { return m_rhs; }
  [[nodiscard]] const SparseRow& RightHandSide() const { return m_rhs; }
  [[nodiscard]] SparseRow& Solution() { return m_solution; }
  [[nodiscard]] const SparseRow& Solution() const { return m_solution; }

  [[nodiscard]] SparseIndex Order() const { return m_order; }
  [[nodiscard]] std::uint16_t ModeWord() const { return m_mode; }
  [[nodiscard]] circuit::Netlist& GetNetlist() const { return m_netlist; }
  [[nodiscard]] StepTarget& GetWindow() const { return m_window; }
  [[nodiscard]] circuit::Host& GetHost() const { return m_host; }
  // What the line operations read: mode word, analysis temperature, sweep fraction, host, junction limit.
  [[nodiscard]] circuit::PhaseContext Phase() const;
  // The classification of the netlist's lines, shared with the transient system's stepping.
  [[nodiscard]] IdleLineCache& IdleLines() { return m_idleLines; }

  // Iteration-control state.
  [[nodiscard]] Extended JunctionLimit() const { return m_junctionLimit; }
  [[nodiscard]] std::uint16_t Level() const { return m_level; }
  [[nodiscard]] std::uint16_t IterationCount() const { return m_iterationCount; }
  [[nodiscard]] std::uint16_t IterationLimit() const { return m_iterationLimit; }
  [[nodiscard]] bool LevelTried(std::uint16_t level) const {
    return level < m_triedLevels.size() && m_triedLevels[level];
  }

  // Whether an unchanged matrix is re-solved from its factorization and a changed one factored again in place
  // (on by default; the results are the same). Either way the elimination runs in the fill-reducing order kept
  // for the matrix's pattern.
  void SetFactorizationReuse(bool reuse);
  // Solves since construction that replayed a factorization instead of eliminating.
  [[nodiscard]] std::uint64_t ReusedSolves() const { return m_reusedSolves; }
  // Solves since construction that factored a changed matrix again over the kept pattern.
  [[nodiscard]] std::uint64_t RefactoredSolves() const { return m_refactoredSolves; }
  [[nodiscard]] const numeric::Factorization& Factors() const { return m_factorization; }

 private:
  void ResetIterationControl();

  SparseRow m_solution;
  SparseRow m_rhs;
  SparseMatrix m_matrix;
  circuit::Netlist& m_netlist;
  SparseIndex m_order;
  Extended m_junctionLimit = kUndampedJunctionLimit;
  std::uint16_t m_iterationCount = 0;
  std::uint16_t m_iterationLimit = kInitialIterationLimit;
  std::uint16_t m_level = 0;
  std::bitset<128> m_triedLevels;
  StepCode m_completionStep = StepCode::kNone;
  StepTarget& m_window;
  Extended m_temperature;
  Extended m_sweepFraction;
  std::uint16_t m_mode;
  circuit::Host& m_host;

  SparseMatrix m_work;
  numeric::Factorization m_factorization;
  std::uint64_t m_factoredRevision = 0;
  bool m_reuseFactorization = true;
  std::uint64_t m_reusedSolves = 0;
  std::uint64_t m_refactoredSolves = 0;
  SolveOutcome m_lastSolve;
  IdleLineCache m_idleLines;
  ResidualCheck m_residual;
  // Whether the latest convergence pass called any line; until the first pass, assumed.
  bool m_newtonLines = true;
};

}  // namespace voltrace::analyses
