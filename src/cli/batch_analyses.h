// The analyses `voltrace-batch run` knows by name, in the order of the Analysis menu's commands, and how each
// is made from a workspace: the analysis object and the writer of its results. A new analysis plugs in by
// filling its factory here; until then `run` refuses its name as not available yet.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "analyses/analysis.h"
#include "analyses/analysis_host.h"
#include "cli/result_writers.h"

namespace voltrace::analyses {
class Workspace;
}

namespace voltrace::cli {

struct PreparedAnalysis {
  std::unique_ptr<analyses::Analysis> analysis;  // null: it could not be made (its messages shown)
  std::unique_ptr<ResultWriter> results;         // reads the analysis' result store
};

using AnalysisFactory = PreparedAnalysis (*)(analyses::Workspace& workspace, analyses::AnalysisHost& host);

struct BatchAnalysis {
  std::string_view name;  // the ANALYSIS word of `run`
  int command;            // the menu command that starts it in the desktop program
  AnalysisFactory create; // null: not available yet
};

[[nodiscard]] std::span<const BatchAnalysis> BatchAnalyses();
// Null for an unknown name; names are compared without regard to case.
[[nodiscard]] const BatchAnalysis* FindBatchAnalysis(std::string_view name);

}  // namespace voltrace::cli
