// The time-sliced scheduler of an analysis window. A single-shot timer runs steps of the analysis for about
// 10 ms and then returns to the event loop, re-armed at once, so an analysis runs at full speed while input,
// painting and other windows' analyses still get their turn between slices. The timer is re-armed only when
// the slice has returned, so a message box shown inside a step (which runs a nested event loop) can never
// start this window's next step inside it. A slice in which the analysis stops ends with the finished
// handler. The GUI tests can hold the steps (TestHooks::mayStep).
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

  // Arms the timer (a no-op while a step is running: the slice re-arms when it returns).
  void Arm(int milliseconds = 0);
  void Stop();
  // Slices re-arm with the yield interval instead of at once (a window that must not take the processor).
  void SetSlowed(bool slowed) { m_slowed = slowed; }
  [[nodiscard]] bool InStep() const { return m_inStep; }
  [[nodiscard]] bool Armed() const { return m_timer.isActive(); }
  [[nodiscard]] long long StepsRun() const { return m_stepsRun; }

 private:
  void Fire();

  QTimer m_timer;
  std::function<bool()> m_hasStep;
  std::function<void()> m_runStep;
  std::function<void()> m_finished;
  std::function<void()> m_sliceDone;
  bool m_inStep = false;
  bool m_slowed = false;
  long long m_stepsRun = 0;
};

}  // namespace voltrace::ui
