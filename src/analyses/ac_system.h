// ACSystem: the small-signal phasor equations (G + jS)(Xr + jXi) = Br + jBi of one flattened netlist. G, Br
// and Xr are the matrix, right-hand side and solution of the DCSystem it holds for the operating point; S is
// the susceptance matrix the reactive elements stamp at the present angular frequency. The complex system is
// factored as such (complex_factorization.h), in the fill-reducing order kept for its pattern; an unchanged G
// and S are re-solved from their factorization, changed ones (a new frequency) factored again over the kept
// slots while the pivots stay, across frequency points and runs.
//
// Order of calls in a frequency-domain run:
//   ACSystem ac(window, *flat, nodeCount, modeWord, host);
//   ac.SetCompletionStep(StepCode::MSG_AC_START); ac.Reset();
//   ... ac.Iterate() until the completion step ...       // the operating point
//   ac.PrepareSmallSignal();                              // once
//   per frequency: ac.SetOmega(w); ac.StampSources(); ac.SolveAC(true); readouts ...
//   another right-hand side at the same w: write into RightHandSide()/ImagRightHandSide(), ac.SolveAC(false)
// After the first SolveAC the DCSystem's solution holds the real parts of the phasors.
#pragma once

#include <cstdint>
#include <vector>

#include "analyses/dc_system.h"
#include "numeric/complex_factorization.h"

namespace voltrace::analyses {

class ACSystem {
 public:
  ACSystem(StepTarget& window, circuit::Netlist& netlist, SparseIndex order, std::uint16_t modeWord,
           circuit::Host& host);

  ACSystem(const ACSystem&) = delete;
  ACSystem& operator=(const ACSystem&) = delete;

  // Clears Xi, Bi and S, then the DCSystem's Reset.
  void Reset();
  // The DC iteration stamps the lines: the lists PrepareSmallSignal makes are dropped.
  [[nodiscard]] IterationResult Iterate() {
    m_pointLinesListed = false;
    return m_dc.Iterate();
  }
  // PrepareAC on every line: operating-point models become small-signal models. Then lists the lines whose
  // stamps at a frequency point can do something (see m_sourceLines).
  void PrepareSmallSignal();
  // StampACSource on every line: generators add their phasor at omega to Br and Bi.
  void StampSources();
  // Solves the complex system; with rebuild, every line first stamps its susceptance change at omega. On
  // failure, row is the node (1..N) that lacks its real or imaginary equation or whose column has no pivot,
  // and both solutions are cleared.
  [[nodiscard]] SolveOutcome SolveAC(bool rebuild);
  // The reactive elements' stamps at omega, what SolveAC(true) does before it solves.
  void StampReactive();

  void SetOmega(Extended omega);
  [[nodiscard]] Extended GetOmega() const { return m_omega; }
  // The operating point's phase inputs with the angular frequency.
  [[nodiscard]] circuit::PhaseContext Phase() const;
  [[nodiscard]] bool HasSineGenerator() const;

  void SetAnalysisTemperature(Extended temperature) { m_dc.SetAnalysisTemperature(temperature); }
  [[nodiscard]] Extended GetAnalysisTemperature() const { return m_dc.GetAnalysisTemperature(); }
  void SetSweepFraction(Extended fraction) { m_dc.SetSweepFraction(fraction); }
  void SetCompletionStep(StepCode step) { m_dc.SetCompletionStep(step); }

  [[nodiscard]] SparseMatrix& Matrix() { return m_dc.Matrix(); }
  [[nodiscard]] SparseRow& RightHandSide() { return m_dc.RightHandSide(); }
  [[nodiscard]] SparseRow& Solution() { return m_dc.Solution(); }
  [[nodiscard]] const SparseRow& Solution() const { return m_dc.Solution(); }
  [[nodiscard]] SparseMatrix& ImagMatrix() { return m_imaginaryMatrix; }
  [[nodiscard]] const SparseMatrix& ImagMatrix() const { return m_imaginaryMatrix; }
  [[nodiscard]] SparseRow& ImagRightHandSide() { return m_imaginaryRhs; }
  [[nodiscard]] SparseRow& ImagSolution() { return m_imaginarySolution; }
  [[nodiscard]] const SparseRow& ImagSolution() const { return m_imaginarySolution; }
  [[nodiscard]] DCSystem& DC() { return m_dc; }
  [[nodiscard]] const DCSystem& DC() const { return m_dc; }
  [[nodiscard]] SparseIndex Order() const { return m_order; }

  // Readouts, each rounded to the stored precision. NodeVoltageRe is clamped to +-1e15 like the DC readouts;
  // the others are not, except that a value beyond the stored range becomes the largest one of its sign.
  [[nodiscard]] Extended NodeVoltageRe(int i, int j) const;
  [[nodiscard]] Extended NodeVoltageIm(int i, int j) const;
  [[nodiscard]] Extended NodeVoltageMag(int i, int j) const;
  // Degrees, in [-180, 180).
  [[nodiscard]] Extended NodeVoltagePhase(int i, int j) const;
  [[nodiscard]] Extended ComponentCurrentRe(const circuit::NetLine& component) const;
  [[nodiscard]] Extended ComponentCurrentIm(const circuit::NetLine& component) const;
  [[nodiscard]] Extended ComponentCurrentMag(const circuit::NetLine& component) const;
  [[nodiscard]] Extended ComponentCurrentPhase(const circuit::NetLine& component) const;
  [[nodiscard]] Extended ComponentVoltageRe(const circuit::NetLine& component) const;
  [[nodiscard]] Extended ComponentVoltageIm(const circuit::NetLine& component) const;
  // Active power P = Ire·Vre + Iim·Vim and reactive power Q = Ire·Vim - Iim·Vre.
  [[nodiscard]] Extended ComponentPowerRe(const circuit::NetLine& component) const;
  [[nodiscard]] Extended ComponentPowerIm(const circuit::NetLine& component) const;
  [[nodiscard]] Extended ComponentPowerMag(const circuit::NetLine& component) const;
  [[nodiscard]] Extended ComponentPowerPhase(const circuit::NetLine& component) const;

  // As DCSystem::SetFactorizationReuse, for the complex system.
  void SetFactorizationReuse(bool reuse);
  [[nodiscard]] std::uint64_t ReusedSolves() const { return m_reusedSolves; }
  // Solves that factored a changed system again over the kept pattern.
  [[nodiscard]] std::uint64_t RefactoredSolves() const { return m_refactoredSolves; }
  [[nodiscard]] const numeric::ComplexFactorization& Factors() const { return m_factorization; }

 private:
  [[nodiscard]] bool SolveFromFactorization();

  circuit::Netlist& m_netlist;
  SparseMatrix m_imaginaryMatrix;
  SparseRow m_imaginarySolution;
  SparseRow m_imaginaryRhs;
  Extended m_omega = 0;
  DCSystem m_dc;
  SparseIndex m_order;

  // In netlist order, the lines whose StampACSource and whose StampReactive a frequency point calls while
  // listed: those that stamp nothing there (resistors, say) are left out, each point otherwise paying a
  // call into every line object.
  bool m_pointLinesListed = false;
  std::vector<circuit::NetLine*> m_sourceLines;
  std::vector<circuit::NetLine*> m_reactiveLines;

  numeric::ComplexFactorization m_factorization;
  std::uint64_t m_factoredRealRevision = 0;
  std::uint64_t m_factoredImaginaryRevision = 0;
  bool m_reuseFactorization = true;
  std::uint64_t m_reusedSolves = 0;
  std::uint64_t m_refactoredSolves = 0;
};

}  // namespace voltrace::analyses
