#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <string>

#include "app/error_handler.h"
#include "app/frame_placement.h"
#include "app/startup_configuration.h"
#include "platform/test_hooks.h"
#include "circuit/netlist_compiler.h"
#include "circuit/netlist_lookup.h"
#include "circuit/string_table.h"
#include "circuit/write_failure_message.h"
#include "numeric/eng_notation.h"
#include "ui/analysis_windows.h"
#include "ui/child_placement.h"
#include "ui/progress_meter.h"

namespace voltrace::app {

namespace {

using circuit::box::kIconExclamation;
using circuit::box::kIconInformation;
using circuit::box::kPressedCancel;
using circuit::box::kPressedYes;
using circuit::box::kYesNoCancel;

constexpr int kAboutMilliseconds = 3000;

QString MenuText(int stringNumber) { return platform::ToDisplayText(circuit::Text(stringNumber)); }

// The meter of a configuration load or save: one position per group of keys.
ui::ProgressMeter::State ConfigurationMeter(int textString) {
  return {0, config::kConfigurationProgressEnd, 0, std::string(circuit::Text(textString))};
}

config::ProgressSink FollowedBy(ui::ProgressMeter& meter) {
  return [&meter](int position) {
    meter.SetPosition(position);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
}

}  // namespace

std::string MainWindow::ShortNameFromExecutable() {
  QString stem = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  if (stem.isEmpty()) stem = QStringLiteral("voltrace");
  return stem.toUpper().toStdString();
}

MainWindow::MainWindow(QStringList commandLine, QWidget* parent)
    : QMainWindow(parent),
      m_commandLine(std::move(commandLine)),
      m_workspace(std::make_unique<analyses::Workspace>()),
      m_host(ShortNameFromExecutable(), [this] { m_workspace->RaiseBusy(); }, [this] { m_workspace->LowerBusy(); }),
      m_mdi(new QMdiArea(this)) {
  m_host.SetOwner(this);
  setCentralWidget(m_mdi);
  m_mdi->setBackground(palette().brush(QPalette::Dark));

  m_editor = new ui::NetlistEditor(m_workspace->Editor(), m_workspace->Keywords(), m_workspace->Context().registry);
  m_editor->SetRemoteQuery([this] { return m_remoteConversation; });
  connect(m_editor, &ui::NetlistEditor::EditorChanged, this, &MainWindow::EditorChanged);
  connect(m_editor, &ui::NetlistEditor::HelpRequested, this, &MainWindow::HelpMessage);
  m_editorWindow = m_mdi->addSubWindow(m_editor, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                     Qt::WindowMinMaxButtonsHint);
  m_editorWindow->setSystemMenu(nullptr);
  m_editorWindow->showMaximized();

  BuildMenus();
  SetUpFrameHelpClicks();
  connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { UpdateCommandStates(); });
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateCommandStates(); });
  connect(m_editor, &ui::NetlistEditor::CommandStatesChanged, this, [this] { UpdateCommandStates(); });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    resize(area.width(), area.height() * 9 / 10);
  }
  CmdNew();
  StartAutomation();
  QMetaObject::invokeMethod(this, &MainWindow::Startup, Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
  // Children going away activate others; the command states are no longer wanted then.
  disconnect(m_mdi, nullptr, this, nullptr);
  // The analysis windows refer to the workspace; they go first.
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    if (sub != m_editorWindow) delete sub;
  }
}

// ---- menus and the command table ---------------------------------------------------------------------

void MainWindow::BuildMenus() {
  for (int p = 0; p < kPopupCount; ++p) {
    m_popups[static_cast<std::size_t>(p)] = menuBar()->addMenu(MenuText(PopupTitleString(static_cast<Popup>(p))));
    connect(m_popups[static_cast<std::size_t>(p)], &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
  }
  const auto rows = CommandTable();
  m_actions.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CommandRow& row = rows[i];
    auto* action = new QAction(row.textString ? MenuText(row.textString) : QString::number(row.number), this);
    action->setData(row.number);
    action->setCheckable(row.check != kNoCheck);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, i] {
      m_controlHeld = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
      Dispatch(static_cast<int>(i));
    });
    if (row.popup == Popup::kNone) {
      addAction(action);
    } else {
      QMenu* menu = m_popups[static_cast<std::size_t>(row.popup)];
      if (row.separatorBefore && !menu->isEmpty()) menu->addSeparator()->setData(-row.number);
      menu->addAction(action);
    }
    m_actions.push_back(action);
  }
  m_windowList = m_popups[static_cast<std::size_t>(Popup::kWindow)];
  m_windowList->addSeparator();
  connect(m_windowList, &QMenu::aboutToShow, this, [this] {
    for (QAction* action : m_windowList->actions()) {
      if (action->property("childEntry").toBool()) m_windowList->removeAction(action), action->deleteLater();
    }
    int n = 1;
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
      auto* entry = m_windowList->addAction(QStringLiteral("&%1 %2").arg(n++).arg(sub->windowTitle()));
      entry->setProperty("childEntry", true);
      entry->setCheckable(true);
      entry->setChecked(sub == m_mdi->activeSubWindow());
      connect(entry, &QAction::triggered, this, [this, sub] { m_mdi->setActiveSubWindow(sub); });
    }
  });
  UpdateCommandStates();
}

QAction* MainWindow::Action(int number) const {
  const auto rows = CommandTable();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].number == number) return m_actions[i];
  }
  return nullptr;
}

ui::GraphWindow* MainWindow::ActiveGraph() const {
  QMdiSubWindow* active = m_mdi->activeSubWindow();
  if (!active) return m_lastGraph;
  return qobject_cast<ui::GraphWindow*>(active->widget());
}

std::vector<ui::TextEditorWindow*> MainWindow::TextEditors() const {
  std::vector<ui::TextEditorWindow*> editors;
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    if (auto* editor = qobject_cast<ui::TextEditorWindow*>(sub->widget())) editors.push_back(editor);
  }
  return editors;
}

ui::TextEditorWindow* MainWindow::ActiveTextEditor() const { return m_textMenu ? m_lastText.data() : nullptr; }

std::vector<ui::GraphWindow*> MainWindow::GraphWindows() const {
  std::vector<ui::GraphWindow*> windows;
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    if (auto* graph = qobject_cast<ui::GraphWindow*>(sub->widget())) windows.push_back(graph);
  }
  return windows;
}

bool MainWindow::RuleHolds(const CommandRow& row) const {
  const circuit::NetworkOptions& options = m_workspace->Network().Settings().options;
  switch (row.rule) {
    case Rule::kAlways: return true;
    case Rule::kModified: return m_modified;
    case Rule::kEditorHasText: return m_editorHasText;
    case Rule::kExplodable: return m_workspace->Netlist() && circuit::HasCalls(*m_workspace->Netlist());
    case Rule::kExploded: return m_workspace->IsExploded();
    case Rule::kFourierData: return m_workspace->FourierData() != nullptr;
    case Rule::kDbPlotAndText: return options.DbPlot() && m_editorHasText;
    case Rule::kCopyLink: return m_automation && m_automation->Listening();
    case Rule::kGraphOwn: {
      const ui::GraphWindow* graph = ActiveGraph();
      return graph && graph->CommandEnabled(row.number);
    }
    case Rule::kEditorOwn:
      if (const ui::TextEditorWindow* text = ActiveTextEditor()) {
        return row.number == command::kPrintEditor ? text->HasText() : text->CommandEnabled(row.number);
      }
      return m_editor->CommandEnabled(row.number);
    case Rule::kTextOwn: {
      const ui::TextEditorWindow* text = ActiveTextEditor();
      return text && text->CommandEnabled(row.number);
    }
  }
  return false;
}

void MainWindow::UpdateCommandStates() {
  if (m_actions.empty()) return;
  if (QMdiSubWindow* active = m_mdi->activeSubWindow()) {
    auto* text = qobject_cast<ui::TextEditorWindow*>(active->widget());
    m_textMenu = text != nullptr;
    m_graphMenu = active != m_editorWindow && !m_textMenu;
    if (text) m_lastText = text;
    if (auto* graph = qobject_cast<ui::GraphWindow*>(active->widget())) m_lastGraph = graph;
  } else if (m_textMenu && !m_lastText) {
    m_textMenu = false;
  }
  // A text editor's menu keeps only the Window and Help pop-ups of the frame's own commands.
  const auto frameRowShown = [this](Popup popup) {
    return !m_textMenu || popup == Popup::kWindow || popup == Popup::kHelp || popup == Popup::kNone;
  };
  const auto rows = CommandTable();
  const circuit::NetworkOptions& options = m_workspace->Network().Settings().options;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CommandRow& row = rows[i];
    QAction* action = m_actions[i];
    bool inMenu = false;
    switch (row.scope) {
      case Scope::kAll: inMenu = frameRowShown(row.popup); break;
      case Scope::kEditor: inMenu = !m_graphMenu; break;
      case Scope::kGraph: inMenu = m_graphMenu; break;
      case Scope::kText: inMenu = m_textMenu; break;
    }
    action->setVisible(inMenu);
    action->setShortcut(inMenu && row.keys[0] ? QKeySequence(QString::fromLatin1(row.keys)) : QKeySequence());
    action->setEnabled(inMenu && (m_helpMode || (row.handler && RuleHolds(row))));
    if (row.check == kTraceIdsCheck) {
      action->setChecked(m_workspace->Configuration().presentation.traceLabelMode != 0);
    } else if (row.check != kNoCheck) {
      action->setChecked(options.bytes[static_cast<std::size_t>(row.check)] != 0);
    }
  }
  m_popups[static_cast<std::size_t>(Popup::kEdit)]->menuAction()->setVisible(!m_graphMenu);
  m_popups[static_cast<std::size_t>(Popup::kGraph)]->menuAction()->setVisible(m_graphMenu);
  for (const Popup popup : {Popup::kCircuit, Popup::kFrequency, Popup::kTime, Popup::kOptions}) {
    m_popups[static_cast<std::size_t>(popup)]->menuAction()->setVisible(!m_textMenu);
  }
}

bool MainWindow::RunCommand(int number, bool withControl) {
  const auto rows = CommandTable();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].number != number) continue;
    UpdateCommandStates();
    if (!m_actions[i]->isEnabled()) return false;
    m_controlHeld = withControl;
    Dispatch(static_cast<int>(i));
    return true;
  }
  return false;
}

void MainWindow::Dispatch(int rowIndex) {
  const CommandRow& row = CommandTable()[static_cast<std::size_t>(rowIndex)];
  if (m_helpMode) {
    HelpMessage(ui::HelpRequest::kShowTopic, row.number);
    UpdateCommandStates();
    return;
  }
  if (m_remoteConversation || !row.handler) return;
  m_currentCommand = row.number;
  (this->*row.handler)();
  m_controlHeld = false;
  UpdateCommandStates();
}

bool MainWindow::ControlHeld() const { return m_controlHeld; }

void MainWindow::RouteToEditor() {
  ui::TextEditorWindow* text = ActiveTextEditor();
  if (!text) {
    m_editor->RunCommand(m_currentCommand, m_host);
    return;
  }
  if (m_currentCommand != command::kPrintEditor) {
    text->RunCommand(m_currentCommand);
    return;
  }
  switch (text->Print()) {
    case platform::PrintOutcome::kDialogFailed:
      circuit::ShowMessage(m_host, circuit::StringId<309>(), kIconExclamation);
      break;
    case platform::PrintOutcome::kFailed:
      circuit::ShowMessage(m_host, circuit::StringId<304>(), kIconExclamation);
      break;
    case platform::PrintOutcome::kPrinted:
    case platform::PrintOutcome::kCancelled: break;
  }
}

void MainWindow::RouteToText() {
  if (ui::TextEditorWindow* text = ActiveTextEditor()) text->RunCommand(m_currentCommand);
}

void MainWindow::RouteToGraph() {
  ui::GraphWindow* graph = ActiveGraph();
  if (!graph) return;
  ui::GraphCommandFrame frame;
  frame.messages = &m_host;
  frame.chooseSaveFile = [this](int captionString, const std::string& pattern) {
    return ChooseFile(captionString, pattern, true);
  };
  frame.configuration = &m_workspace->MutableConfiguration();
  frame.printer = [this]() -> platform::PicturePrinter& {
    if (!m_printer) m_printer = std::make_unique<platform::PicturePrinter>();
    return *m_printer;
  };
  frame.documentName = ShortName();
  graph->RunCommand(m_currentCommand, frame);
}

// ---- start-up and shut-down ---------------------------------------------------------------------------

void MainWindow::Startup() {
  m_workspace->RaiseBusy();
  m_editorWindow->hide();
  m_configFiles = config::LocateConfigFiles(ShortName());
  config::Configuration loaded;
  std::vector<std::string> refused;
  {
    ui::ProgressMeter meter(ConfigurationMeter(circuit::StringId<156>()), this);
    if (!platform::ActiveTestHooks()) meter.show();
    loaded = LoadStartupConfiguration(m_configFiles, FollowedBy(meter), refused);
  }
  // The network and the keywords take the defaults just loaded.
  m_workspace = std::make_unique<analyses::Workspace>(std::move(loaded));
  m_editor->Rebind(m_workspace->Editor(), m_workspace->Keywords());
  m_workspace->MutableConfiguration().ResetForNew(circuit::Text(circuit::StringId<31>()));
  m_workspace->RaiseBusy();
  UpdateCaption();
  m_host.ShowStartupAbout(std::string(circuit::Text(circuit::string_id::kProgramTitle)) +
                              std::string(circuit::Text(circuit::string_id::kVersion)),
                          circuit::Text(circuit::string_id::kProgramDescription), kAboutMilliseconds);
  if (const auto& placement = m_workspace->Configuration().framePlacement) ApplyPlacement(*this, *placement);
  m_editor->SetTabStops(m_workspace->Configuration().presentation);
  m_editorWindow->showMaximized();
  if (!refused.empty()) {
    std::string text;
    for (const std::string& line : refused) text.append(text.empty() ? "" : "\r").append(line);
    m_host.MessageBox(0, text, circuit::box::kOk | kIconExclamation);
  }
  QMetaObject::invokeMethod(this, &MainWindow::ProcessCommandLine, Qt::QueuedConnection);
  m_workspace->LowerBusy();
}

void MainWindow::ProcessCommandLine() {
  m_editor->setFocus();
  m_workspace->Network() = circuit::Network(m_workspace->Configuration());
  std::vector<std::string> arguments;
  for (const QString& argument : m_commandLine) arguments.push_back(argument.toLocal8Bit().toStdString());
  const analyses::StartCommandLine line = analyses::ParseStartCommandLine(arguments);
  if (line.empty) {
    if (!m_remoteConversation) RestoreDump();
  } else {
    CarryOutCommandLine(line);
  }
  m_startupDone = true;
  UpdateCommandStates();
  emit StartupFinished();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (m_modified) {
    const int answer = circuit::ShowMessage(m_host, circuit::StringId<0>(), kYesNoCancel | kIconExclamation);
    if (answer == kPressedCancel) {
      event->ignore();
      return;
    }
    if (answer == kPressedYes) {
      CmdSave();
      if (m_modified) {
        event->ignore();
        return;
      }
    }
  }
  for (ui::GraphWindow* graph : GraphWindows()) {
    if (!graph->CanClose()) {
      event->ignore();
      return;
    }
  }
  for (ui::TextEditorWindow* text : TextEditors()) {
    if (!text->MayDiscard()) {
      event->ignore();
      return;
    }
  }
  if (m_help) m_help->CloseHelp();
  WriteDump();
  m_lock.Unlock();
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    if (sub != m_editorWindow) delete sub;
  }
  event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    if (isMinimized()) {
      setWindowTitle(QString::fromStdString(ShortName()));
    } else {
      QMetaObject::invokeMethod(this, &MainWindow::UpdateCaption, Qt::QueuedConnection);
    }
  }
  QMainWindow::changeEvent(event);
}

// ---- frame messages -----------------------------------------------------------------------------------

void MainWindow::RefreshEditor() {
  circuit::FillFromNetlist(m_workspace->Editor(), m_workspace->Netlist(), m_workspace->Network(), m_host);
  m_editor->RefreshFromState();
  m_editor->setFocus();
}

void MainWindow::EditorChanged(int length) {
  if (m_automation) m_automation->NotifyChanged();
  m_editorHasText = length != 0;
  m_modified = length != 0;
  UpdateCommandStates();
}

void MainWindow::UpdateCaption() {
  if (isMinimized()) return;
  const config::Configuration& configuration = m_workspace->Configuration();
  setWindowTitle(QString::fromStdString(ShortName() + "-" + configuration.networksPath + configuration.networkFile));
}

void MainWindow::SetHelpMode(bool on) {
  m_helpMode = on;
  m_editor->SetHelpMode(on);
  for (ui::GraphWindow* graph : GraphWindows()) graph->SetHelpMode(on);
  for (ui::TextEditorWindow* text : TextEditors()) text->SetHelpMode(on);
  if (on) {
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
  } else {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
  UpdateCommandStates();
}

void MainWindow::HelpMessage(ui::HelpRequest request, int context) {
  switch (request) {
    case ui::HelpRequest::kLeaveMode:
      if (m_helpMode) SetHelpMode(false);
      break;
    case ui::HelpRequest::kEnterMode:
      if (!m_helpMode) SetHelpMode(true);
      break;
    case ui::HelpRequest::kShowTopic:
      ShowHelpTopic(context);
      if (m_helpMode) SetHelpMode(false);
      break;
  }
}

void MainWindow::ShowHelpTopic(int context) {
  if (!m_help) m_help = new platform::HelpViewer(this);
  m_help->ShowTopic(context);
}

bool MainWindow::CompileFirst() {
  const circuit::CompileResult result = m_workspace->CompileFirst(m_host);
  if (!result.tooLongLines.empty()) {
    // The run goes on without them, so the user must learn which lines are missing.
    constexpr std::size_t kListedLines = 20;
    std::string text(circuit::Text(circuit::StringId<1242>()));
    for (std::size_t i = 0; i < result.tooLongLines.size() && i < kListedLines; ++i) {
      text.append(i == 0 ? "" : ", ").append(std::to_string(result.tooLongLines[i] + 1));
    }
    if (result.tooLongLines.size() > kListedLines) text.append(", ...");
    m_host.MessageBox(0, text, circuit::box::kOk | circuit::box::kIconExclamation);
  }
  if (result.Ok()) return true;
  if (result.limitMessage != 0) {
    circuit::ShowMessage(m_host, result.limitMessage, circuit::box::kOk | circuit::box::kIconExclamation);
  } else if (!result.detail.empty()) {
    m_host.MessageBox(0, circuit::SyntaxErrorText(result, m_workspace->Editor().text),
                      circuit::box::kOk | circuit::box::kIconExclamation);
  }
  m_editor->ShowErrorPlace(result);
  return false;
}

// ---- commands of the Circuit, Options, Window and Help menus ------------------------------------------

void MainWindow::CmdTidy() {
  if (CompileFirst()) RefreshEditor();
}

void MainWindow::CmdExplode() {
  if (!CompileFirst()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool exploded = m_workspace->Explode(m_host);
  QApplication::restoreOverrideCursor();
  if (exploded) m_editor->RefreshFromState();
}

void MainWindow::CmdImplode() {
  if (!m_workspace->IsExploded()) return;
  if (m_workspace->Implode(m_host)) m_editor->RefreshFromState();
}

void MainWindow::CmdNodesUsed() {
  if (!CompileFirst()) return;
  const std::optional<int> nodes = m_workspace->NodesUsed(m_host);
  if (!nodes) return;
  const std::string text = std::string(circuit::Text(circuit::StringId<1004>())) + std::to_string(*nodes) + ". ";
  m_host.MessageBox(0, text, kIconInformation);
}

void MainWindow::CmdAnalysis() {
  // The Fourier analysis transforms the data set the document holds, not the netlist.
  if (m_currentCommand != ui::command::kFourier && !CompileFirst()) return;
  const ui::AnalysisFrame frame{
      &m_host, [this](bool busy) { busy ? m_workspace->RaiseBusy() : m_workspace->LowerBusy(); },
      [this] { return m_remoteConversation; }, [this] { return ChooseLogFile(); }};
  const auto fourierReady = [this](std::unique_ptr<analyses::FourierDataSet> data) {
    // Null: a Fourier window gave the data set back.
    if (data) m_workspace->SetFourierData(std::move(data));
    UpdateCommandStates();
    RunPendingFourier();
  };
  ui::GraphWindow* window = ui::MakeAnalysisWindow(m_currentCommand, *m_workspace, frame, fourierReady);
  if (!window) return;
  AddGraphWindow(window);
  window->Start();
  // Pause and its key P apply from the start of the run.
  UpdateCommandStates();
}

std::optional<std::filesystem::path> MainWindow::ChooseLogFile() {
  const config::Configuration& configuration = m_workspace->Configuration();
  const std::string pattern = configuration.logsPath + (configuration.lastLogFile.empty()
                                                         ? "*" + configuration.logExtension
                                                         : configuration.lastLogFile);
  const std::optional<std::string> chosen = ChooseFile(circuit::StringId<345>(), pattern, true);
  if (!chosen) return std::nullopt;
  std::error_code error;
  if (std::filesystem::exists(*chosen, error) &&
      circuit::ShowMessage(m_host, circuit::StringId<4>(), circuit::box::kYesNo | kIconExclamation) != kPressedYes) {
    return std::nullopt;
  }
  m_workspace->MutableConfiguration().RememberFile(config::RememberedKind::kLog, *chosen);
  return std::filesystem::path(*chosen);
}

void MainWindow::AddGraphWindow(ui::GraphWindow* window) {
  window->SetHelpMode(m_helpMode);
  connect(window, &ui::GraphWindow::HelpRequested, this, &MainWindow::HelpMessage);
  // A label placed by a click, outside any command, enables Label graph again.
  connect(window, &ui::GraphWindow::CommandStatesChanged, this, &MainWindow::UpdateCommandStates);
  QMdiSubWindow* sub = m_mdi->addSubWindow(window);
  if (!sub) {
    // The caller may still be setting the window up; it goes once control is back in the event loop.
    window->deleteLater();
    ErrorHandler(m_host).Report(kMdiChildFailed);
    return;
  }
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // Placed before it is shown: the area's own placement may put part of it where no scroll bar reaches, and
  // a window that opens maximised returns to this place.
  ui::PlaceNewChild(*m_mdi, *sub);
  sub->show();
  m_mdi->setActiveSubWindow(sub);
}

void MainWindow::ApplyToggle(int command) {
  using circuit::NetworkOption;
  circuit::NetworkOptions& options = m_workspace->Network().Settings().options;
  struct Toggle {
    int command;
    NetworkOption flag;
    std::initializer_list<NetworkOption> offWhenOn;
  };
  static const Toggle kToggles[] = {
      {command::kDbPlot, NetworkOption::kDbPlot,
       {NetworkOption::kRealImaginary, NetworkOption::kGroupDelay, NetworkOption::kComplexPlane}},
      {command::kLogFrequency, NetworkOption::kLogFrequency, {NetworkOption::kNegativeFrequencies}},
      {command::kPhasePlot, NetworkOption::kPhasePlot, {NetworkOption::kRealImaginary, NetworkOption::kComplexPlane}},
      {command::kRealImaginary, NetworkOption::kRealImaginary,
       {NetworkOption::kPhasePlot, NetworkOption::kDbPlot, NetworkOption::kComplexPlane, NetworkOption::kGroupDelay}},
      {command::kGroupDelay, NetworkOption::kGroupDelay,
       {NetworkOption::kRealImaginary, NetworkOption::kDbPlot, NetworkOption::kComplexPlane,
        NetworkOption::kLinesToOrigin}},
      {command::kComplexPlane, NetworkOption::kComplexPlane,
       {NetworkOption::kRealImaginary, NetworkOption::kNegativeFrequencies, NetworkOption::kPhasePlot,
        NetworkOption::kDbPlot, NetworkOption::kGroupDelay}},
      {command::kLinesToOrigin, NetworkOption::kLinesToOrigin, {}},
      {command::kNegativeFrequencies, NetworkOption::kNegativeFrequencies,
       {NetworkOption::kLogFrequency, NetworkOption::kComplexPlane}},
      {command::kHanning, NetworkOption::kHanning, {}},
      {command::kAutoDispersion, NetworkOption::kAutoDispersion, {}},
      {command::kPrecharge, NetworkOption::kPrecharge, {}},
      {command::kGraphGrid, NetworkOption::kGraphGrid, {}},
      {command::kThickTrace, NetworkOption::kThickTrace, {}},
      {command::kLogFile, NetworkOption::kLogFile, {}},
  };
  for (const Toggle& toggle : kToggles) {
    if (toggle.command != command) continue;
    options.Toggle(toggle.flag);
    if (options.Get(toggle.flag)) {
      for (NetworkOption off : toggle.offWhenOn) options.Set(off, false);
    }
    // Lines to origin and group delay exclude each other whichever way Lines to origin goes.
    if (command == command::kLinesToOrigin) options.Set(NetworkOption::kGroupDelay, false);
    return;
  }
}

void MainWindow::CmdToggle() { ApplyToggle(m_currentCommand); }

void MainWindow::CmdTraceIds() {
  std::int16_t& mode = m_workspace->MutableConfiguration().presentation.traceLabelMode;
  mode = mode != 0 ? 0 : 4;
}

void MainWindow::CmdTile() { m_mdi->tileSubWindows(); }
void MainWindow::CmdCascade() { ui::CascadeAtUsableSize(*m_mdi); }

void MainWindow::CmdArrangeIcons() {
  int x = 0;
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    if (!sub->isMinimized()) continue;
    sub->move(x, m_mdi->viewport()->height() - sub->height());
    x += sub->width();
  }
}

void MainWindow::CmdIconiseAll() {
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    m_mdi->setActiveSubWindow(sub);
    sub->showMinimized();
  }
}

void MainWindow::CmdRestoreAll() {
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    m_mdi->setActiveSubWindow(sub);
    sub->showNormal();
  }
}

void MainWindow::CmdCloseAll() {
  for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
    if (sub == m_editorWindow) continue;
    m_mdi->setActiveSubWindow(sub);
    sub->close();
  }
}

void MainWindow::CmdOpenBrowser() {
  AddGraphWindow(new ui::GraphWindow(std::string(circuit::Text(circuit::StringId<40>())),
                                     m_workspace->Configuration().presentation,
                                     m_workspace->Network().Settings().options.ThickTrace()));
}

void MainWindow::CmdHelpIndex() {
  if (!m_help) m_help = new platform::HelpViewer(this);
  m_help->ShowIndex();
}

void MainWindow::CmdHelpMode() {
  if (!m_helpMode) SetHelpMode(true);
}

void MainWindow::CmdLeaveHelpMode() {
  if (m_helpMode) SetHelpMode(false);
}

void MainWindow::CmdUsingHelp() {
  if (!m_help) m_help = new platform::HelpViewer(this);
  m_help->ShowHelpOnHelp();
}

void MainWindow::CmdAbout() {
  m_host.MessageBox(0,
                    std::string(circuit::Text(circuit::string_id::kProgramName)) + "\r" +
                        std::string(circuit::Text(circuit::string_id::kProgramDescription)),
                    kIconInformation);
  const std::string versions = std::string(circuit::Text(circuit::StringId<28>())) +
                               std::string(circuit::Text(circuit::string_id::kVersion)) +
                               "\r" + std::string(circuit::Text(circuit::StringId<29>())) +
                               numeric::FormatInt(static_cast<std::int16_t>(QT_VERSION_MAJOR * 100 + QT_VERSION_MINOR), 5) +
                               "\r" + std::string(circuit::Text(circuit::StringId<30>())) +
                               numeric::FormatInt(static_cast<std::int16_t>(QT_VERSION_MAJOR * 100 + QT_VERSION_MINOR), 5);
  m_host.CaptionedBox({}, 0, versions, kIconInformation);
}

void MainWindow::CmdSaveConfig() {
  m_editorWindow->hide();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_workspace->RaiseBusy();
  // New networks start with the current network's frequencies and times.
  config::Configuration& configuration = m_workspace->MutableConfiguration();
  const circuit::NetworkSettings& settings = m_workspace->Network().Settings();
  configuration.numbers.Set(config::NumericKey::kStartFrequency, settings.startFreq);
  configuration.numbers.Set(config::NumericKey::kStopFrequency, settings.stopFreq);
  configuration.numbers.Set(config::NumericKey::kSpotFrequency, settings.spotFreq);
  configuration.numbers.Set(config::NumericKey::kStartTime, settings.startTime);
  configuration.numbers.Set(config::NumericKey::kStopTime, settings.stopTime);
  configuration.numbers.Set(config::NumericKey::kStepTime, settings.stepTime);
  configuration.framePlacement = PlacementOf(*this);
  config::ConfigurationSave saved;
  {
    ui::ProgressMeter meter(ConfigurationMeter(circuit::StringId<155>()), this);
    if (!platform::ActiveTestHooks()) meter.show();
    saved = SaveStartupConfiguration(m_configFiles, configuration, FollowedBy(meter));
  }
  m_workspace->LowerBusy();
  QApplication::restoreOverrideCursor();
  m_editorWindow->showMaximized();
  if (!saved.file) {
    circuit::ShowWriteFailure(m_host, circuit::StringId<11>(), *saved.file.failure);
  } else if (!saved) {
    const std::string reason = m_configFiles.iniFile.empty()
                                   ? std::string(circuit::Text(circuit::StringId<1695>()))
                                   : std::string(circuit::Text(circuit::StringId<1696>())) + m_configFiles.iniFile.string();
    m_host.MessageBox(11, std::string(circuit::Text(circuit::StringId<11>())) + "\r\n" + reason,
                      circuit::box::kOk | circuit::box::kIconExclamation);
  }
}

void MainWindow::CmdExit() { close(); }

}  // namespace voltrace::app
