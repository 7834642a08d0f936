// The automation socket of the desktop program, driven by a client in this process and by voltrace-batch
// remote: commands that load a network and run an analysis, the remote-control lock, one conversation at a
// time, garbage on the line, the busy answer, Copy link and the command line.
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "circuit/string_table.h"
#include "gui_session.h"
#include "platform/automation_server.h"
#include "config/file_lock.h"
#include "platform/test_hooks.h"
#include "ui/command_numbers.h"
#include "ui/dc_quiescent_window.h"
#include "ui/fourier_window.h"
#include "ui/transient_window.h"

using voltrace::app::MainWindow;
namespace box = voltrace::circuit::box;
namespace platform = voltrace::platform;
namespace command = voltrace::ui::command;

namespace {

using voltrace::gui_test::kDivider;

using voltrace::gui_test::kWaitMs;

// The string numbers of the boxes shown, for failure messages.
QByteArray BoxNumbers(const platform::TestHooks& hooks) {
  QByteArray numbers;
  for (const platform::ShownBox& shown : hooks.boxes) numbers += QByteArray::number(shown.stringNumber) + ' ';
  return numbers;
}

// A client in the test's own thread: every wait runs the event loop, so the server answers meanwhile.
class Client {
 public:
  explicit Client(const MainWindow& window) {
    m_socket.connectToServer(QString::fromStdString(window.Automation()->SocketPath().string()));
    m_connected = m_socket.waitForConnected(kWaitMs);
  }

  [[nodiscard]] bool Connected() const { return m_connected; }
  void Write(const QByteArray& bytes) {
    m_socket.write(bytes);
    m_socket.flush();
  }
  // Writes part of a line and lets the server read it before anything more is written: once the bytes are
  // with the kernel, a pass of the event loop hands them to the server's socket.
  bool WritePart(const QByteArray& bytes) {
    Write(bytes);
    if (!QTest::qWaitFor([this] { return m_socket.bytesToWrite() == 0; }, kWaitMs)) return false;
    QCoreApplication::processEvents();
    return true;
  }
  // The next line from the server, notices included; empty when none came.
  QByteArray Line() {
    if (!QTest::qWaitFor([this] { return m_socket.canReadLine(); }, kWaitMs)) return {};
    return m_socket.readLine().chopped(1);
  }
  // The answer to `line`, with the notices before it kept in Notices().
  QByteArray Transact(const QByteArray& line) {
    Write(line + '\n');
    for (;;) {
      QByteArray answer = Line();
      if (!answer.startsWith("NOTIFY ")) return answer;
      m_notices.push_back(answer);
    }
  }
  QByteArray Execute(const QByteArray& command) { return Transact("EXECUTE " + command); }
  // Sends [Wait] until the program is no longer busy.
  bool WaitIdle() {
    return QTest::qWaitFor([this] { return Execute("[Wait]") == "ACK"; }, kWaitMs);
  }
  [[nodiscard]] bool Closed() {
    return QTest::qWaitFor([this] { return m_socket.state() == QLocalSocket::UnconnectedState; }, kWaitMs);
  }
  [[nodiscard]] const std::vector<QByteArray>& Notices() const { return m_notices; }

 private:
  QLocalSocket m_socket;
  bool m_connected = false;
  std::vector<QByteArray> m_notices;
};

}  // namespace

class AutomationTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void commandsLoadANetworkRunDcQuiescentAndReadTheNetlist();
  void remoteLockRefusesTheUsersCommands();
  void oneConversationAtATime();
  void garbageOnTheLineIsSurvived();
  void busyWhileAMessageBoxIsUp();
  void busyWhileAnAnalysisRuns();
  void pokeAndAdviseCarryTheNetlist();
  void fileAndHelpCommandsCompleteTheirArguments();
  void copyLinkPutsTheLinkBlockOnTheClipboard();
  void aStaleSocketIsReplacedALiveOneIsNot();
  void startFailuresSayWhy();
  void unreadAnswersStopTheReadingUntilTheyDrain();
  void commandLineLoadsAndRunsTheSwitches();
  void batchRemoteDrivesTheRunningProgram();

 private:
  // Saves the divider as divider.cmp in the work folder and starts a new circuit.
  void SaveDivider();

  voltrace::gui_test::GuiSession m_session;
};

void AutomationTest::init() { m_session.Begin(); }

void AutomationTest::cleanup() { m_session.End(); }

void AutomationTest::SaveDivider() {
  m_session.TypeNetlist(kDivider);
  const std::string path = (m_session.WorkDir() + QStringLiteral("/divider.cmp")).toStdString();
  m_session.Hooks().chooseFile = [path](int, std::string_view) { return std::optional<std::string>(path); };
  QVERIFY(m_session.Window().RunCommand(command::kSaveAs));
  QVERIFY(std::filesystem::exists(path));
  QVERIFY(m_session.Window().RunCommand(command::kNew));
  QVERIFY(m_session.EditorText().isEmpty());
}

void AutomationTest::commandsLoadANetworkRunDcQuiescentAndReadTheNetlist() {
  SaveDivider();
  MainWindow& window = m_session.Window();
  QVERIFY(window.Automation() && window.Automation()->Listening());
  // Only this user can reach the socket.
  const QFileInfo socket(QString::fromStdString(window.Automation()->SocketPath().string()));
  QVERIFY(socket.exists());
  QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
           QFile::Permissions());
  Client client(window);
  QVERIFY(client.Connected());
  QCOMPARE(client.Transact("QUERY"), QByteArray("PAIR Voltrace Simulation"));
  QCOMPARE(client.Transact("CONNECT simulation"), QByteArray("OK"));
  QVERIFY(window.RemoteConnected());

  // A bare name is completed with the networks path and the network extension.
  QCOMPARE(client.Execute("[Load(divider)]"), QByteArray("ACK"));
  QVERIFY(m_session.EditorText().contains(QStringLiteral("R1")));
  QVERIFY(!window.Lock().IsLocked());
  QCOMPARE(client.Execute("[Load(missing)]"), QByteArray("NACK"));
  QVERIFY2(m_session.Hooks().boxes.empty(), BoxNumbers(m_session.Hooks()).constData());

  QCOMPARE(client.Execute("[dcquiescent] and the rest is ignored"), QByteArray("ACK"));
  QTRY_COMPARE(window.GraphWindows().size(), std::size_t{1});
  QVERIFY(client.WaitIdle());
  auto* dc = qobject_cast<voltrace::ui::DcQuiescentWindow*>(window.GraphWindows().front());
  QVERIFY(dc);
  QVERIFY(!dc->IsRunning());
  std::map<std::string, long double> voltages;
  for (const auto& row : dc->Analysis().Results().runs.front().rows) voltages[row.node] = row.values.front();
  QVERIFY(std::abs(voltages["out"] - 4.0L) < 1e-6L);

  client.Write("REQUEST NetList\n");
  const QByteArray header = client.Line();
  QVERIFY2(header.startsWith("DATA "), header.constData());
  const int length = header.mid(5).toInt();
  // The block and the line end after it, read line by line (the block's lines end in CR LF).
  QByteArray data;
  while (data.size() < length + 1) {
    const QByteArray line = client.Line();
    QVERIFY(!line.isNull());
    data += line + '\n';
  }
  QCOMPARE(data.size(), length + 1);
  QVERIFY(data.startsWith("Rem\tA loaded divider\r\n"));
  QVERIFY2(data.contains("Resistor\tR1\tp1:in\tp2:out\tv=10.00k\r\n"), data.constData());
  QVERIFY(data.contains("\r\n.FREQ,"));
  QVERIFY(data.contains("\r\n.TIME,"));
  QVERIFY(data.contains("\r\n.PROBE"));
  QVERIFY(m_session.Screenshot("automation_dc_quiescent"));

  QCOMPARE(client.Transact("DISCONNECT"), QByteArray("OK"));
  QVERIFY(client.Closed());
  QTRY_VERIFY(!window.RemoteConnected());
}

void AutomationTest::remoteLockRefusesTheUsersCommands() {
  m_session.TypeNetlist(kDivider);
  MainWindow& window = m_session.Window();
  const QString text = m_session.EditorText();
  Client client(window);
  QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));

  // The user's menu choice and typing do nothing while the client is connected.
  window.RunCommand(command::kDcQuiescent);
  QTest::keyClick(window.Editor()->TextControl(), Qt::Key_D, Qt::ControlModifier);
  QVERIFY(voltrace::gui_test::DeliverPostedEvents());
  QVERIFY(window.GraphWindows().empty());
  m_session.TypeNetlist("Rem\tmore\n");
  QCOMPARE(m_session.EditorText(), text);
  // A SPICE deck the user would choose is not imported.
  const std::string deck = (std::filesystem::path(m_session.WorkDir().toStdString()) / "deck.cir").string();
  std::ofstream(deck) << "Deck\nR1 a 0 1k\n";
  m_session.Hooks().chooseFile = [deck](int, std::string_view) { return std::optional<std::string>(deck); };
  window.RunCommand(command::kImportSpice);
  QCOMPARE(m_session.EditorText(), text);
  // Nor do a middle-click paste of the selection and a drop.
  QWidget* viewport = window.Editor()->TextControl()->viewport();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection()) {
    clipboard->setText(QStringLiteral("Rem\tpasted\n"), QClipboard::Selection);
    QTest::mouseClick(viewport, Qt::MiddleButton, {}, QPoint(5, 5));
    QCOMPARE(m_session.EditorText(), text);
  }
  {
    QMimeData data;
    data.setText(QStringLiteral("Rem\tdropped\n"));
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  QCOMPARE(m_session.EditorText(), text);

  // The same command from the client runs.
  QCOMPARE(client.Execute("[DCQuiescent]"), QByteArray("ACK"));
  QTRY_COMPARE(window.GraphWindows().size(), std::size_t{1});
  QVERIFY(client.WaitIdle());

  // Set forms go through the toggles with their side effects, whatever the flag was.
  auto& options = window.Document().Network().Settings().options;
  options.Set(voltrace::circuit::NetworkOption::kRealImaginary, true);
  options.Set(voltrace::circuit::NetworkOption::kDbPlot, true);
  QCOMPARE(client.Execute("[SetdBs]"), QByteArray("ACK"));
  QTRY_VERIFY(!options.RealImaginary());
  QVERIFY(options.DbPlot());
  QCOMPARE(client.Execute("[ClearGrid]"), QByteArray("ACK"));
  QTRY_VERIFY(!options.GraphGrid());
  QCOMPARE(client.Execute("[SetExtendible]"), QByteArray("ACK"));
  QVERIFY(options.Extendible());

  client.Write("DISCONNECT\n");
  QVERIFY(client.Closed());
  QTRY_VERIFY(!window.RemoteConnected());
  // The lock ends with the conversation.
  QVERIFY(window.RunCommand(command::kCloseAll));
  QTRY_VERIFY(window.GraphWindows().empty());
}

void AutomationTest::oneConversationAtATime() {
  MainWindow& window = m_session.Window();
  Client first(window);
  QCOMPARE(first.Transact("CONNECT Simulation"), QByteArray("OK"));
  Client second(window);
  QCOMPARE(second.Line(), QByteArray("REFUSED"));
  QVERIFY(second.Closed());
  QCOMPARE(first.Execute("[Wait]"), QByteArray("ACK"));

  // Another topic is refused, and the refused client does not hold the server.
  first.Write("DISCONNECT\n");
  QVERIFY(first.Closed());
  QTRY_VERIFY(!window.RemoteConnected());
  Client wrongTopic(window);
  QCOMPARE(wrongTopic.Transact("QUERY Other"), QByteArray("NONE"));
  QCOMPARE(wrongTopic.Transact("CONNECT Other"), QByteArray("REFUSED"));
  QVERIFY(wrongTopic.Closed());
  Client third(window);
  QCOMPARE(third.Transact("EXECUTE [Wait]"), QByteArray("NACK"));  // not connected yet
  QCOMPARE(third.Transact("CONNECT Simulation"), QByteArray("OK"));
  QVERIFY(window.RemoteConnected());
}

void AutomationTest::garbageOnTheLineIsSurvived() {
  MainWindow& window = m_session.Window();
  {
    Client client(window);
    QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));
    QCOMPARE(client.Transact(QByteArray("\x01\xff\x80\x7f", 4)), QByteArray("NACK"));
    QCOMPARE(client.Transact(QByteArray("EXECUTE \0[Tile]", 15)), QByteArray("NACK"));
    QCOMPARE(client.Execute("[NoSuchCommand]"), QByteArray("NACK"));
    QCOMPARE(client.Execute(""), QByteArray("NACK"));
    QCOMPARE(client.Execute("[Help(-3)]"), QByteArray("NACK"));
    QCOMPARE(client.Transact("REQUEST Other"), QByteArray("NODATA"));
    QCOMPARE(client.Transact("ADVISE Other"), QByteArray("NACK"));
    // An over-long line is answered once and skipped to its end; the next line is read as usual.
    client.Write(QByteArray(5000, 'x'));
    QCOMPARE(client.Line(), QByteArray("NACK"));
    client.Write(QByteArray(3000, 'y') + "\n");
    QCOMPARE(client.Execute("[Wait]"), QByteArray("ACK"));
    client.Write(QByteArray(1 << 22, 'z') + "\n");
    QCOMPARE(client.Line(), QByteArray("NACK"));
    QCOMPARE(client.Execute("[Wait]"), QByteArray("ACK"));
    // A line in pieces.
    QVERIFY(client.WritePart("EXEC"));
    QVERIFY(client.WritePart("UTE [Wa"));
    QCOMPARE(client.Transact("it]"), QByteArray("ACK"));
    // A poke whose length cannot be trusted ends the conversation.
    QCOMPARE(client.Transact("POKE NetList 99999999999999999999"), QByteArray("NACK"));
    QVERIFY(client.Closed());
  }
  QTRY_VERIFY(!window.RemoteConnected());
  {
    // Gone in the middle of a poke and of a line.
    Client client(window);
    QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));
    QVERIFY(client.WritePart("POKE NetList 100\nRem\tonly part"));
  }
  QTRY_VERIFY(!window.RemoteConnected());
  QVERIFY(m_session.EditorText().isEmpty());
  {
    Client client(window);
    QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));
    QVERIFY(client.WritePart("EXECUTE [Ti"));
  }
  QTRY_VERIFY(!window.RemoteConnected());
  Client client(window);
  QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));
  QCOMPARE(client.Execute("[Wait]"), QByteArray("ACK"));
}

void AutomationTest::busyWhileAMessageBoxIsUp() {
  m_session.TypeNetlist(kDivider);
  MainWindow& window = m_session.Window();
  Client client(window);
  QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));
  QByteArray answerWhileUp;
  int busyWhileUp = -1;
  m_session.Hooks().answerBox = [&](const platform::ShownBox&) {
    busyWhileUp = window.BusyCount();
    answerWhileUp = client.Execute("[TidyEditor]");
    return box::kPressedOk;
  };
  // A box through the frame's message-box routine, as any command shows one.
  QTimer::singleShot(0, &window, [&window] {
    voltrace::circuit::ShowMessage(window.Host(), 8, box::kIconExclamation);
  });
  QTRY_COMPARE(m_session.Hooks().boxes.size(), std::size_t{1});
  QVERIFY(busyWhileUp > 0);
  QCOMPARE(answerWhileUp, QByteArray("BUSY"));
  QCOMPARE(window.BusyCount(), 0);
  QCOMPARE(client.Execute("[Wait]"), QByteArray("ACK"));
}

void AutomationTest::busyWhileAnAnalysisRuns() {
  m_session.TypeNetlist(kDivider);
  MainWindow& window = m_session.Window();
  // A transient held at its first step: still running when the next transactions arrive.
  m_session.Hooks().mayStep = [] { return false; };
  Client client(window);
  QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));
  QCOMPARE(client.Execute("[TransientResponse]"), QByteArray("ACK"));
  QTRY_COMPARE(window.GraphWindows().size(), std::size_t{1});
  QVERIFY(window.BusyCount() > 0);
  QCOMPARE(client.Execute("[Wait]"), QByteArray("BUSY"));
  QCOMPARE(client.Execute("[DCQuiescent]"), QByteArray("BUSY"));
  QCOMPARE(client.Execute("garbage while busy"), QByteArray("BUSY"));
  QVERIFY(voltrace::gui_test::DeliverPostedEvents());
  QCOMPARE(window.GraphWindows().size(), std::size_t{1});
  QVERIFY(window.GraphWindows().front()->IsRunning());

  // Closing the analysis window ends it, and with it the busy answer.
  window.GraphWindows().front()->parentWidget()->close();
  QTRY_VERIFY(window.GraphWindows().empty());
  QCOMPARE(window.BusyCount(), 0);
  QCOMPARE(client.Execute("[Wait]"), QByteArray("ACK"));
}

void AutomationTest::pokeAndAdviseCarryTheNetlist() {
  MainWindow& window = m_session.Window();
  Client client(window);
  QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));
  QCOMPARE(client.Transact("REQUEST NetList"), QByteArray("NODATA"));  // an empty editor does not compile
  QCOMPARE(client.Transact("ADVISE netlist"), QByteArray("ACK"));
  QVERIFY(window.Automation()->AdviseActive());
  const QByteArray text = QByteArray(kDivider).replace("\n", "\r\n");
  client.Write("POKE NetList " + QByteArray::number(text.size()) + "\n" + text);
  QCOMPARE(client.Line(), QByteArray("NOTIFY NetList"));
  QByteArray answer = client.Line();
  while (answer == "NOTIFY NetList") answer = client.Line();
  QCOMPARE(answer, QByteArray("ACK"));
  QVERIFY(m_session.EditorText().contains(QStringLiteral("Resistor\tRL\tout\t0\t20k")));
  QCOMPARE(client.Transact("POKE NetList 0"), QByteArray("ACK"));

  QCOMPARE(client.Transact("UNADVISE NetList"), QByteArray("ACK"));
  QVERIFY(!window.Automation()->AdviseActive());
  const std::size_t notices = client.Notices().size();
  client.Write("POKE NetList 4\nRem ");
  QCOMPARE(client.Line(), QByteArray("ACK"));
  QCOMPARE(client.Notices().size(), notices);
  QCOMPARE(client.Execute("[New]"), QByteArray("ACK"));
  QVERIFY(m_session.EditorText().isEmpty());
  QVERIFY2(m_session.Hooks().boxes.empty(), BoxNumbers(m_session.Hooks()).constData());
}

void AutomationTest::fileAndHelpCommandsCompleteTheirArguments() {
  MainWindow& window = m_session.Window();
  const QString work = m_session.WorkDir();
  const auto write = [&work](const char* name, const QByteArray& bytes) {
    QFile file(work + QLatin1Char('/') + QLatin1String(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  write("parts.lst", "Resistor\tR9\ta\t0\t1k\r\n");
  write("wave.log", "0 0\n1 1\n2 0\n3 -1\n4 0\n5 1\n");
  Client client(window);
  QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));

  // The lists path and ".LST" are added to a bare name; an extension on disk in another case is found.
  QCOMPARE(client.Execute("[Import(parts)]"), QByteArray("ACK"));
  QVERIFY(m_session.EditorText().contains(QStringLiteral("R9")));
  QCOMPARE(client.Execute("[Import(absent)]"), QByteArray("NACK"));
  QCOMPARE(client.Execute("[ImportFFT(\"" + work.toLocal8Bit() + "/wave\")]"), QByteArray("ACK"));
  QVERIFY(window.Document().FourierData());
  QCOMPARE(window.Document().FourierData()->points.size(), std::size_t{6});
  QCOMPARE(client.Execute("[ImportFFT()]"), QByteArray("NACK"));

  QCOMPARE(client.Execute("[Help(120)]"), QByteArray("ACK"));
  QTRY_VERIFY(window.Help() && window.Help()->isVisible());
  QCOMPARE(window.Help()->CurrentContext(), 120);
  QVERIFY(window.Help()->CurrentHtml().contains(QStringLiteral("Link")));
  QCOMPARE(client.Execute("[CloseHelp]"), QByteArray("ACK"));
  QTRY_VERIFY(!window.Help() || !window.Help()->isVisible());
  QCOMPARE(client.Execute("[EnterHelpMode]"), QByteArray("ACK"));
  QTRY_VERIFY(window.HelpMode());
  QCOMPARE(client.Execute("[ExitHelpMode]"), QByteArray("ACK"));
  QTRY_VERIFY(!window.HelpMode());
  QVERIFY2(m_session.Hooks().boxes.empty(), BoxNumbers(m_session.Hooks()).constData());
}

void AutomationTest::copyLinkPutsTheLinkBlockOnTheClipboard() {
  MainWindow& window = m_session.Window();
  window.UpdateCommandStates();
  QVERIFY(window.Action(command::kCopyLink)->isEnabled());
  QVERIFY(window.RunCommand(command::kCopyLink));
  const QMimeData* data = QApplication::clipboard()->mimeData();
  QVERIFY(data && data->hasFormat(QStringLiteral("Link")));
  QCOMPARE(data->data(QStringLiteral("Link")), QByteArray("Voltrace\0Simulation\0NetList\0\0", 29));
  QCOMPARE(m_session.Hooks().beeps, 0);

  // The File menu as the user sees it, Copy link enabled.
  QMenu* file = nullptr;
  for (QObject* owner : window.Action(command::kCopyLink)->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(owner)) file = menu;
  }
  QVERIFY(file);
  file->popup(window.mapToGlobal(QPoint(0, 20)));
  QVERIFY(QTest::qWaitForWindowExposed(file));
  QVERIFY(file->grab().save(QStringLiteral(VOLTRACE_SCREENSHOT_DIR "/automation_copy_link_menu.png")));
  file->hide();

  // Without a listening server there is nothing to link to.
  window.Automation()->Stop();
  window.UpdateCommandStates();
  QVERIFY(!window.Action(command::kCopyLink)->isEnabled());
}

void AutomationTest::aStaleSocketIsReplacedALiveOneIsNot() {
  const std::string path = m_session.Window().Automation()->SocketPath().string();
  // A second program on the same socket: message 188, and it runs without automation.
  {
    MainWindow second;
    QCOMPARE(BoxNumbers(m_session.Hooks()), QByteArray("188 "));
    const std::string& text = m_session.Hooks().boxes[0].text;
    QVERIFY2(text.find("automation server could not start") != std::string::npos, text.c_str());
    QVERIFY2(text.find("already answers at " + path) != std::string::npos, text.c_str());
    QVERIFY(!second.Automation()->Listening());
    second.UpdateCommandStates();
    QVERIFY(!second.Action(command::kCopyLink)->isEnabled());
  }
  m_session.Hooks().boxes.clear();
  {
    Client client(m_session.Window());
    QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));
  }

  // A socket left by a program that ended without closing it.
  m_session.CloseWindow();
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  QCOMPARE(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);
  QVERIFY(std::filesystem::exists(path));
  m_session.StartWindow();
  QVERIFY(m_session.Window().Automation()->Listening());
  {
    Client client(m_session.Window());
    QCOMPARE(client.Transact("CONNECT Simulation"), QByteArray("OK"));
  }
  QVERIFY2(m_session.Hooks().boxes.empty(), BoxNumbers(m_session.Hooks()).constData());

  // Someone's file at the socket's path is neither deleted nor listened over; the user is told where it is.
  m_session.CloseWindow();
  std::filesystem::remove(path);
  {
    std::ofstream file(path);
    file << "not a socket\n";
  }
  m_session.StartWindow();
  QVERIFY(!m_session.Window().Automation()->Listening());
  QCOMPARE(m_session.Hooks().boxes.size(), std::size_t{1});
  QVERIFY(m_session.Hooks().boxes[0].text.find(path) != std::string::npos);
  std::ifstream kept(path);
  std::string content;
  std::getline(kept, content);
  QCOMPARE(content, std::string("not a socket"));
  std::filesystem::remove(path);
}

void AutomationTest::startFailuresSayWhy() {
  using Result = platform::AutomationServer::StartResult;
  platform::AutomationServer server("Voltrace", "Simulation", "NetList", {});
  const std::filesystem::path work = m_session.WorkDir().toStdString();
  QCOMPARE(server.Start({}), Result::kNoPath);
  // A folder that cannot be made gives the system's reason.
  {
    std::ofstream blocker(work / "blocker");
  }
  QCOMPARE(server.Start(work / "blocker" / "sub" / "v.socket"), Result::kFolderRefused);
  QVERIFY2(server.StartFailure().find("directory") != std::string::npos, server.StartFailure().c_str());
  // Others could swap the socket in a folder they may write to.
  const std::filesystem::path shared = work / "shared";
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(shared, std::filesystem::perms::group_write, std::filesystem::perm_options::add);
  QCOMPARE(server.Start(shared / "v.socket"), Result::kFolderShared);
  QVERIFY(!server.Listening());
  std::filesystem::permissions(shared, std::filesystem::perms::group_write, std::filesystem::perm_options::remove);
  QCOMPARE(server.Start(shared / "v.socket"), Result::kListening);
  QVERIFY(server.StartFailure().empty());
}

void AutomationTest::unreadAnswersStopTheReadingUntilTheyDrain() {
  // A netlist of 60 KB asked for 200 times: 12 MB of answers that the client does not read at first.
  constexpr int kRequests = 200;
  const QByteArray netlist = QByteArray("Resistor\tR1\tin\tout\t1k\r\n").repeated(60 * 1024 / 24);
  const QByteArray block = "DATA " + QByteArray::number(netlist.size()) + '\n' + netlist + '\n';
  int requests = 0;
  platform::AutomationHandlers handlers;
  handlers.request = [&] {
    ++requests;
    return std::optional<std::string>(netlist.toStdString());
  };
  platform::AutomationServer server("Voltrace", "Simulation", "NetList", std::move(handlers));
  const std::filesystem::path path = (m_session.WorkDir() + QStringLiteral("/flood.socket")).toStdString();
  QCOMPARE(server.Start(path), platform::AutomationServer::StartResult::kListening);
  // What the server holds for its client beyond what the client's socket has taken in.
  const auto pending = [&server] {
    qint64 bytes = 0;
    for (const QLocalSocket* socket : server.findChildren<QLocalSocket*>()) bytes += socket->bytesToWrite();
    return bytes;
  };

  QLocalSocket client;
  // Without a bound the client's socket would take in everything the server sends.
  client.setReadBufferSize(64 * 1024);
  client.connectToServer(QString::fromStdString(path.string()));
  QVERIFY(client.waitForConnected(kWaitMs));
  client.write("CONNECT Simulation\n" + QByteArray("REQUEST NetList\n").repeated(kRequests));
  client.flush();
  QTRY_VERIFY_WITH_TIMEOUT(pending() > platform::AutomationServer::kMaxPendingAnswerBytes, 20000);
  QVERIFY2(requests < kRequests, QByteArray::number(requests).constData());
  QVERIFY2(pending() <= platform::AutomationServer::kMaxPendingAnswerBytes + block.size(),
           QByteArray::number(pending()).constData());

  // Reading the answers lets the server go on: every one arrives, whole and in order.
  client.setReadBufferSize(0);
  QByteArray received;
  qint64 mostPending = 0;
  const QByteArray expected = "OK\n" + block.repeated(kRequests);
  const bool complete = QTest::qWaitFor(
      [&] {
        mostPending = std::max(mostPending, pending());
        received += client.readAll();
        return received.size() >= expected.size();
      },
      60000);
  QVERIFY2(complete, QByteArray::number(received.size()).constData());
  QVERIFY(received == expected);
  QCOMPARE(requests, kRequests);
  QVERIFY2(mostPending <= platform::AutomationServer::kMaxPendingAnswerBytes + block.size(),
           QByteArray::number(mostPending).constData());
}

void AutomationTest::commandLineLoadsAndRunsTheSwitches() {
  SaveDivider();
  m_session.CloseWindow();
  const QString work = m_session.WorkDir();
  {
    QFile list(work + QStringLiteral("/LIST.TXT"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("Rem\tfrom a list\r\n");
  }
  const auto start = [](QStringList arguments) {
    auto window = std::make_unique<MainWindow>(std::move(arguments));
    window->show();
    return window;
  };
  const auto close = [this](std::unique_ptr<MainWindow>& window) {
    m_session.Hooks().answerBox = [](const platform::ShownBox& shown) {
      return shown.stringNumber == 0 ? box::kPressedNo : box::kPressedOk;
    };
    window->close();
    window.reset();
    m_session.Hooks().answerBox = nullptr;
  };

  // A network name without its extension, and the DC switch: loaded, locked, run.
  auto window = start({QStringLiteral("divider"), QStringLiteral("/d")});
  QTRY_VERIFY_WITH_TIMEOUT(window->StartupDone(), kWaitMs);
  QVERIFY(window->Editor()->TextControl()->toPlainText().contains(QStringLiteral("RL")));
  QVERIFY(window->Lock().IsLocked());
  QTRY_COMPARE(window->GraphWindows().size(), std::size_t{1});
  QTRY_COMPARE_WITH_TIMEOUT(window->BusyCount(), 0, kWaitMs);
  close(window);

  // "/r" without "/t" runs the transient analysis that leaves the Fourier data, then the Fourier analysis.
  window = start({QStringLiteral("divider"), QStringLiteral("/R")});
  QTRY_VERIFY_WITH_TIMEOUT(window->StartupDone(), kWaitMs);
  QTRY_VERIFY(!window->GraphWindows().empty());
  QVERIFY(qobject_cast<voltrace::ui::TransientWindow*>(window->GraphWindows().front()));
  QTRY_COMPARE_WITH_TIMEOUT(window->GraphWindows().size(), std::size_t{2}, kWaitMs);
  auto* fourier = qobject_cast<voltrace::ui::FourierWindow*>(window->GraphWindows().back());
  QVERIFY(fourier);
  QTRY_VERIFY_WITH_TIMEOUT(fourier->Idle(), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(window->BusyCount(), 0, kWaitMs);
  close(window);

  // "/a" imports the file as given, without completing its name; nothing is loaded or locked.
  window = start({QStringLiteral("LIST.TXT"), QStringLiteral("/a")});
  QTRY_VERIFY_WITH_TIMEOUT(window->StartupDone(), kWaitMs);
  QVERIFY(window->Editor()->TextControl()->toPlainText().startsWith(QStringLiteral("Rem\tfrom a list")));
  QVERIFY(!window->Lock().IsLocked());
  close(window);

  // A name that does not load: no message, the switches are not run.
  // Only the save question when the imported, modified text was closed.
  QCOMPARE(BoxNumbers(m_session.Hooks()), QByteArray("0 "));
  m_session.Hooks().boxes.clear();
  window = start({QStringLiteral("missing"), QStringLiteral("/d")});
  QTRY_VERIFY_WITH_TIMEOUT(window->StartupDone(), kWaitMs);
  QVERIFY(voltrace::gui_test::DeliverPostedEvents());
  QVERIFY(window->GraphWindows().empty());
  QVERIFY2(m_session.Hooks().boxes.empty(), BoxNumbers(m_session.Hooks()).constData());
  close(window);
}

void AutomationTest::batchRemoteDrivesTheRunningProgram() {
  const QString netlist = m_session.WorkDir() + QStringLiteral("/divider.txt");
  {
    QFile file(netlist);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kDivider).replace("\n", "\r\n"));
  }
  MainWindow& window = m_session.Window();
  QProcess batch;
  batch.start(QStringLiteral(VOLTRACE_BATCH),
              {QStringLiteral("remote"), QStringLiteral("--poke"), netlist, QStringLiteral("--request"),
               QStringLiteral("[DCQuiescent]")});
  QVERIFY(batch.waitForStarted());
  QVERIFY(QTest::qWaitFor([&] { return batch.state() == QProcess::NotRunning; }, kWaitMs));
  QCOMPARE(batch.exitStatus(), QProcess::NormalExit);
  QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());
  const QByteArray out = batch.readAllStandardOutput();
  // Standard output ends its lines with LF alone.
  QVERIFY2(out.startsWith("Rem\tA loaded divider\n"), out.constData());
  QVERIFY(out.contains("\n.PROBE"));
  QVERIFY(!out.contains('\r'));
  QCOMPARE(window.GraphWindows().size(), std::size_t{1});
  QTRY_VERIFY(!window.RemoteConnected());

  // A command the program does not know: exit status 1 and the reason on stderr.
  batch.start(QStringLiteral(VOLTRACE_BATCH), {QStringLiteral("remote"), QStringLiteral("[Nonsense]")});
  QVERIFY(batch.waitForStarted());
  QVERIFY(QTest::qWaitFor([&] { return batch.state() == QProcess::NotRunning; }, kWaitMs));
  QCOMPARE(batch.exitCode(), 1);
  QVERIFY(batch.readAllStandardError().contains("not processed: [Nonsense]"));

  // No program listening: exit status 2.
  window.Automation()->Stop();
  batch.start(QStringLiteral(VOLTRACE_BATCH), {QStringLiteral("remote"), QStringLiteral("[Wait]")});
  QVERIFY(batch.waitForStarted());
  QVERIFY(QTest::qWaitFor([&] { return batch.state() == QProcess::NotRunning; }, kWaitMs));
  QCOMPARE(batch.exitCode(), 2);
}

QTEST_MAIN(AutomationTest)
#include "automation_test.moc"
