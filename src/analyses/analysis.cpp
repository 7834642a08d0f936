/*
 * Runs an analysis as a chain of small steps: Start arms the first run, Step dispatches whatever
 * m_nextStep names, and StartRun loads the sweep's next values into the equations. A next step of
 * kNone stands for finished, failed, paused and held alike; the flags beside it tell these apart.
 * A failure passes through Fail into Close, after which neither Start nor Resume works. The host
 * hears of changes in running state and progress, not of repeated values.
 */
#include "analyses/analysis.h"

#include <atomic>
#include <cstdio>

#include "analyses/log_format.h"
#include "circuit/string_table.h"
#include "numeric/random_uniform.h"

namespace voltrace::analyses {

namespace {

// Set once, before any analysis exists; the worker threads of a parallel sweep only read it.
std::atomic<bool> gKeepCircuits{false};

}  // namespace

// Relaxed order is enough because no other data is published through this flag.
void Analysis::SetKeepCircuitsUntilDestroyed(bool keep) { gKeepCircuits.store(keep, std::memory_order_relaxed); }

bool Analysis::ReleasesWhenFinished() { return !gKeepCircuits.load(std::memory_order_relaxed); }

// 5 gives "  5 %" and 100 gives "100 %"; 16 bytes hold even the longest int.
std::string ProgressStatusSuffix(int percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d %%", percent);
  return text;
}

// Members are initialised in the order the class declares them. m_log comes before m_settings, so
// it reads the log option before the settings are moved out of `setup`; m_sweep comes after
// m_settings and m_flat, which it uses. Reordering the declarations would break this. Without a
// flattened circuit the reference temperature is 27.
Analysis::Analysis(int titleString, AnalysisSetup setup, AnalysisHost& host)
    : m_title(circuit::Text(titleString)),
      m_log(setup.settings.options.LogFile()),
      m_settings(std::move(setup.settings)),
      m_nodeNames(std::move(setup.nodeNames)),
      m_flatNodeNames(std::move(setup.flatNodeNames)),
      m_flat(std::move(setup.flat)),
      m_nodeCount(setup.nodeCount),
      m_sweep(m_settings, m_flat ? m_flat->ReferenceTemperature() : Extended{27}),
      m_host(host) {}

Analysis::~Analysis() = default;

int Analysis::ReferenceNode() const { return m_settings.probes[0].refNode; }

std::string Analysis::ReferenceNodeName() const { return std::string(NodeNameAt(m_nodeNames, ReferenceNode())); }

// The flat names are stored apart from the circuit, so this still works after ReleaseFlat.
std::string Analysis::FailureNodeName() const {
  if (m_failure != AnalysisFailure::kSingular) return {};
  return std::string(NodeNameAt(m_flatNodeNames, m_failureNode));
}

void Analysis::SetRunning(bool running) {
  if (m_running == running) return;
  m_running = running;
  m_host.RunStateChanged(*this, running);
}

// The percentage starts at 100, so a first report of 100 does not reach the host.
void Analysis::SetProgress(int percent) {
  if (percent == m_progressPercent) return;
  m_progressPercent = percent;
  m_host.ProgressChanged(*this, percent);
}

bool Analysis::DiscardEarliestAtStoreLimit() {
  if (!m_storeLimitAsked) {
    // Set before the box opens: a nested call then gets the default false instead of a second box.
    m_storeLimitAsked = true;
    m_discardEarliest = circuit::ShowMessage(m_host, circuit::StringId<79>(),
                                             circuit::box::kYesNo | circuit::box::kIconExclamation) ==
                        circuit::box::kPressedYes;
  }
  return m_discardEarliest;
}

bool Analysis::Start() {
  if (m_started || m_closed) return false;
  m_started = true;
  if (m_log.LoggingOn() && m_writeHeader) WriteHeader();
  SetRunning(true);
  if (!BeginStepping()) {
    SetRunning(false);
    return false;
  }
  return true;
}

bool Analysis::StartRun() {
  // The end of a held range returns true although no run was started, so the caller does not take
  // the sweep for finished. The step now running is the one to resume, and after Release it calls
  // in here again.
  if (m_hold && !m_sweep.HasNextRun() && !m_sweep.FinishedEarly() && !m_pauseRequested) {
    HoldAt(m_currentStep);
    return true;
  }
  if (!m_sweep.HasNextRun() || m_pauseRequested) return false;
  DCSystem* equations = OperatingPoint();
  if (!equations) return false;
  // Must come first: the run number, fraction and temperature read below belong to the run it
  // moves to.
  m_sweep.Advance();
  if (m_runSeeds) {
    // With a stride of 1000, run 1 skips nothing and run 3 skips 2000 draws. The 64-bit type keeps
    // the product from overflowing int.
    const auto earlier = static_cast<std::uint64_t>(m_sweep.RunNumber() - 1);
    numeric::ResetRandomSequence(numeric::SeedAfter(m_seed, m_seedStride * earlier));
  }
  if (const std::optional<Extended> fraction = m_sweep.SweepFraction()) equations->SetSweepFraction(*fraction);
  if (const std::optional<Extended> temperature = m_sweep.Temperature()) {
    equations->SetAnalysisTemperature(*temperature);
  }
  equations->SetCompletionStep(CompletionStep());
  ResetEquations();
  SetNextStep(FirstStepOfRun());
  OnRunStarted();
  // The temperature is read back from the equations, so a run without one of its own logs the
  // value in force.
  WriteRunLines(m_log, m_sweep.RunCount(), m_sweep.RunIndex(), equations->GetAnalysisTemperature());
  return true;
}

void Analysis::LimitRuns(int first, int last, bool hold) {
  m_sweep.LimitRuns(first, last);
  m_hold = hold;
}

void Analysis::HoldAt(StepCode resume) {
  m_held = true;
  m_heldStep = resume;
  SetNextStep(StepCode::kNone);
}

// Called before the range end is reached, this just moves the limit and the run goes on; a held
// analysis gets its stored step back.
void Analysis::Release(int last) {
  m_sweep.LimitRuns(m_sweep.FirstRun(), last);
  m_hold = false;
  OnReleased();
  if (!m_held) return;
  m_held = false;
  SetNextStep(m_heldStep);
  SetRunning(true);
}

void Analysis::SetRunSeeds(std::uint32_t seed, std::uint64_t stride) {
  m_runSeeds = true;
  m_seed = seed;
  m_seedStride = stride;
}

bool Analysis::AppendRuns(Analysis&) { return false; }

// If this analysis holds after run 4, `later` must start at run 5 and have reached at least that
// run.
bool Analysis::RunsFollowOn(const Analysis& later) const {
  return m_held && later.m_held && later.m_failure == AnalysisFailure::kNone &&
         later.m_sweep.FirstRun() == m_sweep.RunNumber() + 1 && later.m_sweep.RunNumber() >= later.m_sweep.FirstRun();
}

void Analysis::ResetEquations() {
  if (DCSystem* equations = OperatingPoint()) equations->Reset();
}

void Analysis::Step() {
  if (m_inStep || m_nextStep == StepCode::kNone) return;
  m_inStep = true;
  // Kept for StartRun, which may hold at this step. m_nextStep itself is not cleared, so an
  // iteration that sets no other step is repeated by the next call.
  m_currentStep = m_nextStep;
  switch (const StepCode step = m_nextStep) {
    case StepCode::MSG_ITERATE: {
      DCSystem* equations = OperatingPoint();
      // Equations already released count as singular, and Fail then reports node 0.
      const IterationResult result = equations ? equations->Iterate() : IterationResult::kSingular;
      if (result != IterationResult::kContinue) OnIterationFailure(result);
      break;
    }
    case StepCode::MSG_CLOSE_ANALYSIS:
      m_closeRequested = true;
      m_nextStep = StepCode::kNone;
      break;
    default:
      RunStep(step);
      break;
  }
  // Cleared before the host is told, so that a handler which resumes or releases the analysis can
  // step it at once.
  m_inStep = false;
  if (m_nextStep == StepCode::kNone) SetRunning(false);
}

void Analysis::OnIterationFailure(IterationResult result) {
  Fail(result == IterationResult::kSingular ? AnalysisFailure::kSingular : AnalysisFailure::kNoConvergence);
}

void Analysis::Fail(AnalysisFailure failure) {
  const DCSystem* equations = OperatingPoint();
  Fail(failure, failure == AnalysisFailure::kSingular && equations ? equations->LastSolve().row : 0);
}

void Analysis::Fail(AnalysisFailure failure, int failureNode) {
  // Recorded before the message appears, so the host can already query the failure while the box
  // is open.
  m_failure = failure;
  if (failure == AnalysisFailure::kSingular) m_failureNode = failureNode;
  const int message = failure == AnalysisFailure::kSingular ? circuit::StringId<65>() : circuit::StringId<66>();
  circuit::ShowMessage(m_host, message, circuit::box::kOk | circuit::box::kIconExclamation);
  m_nextStep = StepCode::kNone;
  m_closeRequested = true;
  Close();
}

void Analysis::Pause() {
  if (m_running) m_pauseRequested = true;
}

// Needs a step stored through SetSavedStep; without one the pause request is still dropped, but
// the result is false.
bool Analysis::Resume() {
  if (!m_pauseRequested || m_running || m_closed) return false;
  m_pauseRequested = false;
  m_nextStep = m_savedStep;
  m_savedStep = StepCode::kNone;
  if (m_nextStep == StepCode::kNone) return false;
  SetRunning(true);
  OnResumed();
  return true;
}

void Analysis::Close() {
  if (m_closed) return;
  // Set first, so a host that calls Close again from RunStateChanged returns at once.
  m_closed = true;
  m_log.Close(circuit::StringId<88>());
  m_nextStep = StepCode::kNone;
  m_savedStep = StepCode::kNone;
  SetRunning(false);
}

}  // namespace voltrace::analyses
