#include "app/command_table.h"

#include "app/main_window.h"
#include "circuit/network.h"

namespace voltrace::app {

namespace {

constexpr int Option(circuit::NetworkOption option) { return static_cast<int>(option); }
constexpr int Menu(int number) { return 100000 + number; }

using circuit::NetworkOption;
using M = MainWindow;

}  // namespace

std::span<const CommandRow> CommandTable() {
  static const CommandRow kRows[] = {
      // File
      {101, Menu(101), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdNew},
      {102, Menu(102), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdOpen},
      {103, Menu(103), Popup::kFile, Scope::kAll, "", Rule::kModified, kNoCheck, false, &M::CmdSave},
      {104, Menu(104), Popup::kFile, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, &M::CmdSaveAs},
      {107, Menu(107), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdDeleteFile},
      {105, Menu(105), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdPaths},
      {106, Menu(106), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdSaveConfig},
      {108, Menu(108), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdImport},
      {205, Menu(205), Popup::kFile, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, &M::CmdExport},
      {417, Menu(417), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdImportFourierData},
      {120, Menu(120), Popup::kFile, Scope::kAll, "", Rule::kCopyLink, kNoCheck, false, &M::CmdCopyLink},
      {210, Menu(210), Popup::kFile, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, true, &M::CmdPrintEditor},
      {23001, Menu(23001), Popup::kFile, Scope::kGraph, "G", Rule::kGraphOwn, kNoCheck, true, &M::CmdPrintGraph},
      {23004, Menu(23004), Popup::kFile, Scope::kGraph, "F", Rule::kGraphOwn, kNoCheck, false, &M::CmdSaveMetafile},
      {24340, Menu(24340), Popup::kFile, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdExit},
      // Edit (the netlist editor's menu)
      {24325, Menu(24325), Popup::kEdit, Scope::kEditor, "Alt+Backspace", Rule::kEditorOwn, kNoCheck, false,
       &M::CmdUndo},
      {24320, Menu(24320), Popup::kEdit, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, true, &M::CmdCut},
      {24321, Menu(24321), Popup::kEdit, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, false, &M::CmdCopy},
      {24322, Menu(24322), Popup::kEdit, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, false, &M::CmdPaste},
      {24323, Menu(24323), Popup::kEdit, Scope::kEditor, "", Rule::kEditorOwn, kNoCheck, false, &M::CmdDelete},
      {24324, Menu(24324), Popup::kEdit, Scope::kEditor, "Ctrl+Delete", Rule::kEditorOwn, kNoCheck, true,
       &M::CmdClearAll},
      // Graph (the graph windows' menu)
      {23002, Menu(23002), Popup::kGraph, Scope::kGraph, "Ctrl+Insert", Rule::kGraphOwn, kNoCheck, false,
       &M::CmdCopyGraph},
      {23003, Menu(23003), Popup::kGraph, Scope::kGraph, "Shift+Insert", Rule::kGraphOwn, kNoCheck, false,
       &M::CmdPasteGraph},
      {23005, Menu(23005), Popup::kGraph, Scope::kGraph, "L", Rule::kGraphOwn, kNoCheck, false, &M::CmdLabelGraph},
      {23006, Menu(23006), Popup::kGraph, Scope::kGraph, "P", Rule::kGraphOwn, kNoCheck, true, &M::CmdPauseAnalysis},
      {23007, Menu(23007), Popup::kGraph, Scope::kGraph, "U", Rule::kGraphOwn, kNoCheck, false,
       &M::CmdResumeAnalysis},
      {23008, Menu(23008), Popup::kGraph, Scope::kGraph, "O", Rule::kGraphOwn, kNoCheck, false, &M::CmdOscilloscope},
      // Circuit
      {109, Menu(109), Popup::kCircuit, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, &M::CmdTidy},
      {204, Menu(204), Popup::kCircuit, Scope::kAll, "", Rule::kExplodable, kNoCheck, false, &M::CmdExplode},
      {209, Menu(209), Popup::kCircuit, Scope::kAll, "", Rule::kExploded, kNoCheck, false, &M::CmdImplode},
      {206, Menu(206), Popup::kCircuit, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, &M::CmdNodesUsed},
      {205, 200205, Popup::kCircuit, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, &M::CmdExport},
      {207, Menu(207), Popup::kCircuit, Scope::kAll, "", Rule::kAlways, kNoCheck, false, nullptr},
      {308, Menu(308), Popup::kCircuit, Scope::kAll, "Ctrl+L", Rule::kEditorHasText, kNoCheck, true, nullptr},
      {301, Menu(301), Popup::kCircuit, Scope::kAll, "Ctrl+F", Rule::kEditorHasText, kNoCheck, true,
       &M::CmdFrequencyResponse},
      {303, Menu(303), Popup::kCircuit, Scope::kAll, "Ctrl+P", Rule::kEditorHasText, kNoCheck, false, nullptr},
      {310, Menu(310), Popup::kCircuit, Scope::kAll, "Ctrl+H", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdPhasorSweep},
      {302, Menu(302), Popup::kCircuit, Scope::kAll, "Ctrl+I", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdImpedanceResponse},
      {304, Menu(304), Popup::kCircuit, Scope::kAll, "Ctrl+C", Rule::kEditorHasText, kNoCheck, false, nullptr},
      {311, Menu(311), Popup::kCircuit, Scope::kAll, "Ctrl+E", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdImpedanceSweep},
      {305, Menu(305), Popup::kCircuit, Scope::kAll, "Ctrl+D", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdDcQuiescent},
      {309, Menu(309), Popup::kCircuit, Scope::kAll, "Ctrl+Q", Rule::kEditorHasText, kNoCheck, false, nullptr},
      {306, Menu(306), Popup::kCircuit, Scope::kAll, "Ctrl+T", Rule::kEditorHasText, kNoCheck, false,
       &M::CmdTransient},
      {307, Menu(307), Popup::kCircuit, Scope::kAll, "Ctrl+R", Rule::kFourierData, kNoCheck, false, nullptr},
      // Frequency
      {401, Menu(401), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, nullptr},
      {405, Menu(405), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, nullptr},
      {414, Menu(414), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kRealImaginary),
       true, &M::CmdToggle},
      {415, Menu(415), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kComplexPlane),
       false, &M::CmdToggle},
      {416, Menu(416), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kGroupDelay),
       false, &M::CmdToggle},
      {413, Menu(413), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText,
       Option(NetworkOption::kLinesToOrigin), false, &M::CmdToggle},
      {409, Menu(409), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kPhasePlot),
       false, &M::CmdToggle},
      {406, Menu(406), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kDbPlot),
       false, &M::CmdToggle},
      {407, Menu(407), Popup::kFrequency, Scope::kAll, "", Rule::kDbPlotAndText, kNoCheck, false, nullptr},
      {408, Menu(408), Popup::kFrequency, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kLogFrequency),
       false, &M::CmdToggle},
      {410, Menu(410), Popup::kFrequency, Scope::kAll, "", Rule::kFourierData, Option(NetworkOption::kHanning), true,
       &M::CmdToggle},
      {411, Menu(411), Popup::kFrequency, Scope::kAll, "", Rule::kFourierData,
       Option(NetworkOption::kNegativeFrequencies), false, &M::CmdToggle},
      {412, Menu(412), Popup::kFrequency, Scope::kAll, "", Rule::kFourierData,
       Option(NetworkOption::kAutoDispersion), false, &M::CmdToggle},
      // Time
      {501, Menu(501), Popup::kTime, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, nullptr},
      {504, Menu(504), Popup::kTime, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, nullptr},
      {505, Menu(505), Popup::kTime, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, nullptr},
      {507, Menu(507), Popup::kTime, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kPrecharge), true,
       &M::CmdToggle},
      // Options
      {601, Menu(601), Popup::kOptions, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kGraphGrid),
       false, &M::CmdToggle},
      {608, Menu(608), Popup::kOptions, Scope::kAll, "", Rule::kAlways, kNoCheck, false, nullptr},
      {610, Menu(610), Popup::kOptions, Scope::kAll, "", Rule::kAlways, kTraceIdsCheck, false, &M::CmdTraceIds},
      {609, Menu(609), Popup::kOptions, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kThickTrace),
       false, &M::CmdToggle},
      {603, Menu(603), Popup::kOptions, Scope::kAll, "", Rule::kEditorHasText, Option(NetworkOption::kLogFile), false,
       &M::CmdToggle},
      {606, Menu(606), Popup::kOptions, Scope::kAll, "", Rule::kEditorHasText, kNoCheck, false, nullptr},
      {605, Menu(605), Popup::kOptions, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdFonts},
      // Window
      {24336, Menu(24336), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdTile},
      {24337, Menu(24337), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdCascade},
      {24335, Menu(24335), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdArrangeIcons},
      {612, Menu(612), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdIconiseAll},
      {613, Menu(613), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdRestoreAll},
      {611, Menu(611), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdCloseAll},
      {607, Menu(607), Popup::kWindow, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdOpenBrowser},
      // Help
      {701, Menu(701), Popup::kHelp, Scope::kAll, "F1", Rule::kAlways, kNoCheck, false, &M::CmdHelpIndex},
      {703, Menu(703), Popup::kHelp, Scope::kAll, "Shift+F1", Rule::kAlways, kNoCheck, false, &M::CmdHelpMode},
      {704, 0, Popup::kNone, Scope::kAll, "Ctrl+F1", Rule::kAlways, kNoCheck, false, &M::CmdLeaveHelpMode},
      {702, Menu(702), Popup::kHelp, Scope::kAll, "", Rule::kAlways, kNoCheck, false, &M::CmdUsingHelp},
      {705, Menu(705), Popup::kHelp, Scope::kAll, "", Rule::kAlways, kNoCheck, true, &M::CmdAbout},
  };
  return kRows;
}

int PopupTitleString(Popup popup) { return 300001 + static_cast<int>(popup); }

}  // namespace voltrace::app
