// The frame's command numbers. Each is also the command's help context and its number in the automation
// interface, so the values are fixed; the menu text of command N is string 100000 + N.
#pragma once

namespace voltrace::ui::command {

// File
inline constexpr int kNew = 101;
inline constexpr int kOpen = 102;
inline constexpr int kSave = 103;
inline constexpr int kSaveAs = 104;
inline constexpr int kPaths = 105;
inline constexpr int kSaveConfig = 106;
inline constexpr int kDeleteFile = 107;
inline constexpr int kImport = 108;
inline constexpr int kTidy = 109;
inline constexpr int kCopyLink = 120;

// Edit and circuit
inline constexpr int kExplode = 204;
inline constexpr int kExport = 205;
inline constexpr int kNodesUsed = 206;
inline constexpr int kAsciiEdit = 207;
inline constexpr int kImplode = 209;
inline constexpr int kPrintEditor = 210;

// Analyses
inline constexpr int kFrequencyResponse = 301;
inline constexpr int kImpedanceResponse = 302;
inline constexpr int kSpotPhasor = 303;
inline constexpr int kSpotImpedance = 304;
inline constexpr int kDcQuiescent = 305;
inline constexpr int kTransient = 306;
inline constexpr int kFourier = 307;
inline constexpr int kTolerances = 308;
inline constexpr int kQuiescentSweep = 309;
inline constexpr int kPhasorSweep = 310;
inline constexpr int kImpedanceSweep = 311;

// Frequency
inline constexpr int kFrequencyRange = 401;
inline constexpr int kFrequencyProbes = 405;
inline constexpr int kDbPlot = 406;
inline constexpr int kDbReference = 407;
inline constexpr int kLogFrequency = 408;
inline constexpr int kPhasePlot = 409;
inline constexpr int kHanning = 410;
inline constexpr int kNegativeFrequencies = 411;
inline constexpr int kAutoDispersion = 412;
inline constexpr int kLinesToOrigin = 413;
inline constexpr int kRealImaginary = 414;
inline constexpr int kComplexPlane = 415;
inline constexpr int kGroupDelay = 416;
inline constexpr int kImportFourierData = 417;

// File: a SPICE deck translated into a new circuit
inline constexpr int kImportSpice = 908;

// Time
inline constexpr int kSweepTimes = 501;
inline constexpr int kTimeProbes = 504;
inline constexpr int kGenerators = 505;
inline constexpr int kPrecharge = 507;

// Options and window
inline constexpr int kGraphGrid = 601;
inline constexpr int kLogFile = 603;
inline constexpr int kFonts = 605;
inline constexpr int kGraphScaling = 606;
inline constexpr int kOpenBrowser = 607;
inline constexpr int kTraceColours = 608;
inline constexpr int kThickTrace = 609;
inline constexpr int kTraceIds = 610;
inline constexpr int kCloseAll = 611;
inline constexpr int kIconiseAll = 612;
inline constexpr int kRestoreAll = 613;

// Help
inline constexpr int kHelpIndex = 701;
inline constexpr int kUsingHelp = 702;
inline constexpr int kHelpMode = 703;
inline constexpr int kLeaveHelpMode = 704;
inline constexpr int kAbout = 705;

// Graph windows
inline constexpr int kPrintGraph = 23001;
inline constexpr int kCopyGraph = 23002;
inline constexpr int kPasteGraph = 23003;
inline constexpr int kSaveMetafile = 23004;
inline constexpr int kLabelGraph = 23005;
inline constexpr int kPauseAnalysis = 23006;
inline constexpr int kResumeAnalysis = 23007;
inline constexpr int kOscilloscope = 23008;
inline constexpr int kSavePicture = 23009;

// Netlist editor and frame
inline constexpr int kCut = 24320;
inline constexpr int kCopy = 24321;
inline constexpr int kPaste = 24322;
inline constexpr int kDelete = 24323;
inline constexpr int kClearAll = 24324;
inline constexpr int kUndo = 24325;
inline constexpr int kArrangeIcons = 24335;
inline constexpr int kTile = 24336;
inline constexpr int kCascade = 24337;
inline constexpr int kExit = 24340;

}  // namespace voltrace::ui::command
