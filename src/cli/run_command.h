// `voltrace-batch run ANALYSIS FILE`: loads the circuit, applies the command-line settings for this run, runs
// the analysis to completion and writes its results as the log text, CSV or JSON.
//
// `run fourier FILE` first runs FILE's transient (its log not written) and transforms the data set it leaves,
// the waveform of the first enabled probe; `run fourier --data LOGFILE [FILE]` transforms an imported one.
//
// With --svg, --wmf or --png the analysis' final plot is drawn after the run and saved as SVG, as a placeable
// metafile or as PNG; only the plotting analyses (the frequency-domain ones and the transient) draw one.
//
// Exit status: 0 success; 1 bad input (unknown or unavailable analysis, file, syntax, options, invalid probes,
// a circuit without elements or with one not simulated yet, a transient of more than kLongTransientSteps steps
// without allowLong, a picture asked of an analysis without a plot, a picture that could not be drawn or
// written, a --run-range outside the sweep or of a sweep that cannot be split); 2 the analysis failed
// (messages 65 and 66).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/circuit_commands.h"
#include "cli/parallel_runs.h"
#include "cli/progress_line.h"
#include "cli/run_options.h"

namespace voltrace::cli {

enum class OutputFormat { kLog, kCsv, kJson };

struct RunRequest {
  std::string analysis;
  // Empty only for `fourier --data`, which then works with the settings of an empty network.
  std::filesystem::path file;
  // fourier: the data set imported from this text file instead of a transient of FILE.
  std::optional<std::filesystem::path> dataPath;
  OutputFormat format = OutputFormat::kLog;
  // The log text also goes to this file.
  std::optional<std::filesystem::path> logPath;
  // The final plot as SVG, as WMF and as PNG.
  std::optional<std::filesystem::path> svgPath;
  std::optional<std::filesystem::path> wmfPath;
  std::optional<std::filesystem::path> pngPath;
  // The configuration folder.
  std::optional<std::filesystem::path> configDir;
  RunOptions settings;
  // How a long run shows its progress on the error stream, and the time between plain lines.
  ProgressMode progress = ProgressMode::kOff;
  std::chrono::milliseconds progressInterval = ProgressLine::kPlainInterval;
  // A transient of more than analyses::kLongTransientSteps steps runs (it is said so) instead of being refused.
  bool allowLong = false;
  // Threads for the runs of a sweep, or for the points of a single long run; the output is the same for every
  // count.
  int jobs = 1;
  // The least work (points times unknowns) worth a thread of its own when a run's points are split.
  std::int64_t minimumBlockWork = kMinimumPointBlockWork;
  // The points of a split run are split before the first is solved (SweepPlan::splitBeforeSolving).
  bool splitBeforeSolving = false;
  // "FIRST:LAST": only these runs of the sweep (1-based); the JSON says which in its "runRange".
  std::optional<std::string> runRange;
  // The transient's CSV and JSON rows: N evenly spaced time points per run, or with 0 every time step, in place
  // of the stored samples (the log and the pictures keep those).
  std::optional<std::int64_t> points;
  // CSV and JSON hold what the plot shows (dB magnitudes, AC-coupled probes centred) instead of what the log
  // wrote.
  bool plotValues = false;
  // The process ends right after the run: the circuit and the analysis are left to the system to free instead of
  // being freed piece by piece. Every output is still written, flushed and checked before the run returns.
  bool leaveMemoryAtExit = false;
};

int RunAnalysis(const RunRequest& request, const CommandStreams& io);

}  // namespace voltrace::cli
