#include "app/command_table.h"

#include "app/main_window.h"
#include "circuit/network.h"
#include "ui/text_editor_window.h"

namespace voltrace::app {

namespace {

constexpr int Option(circuit::NetworkOption option) { return static_cast<int>(option); }
constexpr int Menu(int number) { return 100000 + number; }

using circuit::NetworkOption;
using M = MainWindow;
namespace text_editor_command = ui::text_editor_command;

}  // namespace

std::span<const CommandRow> CommandTable() {
  using namespace command;
  static const CommandRow kRows[] = {
      // File
      {kNew, Menu(kNew), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdNew},
      {kOpen, Menu(kOpen), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdOpen},
      {kSave, Menu(kSave), Popup::kFile, Scope::kAll, "", Rule::kModified, kNoCheck, false, &M::CmdSave},
      {kSaveAs, Menu(kSaveAs), Popup::kFile, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, &M::CmdSaveAs},
      {kDeleteFile, Menu(kDeleteFile), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false,
       &M::CmdDeleteFile},
      {kPaths, Menu(kPaths), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdPaths},
      {kSaveConfig, Menu(kSaveConfig), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false,
       &M::CmdSaveConfig},
      {kImport, Menu(kImport), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdImport},
      {kExport, Menu(kExport), Popup::kFile, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, &M::CmdExport},
      {kImportFourierData, Menu(kImportFourierData), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false,
       &M::CmdImportFourierData},
      {kImportSpice, Menu(kImportSpice), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false,
       &M::CmdImportSpice},
      {kCopyLink, Menu(kCopyLink), Popup::kFile, Scope::kAll, "", Rule::kCopyLink, kNoCheck, false, &M::CmdCopyLink},
      {kPrintEditor, Menu(kPrintEditor), Popup::kFile, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, true,
       &M::RouteToEditor},
      {kPrintGraph, Menu(kPrintGraph), Popup::kFile, Scope::kGraph, "G", Rule::kGraphOwn, kNoCheck, true,
       &M::RouteToGraph},
      {kSaveMetafile, Menu(kSaveMetafile), Popup::kFile, Scope::kGraph, "F", Rule::kGraphOwn, kNoCheck, false,
       &M::RouteToGraph},
      {kSavePicture, Menu(kSavePicture), Popup::kFile, Scope::kGraph, "", Rule::kGraphOwn, kNoCheck, false,
       &M::RouteToGraph},
      {kExit, Menu(kExit), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdExit},
      // File and Edit of a text editor
      {text_editor_command::kNew, Menu(text_editor_command::kNew), Popup::kFile, Scope::kText, "", Rule::kTextOwn,
       kNoCheck, false, &M::RouteToText},
      {text_editor_command::kOpen, Menu(text_editor_command::kOpen), Popup::kFile, Scope::kText, "", Rule::kTextOwn,
       kNoCheck, false, &M::RouteToText},
      {text_editor_command::kSave, Menu(text_editor_command::kSave), Popup::kFile, Scope::kText, "", Rule::kTextOwn,
       kNoCheck, false, &M::RouteToText},
      {text_editor_command::kSaveAs, Menu(text_editor_command::kSaveAs), Popup::kFile, Scope::kText, "",
       Rule::kTextOwn, kNoCheck, false, &M::RouteToText},
      {text_editor_command::kExit, Menu(text_editor_command::kExit), Popup::kFile, Scope::kText, "", Rule::kTextOwn,
       kNoCheck, true, &M::RouteToText},
      {text_editor_command::kFind, Menu(text_editor_command::kFind), Popup::kEdit, Scope::kText, "", Rule::kTextOwn,
       kNoCheck, true, &M::RouteToText},
      {text_editor_command::kNext, Menu(text_editor_command::kNext), Popup::kEdit, Scope::kText, "F3", Rule::kTextOwn,
       kNoCheck, false, &M::RouteToText},
      {text_editor_command::kReplace, Menu(text_editor_command::kReplace), Popup::kEdit, Scope::kText, "",
       Rule::kTextOwn, kNoCheck, false, &M::RouteToText},
      // Edit (the netlist editor's menu)
      {kUndo, Menu(kUndo), Popup::kEdit, Scope::kEditor, "Alt+Backspace", Rule::kEditorOwn, kNoCheck, false,
       &M::RouteToEditor},
      {kCut, Menu(kCut), Popup::kEdit, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, true, &M::RouteToEditor},
      {kCopy, Menu(kCopy), Popup::kEdit, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, false, &M::RouteToEditor},
      {kPaste, Menu(kPaste), Popup::kEdit, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, false, &M::RouteToEditor},
      {kDelete, Menu(kDelete), Popup::kEdit, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, false, &M::RouteToEditor},
      {kClearAll, Menu(kClearAll), Popup::kEdit, Scope::kEditor, "Ctrl+Delete", Rule::kEditorOwn, kNoCheck, true,
       &M::RouteToEditor},
      // Graph (the graph windows' menu)
      {kCopyGraph, Menu(kCopyGraph), Popup::kGraph, Scope::kGraph, "Ctrl+Insert", Rule::kGraphOwn, kNoCheck, false,
       &M::RouteToGraph},
      {kPasteGraph, Menu(kPasteGraph), Popup::kGraph, Scope::kGraph, "Shift+Insert", Rule::kGraphOwn, kNoCheck, false,
       &M::RouteToGraph},
      {kLabelGraph, Menu(kLabelGraph), Popup::kGraph, Scope::kGraph, "L", Rule::kGraphOwn, kNoCheck, false,
       &M::RouteToGraph},
      {kPauseAnalysis, Menu(kPauseAnalysis), Popup::kGraph, Scope::kGraph, "P", Rule::kGraphOwn, kNoCheck, true,
       &M::RouteToGraph},
      {kResumeAnalysis, Menu(kResumeAnalysis), Popup::kGraph, Scope::kGraph, "U", Rule::kGraphOwn, kNoCheck, false,
       &M::RouteToGraph},
      {kOscilloscope, Menu(kOscilloscope), Popup::kGraph, Scope::kGraph, "O", Rule::kGraphOwn, kNoCheck, false,
       &M::RouteToGraph},
      // Circuit
      {kTidy, Menu(kTidy), Popup::kCircuit, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, &M::CmdTidy},
      {kExplode, Menu(kExplode), Popup::kCircuit, Scope::kAll, "", Rule::kExplodable, kNoCheck, false, &M::CmdExplode},
      {kImplode, Menu(kImplode), Popup::kCircuit, Scope::kAll, "", Rule::kExploded, kNoCheck, false, &M::CmdImplode},
      {kNodesUsed, Menu(kNodesUsed), Popup::kCircuit, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdNodesUsed},
      {kExport, 200205, Popup::kCircuit, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, &M::CmdExport},
      {kAsciiEdit, Menu(kAsciiEdit), Popup::kCircuit, Scope::kAll, "", Rule::kAlways, kNoCheck, false,
       &M::CmdAsciiEdit},
      {kTolerances, Menu(kTolerances), Popup::kCircuit, Scope::kAll, "Ctrl+L", Rule::kEditorHasText, kNoCheck, true,
       &M::CmdTolerances},
      {kFrequencyResponse, Menu(kFrequencyResponse), Popup::kCircuit, Scope::kAll, "Ctrl+F", Rule::kEditorHasText,
       kNoCheck, true, &M::CmdAnalysis},
      {kSpotPhasor, Menu(kSpotPhasor), Popup::kCircuit, Scope::kAll, "Ctrl+P", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdAnalysis},
      {kPhasorSweep, Menu(kPhasorSweep), Popup::kCircuit, Scope::kAll, "Ctrl+H", Rule::kEditorHasText, kNoCheck,
       false, &M::CmdAnalysis},
      {kImpedanceResponse, Menu(kImpedanceResponse), Popup::kCircuit, Scope::kAll, "Ctrl+I", Rule::kEditorHasText,
       kNoCheck, false, &M::CmdAnalysis},
      {kSpotImpedance, Menu(kSpotImpedance), Popup::kCircuit, Scope::kAll, "Ctrl+C", Rule::kEditorHasText, kNoCheck,
       false, &M::CmdAnalysis},
      {kImpedanceSweep, Menu(kImpedanceSweep), Popup::kCircuit, Scope::kAll, "Ctrl+E", Rule::kEditorHasText, kNoCheck,
       false, &M::CmdAnalysis},
      {kDcQuiescent, Menu(kDcQuiescent), Popup::kCircuit, Scope::kAll, "Ctrl+D", Rule::kEditorHasText, kNoCheck,
       false, &M::CmdAnalysis},
      {kQuiescentSweep, Menu(kQuiescentSweep), Popup::kCircuit, Scope::kAll, "Ctrl+Q", Rule::kEditorHasText, kNoCheck,
       false, &M::CmdAnalysis},
      {kTransient, Menu(kTransient), Popup::kCircuit, Scope::kAll, "Ctrl+T", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdAnalysis},
      {kFourier, Menu(kFourier), Popup::kCircuit, Scope::kAll, "Ctrl+R", Rule::kFourierData, kNoCheck, false,
       &M::CmdAnalysis},
      // Frequency
      {kFrequencyRange, Menu(kFrequencyRange), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, kNoCheck,
       false, &M::CmdFrequencyRange},
      {kFrequencyProbes, Menu(kFrequencyProbes), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, kNoCheck,
       false, &M::CmdProbes},
      {kRealImaginary, Menu(kRealImaginary), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kRealImaginary), true, &M::CmdToggle},
      {kComplexPlane, Menu(kComplexPlane), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kComplexPlane), false, &M::CmdToggle},
      {kGroupDelay, Menu(kGroupDelay), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kGroupDelay), false, &M::CmdToggle},
      {kLinesToOrigin, Menu(kLinesToOrigin), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kLinesToOrigin), false, &M::CmdToggle},
      {kPhasePlot, Menu(kPhasePlot), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kPhasePlot), false, &M::CmdToggle},
      {kDbPlot, Menu(kDbPlot), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kDbPlot), false, &M::CmdToggle},
      {kDbReference, Menu(kDbReference), Popup::kFrequency, Scope::kAll, "", Rule::kDbPlotAndText, kNoCheck, false,
       &M::CmdDbReference},
      {kLogFrequency, Menu(kLogFrequency), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kLogFrequency), false, &M::CmdToggle},
      {kHanning, Menu(kHanning), Popup::kFrequency, Scope::kAll, "", Rule::kFourierData,
       Option(NetworkOption::kHanning), true, &M::CmdToggle},
      {kNegativeFrequencies, Menu(kNegativeFrequencies), Popup::kFrequency, Scope::kAll, "", Rule::kFourierData,
       Option(NetworkOption::kNegativeFrequencies), false, &M::CmdToggle},
      {kAutoDispersion, Menu(kAutoDispersion), Popup::kFrequency, Scope::kAll, "", Rule::kFourierData,
       Option(NetworkOption::kAutoDispersion), false, &M::CmdToggle},
      // Time
      {kSweepTimes, Menu(kSweepTimes), Popup::kTime, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdSweepTimes},
      {kTimeProbes, Menu(kTimeProbes), Popup::kTime, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdProbes},
      {kGenerators, Menu(kGenerators), Popup::kTime, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdGenerators},
      {kPrecharge, Menu(kPrecharge), Popup::kTime, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kPrecharge), true, &M::CmdToggle},
      // Options
      {kGraphGrid, Menu(kGraphGrid), Popup::kOptions, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kGraphGrid), false, &M::CmdToggle},
      {kTraceColours, Menu(kTraceColours), Popup::kOptions, Scope::kAll, "", Rule::kAlways, kNoCheck, false,
       &M::CmdTraceColours},
      {kTraceIds, Menu(kTraceIds), Popup::kOptions, Scope::kAll, "", Rule::kAlways, kTraceIdsCheck, false,
       &M::CmdTraceIds},
      {kThickTrace, Menu(kThickTrace), Popup::kOptions, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kThickTrace), false, &M::CmdToggle},
      {kLogFile, Menu(kLogFile), Popup::kOptions, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kLogFile), false, &M::CmdToggle},
      {kGraphScaling, Menu(kGraphScaling), Popup::kOptions, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdGraphScaling},
      {kFonts, Menu(kFonts), Popup::kOptions, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdFonts},
      // Window
      {kTile, Menu(kTile), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdTile},
      {kCascade, Menu(kCascade), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdCascade},
      {kArrangeIcons, Menu(kArrangeIcons), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false,
       &M::CmdArrangeIcons},
      {kIconiseAll, Menu(kIconiseAll), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, true,
       &M::CmdIconiseAll},
      {kRestoreAll, Menu(kRestoreAll), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false,
       &M::CmdRestoreAll},
      {kCloseAll, Menu(kCloseAll), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdCloseAll},
      {kOpenBrowser, Menu(kOpenBrowser), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, true,
       &M::CmdOpenBrowser},
      // Help
      {kHelpIndex, Menu(kHelpIndex), Popup::kHelp, Scope::kAll, "F1", Rule::kAlways, kNoCheck, false, &M::CmdHelpIndex},
      {kHelpMode, Menu(kHelpMode), Popup::kHelp, Scope::kAll, "Shift+F1", Rule::kAlways, kNoCheck, false,
       &M::CmdHelpMode},
      {kLeaveHelpMode, 0, Popup::kNone, Scope::kAll, "Ctrl+F1", Rule::kAlways, kNoCheck, false, &M::CmdLeaveHelpMode},
      {kUsingHelp, Menu(kUsingHelp), Popup::kHelp, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdUsingHelp},
      {kAbout, Menu(kAbout), Popup::kHelp, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdAbout},
  };
  return kRows;
}

int PopupTitleString(Popup popup) { return 300001 + static_cast<int>(popup); }

}  // namespace voltrace::app
