// The frequency-domain analyses: the operating point, then the small-signal (phasor) circuit solved at a
// series of frequencies. Two flags select the variant:
//   frequency response  (impedance off, sweep off): the sine generators excite; start..stop, steps + 1 points
//   impedance response  (impedance on,  sweep off): a 1 A test current per probe; the probe voltage is ohms
//   phasor sweep        (impedance off, sweep on):  the spot frequency over every tolerance/temperature run
//   impedance sweep     (impedance on,  sweep on)
// One record per point: the magnitude (dB once the analysis has finished, with the dB option), the phase, the
// real and imaginary parts, the group delay or a complex-plane point, as the presentation options select.
//
// Usage:
//   if (!workspace.CompileFirst(host).Ok()) return;
//   auto analysis = FrequencyAnalysis::Create(workspace, host, FrequencyVariant::kFrequencyResponse);
//   if (!analysis) return;      // invalid probes (64), no sweep runs (47) or flattening failed: messages shown
//   analysis->Log().AddOutput(std::cout);
//   analysis->Start();
//   while (analysis->NextStep() != StepCode::kNone) analysis->Step();
//   if (analysis->NoSineGenerator()) ...                       // message 41 shown, nothing solved
//   if (analysis->Failure() != AnalysisFailure::kNone) ...     // 65/66 shown
//   FrequencyTable table = analysis->Results().Table();
#pragma once

#include <array>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "analyses/ac_system.h"
#include "analyses/analysis.h"
#include "analyses/db_reference.h"
#include "analyses/frequency_results.h"

namespace voltrace::circuit {
class Network;
class TypeKeywordTable;
}  // namespace voltrace::circuit

namespace voltrace::analyses {

class Workspace;

struct FrequencyVariant {
  bool impedance = false;
  bool sweep = false;

  static const FrequencyVariant kFrequencyResponse;
  static const FrequencyVariant kImpedanceResponse;
  static const FrequencyVariant kPhasorSweep;
  static const FrequencyVariant kImpedanceSweep;
};

inline constexpr FrequencyVariant FrequencyVariant::kFrequencyResponse{false, false};
inline constexpr FrequencyVariant FrequencyVariant::kImpedanceResponse{true, false};
inline constexpr FrequencyVariant FrequencyVariant::kPhasorSweep{false, true};
inline constexpr FrequencyVariant FrequencyVariant::kImpedanceSweep{true, true};

// The presentation the analysis settled on from the network's options (some options exclude others).
struct FrequencyDisplay {
  bool dB = false;
  bool logFreq = false;
  bool phase = false;
  bool realImag = false;
  bool linesToOrigin = false;
  bool complexPlane = false;
  bool groupDelay = false;
  std::uint8_t dBMode = 0;
  std::uint16_t dBPlusNode = 0;
  std::uint16_t dBMinusNode = 0;
};

class FrequencyAnalysis final : public Analysis {
 public:
  // The response variants check the probes (message 64) once the circuit is flattened and found analysable. A
  // sweep variant with fewer than two runs shows message 47. Null in these cases and when the circuit cannot
  // be flattened or analysed (Workspace::PrepareAnalysis).
  // The workspace must outlive the analysis (a resumed response re-reads its stop frequency).
  [[nodiscard]] static std::unique_ptr<FrequencyAnalysis> Create(Workspace& workspace, AnalysisHost& host,
                                                                 FrequencyVariant variant);
  ~FrequencyAnalysis() override;

  [[nodiscard]] FrequencyVariant Variant() const { return m_variant; }
  [[nodiscard]] const FrequencyDisplay& Display() const { return m_display; }
  [[nodiscard]] Extended StartFreq() const { return m_startFreq; }
  [[nodiscard]] Extended StopFreq() const { return m_stopFreq; }
  // Intervals; the sweep visits Steps() + 1 frequencies per run.
  [[nodiscard]] int Steps() const { return m_steps; }
  // 0-based index of the lowest-numbered enabled probe (3 when none is).
  [[nodiscard]] int FirstProbe() const { return m_firstProbe; }
  // The probes as the analysis reads them (complex plane: probe 1 only; impedance: currents and powers read
  // as voltages).
  [[nodiscard]] const std::array<circuit::Probe, circuit::kProbeCount>& Probes() const { return m_probes; }
  // The reference the final dB values of the first enabled probe are relative to (1 when no other applies).
  [[nodiscard]] Extended DbReferenceValue() const { return m_dBRef; }
  // The reference of probe `index` (0-based), in that probe's quantity; 1 outside the probes.
  [[nodiscard]] Extended DbReferenceValue(int index) const {
    return index >= 0 && index < circuit::kProbeCount ? m_probeDbRefs[static_cast<std::size_t>(index)] : Extended{1};
  }

  [[nodiscard]] const FrequencyResults& Results() const { return m_results; }
  // Keeps the magnitudes the log wrote beside their dB levels (Results().LogTable()). Call before Start().
  void KeepLogRecords() { m_results.KeepLogRecords(); }
  // The response ended at its first frequency for want of a sine generator (message 41).
  [[nodiscard]] bool NoSineGenerator() const { return m_noSineGenerator; }
  // The equations; null once the analysis has finished (they stay while it is paused).
  [[nodiscard]] const ACSystem* Equations() const { return m_equations.get(); }
  [[nodiscard]] bool AppendRuns(Analysis& later) override;
  // A response's points (not a sweep's: its one point per run is the run).
  [[nodiscard]] int SplittablePoints() const override { return m_variant.sweep ? 0 : m_steps + 1; }
  void LimitPoints(int first, int last) override;
  [[nodiscard]] int NextPoint() const override { return m_pointIndex; }
  [[nodiscard]] bool AppendPoints(Analysis& later) override;

 protected:
  [[nodiscard]] DCSystem* OperatingPoint() override { return m_equations ? &m_equations->DC() : nullptr; }
  [[nodiscard]] StepCode CompletionStep() const override { return StepCode::MSG_AC_START; }
  void RunStep(StepCode step) override;
  void WriteHeader() override;
  void ResetEquations() override;
  void OnRunStarted() override;
  void OnResumed() override;
  void OnReleased() override { m_lastPoint = kNoPointLimit; }

 private:
  FrequencyAnalysis(int titleString, AnalysisSetup&& setup, AnalysisHost& host, FrequencyVariant variant,
                    const circuit::Network& network);

  // The phases at omega's group-delay neighbour and the step to it.
  struct ShiftedPhases {
    std::array<Extended, circuit::kProbeCount> phase{};
    Extended delta = 0;
  };

  void BeginSweep();
  // One frequency: solve, log, store, and move to the next frequency.
  void SolvePoint();
  // A point another analysis solves: only the stamps that change the equations (reactive elements and
  // sources stamp their change from the point before), so that they reach the next point as they would have.
  void ReplayPoint();
  // The frequency of point `index` of the run.
  [[nodiscard]] Extended FrequencyAt(int index) const;
  // The first point without a record here: this analysis' own position, or past the points taken over.
  [[nodiscard]] int NextUnrecordedPoint() const { return std::max(m_pointIndex, m_solveFrom); }
  void EndRun();

  // The progress of the sweep as a whole, before the point is solved.
  void ReportPointProgress();
  // The right-hand side: the sine generators, or the impedance variant's test current into the first probe.
  void LoadExcitation();
  // Solves at omega's group-delay neighbour for every probe's phase there; omega and the excitation are
  // restored. Null when a solve failed (the analysis has been closed).
  [[nodiscard]] std::optional<ShiftedPhases> SolveShiftedPhases();
  // The dB reference of the node-pair mode, read from the present solution.
  void UpdateNodeReference();
  // The point's record from the present solution; false when an impedance probe's solve failed.
  [[nodiscard]] bool FillRecord(FrequencyRecord& record, const std::optional<ShiftedPhases>& shifted);
  // The node-pair mode stores values relative to that point's reference (the log line shows them absolute).
  void ApplyNodeReference(FrequencyRecord& record);
  // The next point's omega and step, or the run end; a requested pause ends the run here.
  void AdvanceFrequency();

  // The right-hand sides hold a 1 A test current into probe `index`'s output node.
  void LoadTestCurrent(int index);
  // Solves; on failure message 65, the failure and the close. False then.
  [[nodiscard]] bool Solve(bool rebuild);
  // The real and imaginary parts of probe `index`'s quantity in the present solution (0 for other kinds).
  [[nodiscard]] std::array<Extended, 2> ProbePhasor(int index) const;
  [[nodiscard]] Extended ProbePhase(int index) const;
  [[nodiscard]] Extended Abscissa() const;
  void StoreRecord(FrequencyRecord record);
  void ConvertToDb();
  void SetLayout();
  void WriteDataLine(const FrequencyRecord& record);

  FrequencyVariant m_variant;
  const circuit::Network& m_network;
  const circuit::TypeKeywordTable& m_keywords;
  std::unique_ptr<ACSystem> m_equations;
  std::array<circuit::Probe, circuit::kProbeCount> m_probes{};
  // The probes the log header names (before an impedance variant reads currents as voltages).
  std::array<circuit::Probe, circuit::kProbeCount> m_headerProbes{};
  FrequencyDisplay m_display;
  Extended m_startFreq = 0;
  Extended m_stopFreq = 0;
  int m_steps = 1;
  int m_pointIndex = 0;
  // Points below m_solveFrom are replayed, not solved; past m_lastPoint the analysis holds.
  static constexpr int kNoPointLimit = std::numeric_limits<int>::max();
  int m_solveFrom = 0;
  int m_lastPoint = kNoPointLimit;
  // Logging, held off by a point limit until the first point solved.
  bool m_logFromFirstPoint = false;
  int m_firstProbe = 3;
  Extended m_dBRef = 1;
  std::array<Extended, circuit::kProbeCount> m_probeDbRefs{1, 1, 1, 1};
  std::uint16_t m_runId = 0;
  FrequencyResults m_results;
  bool m_noSineGenerator = false;
};

}  // namespace voltrace::analyses
