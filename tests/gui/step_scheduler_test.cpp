// The time-sliced scheduler of the analysis windows: however many analyses run, the event loop gets its turn
// between any two slices, and a slice handler waits for a turn of its own unless the analysis stopped.
#include <QObject>
#include <QTest>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui_session.h"
#include "platform/test_hooks.h"
#include "ui/step_scheduler.h"

namespace ui = voltrace::ui;
namespace platform = voltrace::platform;

namespace {

using voltrace::gui_test::kWaitMs;

// An analysis of `steps` steps that writes what happens into a shared log.
struct FakeAnalysis {
  FakeAnalysis(QObject* parent, char letter, int steps, std::string& log)
      : name(letter),
        left(steps),
        scheduler(
            parent, [this] { return left > 0; },
            [this, &log] {
              --left;
              log += name;
              if (onStep) onStep();
            },
            [this, &log] {
              finished = true;
              log += '.';
            },
            [this, &log] {
              log += '|';
              if (onSliceDone) onSliceDone();
            }) {}

  char name;
  int left;
  bool finished = false;
  std::function<void()> onStep;
  std::function<void()> onSliceDone;
  ui::StepScheduler scheduler;
};

}  // namespace

class StepSchedulerTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void eventLoopRunsBetweenAnyTwoSlices();
  void sliceHandlerTakesATurnOfItsOwnUnlessTheAnalysisStopped();

 private:
  platform::TestHooks m_hooks;
  // Each slice ends after one step: a step that leaves more to do holds the next, until the scheduler asks
  // anew at its next turn.
  bool m_stepped = false;
};

void StepSchedulerTest::init() {
  m_hooks = {};
  m_stepped = false;
  m_hooks.mayStep = [this] { return !std::exchange(m_stepped, false); };
  platform::InstallTestHooks(&m_hooks);
}

void StepSchedulerTest::cleanup() { platform::InstallTestHooks(nullptr); }

void StepSchedulerTest::eventLoopRunsBetweenAnyTwoSlices() {
  // Each step makes a queued call, as input that arrives during a slice; it must have been delivered before
  // any window takes its next step.
  std::string log;
  QObject owner;
  int posted = 0;
  int delivered = 0;
  int stepsWithCallWaiting = 0;
  FakeAnalysis a(&owner, 'a', 5, log);
  FakeAnalysis b(&owner, 'b', 5, log);
  FakeAnalysis c(&owner, 'c', 5, log);
  for (FakeAnalysis* analysis : {&a, &b, &c}) {
    analysis->onStep = [&, analysis] {
      m_stepped = analysis->left > 0;
      if (delivered != posted) ++stepsWithCallWaiting;
      ++posted;
      QMetaObject::invokeMethod(&owner, [&delivered] { ++delivered; }, Qt::QueuedConnection);
    };
    analysis->scheduler.Arm(0);
  }
  QTRY_VERIFY_WITH_TIMEOUT(a.finished && b.finished && c.finished, kWaitMs);
  QCOMPARE(stepsWithCallWaiting, 0);
  // The windows take turns.
  std::string steps;
  for (const char k : log) {
    if (k >= 'a' && k <= 'c') steps += k;
  }
  QCOMPARE(QString::fromStdString(steps), QString("abcabcabcabcabc"));
}

void StepSchedulerTest::sliceHandlerTakesATurnOfItsOwnUnlessTheAnalysisStopped() {
  std::string log;
  QObject owner;
  FakeAnalysis a(&owner, 'a', 2, log);
  a.onStep = [&] {
    m_stepped = a.left > 0;
    QMetaObject::invokeMethod(&owner, [&log] { log += '!'; }, Qt::QueuedConnection);
  };
  a.scheduler.Arm(0);
  QTRY_VERIFY_WITH_TIMEOUT(a.finished, kWaitMs);
  // The first slice's handler comes after the event loop has had its turn; the last slice's handler and the
  // finish follow its step at once.
  QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(log), QString("a!|a|.!"), kWaitMs);
  QVERIFY(!a.scheduler.Armed());
}

QTEST_MAIN(StepSchedulerTest)
#include "step_scheduler_test.moc"
