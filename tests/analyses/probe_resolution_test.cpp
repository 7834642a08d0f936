// Current probes checked against the flattened circuit when a plotted analysis is made: a probe on a call
// that flattening expands away is switched off, and an analysis left without a probe is not made.
#include <gtest/gtest.h>

#include <string>

#include "analyses/analysis_host.h"
#include "analyses/frequency_analysis.h"
#include "analyses/workspace.h"
#include "support/analysis_steps.h"
#include "support/recording_host.h"

namespace voltrace::analyses {
namespace {

using testing::WithCrLf;

namespace probe_kind = circuit::probe_kind;

constexpr const char* kFilter =
    "VGen Vin 0 in 1 Sine 1k\n"
    ".SUBCKT RCLP a b gnd\n"
    "Resistor R a b 1k\n"
    "Capacitor C b gnd 100n\n"
    ".ENDS RCLP\n"
    "X X1 in out 0 Mo=RCLP\n"
    "Resistor RL out 0 100k\n";

struct Case {
  const char* probes;
  std::vector<int> messages;
  bool made;
  // The probe on the component, and whether the analysis reads it.
  int componentProbe;
  bool componentProbeOn;
};

TEST(ProbeResolution, CallsExpandedAwayAreSwitchedOff) {
  const Case cases[] = {
      {".PROBE V(out,0) I(Resistor RL)\n", {}, true, 1, true},
      {".PROBE V(out,0) I(X X1)\n", {214}, true, 1, false},
      {".PROBE I(X X1)\n", {214, 215}, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probes);
    Workspace workspace;
    testing::RecordingHost messages;
    ForwardingAnalysisHost host{messages};
    workspace.ImportText(WithCrLf(std::string(kFilter) + c.probes));
    ASSERT_TRUE(workspace.CompileFirst(messages).Ok());
    auto analysis = FrequencyAnalysis::Create(workspace, host, FrequencyVariant::kFrequencyResponse);
    EXPECT_EQ(analysis != nullptr, c.made);
    EXPECT_EQ(messages.MessageNumbers(), c.messages);
    const auto index = static_cast<std::size_t>(c.componentProbe);
    if (analysis) {
      EXPECT_EQ(probe_kind::IsEnabled(analysis->Settings().probes[index].kind), c.componentProbeOn);
    }
    // The document's own probes are left as the user set them.
    EXPECT_TRUE(probe_kind::IsEnabled(workspace.Network().Settings().probes[index].kind));
  }
}

}  // namespace
}  // namespace voltrace::analyses
