// How quickly the desktop program's event loop answers an automation client while analyses compute: a
// 300-section RC ladder runs a transient of 200 000 steps, an impedance response and a DC quiescent table at
// once, and a client thread times "EXECUTE [Wait]" round trips over the automation socket (each answered
// BUSY at once by the server, so the time is the wait for the event loop). Idle round trips are timed first.
//
//   QT_QPA_PLATFORM=offscreen responsiveness_benchmark [SECTIONS [STEPS]]
// Prints the median, 95th percentile and worst round trip, idle and loaded, in milliseconds, and how long the
// program stayed busy (the three analyses' time together, which the scheduling must not lengthen).
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "circuit/host.h"
#include "platform/automation_server.h"
#include "platform/test_hooks.h"
#include "ui/command_numbers.h"
#include "ui/graph_window.h"

namespace {

using Clock = std::chrono::steady_clock;
// How long the client waits for the analyses to make the program busy.
constexpr std::chrono::seconds kBusyWait{10};
namespace command = voltrace::ui::command;

// R 1k and C 1n a section, driven by a 1 kHz sine (the impedance response needs one); the transient's step
// gives `steps` time points.
std::string Ladder(int sections, int steps) {
  std::string text = "VGen\tV1\t0\tn0\t1\tSine\t1k\n";
  for (int i = 1; i <= sections; ++i) {
    text += "Resistor\tR" + std::to_string(i) + "\tn" + std::to_string(i - 1) + "\tn" + std::to_string(i) + "\t1k\n";
    text += "Capacitor\tC" + std::to_string(i) + "\tn" + std::to_string(i) + "\t0\t1n\n";
  }
  text += ".TIME\t0\t" + std::to_string(steps) + "n\t1n\n";
  text += ".FREQ\t10\t1M\t1k\t200\n";
  text += ".PROBE\tV(n1,0)\tV(n" + std::to_string(sections) + ",0)\n";
  return text;
}

class Client {
 public:
  explicit Client(const std::string& path) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~Client() {
    if (m_fd >= 0) ::close(m_fd);
  }
  [[nodiscard]] bool Connected() const { return m_fd >= 0; }
  // The server's answer to `line`, notices skipped; empty when the connection failed.
  std::string Transact(const std::string& line) {
    const std::string sent = line + "\n";
    if (::write(m_fd, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return {};
    for (;;) {
      const std::string answer = ReadLine();
      if (answer.rfind("NOTIFY ", 0) != 0) return answer;
    }
  }

 private:
  std::string ReadLine() {
    for (;;) {
      const std::size_t end = m_pending.find('\n');
      if (end != std::string::npos) {
        std::string line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return line;
      }
      char buffer[4096];
      const ssize_t got = ::read(m_fd, buffer, sizeof(buffer));
      if (got <= 0) return {};
      m_pending.append(buffer, static_cast<std::size_t>(got));
    }
  }

  int m_fd = -1;
  std::string m_pending;
};

struct Percentiles {
  double median = 0, p95 = 0, worst = 0;
  std::size_t count = 0;
};

Percentiles Summarise(std::vector<double> samples) {
  Percentiles result;
  if (samples.empty()) return result;
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) { return samples[static_cast<std::size_t>(q * double(samples.size() - 1) + 0.5)]; };
  result.median = at(0.5);
  result.p95 = at(0.95);
  result.worst = samples.back();
  result.count = samples.size();
  return result;
}

double TimedRoundTrip(Client& client, std::string& answer) {
  const Clock::time_point start = Clock::now();
  answer = client.Transact("EXECUTE [Wait]");
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int sections = argc > 1 ? std::atoi(argv[1]) : 300;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 200000;
  QApplication application(argc, argv);
  QTemporaryDir work;
  QDir::setCurrent(work.path());
  qputenv("VOLTRACE_CONFIG_DIR", (work.path() + QStringLiteral("/config")).toLocal8Bit());

  // No user sits at the offscreen screen: message boxes take their first button and the About box is not
  // waited out. The boxes shown are reported.
  voltrace::platform::TestHooks hooks;
  voltrace::platform::InstallTestHooks(&hooks);
  voltrace::app::MainWindow window;
  window.resize(1000, 700);
  window.show();
  std::atomic<bool> failed = false;
  std::vector<double> idle;
  std::vector<double> loaded;
  // From the first BUSY answer to the last: how long the three analyses took together.
  double loadedSeconds = 0;
  std::atomic<bool> loadStarted = false;
  std::atomic<bool> clientDone = false;

  const auto startLoad = [&] {
    window.Editor()->TextControl()->setPlainText(QString::fromStdString(Ladder(sections, steps)));
    for (const int analysis : {command::kTransient, command::kImpedanceResponse, command::kDcQuiescent}) {
      if (!window.RunCommand(analysis)) {
        std::fprintf(stderr, "analysis %d did not start\n", analysis);
        failed = true;
      }
    }
    loadStarted = true;
  };

  std::thread client;
  QTimer startup;
  QObject::connect(&startup, &QTimer::timeout, &window, [&] {
    if (!window.StartupDone() || client.joinable()) return;
    startup.stop();
    const std::string path = window.Automation()->SocketPath().string();
    client = std::thread([&, path] {
      std::string answer;
      {
        Client connection(path);
        if (!connection.Connected() || connection.Transact("CONNECT Simulation") != "OK") {
          failed = true;
          clientDone = true;
          return;
        }
        for (int k = 0; k < 100; ++k) idle.push_back(TimedRoundTrip(connection, answer));
        // Ended by DISCONNECT rather than by closing the socket: a close the program has not seen yet when the
        // load starts would leave the user's commands locked.
        if (connection.Transact("DISCONNECT") != "OK") {
          failed = true;
          clientDone = true;
          return;
        }
      }
      // The analyses are started as the user would, with no client connected (a connected client locks the
      // user's commands out), and the client connects again once they run.
      QMetaObject::invokeMethod(&window, startLoad, Qt::QueuedConnection);
      while (!loadStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Client connection(path);
      if (!connection.Connected() || connection.Transact("CONNECT Simulation") != "OK") {
        failed = true;
        clientDone = true;
        return;
      }
      // Round trips every 10 ms while any analysis still runs: the answer is BUSY from the moment the first
      // analysis window has started until the last one has stopped.
      bool busy = false;
      const Clock::time_point connected = Clock::now();
      Clock::time_point firstBusy;
      for (;;) {
        const double ms = TimedRoundTrip(connection, answer);
        if (answer == "BUSY") {
          if (!busy) firstBusy = Clock::now();
          busy = true;
          loaded.push_back(ms);
        } else if (busy || answer != "ACK") {
          if (busy) loadedSeconds = std::chrono::duration<double>(Clock::now() - firstBusy).count();
          break;
        } else if (Clock::now() - connected > kBusyWait) {
          // The analyses ended (or never ran) before the client saw them: nothing was measured.
          std::fprintf(stderr, "the analyses never made the program busy\n");
          failed = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      clientDone = true;
    });
  });
  startup.start(10);
  // With a client connected, a finished analysis window is shown maximized and would hide the others: the
  // windows are tiled again, so that the plots still computing are painted as a user watching them sees them.
  QTimer tile;
  QObject::connect(&tile, &QTimer::timeout, &window, [&] {
    const QList<QMdiSubWindow*> windows = window.MdiArea()->subWindowList();
    if (std::any_of(windows.begin(), windows.end(), [](const QMdiSubWindow* sub) { return sub->isMaximized(); })) {
      for (QMdiSubWindow* sub : windows) sub->showNormal();
      window.MdiArea()->tileSubWindows();
    }
  });
  tile.start(50);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // exit, not quit: quit would ask the windows to close first.
    if (clientDone) QCoreApplication::exit(0);
  });
  poll.start(50);
  application.exec();
  if (client.joinable()) client.join();
  for (const voltrace::platform::ShownBox& shown : hooks.boxes) {
    std::fprintf(stderr, "box %d: %s\n", shown.stringNumber, shown.text.c_str());
  }
  if (failed) {
    std::fprintf(stderr, "the benchmark could not drive the program\n");
    return 1;
  }
  const Percentiles quiet = Summarise(idle);
  const Percentiles busy = Summarise(loaded);
  std::printf("ladder of %d sections, transient of %d steps, impedance response and DC table at once\n", sections,
              steps);
  std::printf("%-7s %6s %9s %9s %9s\n", "", "trips", "median", "p95", "worst");
  std::printf("%-7s %6zu %9.2f %9.2f %9.2f ms\n", "idle", quiet.count, quiet.median, quiet.p95, quiet.worst);
  std::printf("%-7s %6zu %9.2f %9.2f %9.2f ms\n", "loaded", busy.count, busy.median, busy.p95, busy.worst);
  std::printf("busy for %.2f s\n", loadedSeconds);
  std::fflush(stdout);
  // Shut-down asks whether to keep the typed circuit: no.
  hooks.answerBox = [](const voltrace::platform::ShownBox& shown) {
    return shown.stringNumber == 0 ? voltrace::circuit::box::kPressedNo : voltrace::circuit::box::kPressedOk;
  };
  window.close();
  return 0;
}
