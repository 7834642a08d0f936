// The plot of a finished analysis as the layout takes it: the stored records as points, the probes with their
// legends and statistics, the plot flags from the presentation the analysis settled on, the scaling it copied
// and its captions. The scaling is not autoscaled here; AutoscalePlot does that before drawing.
//
// Usage (the batch runner, after the run):
//   PlotInput input = FrequencyPlotInput(analysis, workspace.Keywords());
//   AutoscalePlot(input);
//   DrawPlot(input, MeasurePlotLayout(input.flags, &metrics), picture);
#pragma once

#include <span>
#include <string>

#include "circuit/network.h"
#include "circuit/type_keyword_table.h"
#include "graph/plot_layout.h"

namespace voltrace::analyses {
class FrequencyAnalysis;
class TransientAnalysis;
}  // namespace voltrace::analyses

namespace voltrace::graph {

// "out - ref" for a voltage probe, the component type's keyword + " " + its name (at most 20 characters) for a
// current or power probe.
[[nodiscard]] std::string ProbeLegend(const circuit::Probe& probe, std::span<const std::string> nodeNames,
                                      const circuit::TypeKeywordTable& keywords);

[[nodiscard]] PlotInput FrequencyPlotInput(const analyses::FrequencyAnalysis& analysis,
                                           const circuit::TypeKeywordTable& keywords);

[[nodiscard]] PlotInput TransientPlotInput(const analyses::TransientAnalysis& analysis,
                                           const circuit::TypeKeywordTable& keywords);

}  // namespace voltrace::graph
