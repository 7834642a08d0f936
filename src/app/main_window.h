// The frame of the desktop program: a QMainWindow with an MDI area, a view over the core Workspace. It holds
// the netlist editor (created with the frame, never closed), the analysis and browser windows, the menus and
// shortcuts built from the command table, the lock on the open network file, help mode and the help viewer.
// The commands a child window owns (the editor's Edit commands and Print, the graph commands) are routed to
// the active child, which enables and carries them out; the frame keeps their rows, keys and help contexts.
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyses/automation_command_line.h"
#include "analyses/workspace.h"
#include "app/command_table.h"
#include "config/config_paths.h"
#include "platform/automation_server.h"
#include "config/file_lock.h"
#include "platform/help_viewer.h"
#include "platform/picture_printer.h"
#include "platform/qt_host.h"
#include "ui/graph_window.h"
#include "ui/netlist_editor.h"
#include "ui/settings_dialog.h"
#include "ui/text_editor_window.h"

class QAction;
class QMenu;
class QMdiSubWindow;

namespace voltrace::app {

// What a file chosen in a file dialog is remembered as.
enum class FileKind { kNetwork, kList };

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `commandLine`: the program's arguments after its name. Start-up continues in the event loop.
  explicit MainWindow(QStringList commandLine = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  [[nodiscard]] analyses::Workspace& Document() { return *m_workspace; }
  [[nodiscard]] ui::NetlistEditor* Editor() const { return m_editor; }
  [[nodiscard]] QMdiArea* MdiArea() const { return m_mdi; }
  [[nodiscard]] platform::QtHost& Host() { return m_host; }
  [[nodiscard]] const config::FileLock& Lock() const { return m_lock; }
  [[nodiscard]] platform::HelpViewer* Help() const { return m_help; }

  // Carries out command `number` as a menu choice does (help mode and enabling apply); `withControl` stands
  // for the Ctrl key held. False when it was not carried out.
  bool RunCommand(int number, bool withControl = false);
  // The action of command `number` (its first menu entry).
  [[nodiscard]] QAction* Action(int number) const;
  // Enabling, check marks, visibility by active child and shortcuts, from the command table.
  void UpdateCommandStates();

  [[nodiscard]] bool StartupDone() const { return m_startupDone; }
  [[nodiscard]] bool Modified() const { return m_modified; }
  [[nodiscard]] bool Untitled() const { return m_untitled; }
  [[nodiscard]] bool EditorHasText() const { return m_editorHasText; }
  [[nodiscard]] bool HelpMode() const { return m_helpMode; }
  [[nodiscard]] int BusyCount() const { return m_workspace->BusyCount(); }
  [[nodiscard]] const std::string& ShortName() const { return m_host.ShortName(); }
  [[nodiscard]] std::filesystem::path DumpFilePath() const;
  // The analysis and browser windows, in the MDI area's order.
  [[nodiscard]] std::vector<ui::GraphWindow*> GraphWindows() const;
  // The text editor windows (ASCII Edit), in the MDI area's order.
  [[nodiscard]] std::vector<ui::TextEditorWindow*> TextEditors() const;

  // The file operations other parts call: load a network file as Open does after its dialog, import text
  // into the editor at the caret.
  bool OpenNetworkFile(const std::filesystem::path& path);
  bool ImportTextFile(const std::filesystem::path& path);

  // Adds a graph window to the MDI area and shows it.
  void AddGraphWindow(ui::GraphWindow* window);

  // The program's short name: its executable's stem, upper-cased.
  [[nodiscard]] static std::string ShortNameFromExecutable();

 signals:
  void StartupFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend std::span<const CommandRow> CommandTable();

  void BuildMenus();
  void Dispatch(int rowIndex);
  [[nodiscard]] bool RuleHolds(const CommandRow& row) const;
  [[nodiscard]] ui::GraphWindow* ActiveGraph() const;
  // The handlers of the rows that a child window carries out itself: the current command goes to the
  // netlist editor, or to the active graph window.
  void RouteToEditor();
  void RouteToGraph();
  void RouteToText();
  // The text editor whose menu the frame shows; null while another child is active.
  [[nodiscard]] ui::TextEditorWindow* ActiveTextEditor() const;

  // Start-up stages (posted to the event loop in turn).
  void Startup();
  void ProcessCommandLine();

  // Frame messages.
  void RefreshEditor();
  void EditorChanged(int length);
  void UpdateCaption();
  void HelpMessage(ui::HelpRequest request, int context);
  void SetHelpMode(bool on);
  void ShowHelpTopic(int context);
  [[nodiscard]] bool CompileFirst();

  // File helpers (file_commands.cpp).
  [[nodiscard]] bool SaveIfModified();
  void Remember(FileKind kind, const std::filesystem::path& chosen);
  [[nodiscard]] std::string NetworkPathOf(const std::string& name) const;
  bool SaveTo(const std::filesystem::path& path);
  // Whether a network file may be opened: not while another program writes it (180), and with the user's
  // consent while another program reads it (181).
  [[nodiscard]] bool MayOpenNetworkFile(const std::filesystem::path& path);
  // After a network file was loaded into the workspace: the editor shows it, it is remembered, and `lock`
  // holds it against other writers.
  void AdoptLoadedNetwork(const std::filesystem::path& path, bool lock);
  // Clears the document as New does, once the user has been asked about a modified circuit.
  void ResetDocument();
  // The file dialog; no answer while an automation client is connected.
  [[nodiscard]] std::optional<std::string> ChooseFile(int captionString, const std::string& pattern, bool forSaving);
  // "Save logfile as" for an analysis starting with logging on; none when cancelled or not to be overwritten.
  [[nodiscard]] std::optional<std::filesystem::path> ChooseLogFile();
  [[nodiscard]] bool ControlHeld() const;
  void ApplyToggle(int command);

  // Command handlers (command table order).
  void CmdNew();
  void CmdOpen();
  void CmdSave();
  void CmdSaveAs();
  void CmdDeleteFile();
  void CmdImport();
  void CmdImportFourierData();
  // A SPICE deck translated into a new, untitled circuit in the editor.
  void CmdImportSpice();
  void CmdExport();
  void CmdExit();
  void CmdTidy();
  void CmdExplode();
  void CmdImplode();
  void CmdNodesUsed();
  // The analysis commands of the Circuit menu: compile first, then the analysis window of the command.
  void CmdAnalysis();
  void CmdToggle();
  void CmdTraceIds();
  void CmdTile();
  void CmdCascade();
  void CmdArrangeIcons();
  void CmdIconiseAll();
  void CmdRestoreAll();
  void CmdCloseAll();
  void CmdOpenBrowser();
  void CmdHelpIndex();
  void CmdHelpMode();
  void CmdLeaveHelpMode();
  void CmdUsingHelp();
  void CmdAbout();
  void CmdSaveConfig();

  // The printer and its settings, kept from the first print of any graph window to shut-down.
  std::unique_ptr<platform::PicturePrinter> m_printer;

  // Automation server and Copy link (automation_commands.cpp).
 public:
  // The automation server; null when it could not be made.
  [[nodiscard]] platform::AutomationServer* Automation() const { return m_automation; }
  [[nodiscard]] bool RemoteConnected() const { return m_remoteConversation; }
  // Called when Fourier data may have appeared: a pending "/r" posts the Fourier command.
  void RunPendingFourier();

 private:
  void StartAutomation();
  // Message 188, the reason (string reasonString) and its detail.
  void ShowAutomationFailure(int reasonString, const std::string& detail);
  [[nodiscard]] platform::AutomationAnswer AutomationExecute(std::string_view data);
  [[nodiscard]] std::optional<std::string> AutomationRequest();
  [[nodiscard]] bool AutomationPoke(std::string_view text);
  // Posts command `number` as the server does: it runs later, through the remote-control lock.
  void PostRemoteCommand(int number);
  void RunRemoteCommand(int number);
  [[nodiscard]] bool LoadRemoteNetwork(const std::string& name);
  // The file and switches of a command line that is not empty.
  void CarryOutCommandLine(const analyses::StartCommandLine& line);
  void CmdCopyLink();
  platform::AutomationServer* m_automation = nullptr;
  bool m_fourierPending = false;

  // Paths and Fonts dialogs, the analysis settings dialogs, the text editor windows, the help-mode clicks
  // (dialog_commands.cpp).
  void CmdPaths();
  void CmdFonts();
  void CmdFrequencyRange();
  void CmdSweepTimes();
  void CmdTolerances();
  void CmdGraphScaling();
  void CmdDbReference();
  // Frequency probes (405) and time probes (504).
  void CmdProbes();
  void CmdGenerators();
  void CmdTraceColours();
  void CmdAsciiEdit();
  // What the dialogs take from the frame: whether a client holds the lock, and Help to the frame's help.
  [[nodiscard]] std::function<bool()> RemoteQuery();
  void ConnectDialogHelp(ui::SettingsDialog& dialog);
  // After an accepted settings dialog: the editor text is rewritten, or only the circuit marked modified.
  void SettingsChanged(ui::SettingsEffect effect);
  // Help-mode clicks on the frame's parts (title bars, buttons, borders); made once in the constructor.
  void SetUpFrameHelpClicks();
  // What a common dialog's Help button shows (605 for Fonts).
  int m_commonDialogHelpContext = 0;

  void WriteDump();
  void RestoreDump();

  QStringList m_commandLine;
  config::ConfigFiles m_configFiles;
  std::unique_ptr<analyses::Workspace> m_workspace;
  platform::QtHost m_host;
  config::FileLock m_lock;
  QMdiArea* m_mdi;
  ui::NetlistEditor* m_editor = nullptr;
  QMdiSubWindow* m_editorWindow = nullptr;
  QPointer<platform::HelpViewer> m_help;
  std::vector<QAction*> m_actions;  // parallel to CommandTable()
  std::array<QMenu*, kPopupCount> m_popups{};
  QMenu* m_windowList = nullptr;
  QPointer<ui::GraphWindow> m_lastGraph;
  QPointer<ui::TextEditorWindow> m_lastText;
  bool m_graphMenu = false;
  bool m_textMenu = false;
  int m_currentCommand = 0;
  bool m_controlHeld = false;

  bool m_startupDone = false;
  bool m_modified = false;
  bool m_editorHasText = false;
  bool m_untitled = true;
  bool m_helpMode = false;
  bool m_remoteConversation = false;
};

}  // namespace voltrace::app
