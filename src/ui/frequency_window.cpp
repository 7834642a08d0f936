#include "ui/frequency_window.h"

#include <cmath>

#include "circuit/string_table.h"
#include "graph/plot_input_from_results.h"

namespace voltrace::ui {

namespace {

namespace pk = circuit::probe_kind;

int TitleString(analyses::FrequencyVariant variant, bool groupDelay) {
  if (variant.impedance) return variant.sweep ? circuit::StringId<322>() : circuit::StringId<39>();
  if (groupDelay) return circuit::StringId<320>();
  return variant.sweep ? circuit::StringId<321>() : circuit::StringId<34>();
}

// A magnitude in dB as the finished analysis converts it: power probes 10 log10, the others 20 log10. The
// reference is applied only at the end; a running plot shows dB relative to 1.
numeric::Extended InDb(numeric::Extended value, bool power) {
  if (!(value > 0)) return -300;
  return (power ? 10 : 20) * std::log10(value);
}

}  // namespace

FrequencyWindow::FrequencyWindow(std::string title, analyses::Workspace& workspace, AnalysisFrame frame)
    : AnalysisPlotWindow(std::move(title), workspace.Configuration().presentation,
                         workspace.Network().Settings().options.ThickTrace(), std::move(frame)),
      m_workspace(workspace) {}

FrequencyWindow* FrequencyWindow::Create(analyses::Workspace& workspace, AnalysisFrame frame,
                                         analyses::FrequencyVariant variant) {
  const bool groupDelay = workspace.Network().Settings().options.GroupDelay();
  auto* window = new FrequencyWindow(std::string(circuit::Text(TitleString(variant, groupDelay))), workspace,
                                     std::move(frame));
  window->m_analysis = analyses::FrequencyAnalysis::Create(workspace, *window, variant);
  if (!window->m_analysis) {
    delete window;
    return nullptr;
  }
  window->Attach(*window->m_analysis);
  return window;
}

FrequencyWindow::~FrequencyWindow() { Detach(); }

graph::PlotInput FrequencyWindow::PlotInputNow() const {
  graph::PlotInput input = graph::FrequencyPlotInput(*m_analysis, m_workspace.Keywords());
  input.traceLabels = m_workspace.Configuration().presentation.traceLabelMode != 0;
  const bool converted = m_analysis->Equations() == nullptr;
  if (m_analysis->Display().dB && !converted) {
    for (graph::PlotPoint& point : input.points) {
      for (int i = 0; i < graph::kPlotProbeCount; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        point.values[k] = InDb(point.values[k], pk::Quantity(m_analysis->Probes()[k].kind) == pk::kPower);
      }
    }
  }
  return input;
}

circuit::GraphScaling* FrequencyWindow::NetworkScaling() { return &m_workspace.Network().Settings().graphScaling; }

}  // namespace voltrace::ui
