#include "ui/step_scheduler.h"

#include "platform/test_hooks.h"

namespace voltrace::ui {

namespace {

// A test holds the steps where it wants to act on a run.
bool HeldByTest() {
  const platform::TestHooks* hooks = platform::ActiveTestHooks();
  return hooks && hooks->mayStep && !hooks->mayStep();
}

}  // namespace

StepScheduler::StepScheduler(QObject* parent, std::function<bool()> hasStep, std::function<void()> runStep,
                             std::function<void()> finished, std::function<void()> sliceDone)
    : QObject(parent),
      m_hasStep(std::move(hasStep)),
      m_runStep(std::move(runStep)),
      m_finished(std::move(finished)),
      m_sliceDone(std::move(sliceDone)) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &StepScheduler::Fire);
}

void StepScheduler::Arm(int milliseconds) {
  if (m_inStep) return;
  m_timer.start(milliseconds);
}

void StepScheduler::Stop() { m_timer.stop(); }

void StepScheduler::Fire() {
  m_timer.stop();
  if (!m_hasStep()) {
    m_finished();
    return;
  }
  if (HeldByTest()) {
    m_timer.start(kHeldPollMilliseconds);
    return;
  }
  QElapsedTimer slice;
  slice.start();
  m_inStep = true;
  do {
    m_runStep();
    ++m_stepsRun;
  } while (m_hasStep() && !HeldByTest() && slice.elapsed() < kSliceMilliseconds);
  m_inStep = false;
  m_timer.start(m_slowed ? kYieldMilliseconds : 0);
  if (m_sliceDone) m_sliceDone();
  // The analysis stopped in this slice: the window finishes now, so that nothing in the event loop sees a
  // stopped analysis whose window has not caught up (its final picture not drawn yet). A slice handler that
  // stopped the timer has taken the window away.
  if (m_timer.isActive() && !m_hasStep()) {
    m_timer.stop();
    m_finished();
  }
}

}  // namespace voltrace::ui
