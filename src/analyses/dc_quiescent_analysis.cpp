#include "analyses/dc_quiescent_analysis.h"

#include <cstdio>

#include "analyses/log_format.h"
#include "analyses/workspace.h"
#include "circuit/string_table.h"
#include "devices/internal_node_name.h"
#include "numeric/eng_notation.h"

namespace voltrace::analyses {

namespace {

// Engineering notation with 5 significant digits, without the padding.
std::string CaptionNumber(Extended value) {
  std::string text = numeric::FormatEng(value, 6);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::unique_ptr<DcQuiescentAnalysis> DcQuiescentAnalysis::Create(Workspace& workspace, AnalysisHost& host) {
  std::optional<AnalysisSetup> setup = workspace.PrepareAnalysis(host);
  if (!setup) return nullptr;
  return std::make_unique<DcQuiescentAnalysis>(std::move(*setup), host);
}

DcQuiescentAnalysis::DcQuiescentAnalysis(AnalysisSetup setup, AnalysisHost& host)
    : Analysis(circuit::StringId<37>(), std::move(setup), host) {
  m_equations = std::make_unique<DCSystem>(*this, FlatNetlist(), static_cast<SparseIndex>(NodeCount()),
                                           Sweep().ToleranceMode(), host);
  m_results.columns.push_back({"volts", "voltage", "V"});
  m_results.referenceNode = ReferenceNodeName();
}

DcQuiescentAnalysis::~DcQuiescentAnalysis() = default;

void DcQuiescentAnalysis::WriteHeader() {
  WriteLogHeader(Log(), circuit::StringId<83>(), DcColumnLine(ReferenceNodeName()));
}

void DcQuiescentAnalysis::OnRunStarted() {
  m_runRecorded = false;
  if (Sweep().TempSteps() > 1 || Sweep().RunCount() > 1) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, " :mc %3d", Sweep().RunNumber());
    SetStatusSuffix(suffix);
  }
}

void DcQuiescentAnalysis::RunStep(StepCode step) {
  if (step == StepCode::MSG_QUIESCENT_DONE) {
    RecordRun();
  } else {
    SetNextStep(StepCode::kNone);
  }
}

void DcQuiescentAnalysis::RecordRun() {
  if (!m_runRecorded && m_equations) {
    const int reference = ReferenceNode();
    TableRun run;
    run.index = Sweep().RunNumber();
    run.toleranceRun = Sweep().RunIndex() + 1;
    run.temperatureStep = Sweep().TempIndex() + 1;
    run.temperature = m_equations->GetAnalysisTemperature();
    const std::vector<std::string>& names = NodeNames();
    const bool logging = Log().LoggingOn();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const int node = static_cast<int>(i);
      if (node == reference || devices::IsInternalNodeName(names[i])) continue;
      const Extended voltage = m_equations->NodeVoltage(node, reference);
      run.rows.push_back({names[i], {voltage}});
      if (logging) Log().WriteLine(NodeLine(names[i], voltage));
    }
    m_lastTemperature = run.temperature;
    m_results.runs.push_back(std::move(run));
    m_runRecorded = true;
    Host().ResultsAdded(*this);
  }

  if (PauseRequested()) SetSavedStep(NextStep());
  if (StartRun()) return;

  const bool paused = PauseRequested();
  if (!paused) Log().Close(circuit::StringId<87>());
  m_results.caption = CaptionLine();
  if (!paused && ReleasesWhenFinished()) {
    m_equations.reset();
    ReleaseFlat();
  }
  SetNextStep(StepCode::kNone);
  SetStatusSuffix("");
  Host().ResultsAdded(*this);
}

bool DcQuiescentAnalysis::AppendRuns(Analysis& later) {
  auto* other = dynamic_cast<DcQuiescentAnalysis*>(&later);
  if (!other || !RunsFollowOn(*other)) return false;
  for (TableRun& run : other->m_results.runs) m_results.runs.push_back(std::move(run));
  other->m_results.runs.clear();
  m_lastTemperature = other->m_lastTemperature;
  TakeRunPosition(*other);
  Host().ResultsAdded(*this);
  return true;
}

std::string DcQuiescentAnalysis::CaptionLine() const {
  std::string line(circuit::Text(circuit::StringId<42>()));
  line.append(ReferenceNodeName());
  line.append(" [");
  if (Sweep().TempSteps() == 1) {
    line.append(CaptionNumber(m_equations ? m_equations->GetAnalysisTemperature() : m_lastTemperature));
  } else {
    line.append(CaptionNumber(Sweep().StartTemp()));
    line.push_back('-');
    line.append(CaptionNumber(Sweep().StopTemp()));
  }
  line.append("C]");
  return line;
}

}  // namespace voltrace::analyses
