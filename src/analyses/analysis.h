// Analysis: the step machine every analysis shares, free of any window. nextStep names the step that runs
// next (kNone: nothing to do: finished, failed or paused); Step() runs it, one bounded piece of work (one
// Newton iteration, one time or frequency point), and leaves nextStep at the step that follows.
//
// Driving it:
//   auto analysis = DcQuiescentAnalysis::Create(workspace, host);   // null: the circuit cannot be flattened
//   analysis->Log().AddOutput(std::cout);  analysis->Log().SetLoggingOn(true);
//   analysis->Start();                                             // log header, run 1
//   while (analysis->NextStep() != StepCode::kNone) analysis->Step();
//   if (analysis->Failure() != AnalysisFailure::kNone) ...         // message 65 or 66 shown, log terminated
//
// The desktop scheduler calls Step() from a timer instead of the loop; Pause() and Resume() come from its
// commands, Close() when its window closes. A derived analysis supplies its equation object, its completion
// step, its other steps, its log header and its status line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/analysis_host.h"
#include "analyses/analysis_log.h"
#include "analyses/analysis_setup.h"
#include "analyses/dc_system.h"
#include "analyses/step_codes.h"
#include "analyses/step_target.h"
#include "analyses/sweep_counter.h"

namespace voltrace::analyses {

enum class AnalysisFailure {
  kNone,
  kSingular,       // message 65: the linear system could not be solved
  kNoConvergence,  // message 66: the operating point did not converge
};

// The status suffix a minimised window shows while an analysis reports progress: the percentage right-aligned
// in 3 characters and " %".
[[nodiscard]] std::string ProgressStatusSuffix(int percent);

class Analysis : public StepTarget {
 public:
  Analysis(const Analysis&) = delete;
  Analysis& operator=(const Analysis&) = delete;
  ~Analysis() override;

  // A finished analysis frees its flattened circuit and equations at once, so that a window showing only its
  // results holds no more. A process that leaves its memory to the exit keeps them instead, set before it
  // makes analyses: that memory then waits for the analysis' destructor.
  static void SetKeepCircuitsUntilDestroyed(bool keep);

  // --- the step machine --------------------------------------------------------------------------------
  void SetNextStep(StepCode step) override { m_nextStep = step; }
  [[nodiscard]] StepCode NextStep() const override { return m_nextStep; }
  [[nodiscard]] StepCode SavedStep() const { return m_savedStep; }
  [[nodiscard]] bool Running() const { return m_running; }
  [[nodiscard]] bool PauseRequested() const { return m_pauseRequested; }
  // Paused at a step boundary: Resume() continues.
  [[nodiscard]] bool Paused() const { return m_pauseRequested && !m_running && m_savedStep != StepCode::kNone; }

  // Set-up: the log header, the first run, running. False when called twice or when no run could start.
  bool Start();
  // Runs the step nextStep names. Does nothing when nextStep is kNone or when called from inside a step (a
  // message box shown by a step must not let the same analysis step again).
  void Step();
  // Asks the analysis to stop at its next step boundary (only while running).
  void Pause();
  // Continues a paused analysis with its saved step; false when it is not paused or was closed.
  bool Resume();
  // --- runs computed apart (the batch runner's parallel runs and run ranges) ------------------------------
  // Before Start(): runs only first..last of the sweep. With `hold` the end of the range is a wait, not the end:
  // nextStep becomes kNone and Held() is true (unless the sweep ended early), so that the driver can append
  // runs computed by other analyses of the same circuit (AppendRuns) and then let it go on (Release).
  void LimitRuns(int first, int last, bool hold);
  [[nodiscard]] bool Held() const { return m_held; }
  // Ends a hold: the range now ends at `last`; the next Step() starts the runs up to it, or, with none left,
  // finishes the analysis over the results as they stand (log closed, dB and statistics over every run).
  void Release(int last);
  // Run k starts its random numbers `stride`·(k - 1) draws after `seed`, so that what a run draws depends on
  // its number alone, whichever analysis or thread computes it.
  void SetRunSeeds(std::uint32_t seed, std::uint64_t stride);
  // Before Start(): no header lines (the runs continue a log whose header is written elsewhere).
  void OmitLogHeader() { m_writeHeader = false; }
  // Takes over the runs that `later`, an analysis of the same kind, circuit and settings held after, the
  // runs right after this one's: their results, and this analysis moves on to its last run. False, with
  // nothing changed, when they do not follow on or would not fit in the store (the analysis that computed
  // them one by one would have asked to discard records).
  [[nodiscard]] virtual bool AppendRuns(Analysis& later);
  // --- points of one run computed apart (the batch runner's split of a long run) --------------------------
  // The points of a run that analyses of the same circuit can compute apart (0-based 0..count-1), each from
  // the equations as the points before it left them; 0 when the analysis cannot split its runs.
  [[nodiscard]] virtual int SplittablePoints() const { return 0; }
  // Before Start(): solves only points first..last of its run and then holds (Held()). The points before
  // `first` are stepped through without a solve, only as far as the equations must be brought to where they
  // stood at `first` one point after the other; its log receives only the lines of the points it solves.
  // With `first` 0 also between steps of a running analysis: it holds after `last`.
  virtual void LimitPoints(int /*first*/, int /*last*/) {}
  // The point of its run that the analysis solves (or replays) next.
  [[nodiscard]] virtual int NextPoint() const { return 0; }
  // Takes over the points `later` held after, those right after this one's: their results; this analysis
  // stays held. False, nothing changed, when they do not follow on or would not fit in the store.
  [[nodiscard]] virtual bool AppendPoints(Analysis& /*later*/) { return false; }

  // Termination (the window closes): a log still open gets "Analysis terminated" and is closed; stepping ends.
  void Close();
  [[nodiscard]] bool Closed() const { return m_closed; }
  // The analysis failed and asked to be closed (Close() has run).
  [[nodiscard]] bool CloseRequested() const { return m_closeRequested; }
  [[nodiscard]] AnalysisFailure Failure() const { return m_failure; }
  // For kSingular: the node the elimination stalled on, and its name ("" when it has none).
  [[nodiscard]] int FailureNode() const { return m_failureNode; }
  [[nodiscard]] std::string FailureNodeName() const;

  // --- what a window shows -----------------------------------------------------------------------------
  [[nodiscard]] const std::string& Title() const { return m_title; }
  // Appended to the title while running (" :mc   3", "[Quie]", " 45 %"); empty when idle.
  [[nodiscard]] const std::string& StatusSuffix() const { return m_statusSuffix; }
  // 0..100 (the analyses that count down report the percentage remaining); 100 until one reports.
  [[nodiscard]] int ProgressPercent() const { return m_progressPercent; }

  // --- what it works on --------------------------------------------------------------------------------
  [[nodiscard]] AnalysisLog& Log() { return m_log; }
  [[nodiscard]] const AnalysisLog& Log() const { return m_log; }
  [[nodiscard]] const SweepCounter& Sweep() const { return m_sweep; }
  [[nodiscard]] const circuit::NetworkSettings& Settings() const { return m_settings; }
  [[nodiscard]] const std::vector<std::string>& NodeNames() const { return m_nodeNames; }
  // The flattened circuit; null once the analysis has released it.
  [[nodiscard]] const circuit::Netlist* Flat() const { return m_flat.get(); }
  [[nodiscard]] int NodeCount() const { return m_nodeCount; }
  // Probe 1's reference node and its name.
  [[nodiscard]] int ReferenceNode() const;
  [[nodiscard]] std::string ReferenceNodeName() const;

 protected:
  // `titleString`: the analysis' title in the string table. Logging starts as the settings' "Logfile" option.
  Analysis(int titleString, AnalysisSetup setup, AnalysisHost& host);

  // The equation object's operating-point part; null once released.
  [[nodiscard]] virtual DCSystem* OperatingPoint() = 0;
  // The step that follows a converged operating point.
  [[nodiscard]] virtual StepCode CompletionStep() const = 0;
  // Every step but MSG_ITERATE.
  virtual void RunStep(StepCode step) = 0;
  // The header lines (called by Start while logging is on).
  virtual void WriteHeader() = 0;
  // Clears the equations for a new run (every component re-evaluated); the DC object's Reset by default.
  virtual void ResetEquations();
  // The part of AppendRuns every analysis shares: `later` holds and its runs follow this one's.
  [[nodiscard]] bool RunsFollowOn(const Analysis& later) const;
  // The range ends in a hold rather than at the sweep's end (its last run is not the last one).
  [[nodiscard]] bool HoldsAtRangeEnd() const { return m_hold; }
  // Stops stepping until Release(): nextStep becomes kNone, Held() true, and Release resumes at `resume`.
  void HoldAt(StepCode resume);
  // Release() has ended a hold or a range: the derived analysis lifts its own limits.
  virtual void OnReleased() {}
  // Moves this analysis to `later`'s last run, once the derived part has taken its results.
  void TakeRunPosition(const Analysis& later) { m_sweep.MoveTo(later.m_sweep.RunNumber()); }
  // The first step of a run.
  [[nodiscard]] virtual StepCode FirstStepOfRun() const { return StepCode::MSG_ITERATE; }
  // What Start does after the header: the first run by default; an analysis without an operating point sets
  // its first step instead. False when nothing could start.
  virtual bool BeginStepping() { return StartRun(); }
  // After a run has started, before its log lines: the analysis' status line.
  virtual void OnRunStarted() {}
  // MSG_RESUMED: a paused run continues.
  virtual void OnResumed() {}
  // An operating-point iteration failed; by default the message, the failure and the close request.
  virtual void OnIterationFailure(IterationResult result);

  // The run start: false when all runs are done or a pause was requested; otherwise the next run's fraction,
  // temperature and completion step go to the equations, they are reset, nextStep becomes the first step of
  // the run, and the run's log lines are written.
  bool StartRun();
  // Message 65 or 66, the failure recorded, nextStep := kNone, then Close().
  void Fail(AnalysisFailure failure);
  // As Fail, for a solve outside the operating point that stalled on `failureNode`.
  void Fail(AnalysisFailure failure, int failureNode);
  // Makes the current run the last one (a sweep that ends early).
  void FinishAfterThisRun() { m_sweep.FinishAfterThisRun(); }
  // At the store limit: whether to discard the earliest records and go on. Message 79 asks the first time;
  // its answer holds for the rest of the analysis.
  [[nodiscard]] bool DiscardEarliestAtStoreLimit();

  void SetStatusSuffix(std::string suffix) { m_statusSuffix = std::move(suffix); }
  void SetSavedStep(StepCode step) { m_savedStep = step; }
  // Sets the percentage and tells the host when it changed.
  void SetProgress(int percent);
  // Whether a finished analysis frees its circuit and equations (see SetKeepCircuitsUntilDestroyed).
  [[nodiscard]] static bool ReleasesWhenFinished();
  // Frees the flattened circuit (the equation object that uses it must be gone first), unless circuits are kept
  // until the destructor.
  void ReleaseFlat() {
    if (ReleasesWhenFinished()) m_flat.reset();
  }
  [[nodiscard]] circuit::Netlist& FlatNetlist() { return *m_flat; }
  [[nodiscard]] AnalysisHost& Host() { return m_host; }

 private:
  void SetRunning(bool running);

  std::string m_title;
  std::string m_statusSuffix;
  StepCode m_nextStep = StepCode::kNone;
  StepCode m_savedStep = StepCode::kNone;
  bool m_running = false;
  bool m_pauseRequested = false;
  bool m_started = false;
  bool m_inStep = false;
  bool m_closed = false;
  bool m_closeRequested = false;
  AnalysisFailure m_failure = AnalysisFailure::kNone;
  int m_failureNode = 0;
  int m_progressPercent = 100;
  StepCode m_currentStep = StepCode::kNone;
  bool m_hold = false;
  bool m_held = false;
  StepCode m_heldStep = StepCode::kNone;
  bool m_runSeeds = false;
  std::uint32_t m_seed = 0;
  std::uint64_t m_seedStride = 0;
  bool m_writeHeader = true;
  bool m_storeLimitAsked = false;
  bool m_discardEarliest = false;
  AnalysisLog m_log;
  circuit::NetworkSettings m_settings;
  std::vector<std::string> m_nodeNames;
  std::vector<std::string> m_flatNodeNames;
  std::unique_ptr<circuit::Netlist> m_flat;
  int m_nodeCount;
  SweepCounter m_sweep;
  AnalysisHost& m_host;
};

}  // namespace voltrace::analyses
