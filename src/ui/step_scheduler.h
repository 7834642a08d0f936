// The time-sliced scheduler of an analysis window. A slice runs steps of the analysis for about 10 ms and then
// returns to the event loop, so an analysis runs at full speed while input, painting, the automation socket
// and other windows' analyses still get their turn between slices. The schedulers whose next slice is due
// wait in one queue served by one zero timer, a slice each time round, so however many analyses run, the event
// loop looks at its input between any two slices (a timer of each window's own would let every window run a
// slice in the same pass, and the wait for input would grow with the number of windows). A scheduler is queued
// again only when its slice has returned, so a message box shown inside a step (which runs a nested event
// loop) can never start this window's next step inside it; other windows' slices go on meanwhile. The slice
// handler runs in the turn after its slice, or at once, followed by the finished handler, when the analysis
// stopped in the slice. The GUI tests can hold the steps (TestHooks::mayStep).
//
// Usage:
//   StepScheduler scheduler(window, [&] { return analysis.NextStep() != kNone; }, [&] { analysis.Step(); },
//                           [&] { OnFinished(); }, [&] { OnSlice(); });
//   scheduler.Arm(kSetUpInterval);
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace voltrace::ui {

class SliceQueue;

class StepScheduler : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSliceMilliseconds = 10;
  // The interval of the set-up arm and of a slowed window.
  static constexpr int kYieldMilliseconds = 330;
  // How often a scheduler held by the test hooks looks again.
  static constexpr int kHeldPollMilliseconds = 10;

  StepScheduler(QObject* parent, std::function<bool()> hasStep, std::function<void()> runStep,
                std::function<void()> finished, std::function<void()> sliceDone);
  ~StepScheduler() override;

  // Queues the next slice after `milliseconds` (a no-op while a step is running: the slice re-arms when it
  // returns).
  void Arm(int milliseconds = 0);
  // Stops stepping; a slice handler still due is dropped.
  void Stop();
  // Slices re-arm with the yield interval instead of at once (a window that must not take the processor).
  void SetSlowed(bool slowed) { m_slowed = slowed; }
  [[nodiscard]] bool InStep() const { return m_inStep; }
  [[nodiscard]] bool Armed() const { return m_timer.isActive() || m_queued; }
  [[nodiscard]] long long StepsRun() const { return m_stepsRun; }

 private:
  friend class SliceQueue;

  void Fire();
  void Disarm();
  void FinishIfStopped();

  // The delay of an arm with a wait; at its end the scheduler joins the queue.
  QTimer m_timer;
  std::function<bool()> m_hasStep;
  std::function<void()> m_runStep;
  std::function<void()> m_finished;
  std::function<void()> m_sliceDone;
  bool m_inStep = false;
  bool m_queued = false;
  bool m_sliceDonePending = false;
  bool m_slowed = false;
  long long m_stepsRun = 0;
};

}  // namespace voltrace::ui
