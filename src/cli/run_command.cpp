#include "cli/run_command.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <system_error>

#include "analyses/fourier_analysis.h"
#include "analyses/frequency_analysis.h"
#include "analyses/spot_analysis.h"
#include "analyses/transient_analysis.h"
#include "analyses/workspace.h"
#include "circuit/string_table.h"
#include "circuit/write_failure_message.h"
#include "config/config_paths.h"
#include "config/configuration_file.h"
#include "cli/batch_analyses.h"
#include "cli/batch_host.h"
#include "cli/circuit_loader.h"
#include "cli/parallel_runs.h"
#include "cli/progress_line.h"
#include "graph/metafile_style.h"
#include "graph/plot_input_from_results.h"
#include "graph/png_writer.h"
#include "graph/svg_writer.h"
#include "graph/wmf_writer.h"

namespace voltrace::cli {

namespace {

using analyses::Extended;

constexpr std::string_view kProgram = "voltrace-batch";

std::string AnalysisNames() {
  std::string names;
  for (const BatchAnalysis& analysis : BatchAnalyses()) names.append(names.empty() ? "" : ", ").append(analysis.name);
  return names;
}

// The section and file name the desktop program reads its configuration under (its short name), so both
// programs share one configuration folder.
constexpr std::string_view kDesktopShortName = "VOLTRACE";

std::string_view TableText(int number) { return circuit::Text(number); }

// The built-in configuration, or the one of the INI file in the folder --config names (a folder without one
// gives the built-in values, as it does for the desktop program).
std::optional<config::Configuration> RunConfiguration(const RunRequest& request, std::ostream& err) {
  config::Configuration configuration;
  if (!request.configDir) return configuration;
  std::error_code error;
  if (!std::filesystem::is_directory(*request.configDir, error)) {
    err << request.configDir->string() << ": no such configuration folder\n";
    return std::nullopt;
  }
  const config::ConfigFiles files = config::LocateConfigFiles(kDesktopShortName, *request.configDir);
  std::vector<config::RefusedSetting> refused;
  const config::IniFileStatus status =
      config::LoadConfiguration(files.iniFile, files.shortName, &TableText, configuration, {}, &refused);
  if (status != config::IniFileStatus::kRead && status != config::IniFileStatus::kMissing) {
    err << files.iniFile.string() << ": " << circuit::Text(circuit::StringId<1018>()) << '\n';
    return std::nullopt;
  }
  // The run goes on with the built-in values; the warning says which.
  for (const config::RefusedSetting& setting : refused) {
    err << files.iniFile.string() << ": " << config::DescribeRefusal(setting, &TableText) << '\n';
  }
  return configuration;
}

std::vector<RunMessage> Messages(const BatchHost& host, const analyses::Analysis* analysis) {
  std::vector<RunMessage> messages;
  for (const BatchHost::Message& message : host.Messages()) {
    messages.push_back({message.stringNumber, message.text, std::nullopt});
  }
  if (analysis && analysis->Failure() == analyses::AnalysisFailure::kSingular) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
      if (it->number != circuit::StringId<65>()) continue;
      it->node = analysis->FailureNodeName();
      break;
    }
  }
  return messages;
}

bool ShowedMessage(const BatchHost& host, int number) {
  for (const BatchHost::Message& message : host.Messages()) {
    if (message.stringNumber == number) return true;
  }
  return false;
}

// "FIRST:LAST" as two numbers; none when it is not of that shape.
std::optional<std::pair<int, int>> ParseRunRange(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto number = [](std::string_view part) -> std::optional<int> {
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    return std::stoi(std::string(part));
  };
  const std::optional<int> first = number(std::string_view(text).substr(0, colon));
  const std::optional<int> last = number(std::string_view(text).substr(colon + 1));
  if (!first || !last) return std::nullopt;
  return std::pair{*first, *last};
}

// A result that belongs to the whole sweep cannot be made from pieces: the string of the refusal, or 0.
int RunRangeRefusal(const analyses::Analysis& analysis) {
  if (const auto* frequency = dynamic_cast<const analyses::FrequencyAnalysis*>(&analysis)) {
    const analyses::FrequencyDisplay& display = frequency->Display();
    const bool wholeSweepReference = display.dBMode == analyses::db_mode::kMaximum ||
                                     display.dBMode == analyses::db_mode::kMinimum ||
                                     display.dBMode == analyses::db_mode::kMidBand;
    if (display.dB && wholeSweepReference) return circuit::StringId<1361>();
  }
  if (const auto* spot = dynamic_cast<const analyses::SpotAnalysis*>(&analysis); spot && spot->Db()) {
    const std::uint8_t mode = spot->DbMode();
    if (mode == analyses::db_mode::kMaximum || mode == analyses::db_mode::kMinimum ||
        mode == analyses::db_mode::kMidBand) {
      return circuit::StringId<1361>();
    }
    if (mode == analyses::db_mode::kNodes) return circuit::StringId<1525>();
  }
  if (dynamic_cast<const analyses::TransientAnalysis*>(&analysis)) {
    for (const circuit::Probe& probe : analysis.Settings().probes) {
      if (circuit::probe_kind::IsEnabled(probe.kind) && probe.acFlag != 0) return circuit::StringId<1362>();
    }
  }
  return 0;
}

// The part of the physical memory the kept time points may take.
std::uint64_t KeptPointMemoryBound() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

// Sets the lead transient to keep its time points for --points (the copies for the parallel runs are set as
// they are made). A message and false when they cannot be kept: another analysis or format, a run range, or
// more than the memory bound.
bool KeepTimePoints(const RunRequest& request, analyses::Analysis& analysis, const SweepPlan& plan,
                    std::ostream& err) {
  auto* transient = dynamic_cast<analyses::TransientAnalysis*>(&analysis);
  if (!transient || request.format == OutputFormat::kLog) {
    err << kProgram << ": " << circuit::Text(circuit::StringId<1600>()) << '\n';
    return false;
  }
  if (*request.points == 1 || *request.points < 0 || *request.points > 1'000'000'000'000) {
    err << kProgram << ": " << circuit::Text(circuit::StringId<1601>()) << '\n';
    return false;
  }
  if (request.runRange) {
    err << kProgram << ": " << circuit::Text(circuit::StringId<1605>()) << '\n';
    return false;
  }
  const circuit::NetworkSettings& settings = analysis.Settings();
  const Extended span = settings.stopTime - settings.startTime;
  const Extended steps = std::floor(span / settings.stepTime + Extended{0.5}) + 1;
  const Extended perRun = *request.points == 0 ? steps : std::min<Extended>(steps, *request.points);
  // Each point is held as a record and, for JSON, once more as the document's row.
  const Extended perPoint = sizeof(analyses::TransientRecord) +
                            (request.format == OutputFormat::kJson ? 64.0L + 16.0L * (circuit::kProbeCount + 2) : 0);
  const Extended bytes = perRun * (plan.last - plan.first + 1) * perPoint;
  const auto bound = static_cast<Extended>(KeptPointMemoryBound());
  if (bytes > bound) {
    constexpr Extended kMegabyte = 1024.0L * 1024.0L;
    err << kProgram << ": " << circuit::Text(circuit::StringId<1602>()) << std::llround(bytes / kMegabyte)
        << circuit::Text(circuit::StringId<1603>()) << std::llround(bound / kMegabyte)
        << circuit::Text(circuit::StringId<1604>()) << '\n';
    return false;
  }
  transient->KeepTimePoints(*request.points == 0 ? 0 : span / static_cast<Extended>(*request.points - 1));
  return true;
}


// The Fourier analysis' data set: imported from --data, or what FILE's transient leaves. The exit status: 0,
// 1 when there is none, 2 when the transient failed.
int PrepareFourierData(const RunRequest& request, analyses::Workspace& workspace, analyses::AnalysisHost& host,
                       const BatchHost& messages, std::ostream& err) {
  if (request.dataPath) {
    if (!workspace.ImportFourierData(*request.dataPath)) {
      err << kProgram << ": " << circuit::Text(circuit::StringId<1520>()) << request.dataPath->string() << '\n';
      return 1;
    }
  } else {
    std::unique_ptr<analyses::TransientAnalysis> transient =
        analyses::TransientAnalysis::Create(workspace, host, analyses::LongTransient::kAllow);
    if (!transient) return 1;
    transient->Log().SetLoggingOn(false);
    if (transient->Start()) {
      while (transient->NextStep() != analyses::StepCode::kNone) transient->Step();
    }
    const bool stalled = transient->Paused() && ShowedMessage(messages, circuit::StringId<66>());
    transient->Close();
    if (stalled || transient->Failure() != analyses::AnalysisFailure::kNone || messages.ShowedSubstitution()) return 2;
    if (transient->FourierSetReady()) {
      workspace.SetFourierData(std::make_unique<analyses::FourierDataSet>(transient->FourierSet()));
    }
  }
  if (!workspace.FourierData()) {
    err << kProgram << ": " << circuit::Text(circuit::StringId<1521>()) << analyses::kFourierMinimumPoints + 1
        << ".\n";
    return 1;
  }
  return 0;
}

bool WantsPicture(const RunRequest& request) { return request.svgPath || request.wmfPath || request.pngPath; }

// The plot input of a plotting analysis; none for the others.
std::optional<graph::PlotInput> PlotOf(const analyses::Analysis& analysis, const analyses::Workspace& workspace) {
  if (const auto* frequency = dynamic_cast<const analyses::FrequencyAnalysis*>(&analysis)) {
    return graph::FrequencyPlotInput(*frequency, workspace.Keywords());
  }
  if (const auto* transient = dynamic_cast<const analyses::TransientAnalysis*>(&analysis)) {
    return graph::TransientPlotInput(*transient, workspace.Keywords());
  }
  return std::nullopt;
}

// Draws the final plot as the window would (autoscaled, text measured without a font engine) and saves it.
// The exit status: 0, 1 when no picture can be drawn, 2 when a file could not be written.
int SavePictures(const RunRequest& request, graph::PlotInput input, const analyses::Analysis& analysis,
                 const analyses::Workspace& workspace, std::ostream& err) {
  const graph::MetafileStyle style = graph::StyleFromPresentation(workspace.Configuration().presentation,
                                                                  analysis.Settings().options.ThickTrace());
  graph::AutoscalePlot(input);
  const graph::TextMetrics metrics = graph::EstimatedTextMetrics(style.fontHeight);
  graph::Picture picture;
  const graph::PlotDrawing drawing = graph::DrawPlot(input, graph::MeasurePlotLayout(input.flags, &metrics), picture);
  if (!drawing.ok) {
    err << kProgram << ": run: no picture: " << circuit::Text(drawing.notice) << '\n';
    return 1;
  }
  bool saved = true;
  if (request.svgPath) {
    if (const config::WriteResult result = graph::SaveSvgFile(request.svgPath->string(), picture, style); !result) {
      err << kProgram << ": " << circuit::Text(circuit::StringId<11>()) << ' '
          << circuit::WriteFailureText(*result.failure) << '\n';
      saved = false;
    }
  }
  if (request.wmfPath) {
    if (const config::WriteResult result = graph::SaveWmfFile(request.wmfPath->string(), picture, style, true);
        !result) {
      err << kProgram << ": " << circuit::Text(circuit::StringId<11>()) << ' '
          << circuit::WriteFailureText(*result.failure) << '\n';
      saved = false;
    }
  }
  if (request.pngPath) {
    if (const config::WriteResult result = graph::SavePngFile(request.pngPath->string(), picture, style); !result) {
      err << kProgram << ": " << circuit::Text(circuit::StringId<11>()) << ' '
          << circuit::WriteFailureText(*result.failure) << '\n';
      saved = false;
    }
  }
  return saved ? 0 : 2;
}

// Frees nothing of the run once told to: freeing a large circuit and its analysis costs a short run much of
// its time, and the system takes the memory back at the end of the process anyway.
class MemoryLeftToExit {
 public:
  MemoryLeftToExit(std::unique_ptr<analyses::Workspace>& workspace, PreparedAnalysis& prepared)
      : m_workspace(workspace), m_prepared(prepared) {}
  MemoryLeftToExit(const MemoryLeftToExit&) = delete;
  MemoryLeftToExit& operator=(const MemoryLeftToExit&) = delete;
  ~MemoryLeftToExit() {
    if (!m_leave) return;
    static_cast<void>(m_prepared.results.release());
    static_cast<void>(m_prepared.analysis.release());
    static_cast<void>(m_workspace.release());
  }
  void Leave() { m_leave = true; }

 private:
  std::unique_ptr<analyses::Workspace>& m_workspace;
  PreparedAnalysis& m_prepared;
  bool m_leave = false;
};

}  // namespace

int RunAnalysis(const RunRequest& request, const CommandStreams& io) {
  const BatchAnalysis* kind = FindBatchAnalysis(request.analysis);
  if (!kind) {
    io.err << kProgram << ": run: unknown analysis '" << request.analysis << "' (known: " << AnalysisNames()
           << ")\n";
    return 1;
  }
  if (!kind->create) {
    io.err << kProgram << ": run: the " << kind->name << " analysis is not available yet\n";
    return 1;
  }

  const bool fourier = kind->name == "fourier";
  if (request.dataPath && !fourier) {
    io.err << kProgram << ": " << circuit::Text(circuit::StringId<1522>()) << '\n';
    return 1;
  }
  if (request.file.empty() && !request.dataPath) {
    io.err << kProgram << ": " << circuit::Text(circuit::StringId<1523>()) << '\n';
    return 1;
  }
  if (fourier && request.runRange) {
    io.err << kProgram << ": " << circuit::Text(circuit::StringId<1524>()) << '\n';
    return 1;
  }

  const std::optional<config::Configuration> configuration = RunConfiguration(request, io.err);
  if (!configuration) return 1;
  auto ownWorkspace = std::make_unique<analyses::Workspace>(*configuration);
  analyses::Workspace& workspace = *ownWorkspace;
  BatchHost host(io.err);
  if (!request.file.empty() && !LoadCircuit(workspace, request.file, host, io.err)) return 1;
  if (const std::optional<std::string> error = ApplyRunOptions(request.settings, workspace)) {
    io.err << kProgram << ": " << *error << '\n';
    return 1;
  }
  // A transient of absurd length is settled here, before its set-up; the factory does not ask again.
  if (kind->name == "transient" || (fourier && !request.dataPath)) {
    if (const std::optional<std::string> notice = analyses::LongTransientNotice(workspace.Network().Settings())) {
      io.err << request.file.string() << ": " << *notice;
      if (!request.allowLong) {
        io.err << ' ' << circuit::Text(circuit::StringId<1227>()) << '\n';
        return 1;
      }
      io.err << '\n';
    }
  }

  analyses::ForwardingAnalysisHost analysisHost(host);
  if (fourier) {
    if (const int status = PrepareFourierData(request, workspace, analysisHost, host, io.err)) return status;
  }
  PreparedAnalysis prepared = kind->create(workspace, analysisHost);
  if (!prepared.analysis) return 1;
  MemoryLeftToExit memory(ownWorkspace, prepared);
  analyses::Analysis& analysis = *prepared.analysis;
  if (WantsPicture(request) && !PlotOf(analysis, workspace)) {
    io.err << kProgram << ": run: the " << kind->name << " analysis draws no plot for --svg, --wmf or --png\n";
    return 1;
  }

  // A Fourier analysis transforms one data set: there is no sweep to split.
  SweepPlan plan{1, fourier ? 1 : analysis.Sweep().TotalRuns(), fourier ? 1 : request.jobs,
                 request.minimumBlockWork, request.splitBeforeSolving};
  if (request.runRange) {
    const std::optional<std::pair<int, int>> range = ParseRunRange(*request.runRange);
    if (!range || range->first < 1 || range->second < range->first || range->second > plan.last) {
      io.err << kProgram << ": " << circuit::Text(circuit::StringId<1360>()) << plan.last << '\n';
      return 1;
    }
    if (const int refusal = RunRangeRefusal(analysis)) {
      io.err << kProgram << ": " << circuit::Text(refusal) << '\n';
      return 1;
    }
    plan.first = range->first;
    plan.last = range->second;
  }
  if (request.plotValues) prepared.results->UsePlotValues();
  if (request.points) {
    if (!KeepTimePoints(request, analysis, plan, io.err)) return 1;
    if (auto* writer = dynamic_cast<TransientResultWriter*>(prepared.results.get())) {
      writer->UseTimePoints(*static_cast<const analyses::TransientAnalysis&>(analysis).KeptTimePoints());
    }
  }
  // Each worker thread makes its own analysis from the file, as this one was made.
  const AnalysisCopyMaker makeCopy = [&]() -> std::unique_ptr<AnalysisCopy> {
    auto copy = std::make_unique<AnalysisCopy>(*configuration);
    if (!LoadCircuit(copy->workspace, request.file, copy->host, copy->messages)) return nullptr;
    if (ApplyRunOptions(request.settings, copy->workspace)) return nullptr;
    copy->prepared = kind->create(copy->workspace, copy->analysisHost);
    if (!copy->prepared.analysis) return nullptr;
    if (request.points) {
      static_cast<analyses::TransientAnalysis&>(*copy->prepared.analysis)
          .KeepTimePoints(static_cast<const analyses::TransientAnalysis&>(analysis).KeepInterval());
    }
    return copy;
  };

  analyses::AnalysisLog& log = analysis.Log();
  if (request.format == OutputFormat::kLog) log.AddOutput(io.out);
  // A log file that cannot even be started is a bad --log, refused before the run.
  if (request.logPath && !log.OpenFile(*request.logPath)) {
    io.err << request.logPath->string() << ": " << circuit::Text(circuit::StringId<11>()) << ' '
           << circuit::WriteFailureText(*log.FileFailure()) << '\n';
    return 1;
  }
  // In batch the log goes where --format and --log send it; the "Logfile" option opens no file of its own.
  log.SetLoggingOn(request.format == OutputFormat::kLog || request.logPath.has_value());

  ProgressLine progress(io.err, request.progress, &std::chrono::steady_clock::now, request.progressInterval);
  const bool started = RunSweep(analysis, plan, makeCopy, progress);
  progress.Finish();
  // Nobody resumes a batch run: a pause is its end. No convergence at a time point pauses a transient (message
  // 66): that is a failure. The other pause is an extendible run's at its stop time, which completes it.
  const bool stalled = analysis.Paused() && ShowedMessage(host, circuit::StringId<66>());
  if (analysis.Paused() && !stalled) log.Close(circuit::StringId<87>());
  analysis.Close();
  const std::optional<config::WriteFailure> logFailure = log.FileFailure();
  if (logFailure) {
    io.err << kProgram << ": " << circuit::Text(circuit::StringId<1207>()) << ' '
           << circuit::WriteFailureText(*logFailure) << '\n';
  }

  const bool failed =
      !started || stalled || analysis.Failure() != analyses::AnalysisFailure::kNone || host.ShowedSubstitution();
  if (analysis.Failure() == analyses::AnalysisFailure::kSingular) {
    const std::string node = analysis.FailureNodeName();
    if (!node.empty()) io.err << request.file.string() << ": the solution stalled at node " << node << '\n';
  } else if (!started && analysis.Failure() == analyses::AnalysisFailure::kNone) {
    io.err << kProgram << ": run: the " << kind->name << " analysis did not start\n";
  }

  if (request.format == OutputFormat::kCsv) {
    prepared.results->WriteCsv(io.out);
  } else if (request.format == OutputFormat::kJson) {
    // Names from a file may hold bytes that are not UTF-8: they are replaced, not refused.
    Json document = JsonDocument(kind->name, *prepared.results, Messages(host, &analysis));
    if (request.runRange) {
      document["runRange"] = {{"first", plan.first}, {"last", plan.last}, {"of", analysis.Sweep().TotalRuns()}};
    }
    io.out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
  }
  io.out.flush();
  // A log file not put in place is still open: its temporary is removed only when the log is freed.
  if (request.leaveMemoryAtExit && (!request.logPath || log.Closed())) memory.Leave();
  if (prepared.results->NothingToSolve()) return 1;
  if (!failed && WantsPicture(request)) {
    if (const int pictures = SavePictures(request, *PlotOf(analysis, workspace), analysis, workspace, io.err)) {
      return pictures;
    }
  }
  return failed || logFailure ? 2 : 0;
}

}  // namespace voltrace::cli
