/*
 * Turns an operating point into phasor readouts, one angular frequency after another. The netlist
 * lines stamp sources and reactive parts, SolveAC factors or re-solves the system into a real and
 * an imaginary solution row, and the readouts form differences, polar values and products from
 * those rows. Two caches link the calls: the line lists made by PrepareSmallSignal, and the matrix
 * revisions by which SolveAC tells whether its factors still fit.
 */
#include "analyses/ac_system.h"

#include "circuit/net_line.h"
#include "circuit/netlist.h"
#include "circuit/netlist_lookup.h"
#include "devices/idle_operations.h"
#include "numeric/math_helpers.h"
#include "numeric/real48.h"

namespace voltrace::analyses {

namespace {

using numeric::ClampTo48;

// Node 0 is the reference and has no entry in the row: it reads as 0, so the voltage between nodes
// 3 and 0 is entry 3 alone.
Extended VoltageAt(const SparseRow& voltages, int node) {
  return node > 0 ? voltages.GetEntry(static_cast<SparseIndex>(node)) : Extended{0};
}

}  // namespace

ACSystem::ACSystem(StepTarget& window, circuit::Netlist& netlist, SparseIndex order, std::uint16_t modeWord,
                   circuit::Host& host)
    : m_netlist(netlist),
      m_dc(window, netlist, order, modeWord, host),
      m_order(order) {}

// The angular frequency, the factorization and its recorded revisions are left as they are;
// SolveAC compares revisions before it uses the old factors.
void ACSystem::Reset() {
  m_pointLinesListed = false;
  m_imaginarySolution.ClearVector();
  m_imaginaryRhs.ClearVector();
  m_imaginaryMatrix.ClearMatrix();
  m_dc.Reset();
}

void ACSystem::PrepareSmallSignal() {
  const circuit::PhaseContext phase = Phase();
  // The lists are filled by appending, so without this a second call would list a line twice and
  // its stamps would be added twice.
  m_sourceLines.clear();
  m_reactiveLines.clear();
  for (const auto& line : m_netlist.Lines()) {
    line->PrepareAC(m_dc.Matrix(), m_dc.RightHandSide(), m_dc.Solution(), phase);
    // PrepareAC runs for each line whatever these flags say; they decide just the lists, and a
    // line may end up in both, one or neither.
    const devices::IdleOperations idle = devices::IdleOperationsOf(*line);
    if (!idle.acSource) m_sourceLines.push_back(line.get());
    if (!idle.reactive) m_reactiveLines.push_back(line.get());
  }
  m_pointLinesListed = true;
}

void ACSystem::StampSources() {
  const circuit::PhaseContext phase = Phase();
  // The lists hold plain pointers into the netlist, which must keep its lines while they are in
  // use. Without lists each line is called.
  if (m_pointLinesListed) {
    for (circuit::NetLine* line : m_sourceLines) line->StampACSource(m_dc.RightHandSide(), m_imaginaryRhs, phase);
    return;
  }
  for (const auto& line : m_netlist.Lines()) {
    line->StampACSource(m_dc.RightHandSide(), m_imaginaryRhs, phase);
  }
}

circuit::PhaseContext ACSystem::Phase() const {
  circuit::PhaseContext phase = m_dc.Phase();
  phase.angularFrequency = m_omega;
  return phase;
}

// Stamps nothing itself: S keeps the values of the earlier frequency until StampReactive or
// SolveAC(true) runs.
void ACSystem::SetOmega(Extended omega) { m_omega = ClampTo48(omega); }

bool ACSystem::HasSineGenerator() const { return circuit::HasSineGenerator(m_netlist); }

bool ACSystem::SolveFromFactorization() {
  return m_factorization.SolveFor(m_dc.Matrix(), m_imaginaryMatrix, m_dc.RightHandSide(), m_imaginaryRhs,
                                  m_dc.Solution(), m_imaginarySolution);
}

void ACSystem::StampReactive() {
  const circuit::PhaseContext phase = Phase();
  SparseMatrix& g = m_dc.Matrix();
  SparseMatrix& s = m_imaginaryMatrix;
  if (m_pointLinesListed) {
    for (circuit::NetLine* line : m_reactiveLines) line->StampReactive(s, g, phase);
  } else {
    for (const auto& line : m_netlist.Lines()) line->StampReactive(s, g, phase);
  }
}

SolveOutcome ACSystem::SolveAC(bool rebuild) {
  SparseMatrix& g = m_dc.Matrix();
  SparseMatrix& s = m_imaginaryMatrix;
  // Stamping comes before the revision test below, which must see the matrices as they will be
  // solved.
  if (rebuild) StampReactive();
  // With factors made at revisions 7 (G) and 12 (S), a call that still finds 7 and 12 just solves
  // for the new right-hand sides; if S now stands at 13, or that solve returns false, control
  // falls through to factoring.
  if (m_reuseFactorization && m_factorization.Valid() && m_factoredRealRevision == g.Revision() &&
      m_factoredImaginaryRevision == s.Revision() && SolveFromFactorization()) {
    ++m_reusedSolves;
    return SolveOutcome{};
  }
  m_factoredRealRevision = g.Revision();
  m_factoredImaginaryRevision = s.Revision();
  // With reuse off, no ordering or slots carry over from the previous solve.
  if (!m_reuseFactorization) m_factorization.Clear();
  const SolveOutcome outcome = m_factorization.FactorAndSolve(g, s, m_order, m_dc.RightHandSide(), m_imaginaryRhs,
                                                              m_dc.Solution(), m_imaginarySolution);
  if (!outcome) {
    // Phasors of an earlier point must not be read as the result of this one.
    m_dc.Solution().ClearVector();
    m_imaginarySolution.ClearVector();
    return outcome;
  }
  // A new frequency changes the values, not the pattern: the kept ordering and slots are factored again by
  // arithmetic alone while the pivots stay.
  if (m_factorization.Refactored()) ++m_refactoredSolves;
  return outcome;
}

// Affects the complex factors alone; the setting inside m_dc stays as it was.
void ACSystem::SetFactorizationReuse(bool reuse) {
  m_reuseFactorization = reuse;
  m_factorization.Clear();
}

Extended ACSystem::NodeVoltageRe(int i, int j) const {
  return ClampReadout(VoltageAt(Solution(), i) - VoltageAt(Solution(), j));
}

Extended ACSystem::NodeVoltageIm(int i, int j) const {
  return ClampTo48(VoltageAt(m_imaginarySolution, i) - VoltageAt(m_imaginarySolution, j));
}

// Built from the rounded parts, so parts 3 and 4 give 5, and the 1e15 limit on the real part
// carries over into magnitude and phase.
Extended ACSystem::NodeVoltageMag(int i, int j) const {
  return ClampTo48(numeric::RectToPolar(NodeVoltageRe(i, j), NodeVoltageIm(i, j)).magnitude);
}

Extended ACSystem::NodeVoltagePhase(int i, int j) const {
  return ClampTo48(numeric::RectToPolar(NodeVoltageRe(i, j), NodeVoltageIm(i, j)).phaseDegrees);
}

Extended ACSystem::ComponentCurrentRe(const circuit::NetLine& component) const {
  return ClampTo48(component.BranchCurrentRe(Solution(), m_imaginarySolution));
}

Extended ACSystem::ComponentCurrentIm(const circuit::NetLine& component) const {
  return ClampTo48(component.BranchCurrentIm(Solution(), m_imaginarySolution));
}

Extended ACSystem::ComponentCurrentMag(const circuit::NetLine& component) const {
  return ClampTo48(numeric::RectToPolar(ComponentCurrentRe(component), ComponentCurrentIm(component)).magnitude);
}

Extended ACSystem::ComponentCurrentPhase(const circuit::NetLine& component) const {
  return ClampTo48(
      numeric::RectToPolar(ComponentCurrentRe(component), ComponentCurrentIm(component)).phaseDegrees);
}

// The same branch formula serves both parts: applied to the real row here, to the imaginary row in
// ComponentVoltageIm.
Extended ACSystem::ComponentVoltageRe(const circuit::NetLine& component) const {
  return ClampTo48(component.BranchVoltage(Solution()));
}

Extended ACSystem::ComponentVoltageIm(const circuit::NetLine& component) const {
  return ClampTo48(component.BranchVoltage(m_imaginarySolution));
}

// This is the real part of V times the conjugate of I, with no factor of one half. For I = 1 + 2j
// and V = 3 + 4j it gives 1·3 + 2·4 = 11.
Extended ACSystem::ComponentPowerRe(const circuit::NetLine& component) const {
  return ClampTo48(ComponentCurrentRe(component) * ComponentVoltageRe(component) +
                   ComponentCurrentIm(component) * ComponentVoltageIm(component));
}

Extended ACSystem::ComponentPowerIm(const circuit::NetLine& component) const {
  return ClampTo48(ComponentCurrentRe(component) * ComponentVoltageIm(component) -
                   ComponentCurrentIm(component) * ComponentVoltageRe(component));
}

Extended ACSystem::ComponentPowerMag(const circuit::NetLine& component) const {
  return ClampTo48(numeric::RectToPolar(ComponentPowerRe(component), ComponentPowerIm(component)).magnitude);
}

Extended ACSystem::ComponentPowerPhase(const circuit::NetLine& component) const {
  return ClampTo48(numeric::RectToPolar(ComponentPowerRe(component), ComponentPowerIm(component)).phaseDegrees);
}

}  // namespace voltrace::analyses
