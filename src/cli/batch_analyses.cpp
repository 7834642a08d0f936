#include "cli/batch_analyses.h"

#include <array>

#include "analyses/dc_quiescent_analysis.h"
#include "circuit/no_case.h"

namespace voltrace::cli {

namespace {

PreparedAnalysis CreateDcQuiescent(analyses::Workspace& workspace, analyses::AnalysisHost& host) {
  std::unique_ptr<analyses::DcQuiescentAnalysis> dc = analyses::DcQuiescentAnalysis::Create(workspace, host);
  if (!dc) return {};
  auto results = std::make_unique<TableResultWriter>(dc->Results());
  return {std::move(dc), std::move(results)};
}

constexpr std::array<BatchAnalysis, 10> kAnalyses{{
    {"frequency", 301, true, nullptr},
    {"impedance", 302, true, nullptr},
    {"spot-phasor", 303, false, nullptr},
    {"spot-impedance", 304, false, nullptr},
    {"dc", 305, false, &CreateDcQuiescent},
    {"transient", 306, true, nullptr},
    {"fourier", 307, false, nullptr},
    {"quiescent-sweep", 309, false, nullptr},
    {"phasor-sweep", 310, false, nullptr},
    {"impedance-sweep", 311, false, nullptr},
}};

}  // namespace

std::span<const BatchAnalysis> BatchAnalyses() { return kAnalyses; }

const BatchAnalysis* FindBatchAnalysis(std::string_view name) {
  for (const BatchAnalysis& analysis : kAnalyses) {
    if (circuit::EqualNoCase(analysis.name, name)) return &analysis;
  }
  return nullptr;
}

}  // namespace voltrace::cli
