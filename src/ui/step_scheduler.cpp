#include "ui/step_scheduler.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <deque>

#include "platform/test_hooks.h"

namespace voltrace::ui {

namespace {

// A test holds the steps where it wants to act on a run.
bool HeldByTest() {
  const platform::TestHooks* hooks = platform::ActiveTestHooks();
  return hooks && hooks->mayStep && !hooks->mayStep();
}

}  // namespace

// The schedulers whose slice is due, first come first served: one slice each time the event loop comes round.
class SliceQueue : public QObject {
 public:
  // Owned by the application, so that its timer goes while the event loop still exists.
  static SliceQueue& Instance() {
    static QPointer<SliceQueue> queue;
    if (!queue) queue = new SliceQueue(QCoreApplication::instance());
    return *queue;
  }

  ~SliceQueue() override {
    for (StepScheduler* scheduler : m_due) scheduler->m_queued = false;
  }

  void Add(StepScheduler* scheduler) {
    if (scheduler->m_queued) return;
    scheduler->m_queued = true;
    m_due.push_back(scheduler);
    if (!m_timer.isActive()) m_timer.start(0);
  }

  void Remove(StepScheduler* scheduler) {
    if (!scheduler->m_queued) return;
    scheduler->m_queued = false;
    m_due.erase(std::remove(m_due.begin(), m_due.end(), scheduler), m_due.end());
  }

 private:
  explicit SliceQueue(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SliceQueue::RunNext);
  }

  void RunNext() {
    if (m_due.empty()) return;
    StepScheduler* next = m_due.front();
    m_due.pop_front();
    next->m_queued = false;
    // Armed before the slice, so that a nested event loop inside one window's step still serves the others.
    if (!m_due.empty()) m_timer.start(0);
    next->Fire();
  }

  QTimer m_timer;
  std::deque<StepScheduler*> m_due;
};

StepScheduler::StepScheduler(QObject* parent, std::function<bool()> hasStep, std::function<void()> runStep,
                             std::function<void()> finished, std::function<void()> sliceDone)
    : QObject(parent),
      m_hasStep(std::move(hasStep)),
      m_runStep(std::move(runStep)),
      m_finished(std::move(finished)),
      m_sliceDone(std::move(sliceDone)) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, [this] { SliceQueue::Instance().Add(this); });
}

StepScheduler::~StepScheduler() { Stop(); }

void StepScheduler::Arm(int milliseconds) {
  if (m_inStep) return;
  if (milliseconds > 0) {
    SliceQueue::Instance().Remove(this);
    m_timer.start(milliseconds);
    return;
  }
  m_timer.stop();
  SliceQueue::Instance().Add(this);
}

void StepScheduler::Stop() {
  Disarm();
  m_sliceDonePending = false;
}

void StepScheduler::Disarm() {
  m_timer.stop();
  if (m_queued) SliceQueue::Instance().Remove(this);
}

void StepScheduler::Fire() {
  Disarm();
  if (m_sliceDonePending) {
    m_sliceDonePending = false;
    Arm(m_slowed ? kYieldMilliseconds : 0);
    m_sliceDone();
    FinishIfStopped();
    return;
  }
  if (!m_hasStep()) {
    m_finished();
    return;
  }
  if (HeldByTest()) {
    Arm(kHeldPollMilliseconds);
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
  if (m_sliceDone && m_hasStep()) {
    // The slice handler (a redraw of many points) gets a turn of its own, so that its time and the slice's do
    // not add up before the event loop looks at its input again.
    m_sliceDonePending = true;
    Arm(0);
    return;
  }
  Arm(m_slowed ? kYieldMilliseconds : 0);
  if (m_sliceDone) m_sliceDone();
  FinishIfStopped();
}

void StepScheduler::FinishIfStopped() {
  // The analysis stopped: the window finishes now, so that nothing in the event loop sees a stopped analysis
  // whose window has not caught up (its final picture not drawn yet). A slice handler that stopped the
  // scheduler has taken the window away.
  if (Armed() && !m_hasStep()) {
    Stop();
    m_finished();
  }
}

}  // namespace voltrace::ui
