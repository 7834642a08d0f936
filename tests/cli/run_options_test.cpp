// The command-line settings of `voltrace-batch run`: each override lands in the network's settings, and every
// value the settings dialogs would refuse is refused with a message naming the option.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analyses/workspace.h"
#include "circuit/line_types.h"
#include "cli/run_options.h"
#include "support/recording_host.h"

namespace voltrace::cli {
namespace {

namespace tm = circuit::tolerance_mode;
namespace pk = circuit::probe_kind;

// This divider is shared by the tests, which rely on its names and pin order: R1 runs from in to
// out and R2 from out to 0. Its .PROBE line fills the first two probe slots, so a test can tell a
// replaced probe from one that was never set.
constexpr std::string_view kDivider =
    "CVSource V1 0 in 10\r\n"
    "Resistor R1 in out 10k 1\r\n"
    "Resistor R2 out 0 10k 1\r\n"
    ".PROBE V(out,0) I(Resistor R1)\r\n";

// The relative rounding of a Real48 (40-bit mantissa).
constexpr double kReal48 = 1.0 / (1LL << 39);

// Each instance owns its own workspace, compiled from the given text, so overrides applied in one
// test or table case cannot reach another.
struct Compiled {
  analyses::Workspace workspace;
  testing::RecordingHost host;

  // The text must be imported before it is compiled. A constructor cannot use the ASSERT macros,
  // because they return from the enclosing function with a void value, so a failed compile is
  // recorded here and the test body still runs on.
  explicit Compiled(std::string_view text = kDivider) {
    workspace.ImportText(text);
    EXPECT_TRUE(workspace.CompileFirst(host).Ok());
  }
  // Hands out the live settings, not a copy. Tests bind a reference once and read it again after
  // later ApplyRunOptions calls; it must not outlive this object.
  circuit::NetworkSettings& Settings() { return workspace.Network().Settings(); }
  // The name must exist in the circuit: the result is narrowed to 16 bits with no check for a
  // failed lookup.
  std::uint16_t Node(std::string_view name) const {
    return static_cast<std::uint16_t>(workspace.Network().FindNodeName(name));
  }
};

// One row of the refusal table. The set function receives default options and changes just what
// the case needs, so the expected message can be traced to those fields.
struct Refusal {
  const char* what;
  std::function<void(RunOptions&)> set;
  const char* message;  // a part of the message
};

// Rows sit just outside a limit where there is one: 501 runs against 500, 2 and 2049 frequency
// steps against 3 to 2048, and a 201u time step where 1m / 5 = 200u is the largest that still
// gives five steps. The accepted side of these limits is covered by BoundsTheDialogsAccept.
TEST(RunOptions, RefusesWhatTheDialogsRefuse) {
  const std::vector<Refusal> cases{
      {"unknown sweep", [](RunOptions& o) { o.sweep = "sideways"; }, "--sweep sideways: the sweep must be"},
      {"sweep without a function", [](RunOptions& o) { o.sweep = "max"; }, "--sweep max: a sweep other than nominal"},
      {"nominal with a function",
       [](RunOptions& o) {
         // The jitter function is what causes the refusal; nominal with no function is accepted,
         // as SweepSettingsBuildTheModeWord shows.
         o.sweep = "nominal";
         o.jitter = true;
       },
       "the nominal sweep takes no"},
      {"runs 0",
       [](RunOptions& o) {
         // A function is switched on so that the sweep itself is legal and the run count is the
         // one thing left to refuse.
         o.sweep = "monte-carlo";
         o.tolerance = true;
         o.runs = "0";
       },
       "--runs 0: the number of runs must be an integer from 1 to 500"},
      {"runs 501",
       [](RunOptions& o) {
         o.sweep = "linear";
         o.valueSweep = true;
         o.runs = "501";
       },
       "--runs 501:"},
      {"runs not an integer",
       [](RunOptions& o) {
         // 2.5 lies inside 1 to 500, so this row fails for its fraction and not for its range.
         o.sweep = "log";
         o.tolerance = true;
         o.runs = "2.5";
       },
       "--runs 2.5: the number of runs must be an integer"},
      {"runs for a sweep without N",
       [](RunOptions& o) {
         // A count of 3 is within range, so the refusal comes from the pairing with min, which
         // takes no run count.
         o.sweep = "min";
         o.tolerance = true;
         o.runs = "3";
       },
       "only the monte-carlo, linear, log and antilog sweeps"},
      {"temperature below absolute zero", [](RunOptions& o) { o.temperature = "-273"; },
       "--temperature -273: the start temperature must lie within -272.9 and 500"},
      {"temperature stop below start", [](RunOptions& o) { o.temperature = "50:20:3"; },
       "the stop temperature must lie within the start temperature and 500"},
      {"temperature steps 0", [](RunOptions& o) { o.temperature = "0:100:0"; }, "temperature steps must be"},
      {"temperature steps 501", [](RunOptions& o) { o.temperature = "0:100:501"; }, "temperature steps must be"},
      {"temperature with two fields", [](RunOptions& o) { o.temperature = "0:100"; }, "START:STOP:STEPS"},
      {"temperature not a number", [](RunOptions& o) { o.temperature = "warm"; }, "not a number"},
      {"frequency start negative", [](RunOptions& o) { o.freq = "-1:10k"; }, "the start frequency must lie"},
      {"frequency stop at start", [](RunOptions& o) { o.freq = "10:10"; }, "the stop frequency must lie"},
      {"frequency stop at a large start", [](RunOptions& o) { o.freq = "1e14:1e14"; }, "the stop frequency must lie"},
      {"frequency spot 0", [](RunOptions& o) { o.freq = "10:10k:0"; }, "the spot frequency must lie"},
      {"frequency steps 2", [](RunOptions& o) { o.freq = "10:10k:1k:2"; }, "from 3 to 2048"},
      {"frequency steps 2049", [](RunOptions& o) { o.freq = "10:10k:1k:2049"; }, "from 3 to 2048"},
      {"frequency one field", [](RunOptions& o) { o.freq = "10"; }, "START:STOP[:SPOT[:STEPS]]"},
      {"frequency with a unit", [](RunOptions& o) { o.freq = "10Hz:10k"; }, "the start frequency must lie"},
      {"time stop at start", [](RunOptions& o) { o.time = "1m:1m:1u"; }, "the stop time must lie"},
      {"time step for fewer than five steps", [](RunOptions& o) { o.time = "0:1m:201u"; }, "the step time must lie"},
      {"time without a step", [](RunOptions& o) { o.time = "0:1m"; }, "START:STOP:STEP"},
      {"probe number 0", [](RunOptions& o) { o.probes = {"0=v(out,0)"}; }, "N 1 to 4"},
      {"probe without number", [](RunOptions& o) { o.probes = {"v(out,0)"}; }, "N 1 to 4"},
      {"probe given twice", [](RunOptions& o) { o.probes = {"2=v(out,0)", "2=v(in,0)"}; }, "given twice"},
      {"xy and probe 1", [](RunOptions& o) {
         // The axis occupies probe 1, hence the clash. Giving probe 2 beside it is accepted, as
         // XyMakesProbeOneTheAxis shows.
         o.xy = "v(in,0)";
         o.probes = {"1=v(out,0)"};
       },
       "--xy already sets probe 1"},
      {"unknown node", [](RunOptions& o) { o.probes = {"1=v(nowhere,0)"}; }, "the circuit has no node nowhere"},
      {"equal nodes", [](RunOptions& o) { o.probes = {"1=v(out,OUT)"}; }, "the two nodes must differ"},
      {"one node", [](RunOptions& o) { o.probes = {"1=v(out)"}; }, "names two nodes"},
      {"unknown quantity", [](RunOptions& o) { o.probes = {"1=q(out,0)"}; }, "the probe must be"},
      {"unknown keyword", [](RunOptions& o) { o.probes = {"1=i(Resistr R1)"}; }, "no element type Resistr"},
      {"unknown component", [](RunOptions& o) { o.probes = {"1=i(Resistor R9)"}; }, "has no Resistor R9"},
      {"remark probed", [](RunOptions& o) { o.probes = {"1=i(Rem R1)"}; }, "carry no current"},
      {"scale 0", [](RunOptions& o) { o.probes = {"1=v(out,0):scale=0"}; }, "the scale must lie within 1e-15"},
      {"offset too large", [](RunOptions& o) { o.probes = {"1=v(out,0):offset=2P"}; }, "the offset must lie"},
      {"unknown modifier", [](RunOptions& o) { o.probes = {"1=v(out,0):dc"}; }, "after the probe come"},
      {"text after the probe", [](RunOptions& o) { o.probes = {"1=v(out,0)x"}; }, "after the probe come"},
      {"db reference mode", [](RunOptions& o) { o.dbRef = "loud"; }, "--db-ref loud: the reference must be"},
      {"db user value negative", [](RunOptions& o) { o.dbRef = "user=-1"; }, "within 0 and 1e15"},
      {"db value for a plain mode", [](RunOptions& o) { o.dbRef = "max=3"; }, "takes no value"},
      {"db equal nodes", [](RunOptions& o) { o.dbRef = "nodes=out,out"; }, "the two nodes must differ"},
      {"unknown option", [](RunOptions& o) { o.options = {"glitter=on"}; },
       "--option glitter=on: the option must be one of grid,"},
      {"option state", [](RunOptions& o) { o.options = {"grid=yes"}; }, "give NAME=on or NAME=off"},
  };
  for (const Refusal& refusal : cases) {
    SCOPED_TRACE(refusal.what);
    // Circuit and options are built anew for each row, so nothing set by an earlier row can cause
    // or hide a refusal.
    Compiled circuit;
    RunOptions options;
    refusal.set(options);
    const std::optional<std::string> error = ApplyRunOptions(options, circuit.workspace);
    // This must be an ASSERT because the next line dereferences the optional. It ends the whole
    // test, so rows after the first wrongly accepted one are not tried.
    ASSERT_TRUE(error.has_value());
    // The table holds fragments, so the match is a substring search; on failure the full message
    // is printed.
    EXPECT_NE(error->find(refusal.message), std::string::npos) << *error;
  }
}

// The limits themselves are legal: 500 runs, 500 temperature steps, 3 and 2048 frequency steps, a
// start temperature of -272.9. A start frequency of 0 is accepted too, while a spot frequency of 0
// is refused in the table above.
TEST(RunOptions, BoundsTheDialogsAccept) {
  const std::vector<std::function<void(RunOptions&)>> accepted{
      [](RunOptions& o) { o.freq = "0:10:1m:3"; },
      [](RunOptions& o) { o.freq = "1:1P:1P:2048"; },
      [](RunOptions& o) { o.time = "0:1m:200u"; },  // exactly five steps
      [](RunOptions& o) { o.time = "-1P:1P:1f"; },
      [](RunOptions& o) { o.time = "0:5e-15:1e-15"; },  // the smallest step, written with an exponent
      [](RunOptions& o) {
        o.sweep = "monte-carlo";
        // Jitter alone is enough of a function for a sweep other than nominal.
        o.jitter = true;
        o.runs = "500";
      },
      [](RunOptions& o) { o.temperature = "-272.9:500:500"; },
      [](RunOptions& o) { o.probes = {"1=v(out,0):scale=1f:offset=-1P"}; },
      [](RunOptions& o) { o.dbRef = "user=0"; },
  };
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    SCOPED_TRACE(i);
    Compiled circuit;
    RunOptions options;
    accepted[i](options);
    const std::optional<std::string> error = ApplyRunOptions(options, circuit.workspace);
    // The streamed dereference is evaluated only when the expectation fails, which is exactly when
    // the optional holds a message.
    EXPECT_FALSE(error.has_value()) << *error;
  }
}

TEST(RunOptions, FrequencyAndTimeOverrideTheEmbeddedLines) {
  // The divider text ends in a line break, so the appended .FREQ and .TIME become lines of their
  // own. The .FREQ fields are start, stop, spot and steps.
  Compiled circuit(std::string(kDivider) + ".FREQ 10 100k 1k 50\r\n.TIME 0 1m 10u\r\n");
  RunOptions options;
  options.freq = "20:2M";  // the spot frequency and the steps stay as the circuit set them
  options.time = "-1u:2m:4u";
  // An empty optional means success; a value is the refusal message, so ASSERT_FALSE checks that
  // nothing was refused.
  ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
  const circuit::NetworkSettings& s = circuit.Settings();
  EXPECT_EQ(s.startFreq, 20);
  // The case of the suffix matters: 2M is 2e6 here, while 2m below is 2e-3. Whole numbers of this
  // size fit a 40-bit mantissa exactly, so plain equality holds.
  EXPECT_EQ(s.stopFreq, 2e6L);
  EXPECT_EQ(s.spotFreq, 1000);
  EXPECT_EQ(s.freqSteps, 50);
  // Engineering numbers are read at Real48 precision.
  EXPECT_NEAR(static_cast<double>(s.startTime), -1e-6, 1e-6 * kReal48);
  // The tolerance scales with the value because the rounding is relative: 2e-3 / 2^39 is about
  // 3.6e-15.
  EXPECT_NEAR(static_cast<double>(s.stopTime), 2e-3, 2e-3 * kReal48);
  EXPECT_NEAR(static_cast<double>(s.stepTime), 4e-6, 4e-6 * kReal48);

  // Clearing the options leaves the time unset, so this second call overrides the frequency alone.
  options = {};
  options.freq = "1:1k:100:7";
  ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
  EXPECT_EQ(s.spotFreq, 100);
  EXPECT_EQ(s.freqSteps, 7);
}

// The mode word combines one sweep kind with flags for the functions and for temperature. It stays
// in the network between calls, and an option that is not given leaves its part as it was.
TEST(RunOptions, SweepSettingsBuildTheModeWord) {
  {
    Compiled circuit;
    RunOptions options;
    options.sweep = "linear";
    options.tolerance = true;
    options.valueSweep = true;
    options.runs = "7";
    options.temperature = "-40:85:6";
    ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
    const circuit::NetworkSettings& s = circuit.Settings();
    EXPECT_EQ(s.toleranceMode, tm::kLinear | tm::kTolerance | tm::kValueSweep | tm::kTemperatureSweep);
    EXPECT_EQ(s.runCount, 7);
    EXPECT_EQ(s.startTemp, -40);
    EXPECT_EQ(s.stopTemp, 85);
    EXPECT_EQ(s.tempSteps, 6);

    // A later run turns pieces off: the value sweep, then the temperature sweep; the rest stays.
    options = {};
    // False differs from not given: it clears the value sweep flag, while tolerance, left unset
    // here, keeps its flag from the first call.
    options.valueSweep = false;
    options.temperature = "off";
    ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
    EXPECT_EQ(s.toleranceMode, tm::kLinear | tm::kTolerance);
    EXPECT_EQ(s.runCount, 7);

    // Nominal clears the functions as the dialog's radio does.
    options = {};
    // Tolerance is still on in the stored settings, and nominal clears it silently. Only a
    // function named in the same request as nominal is refused.
    options.sweep = "nominal";
    ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
    EXPECT_EQ(s.toleranceMode, tm::kNominal);
  }
  {
    // One temperature is a sweep of one step at that temperature.
    Compiled circuit;
    RunOptions options;
    // No sweep or function accompanies the temperature, so its flag stands alone in the mode word.
    options.temperature = "75";
    ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
    const circuit::NetworkSettings& s = circuit.Settings();
    EXPECT_EQ(s.toleranceMode, tm::kTemperatureSweep);
    EXPECT_EQ(s.startTemp, 75);
    EXPECT_EQ(s.stopTemp, 75);
    EXPECT_EQ(s.tempSteps, 1);
  }
}

// Probe N of an option lands in slot N - 1. Giving any probe replaces the whole set, so slots that
// are not named end up disabled.
TEST(RunOptions, ProbesReplaceTheCircuitsProbeSet) {
  Compiled circuit;
  // Without this check the later expectation that slot 1 is disabled could pass on a slot that had
  // never been enabled.
  ASSERT_TRUE(pk::IsEnabled(circuit.Settings().probes[1].kind));  // I(Resistor R1) from the .PROBE line
  RunOptions options;
  // The probes come out of order and in mixed case on purpose: resistor r2 and OUT must still find
  // Resistor R2 and the node out.
  options.probes = {"3=p(resistor r2):scale=2m:offset=-0.5:ac", "1=v(in,OUT)"};
  ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
  const auto& probes = circuit.Settings().probes;

  EXPECT_EQ(probes[0].kind, pk::Make(pk::kVoltage, true));
  EXPECT_EQ(probes[0].outNode, circuit.Node("in"));
  EXPECT_EQ(probes[0].refNode, circuit.Node("out"));
  EXPECT_FALSE(pk::IsEnabled(probes[1].kind));
  EXPECT_FALSE(pk::IsEnabled(probes[3].kind));

  const circuit::Probe& power = probes[2];
  EXPECT_EQ(power.kind, pk::Make(pk::kPower, true));
  EXPECT_EQ(power.componentType, circuit::line_type::kResistor);
  // The name is stored as the circuit spells it, not as the option typed it.
  EXPECT_EQ(power.componentName, "R2");
  ASSERT_NE(power.component, nullptr);
  EXPECT_EQ(power.outNode, circuit.Node("out"));  // the component's pins
  EXPECT_EQ(power.refNode, circuit.Node("0"));
  EXPECT_EQ(power.acFlag, 1);
  EXPECT_NEAR(static_cast<double>(power.scale), 2e-3, 2e-3 * kReal48);
  // -0.5 has an exact binary form and can be compared directly; 2m has none, hence the tolerance
  // on the scale.
  EXPECT_EQ(power.offset, -0.5L);
  EXPECT_FALSE(pk::IsEnabled(circuit.Settings().xyKind));
  EXPECT_TRUE(circuit.workspace.Network().ProbesValid());

  // The editor's cached names follow, so a listing shows the new probes.
  EXPECT_EQ(circuit.workspace.Editor().NodeName(circuit::ProbePair(0), circuit::PairNode::kOut), "in");
  // The cached node name keeps the spelling typed in the option, although the probe resolved to
  // the node the circuit calls out.
  EXPECT_EQ(circuit.workspace.Editor().NodeName(circuit::ProbePair(0), circuit::PairNode::kRef), "OUT");
}

TEST(RunOptions, XyMakesProbeOneTheAxis) {
  Compiled circuit;
  RunOptions options;
  options.xy = "i(Resistor R1)";
  options.probes = {"2=v(out,0)"};
  ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
  const circuit::NetworkSettings& s = circuit.Settings();
  // The axis probe is recorded twice, in xyKind and in the first probe slot, and both must carry
  // the same kind.
  EXPECT_EQ(s.xyKind, pk::Make(pk::kCurrent, true));
  EXPECT_EQ(s.probes[0].kind, pk::Make(pk::kCurrent, true));
  EXPECT_EQ(s.probes[0].outNode, circuit.Node("in"));
  EXPECT_EQ(s.probes[1].kind, pk::Make(pk::kVoltage, true));
}

TEST(RunOptions, DbReferenceAndOptionBytes) {
  Compiled circuit;
  circuit::NetworkSettings& s = circuit.Settings();
  RunOptions options;
  // The first node becomes the plus node and the second the minus node.
  options.dbRef = "nodes=out,in";
  options.options = {"grid=on", "PHASE=off", "log-file=on", "group-delay=on"};
  ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
  EXPECT_EQ(s.dbRef.mode, 7);
  EXPECT_EQ(s.dbRef.plusNode, circuit.Node("out"));
  EXPECT_EQ(s.dbRef.minusNode, circuit.Node("in"));
  EXPECT_TRUE(s.options.GraphGrid());
  EXPECT_FALSE(s.options.PhasePlot());
  EXPECT_TRUE(s.options.LogFile());
  EXPECT_TRUE(s.options.GroupDelay());

  // These are the modes that take no value, numbered 0 to 5; user is 6 and nodes is 7. The mixed
  // spellings check that case is ignored.
  const std::vector<std::pair<const char*, int>> modes{{"unity", 0}, {"max", 1},    {"MIN", 2},
                                                       {"mid-band", 3}, {"1mw-50", 4}, {"1mW-600", 5}};
  // The circuit is reused, so each mode has to replace the one before it, beginning with the node
  // reference set above.
  for (const auto& [mode, number] : modes) {
    options = {};
    options.dbRef = mode;
    ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace)) << mode;
    EXPECT_EQ(s.dbRef.mode, number) << mode;
  }
  options = {};
  options.dbRef = "user=2.5";
  ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace));
  EXPECT_EQ(s.dbRef.mode, 6);
  EXPECT_EQ(s.dbRef.userValue, 2.5L);

  // Every option name reaches its own byte.
  for (const NamedNetworkOption& named : NetworkOptionNames()) {
    // Trying both states means one of the two passes must change the option, whatever it was
    // before.
    for (const bool on : {true, false}) {
      // This is a copy taken before the call. Setting the one option on it gives the expected
      // state, so comparing the whole set also catches a name that disturbs another option.
      circuit::NetworkOptions before = s.options;
      options = {};
      options.options = {std::string(named.name) + (on ? "=on" : "=off")};
      ASSERT_FALSE(ApplyRunOptions(options, circuit.workspace)) << named.name;
      before.Set(named.option, on);
      EXPECT_EQ(s.options, before) << named.name;
    }
  }
}

}  // namespace
}  // namespace voltrace::cli
