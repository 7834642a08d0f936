// Current and power probes of a plotted analysis checked against the flattened circuit before the first run:
// a probe whose component is not there (a component inside a library has no line of its own) is switched
// off, one whose component has fewer than two pins reads zero and is only announced.
#pragma once

#include "analyses/analysis_setup.h"
#include "circuit/host.h"

namespace voltrace::analyses {

// Resolves `setup`'s probes (and probe 1's X-Y quantity) with their messages; false when no probe is left
// enabled, after the message that aborts the analysis.
[[nodiscard]] bool ResolveCurrentProbes(AnalysisSetup& setup, circuit::Host& host);

}  // namespace voltrace::analyses
