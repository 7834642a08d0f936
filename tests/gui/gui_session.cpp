#include "gui_session.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include <fstream>
#include <memory>
#include <sstream>

#include "circuit/string_table.h"

namespace voltrace::gui_test {

namespace box = circuit::box;

void GuiSession::Begin() {
  m_startDir = QDir::currentPath();
  QDir().mkpath(QStringLiteral(VOLTRACE_SCREENSHOT_DIR));
  m_hooks = platform::TestHooks{};
  platform::InstallTestHooks(&m_hooks);
  m_workDir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_workDir->isValid());
  // Every path of a new configuration is the current directory: the networks and the dump go here.
  QDir::setCurrent(m_workDir->path());
  qputenv("VOLTRACE_CONFIG_DIR", (m_workDir->path() + QStringLiteral("/config")).toLocal8Bit());
  StartWindow();
}

void GuiSession::End() {
  // A test's hold on the steps refers to its own locals.
  m_hooks.mayStep = nullptr;
  CloseWindow();
  QDir::setCurrent(m_startDir);
  platform::InstallTestHooks(nullptr);
  m_workDir.reset();
}

void GuiSession::StartWindow() {
  m_window = std::make_unique<app::MainWindow>();
  m_window->resize(1000, 700);
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
  QTRY_VERIFY_WITH_TIMEOUT(m_window->StartupDone(), kWaitMs);
  QApplication::setActiveWindow(m_window.get());
}

void GuiSession::CloseWindow() {
  if (!m_window) return;
  m_hooks.answerBox = [](const platform::ShownBox& shown) {
    return shown.stringNumber == 0 ? box::kPressedNo : box::kPressedOk;
  };
  m_window->close();
  m_window.reset();
  m_hooks.answerBox = nullptr;
}

void GuiSession::TypeNetlist(const char* text) {
  QPlainTextEdit* editor = m_window->Editor()->TextControl();
  editor->setFocus();
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') {
      QTest::keyClick(editor, Qt::Key_Return);
    } else if (*c == '\t') {
      QTest::keyClick(editor, Qt::Key_Tab);
    } else {
      QTest::keyClicks(editor, QString(QLatin1Char(*c)));
    }
  }
}

bool GuiSession::Screenshot(const char* name) const {
  QApplication::processEvents();
  const QString path = QStringLiteral(VOLTRACE_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
  return m_window->grab().save(path);
}

QString GuiSession::EditorText() const { return m_window->Editor()->TextControl()->toPlainText(); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool DeliverPostedEvents() {
  auto delivered = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(qApp, [delivered] { *delivered = true; }, Qt::QueuedConnection);
  return QTest::qWaitFor([delivered] { return *delivered; }, kWaitMs);
}

}  // namespace voltrace::gui_test
