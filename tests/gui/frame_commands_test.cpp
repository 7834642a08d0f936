// The frame's own behaviour around its commands: where it opens, F1 in an open menu, the About boxes, the
// SPICE import into the editor, the editor's tab layout and the progress meter.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/frame_placement.h"
#include "circuit/string_table.h"
#include "config/configuration.h"
#include "gui_session.h"
#include "platform/help_viewer.h"
#include "platform/test_hooks.h"
#include "ui/command_numbers.h"
#include "ui/progress_meter.h"

namespace box = voltrace::circuit::box;
namespace command = voltrace::ui::command;
namespace platform = voltrace::platform;
using voltrace::circuit::StringId;
using voltrace::gui_test::kWaitMs;

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The configuration file of the program under test: named, as its section is, after the executable.
std::filesystem::path IniFile(const voltrace::gui_test::GuiSession& session) {
  return std::filesystem::path(session.WorkDir().toStdString()) / "config" /
         QString::fromStdString(session.Window().ShortName() + ".ini").toLower().toStdString();
}

QMenu* MenuHolding(QMenuBar* bar, const QAction* action) {
  for (QAction* top : bar->actions()) {
    if (QMenu* menu = top->menu(); menu && menu->actions().contains(action)) return menu;
  }
  return nullptr;
}

constexpr const char* kSpiceDeck =
    "Divider from a SPICE user\n"
    "* the source\n"
    "V1 in 0 DC 10\n"
    "R1 in out 10k\n"
    "R2 out 0 10K\n"
    ".op\n"
    ".end\n";

}  // namespace

class FrameCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { m_session.Begin(); }
  void cleanup() { m_session.End(); }

  void saveConfigRemembersWhereTheFrameWas();
  void placementOffEveryScreenComesBackOnScreen();
  void f1InAnOpenMenuShowsTheHighlightedItemsTopic();
  void secondAboutBoxHasNoCaption();
  void spiceImportFillsTheEditorWithANewCircuit();
  void refusedSpiceDeckAsksBeforeLeavingLinesOut();
  void spiceImportWritesItsWaveformsWhereArbGenLooks();
  void eightLetterKeywordKeepsAGapBeforeTheName();
  void progressMeterKeepsItsRangeAndState();

 private:
  voltrace::gui_test::GuiSession m_session;
};

void FrameCommandsTest::saveConfigRemembersWhereTheFrameWas() {
  const QRect chosen(40, 30, 620, 430);
  m_session.Window().setGeometry(chosen);
  QTRY_COMPARE_WITH_TIMEOUT(m_session.Window().geometry(), chosen, kWaitMs);
  QVERIFY(m_session.Window().RunCommand(command::kSaveConfig));
  const std::string ini = voltrace::gui_test::ReadFile(IniFile(m_session));
  QVERIFY2(ini.find("Frame Width=620\n") != std::string::npos, ini.c_str());

  // Closing writes nothing to the configuration: only Save config does.
  const std::filesystem::path file = IniFile(m_session);
  m_session.Window().setGeometry(QRect(10, 10, 500, 400));
  QTRY_COMPARE_WITH_TIMEOUT(m_session.Window().width(), 500, kWaitMs);
  m_session.CloseWindow();
  QCOMPARE(voltrace::gui_test::ReadFile(file), ini);

  m_session.StartWindow();
  QCOMPARE(m_session.Window().geometry(), chosen);
  QCOMPARE(m_session.Window().Document().Configuration().framePlacement,
           (voltrace::config::FramePlacement{40, 30, 620, 430, false}));

  // Maximised, it keeps the place it returns to.
  m_session.Window().showMaximized();
  QTRY_VERIFY_WITH_TIMEOUT(m_session.Window().isMaximized(), kWaitMs);
  QVERIFY(m_session.Window().RunCommand(command::kSaveConfig));
  QCOMPARE(m_session.Window().Document().Configuration().framePlacement,
           (voltrace::config::FramePlacement{40, 30, 620, 430, true}));
  m_session.CloseWindow();
  m_session.StartWindow();
  QTRY_VERIFY_WITH_TIMEOUT(m_session.Window().isMaximized(), kWaitMs);
  m_session.Window().showNormal();
  QTRY_COMPARE_WITH_TIMEOUT(m_session.Window().geometry(), chosen, kWaitMs);
}

void FrameCommandsTest::placementOffEveryScreenComesBackOnScreen() {
  const QRect screen(0, 0, 800, 600);
  struct Case {
    QRect wanted;
    QRect expected;
  };
  const Case cases[] = {
      {{100, 50, 400, 300}, {100, 50, 400, 300}},
      // Its top edge still on the screen wide enough to take hold of: left alone.
      {{-300, 50, 400, 300}, {-300, 50, 400, 300}},
      {{5000, 4000, 400, 300}, {400, 300, 400, 300}},
      {{-2000, -500, 400, 300}, {0, 0, 400, 300}},
      // Its top edge above the screen, where nothing can take hold of it.
      {{100, -200, 400, 300}, {100, 0, 400, 300}},
      {{760, 50, 400, 300}, {400, 50, 400, 300}},
      {{5000, 10, 3000, 2000}, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    QCOMPARE(voltrace::app::PlacementOnScreens(c.wanted, {screen}), c.expected);
  }
  // The nearest of two screens takes it.
  const QRect right(800, 0, 1024, 768);
  QCOMPARE(voltrace::app::PlacementOnScreens(QRect(3000, 100, 400, 300), {screen, right}),
           QRect(1424, 100, 400, 300));

  // At start-up a placement off every screen is brought back onto one.
  const std::filesystem::path ini = IniFile(m_session);
  const std::string section = m_session.Window().ShortName();
  m_session.CloseWindow();
  std::filesystem::create_directories(ini.parent_path());
  WriteText(ini, "[" + section +
                                    "]\nFrame Left=9000\nFrame Top=7000\nFrame Width=500\nFrame Height=350\n");
  m_session.StartWindow();
  QCOMPARE(m_session.Window().size(), QSize(500, 350));
  bool onScreen = false;
  for (const QRect& area : voltrace::app::AvailableScreenAreas()) {
    onScreen = onScreen || area.contains(m_session.Window().geometry());
  }
  QVERIFY(onScreen);
}

void FrameCommandsTest::f1InAnOpenMenuShowsTheHighlightedItemsTopic() {
  QAction* saveConfig = m_session.Window().Action(command::kSaveConfig);
  QMenu* file = MenuHolding(m_session.Window().menuBar(), saveConfig);
  QVERIFY(file);
  file->popup(m_session.Window().mapToGlobal(QPoint(10, 10)));
  QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), kWaitMs);
  file->setActiveAction(saveConfig);
  QTest::keyClick(file, Qt::Key_F1);
  QTRY_VERIFY_WITH_TIMEOUT(m_session.Window().Help() && m_session.Window().Help()->CurrentContext() == command::kSaveConfig,
                           kWaitMs);
  // The topic is shown in place of the command, help mode is left and the menu closed.
  QVERIFY(!m_session.Window().HelpMode());
  QVERIFY(!file->isVisible());
  QVERIFY(!std::filesystem::exists(IniFile(m_session)));

  // With no command highlighted, F1 enters help mode and the menu stays for the item clicked next.
  file->popup(m_session.Window().mapToGlobal(QPoint(10, 10)));
  QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), kWaitMs);
  file->setActiveAction(nullptr);
  QTest::keyClick(file, Qt::Key_F1);
  QVERIFY(m_session.Window().HelpMode());
  QVERIFY(file->isVisible());
  QVERIFY(file->grab().save(QStringLiteral(VOLTRACE_SCREENSHOT_DIR "/frame_file_menu_in_help_mode.png")));
  m_session.Window().Action(command::kPaths)->trigger();
  QCOMPARE(m_session.Window().Help()->CurrentContext(), command::kPaths);
  QVERIFY(!m_session.Window().HelpMode());
  file->close();
}

void FrameCommandsTest::secondAboutBoxHasNoCaption() {
  QVERIFY(m_session.Window().RunCommand(command::kAbout));
  const auto& boxes = m_session.Hooks().boxes;
  QCOMPARE(boxes.size(), std::size_t{2});
  QCOMPARE(boxes[0].caption, m_session.Window().ShortName());
  QVERIFY(boxes[1].caption.empty());
  QVERIFY(boxes[1].text.rfind(std::string(voltrace::circuit::Text(StringId<28>())), 0) == 0);
}

void FrameCommandsTest::spiceImportFillsTheEditorWithANewCircuit() {
  const std::filesystem::path deck = std::filesystem::path(m_session.WorkDir().toStdString()) / "divider.cir";
  WriteText(deck, kSpiceDeck);
  m_session.TypeNetlist("Rem\tsomething typed before\n");
  int caption = 0;
  m_session.Hooks().chooseFile = [&](int captionString, std::string_view) -> std::optional<std::string> {
    caption = captionString;
    return deck.string();
  };
  // The typed circuit is offered for saving first; No drops it.
  m_session.Hooks().answerBox = [](const platform::ShownBox& shown) {
    return shown.stringNumber == 0 ? box::kPressedNo : box::kPressedOk;
  };
  QVERIFY(m_session.Window().RunCommand(command::kImportSpice));
  QCOMPARE(caption, StringId<1533>());
  const QString text = m_session.EditorText();
  QVERIFY2(text.startsWith(QStringLiteral("Rem  Divider from a SPICE user\n")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("Resistor  R1")) && text.contains(QStringLiteral("Resistor  R2")) &&
               text.contains(QStringLiteral("CVSource  V1")),
           qPrintable(text));
  QVERIFY(!text.contains(QStringLiteral("typed before")));
  QVERIFY(m_session.Window().Untitled());
  QVERIFY(m_session.Window().Modified());
  QVERIFY(m_session.Screenshot("frame_spice_import"));

  // What the editor now holds is a circuit the program compiles, with the nodes in and out.
  m_session.Hooks().boxes.clear();
  QVERIFY(m_session.Window().RunCommand(command::kNodesUsed));
  QCOMPARE(m_session.Hooks().boxes.size(), std::size_t{1});
  QCOMPARE(m_session.Hooks().boxes[0].text, std::string(voltrace::circuit::Text(StringId<1004>())) + "2. ");
}

void FrameCommandsTest::refusedSpiceDeckAsksBeforeLeavingLinesOut() {
  const std::filesystem::path deck = std::filesystem::path(m_session.WorkDir().toStdString()) / "mixed.cir";
  WriteText(deck, "Mixed deck\nR1 in 0 1k\nM1 out in 0 0 NMOS\nR2 out 0 2k\n");
  m_session.Hooks().chooseFile = [&](int, std::string_view) -> std::optional<std::string> { return deck.string(); };
  m_session.TypeNetlist("Resistor\tRK\ta\t0\t1k\n");
  const QString kept = m_session.EditorText();

  // The save question is answered No each time; the question about the deck by `answer`.
  const std::string saveQuestion(voltrace::circuit::Text(StringId<0>()));
  int answer = box::kPressedNo;
  m_session.Hooks().answerBox = [&](const platform::ShownBox& shown) {
    return shown.text == saveQuestion ? box::kPressedNo : answer;
  };
  QVERIFY(m_session.Window().RunCommand(command::kImportSpice));
  const auto& boxes = m_session.Hooks().boxes;
  QCOMPARE(boxes.size(), std::size_t{2});  // the save question, then the refusal
  QVERIFY2(boxes[1].text.find("mixed.cir:3: ") != std::string::npos, boxes[1].text.c_str());
  QVERIFY(boxes[1].text.rfind(std::string(voltrace::circuit::Text(StringId<1534>())), 0) == 0);
  // No: nothing changes.
  QCOMPARE(m_session.EditorText(), kept);

  answer = box::kPressedYes;
  m_session.Hooks().boxes.clear();
  QVERIFY(m_session.Window().RunCommand(command::kImportSpice));
  const QString text = m_session.EditorText();
  QVERIFY2(text.contains(QStringLiteral("Resistor  R1")) && text.contains(QStringLiteral("Resistor  R2")) &&
               !text.contains(QStringLiteral("M1")),
           qPrintable(text));
  // The line left out is named in the warnings shown after the import.
  QVERIFY(!boxes.empty());
  const std::string& warnings = boxes.back().text;
  QVERIFY(warnings.rfind(std::string(voltrace::circuit::Text(StringId<1536>())), 0) == 0);
  QVERIFY2(warnings.find("mixed.cir:3: ") != std::string::npos, warnings.c_str());
}

void FrameCommandsTest::spiceImportWritesItsWaveformsWhereArbGenLooks() {
  const std::filesystem::path work(m_session.WorkDir().toStdString());
  const std::filesystem::path gens = work / "gens";
  std::filesystem::create_directories(gens);
  m_session.Window().Document().MutableConfiguration().generatorsPath = gens.string() + "/";
  const std::filesystem::path deck = work / "pulse.cir";
  WriteText(deck, "Exponential pulse\nV1 in 0 EXP(0 1 1u 2u 5u 2u)\nR1 in out 1k\nC1 out 0 1n\n.tran 10n 20u\n");
  m_session.Hooks().chooseFile = [&](int, std::string_view) -> std::optional<std::string> { return deck.string(); };
  const std::filesystem::path waveform = gens / "pulse_v1.gen";

  // A file of that name holding something else: No keeps it and the editor as it was.
  WriteText(waveform, "0 5\n1 5\n");
  const QString before = m_session.EditorText();
  m_session.Hooks().answerBox = [](const platform::ShownBox&) { return box::kPressedNo; };
  QVERIFY(m_session.Window().RunCommand(command::kImportSpice));
  QCOMPARE(voltrace::gui_test::ReadFile(waveform.string()), std::string("0 5\n1 5\n"));
  QCOMPARE(m_session.EditorText(), before);

  // Yes replaces it; the netlist's ArbGen line names the file written.
  const std::string replace(voltrace::circuit::Text(StringId<1539>()));
  m_session.Hooks().answerBox = [&](const platform::ShownBox& shown) {
    return shown.text.find(replace) != std::string::npos ? box::kPressedYes : box::kPressedNo;
  };
  QVERIFY(m_session.Window().RunCommand(command::kImportSpice));
  const std::string written = voltrace::gui_test::ReadFile(waveform.string());
  QVERIFY(written != "0 5\n1 5\n");
  QVERIFY(!written.empty());
  QVERIFY2(m_session.EditorText().contains(QStringLiteral("ArbGen  V1  pulse_v1.gen")), qPrintable(m_session.EditorText()));
}

void FrameCommandsTest::eightLetterKeywordKeepsAGapBeforeTheName() {
  m_session.TypeNetlist("Resistor\tR1\tin\tout\t10k\nRem\tR2\n");
  QPlainTextEdit* text = m_session.Window().Editor()->TextControl();
  const auto x = [text](int line, int column) {
    QTextCursor cursor(text->document()->findBlockByNumber(line));
    cursor.setPosition(cursor.block().position() + column);
    return text->cursorRect(cursor).left();
  };
  const int keywordEnd = x(0, 8);
  const int name = x(0, 9);
  const int firstStop = x(1, 4);
  // A short keyword's word goes to the first stop; the eight-letter one fills it, so its name goes to the next.
  QVERIFY2(firstStop - x(1, 3) > 0, qPrintable(QString::number(firstStop)));
  QVERIFY2(name - keywordEnd >= text->fontMetrics().averageCharWidth(),
           qPrintable(QStringLiteral("%1 %2").arg(keywordEnd).arg(name)));
  QVERIFY(name > firstStop);
  // The stored text keeps its single tabs.
  QCOMPARE(m_session.Window().Document().Editor().text, std::string("Resistor\tR1\tin\tout\t10k\r\nRem\tR2\r\n"));
  QVERIFY(m_session.Screenshot("frame_editor_tab_gap"));
}

void FrameCommandsTest::progressMeterKeepsItsRangeAndState() {
  voltrace::ui::ProgressMeter meter(voltrace::ui::ProgressMeter::State{0, 71, 0, {}});
  QCOMPARE(meter.Text(), QStringLiteral("Progress"));
  for (int i = 0; i < 80; ++i) meter.Step();
  QCOMPARE(meter.Position(), 71);
  meter.SetPosition(-5);
  QCOMPARE(meter.Position(), 0);
  meter.SetStart(10);
  meter.SetEnd(20);
  meter.SetPosition(15);
  meter.Step();
  meter.SetText(voltrace::circuit::Text(StringId<156>()));
  // Made again from its state, a meter shows what the first one showed.
  voltrace::ui::ProgressMeter again(meter.CurrentState());
  QCOMPARE(again.Start(), 10);
  QCOMPARE(again.End(), 20);
  QCOMPARE(again.Position(), 16);
  QCOMPARE(again.Text(), QStringLiteral("Loading configuration information."));
  again.show();
  QVERIFY(QTest::qWaitForWindowExposed(&again));
  QVERIFY(again.grab().save(QStringLiteral(VOLTRACE_SCREENSHOT_DIR "/progress_meter.png")));
}

QTEST_MAIN(FrameCommandsTest)
#include "frame_commands_test.moc"
