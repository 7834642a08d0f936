#include "ui/transient_window.h"

#include <QTimer>

#include <algorithm>

#include "circuit/string_table.h"
#include "graph/plot_input_from_results.h"

namespace voltrace::ui {

namespace {

using Limit = circuit::GraphScaling::Limit;
namespace pk = circuit::probe_kind;

// The captions before the first run has ended and the analysis has written its own (with the temperature):
// the units of the enabled probes, and the time or the X-Y probe's unit across.
void ProvisionalCaptions(const analyses::TransientAnalysis& analysis, graph::PlotInput& input) {
  auto unit = [](std::uint8_t quantity) {
    switch (quantity) {
      case pk::kCurrent: return circuit::Text(circuit::StringId<288>());
      case pk::kPower: return circuit::Text(circuit::StringId<289>());
      default: return circuit::Text(circuit::StringId<290>());
    }
  };
  const circuit::NetworkSettings& settings = analysis.Settings();
  if (input.yCaption.empty()) {
    for (const std::uint8_t quantity : {pk::kVoltage, pk::kCurrent, pk::kPower}) {
      const bool used = std::any_of(settings.probes.begin(), settings.probes.end(), [&](const circuit::Probe& p) {
        return pk::IsEnabled(p.kind) && pk::Quantity(p.kind) == quantity;
      });
      if (used) input.yCaption.append(unit(quantity));
    }
  }
  if (input.xCaption.empty()) {
    input.xCaption = analysis.Results().xy ? std::string(unit(pk::Quantity(settings.xyKind)))
                                           : std::string(circuit::Text(circuit::StringId<293>()));
  }
}

}  // namespace

TransientWindow::TransientWindow(analyses::Workspace& workspace, AnalysisFrame frame,
                                 std::function<void(std::unique_ptr<analyses::FourierDataSet>)> fourierReady)
    : AnalysisPlotWindow(std::string(circuit::Text(circuit::StringId<33>())), workspace.Configuration().presentation,
                         workspace.Network().Settings().options.ThickTrace(), std::move(frame)),
      m_workspace(workspace),
      m_fourierReady(std::move(fourierReady)) {
  const circuit::GraphScaling& scaling = workspace.Network().Settings().graphScaling;
  m_holdStart = scaling[Limit::kXMin].hold;
  m_heldStart = scaling[Limit::kXMin].value;
  connect(this, &AnalysisPlotWindow::Stopped, this, [this] {
    if (!m_resumeWhenPaused || !IsPaused()) return;
    m_resumeWhenPaused = false;
    QTimer::singleShot(0, this, [this] { Resume(); });
  });
}

TransientWindow* TransientWindow::Create(analyses::Workspace& workspace, AnalysisFrame frame,
                                         std::function<void(std::unique_ptr<analyses::FourierDataSet>)> fourierReady) {
  auto* window = new TransientWindow(workspace, std::move(frame), std::move(fourierReady));
  window->m_analysis = analyses::TransientAnalysis::Create(workspace, *window);
  if (!window->m_analysis) {
    delete window;
    return nullptr;
  }
  window->Attach(*window->m_analysis);
  return window;
}

TransientWindow::~TransientWindow() { Detach(); }

graph::PlotInput TransientWindow::PlotInputNow() const {
  graph::PlotInput input = graph::TransientPlotInput(*m_analysis, m_workspace.Keywords());
  input.traceLabels = m_workspace.Configuration().presentation.traceLabelMode != 0;
  ProvisionalCaptions(*m_analysis, input);
  if (m_hideGraticule) input.grid = false;
  const bool xy = m_analysis->Results().xy;
  if (!xy && m_analysis->Extendible() && !m_analysis->Rolling()) {
    // A continued extendible run shows its new stretch from the start time it was given.
    input.scaling[Limit::kXMin] = {m_analysis->StartTime(), true};
  } else if (m_holdStart && !xy) {
    input.scaling[Limit::kXMin] = {m_heldStart, true};
  }
  if (m_analysis->Rolling() && !xy) {
    // The latest span of the samples, as a screen that scrolls.
    const numeric::Extended from = m_analysis->LastSample() - m_analysis->Span();
    const auto first = std::find_if(input.points.begin(), input.points.end(),
                                    [from](const graph::PlotPoint& point) { return point.x >= from; });
    const bool cut = first != input.points.begin();
    std::uint16_t runId = 0;
    for (auto it = input.points.begin(); it != first; ++it) {
      if (it->runId != 0) runId = it->runId;
    }
    input.points.erase(input.points.begin(), first);
    if (cut && !input.points.empty() && input.points.front().runId == 0) input.points.front().runId = runId;
  }
  return input;
}

circuit::GraphScaling* TransientWindow::NetworkScaling() { return &m_workspace.Network().Settings().graphScaling; }

void TransientWindow::Finished() {
  if (m_fourierReady && m_analysis->FourierSetReady()) {
    m_fourierReady(std::make_unique<analyses::FourierDataSet>(m_analysis->FourierSet()));
  }
}

OscilloscopeSettings TransientWindow::CurrentOscilloscopeSettings() const {
  OscilloscopeSettings settings;
  settings.roll = m_analysis->RollMode();
  settings.hold = m_holdStart;
  settings.extendible = m_analysis->Extendible();
  settings.hideGraticule = m_hideGraticule;
  settings.span = m_analysis->Span();
  settings.rollTime = std::max(m_analysis->Span(), m_analysis->Extension());
  const bool passedStop = settings.extendible && !settings.roll && m_analysis->LastSample() >= m_analysis->StopTime();
  settings.start = passedStop ? m_analysis->LastSample() : m_analysis->StartTime();
  settings.stop = m_analysis->StopTime();
  settings.step = m_analysis->StepTime();
  return settings;
}

void TransientWindow::OpenOscilloscope() {
  if (IsRunning()) Pause();
  OscilloscopeDialog dialog(CurrentOscilloscopeSettings(), !m_analysis->CanRoll(), false, Messages(), [this] { Redraw(); }, this);
  const std::optional<OscilloscopeSettings> chosen = dialog.Ask();
  if (!chosen) return;
  Apply(*chosen);
}

void TransientWindow::Apply(const OscilloscopeSettings& settings) {
  m_holdStart = settings.hold;
  if (!settings.roll || settings.hold) {
    m_heldStart = settings.start;
    m_analysis->SetStartTime(settings.start);
  }
  m_hideGraticule = settings.hideGraticule;
  m_analysis->SetStepTime(settings.step);
  m_analysis->SetRollMode(settings.roll);
  m_analysis->SetExtendible(settings.extendible);
  if (settings.roll) {
    m_analysis->SetSpan(settings.span);
    m_analysis->SetRollTime(settings.rollTime);
  } else {
    m_analysis->SetStopTime(settings.stop);
    m_analysis->ClearPauseAtStop();
  }
  if (!IsRunning()) Redraw();
  const bool passedStop =
      m_analysis->Extendible() && !m_analysis->Rolling() && m_analysis->LastSample() >= m_analysis->StopTime();
  if (passedStop) return;
  if (IsPaused()) {
    Resume();
  } else if (IsRunning()) {
    m_resumeWhenPaused = true;
  }
}

}  // namespace voltrace::ui
