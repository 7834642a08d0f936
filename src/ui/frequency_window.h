// The frequency-domain analyses in their window: frequency response, impedance response, phasor sweep and
// impedance sweep. The plot grows run by run as the points are solved; while the analysis runs with the dB
// option the magnitudes are shown in dB already (the analysis converts its stored values once it ends).
#pragma once

#include <memory>

#include "analyses/frequency_analysis.h"
#include "analyses/workspace.h"
#include "ui/analysis_plot_window.h"

namespace voltrace::ui {

class FrequencyWindow : public AnalysisPlotWindow {
  Q_OBJECT

 public:
  // Null when the analysis cannot be made: invalid probes (64), a sweep without runs (47), or a circuit
  // that does not flatten; the messages have been shown. Call Start once the window is shown.
  [[nodiscard]] static FrequencyWindow* Create(analyses::Workspace& workspace, AnalysisFrame frame,
                                               analyses::FrequencyVariant variant);
  ~FrequencyWindow() override;

  [[nodiscard]] const analyses::FrequencyAnalysis& Analysis() const { return *m_analysis; }

 protected:
  [[nodiscard]] graph::PlotInput PlotInputNow() const override;
  [[nodiscard]] circuit::GraphScaling* NetworkScaling() override;

 private:
  FrequencyWindow(std::string title, analyses::Workspace& workspace, AnalysisFrame frame);

  analyses::Workspace& m_workspace;
  std::unique_ptr<analyses::FrequencyAnalysis> m_analysis;
};

}  // namespace voltrace::ui
