// The runs of a sweep (tolerance, Monte Carlo, value and temperature runs) computed side by side. The runs are
// independent: each resets the equations and draws its random numbers from a place fixed by its number alone,
// numeric::SeedAfter(seed, (k - 1) * D) for run k, D being what run 1 draws. So the lead analysis, the one
// whose log, results and pictures are the output, computes the first run of the range; then every worker
// thread computes a consecutive block of the others with an analysis of its own (its own workspace, circuit
// copy and equations: nothing mutable is shared), and the lead takes their results over block by block in
// run order. A block that cannot be taken over as it stands (a failed run, a message shown while stepping, a
// store that would overflow) and everything after it is computed again by the lead, one run after the other,
// so the output is the same bytes whatever the number of threads.
//
// A single run of many points (a frequency response) is split by points instead: each worker's analysis
// replays the points before its block, so that its equations reach the block as the lead's would have, and
// solves the block; the lead solves the first block meanwhile and then takes the others over in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>

#include "analyses/analysis_host.h"
#include "analyses/workspace.h"
#include "cli/batch_analyses.h"
#include "cli/batch_host.h"
#include "cli/progress_line.h"

namespace voltrace::cli {

// An analysis made apart from the lead, with everything it works on; its messages and log text are kept here.
struct AnalysisCopy {
  explicit AnalysisCopy(const config::Configuration& configuration)
      : workspace(configuration), host(messages), analysisHost(host) {}

  std::ostringstream messages;
  analyses::Workspace workspace;
  BatchHost host;
  analyses::ForwardingAnalysisHost analysisHost;
  std::ostringstream log;
  PreparedAnalysis prepared;  // destroyed first: it refers to the members above
};

// Makes a copy of the lead analysis: the same circuit, settings and analysis; null when that fails.
using AnalysisCopyMaker = std::function<std::unique_ptr<AnalysisCopy>()>;

// Below this much work (points times unknowns) a block of a run's points costs less than making the
// analysis that would compute it apart.
inline constexpr std::int64_t kMinimumPointBlockWork = 100000;

struct SweepPlan {
  int first = 1;  // the runs to compute, 1-based run numbers of the whole sweep
  int last = 1;
  int jobs = 1;   // threads for the runs after the first, or for the points of a single run
  std::int64_t minimumBlockWork = kMinimumPointBlockWork;
  // A split run's lead waits for the split before it solves a point, so that a short run is split all the
  // same (tests); otherwise the lead starts at once and the split takes the points it has not reached.
  bool splitBeforeSolving = false;
};

// Starts the lead analysis and steps it to its end over the plan's runs; Start()'s result.
bool RunSweep(analyses::Analysis& lead, const SweepPlan& plan, const AnalysisCopyMaker& makeCopy,
              ProgressLine& progress);

}  // namespace voltrace::cli
