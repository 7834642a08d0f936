#include "ui/step_scheduler.h"

namespace voltrace::ui {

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
  QElapsedTimer slice;
  slice.start();
  m_inStep = true;
  do {
    m_runStep();
    ++m_stepsRun;
  } while (m_hasStep() && slice.elapsed() < kSliceMilliseconds);
  m_inStep = false;
  m_timer.start(m_slowed ? kYieldMilliseconds : 0);
  if (m_sliceDone) m_sliceDone();
}

}  // namespace voltrace::ui
