// The DC quiescent analysis driven as voltrace-batch drives it: circuits compiled from netlist text through a
// Workspace, run step by step to the end, their results and log text checked against hand-computed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

#include "analyses/dc_quiescent_analysis.h"
#include "analyses/log_format.h"
#include "analyses/workspace.h"
#include "circuit/component.h"
#include "numeric/math_helpers.h"
#include "numeric/real48.h"
#include "support/recording_host.h"
#include "support/analysis_steps.h"

namespace voltrace::analyses {
namespace {

using testing::WithCrLf;

namespace tm = circuit::tolerance_mode;
using circuit::NetworkOption;

constexpr Extended kBatcond = 1e5L;

// The unloaded-source divider: V through R1 into out, R2 to ground. The source is a Norton source of
// conductance Batcond, so the string R1 + R2 loads it: V(in) = V·B / (B + 1/(R1 + R2)).
struct Divider {
  Extended v, r1, r2;
  [[nodiscard]] Extended In() const { return v * kBatcond / (kBatcond + 1 / (r1 + r2)); }
  [[nodiscard]] Extended Out() const { return In() * r2 / (r1 + r2); }
};

class NotifyingHost : public ForwardingAnalysisHost {
 public:
  using ForwardingAnalysisHost::ForwardingAnalysisHost;
  void ResultsAdded(const Analysis&) override { ++resultsAdded; }
  void RunStateChanged(const Analysis&, bool running) override { runStates.push_back(running); }
  int resultsAdded = 0;
  std::vector<bool> runStates;
};

struct DcFixture {
  Workspace workspace;
  testing::RecordingHost messages;
  NotifyingHost host{messages};
  std::ostringstream log;

  // Compiles `text`, lets `adjust` change the network's settings, creates the analysis with logging on.
  std::unique_ptr<DcQuiescentAnalysis> Create(std::string_view text,
                                              const std::function<void(circuit::NetworkSettings&)>& adjust = {}) {
    workspace.ImportText(WithCrLf(text));
    EXPECT_TRUE(workspace.CompileFirst(messages).Ok());
    circuit::NetworkSettings& settings = workspace.Network().Settings();
    settings.options.Set(NetworkOption::kLogFile, true);
    if (adjust) adjust(settings);
    auto analysis = DcQuiescentAnalysis::Create(workspace, host);
    EXPECT_TRUE(analysis);
    if (analysis) analysis->Log().AddOutput(log);
    return analysis;
  }

  // Steps until nothing is left to do; the number of steps.
  static int RunToEnd(Analysis& analysis, int budget = 5000) { return testing::StepToEnd(analysis, budget); }

  [[nodiscard]] std::vector<std::string> LogLines() const {
    const std::string text = log.str();
    std::size_t consumed = 0;
    std::vector<std::string> lines = testing::CrLfLines(text, consumed);
    EXPECT_EQ(consumed, text.size()) << "text after the last CR LF";
    return lines;
  }
};

TEST(DcQuiescentAnalysis, DividerLogByteForByte) {
  // 5 mOhm resistors load the 1e5 S source enough to show in the log's four digits:
  // V(in) = 10 * 1e5 / (1e5 + 100) = 9.99001, V(out) = 4.995005.
  DcFixture f;
  auto dc = f.Create("CVSource V1 0 in 10\nResistor R1 in out 5m\nResistor R2 out 0 5m\n");
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->Title(), "Quiescent Analysis ");
  ASSERT_TRUE(dc->Start());
  EXPECT_TRUE(dc->Running());
  DcFixture::RunToEnd(*dc);

  EXPECT_EQ(f.log.str(),
            ";Log 1.00\r\n"
            ";Quiescent analysis dump\r\n"
            ";volts   Ref: 0\r\n"
            ";Analysis temperature   27.00\r\n"
            ";\r\n"
            "in= 9.990E+0000\r\n"
            "out= 4.995E+0000\r\n"
            ";Analysis completed\r\n");
  EXPECT_TRUE(f.messages.messages.empty());

  const Divider divider{10, 0.005L, 0.005L};
  const TableResults& results = dc->Results();
  ASSERT_EQ(results.runs.size(), 1u);
  const TableRun& run = results.runs[0];
  EXPECT_EQ(run.index, 1);
  EXPECT_EQ(run.temperature, 27);
  ASSERT_EQ(run.rows.size(), 2u);
  EXPECT_EQ(run.rows[0].node, "in");
  EXPECT_NEAR(run.rows[0].values.at(0), divider.In(), 1e-9L);
  EXPECT_EQ(run.rows[1].node, "out");
  EXPECT_NEAR(run.rows[1].values.at(0), divider.Out(), 1e-9L);
  EXPECT_EQ(run.rows[1].values[0], numeric::ClampTo48(run.rows[1].values[0]));  // stored values are Real48
  EXPECT_EQ(results.referenceNode, "0");
  EXPECT_EQ(results.caption, "Ref Node 0 [27.000C]");

  // Finished: nothing to resume, the equations and the flat circuit are freed, the log stays closed.
  EXPECT_FALSE(dc->Running());
  EXPECT_EQ(dc->StatusSuffix(), "");
  EXPECT_FALSE(dc->Resume());
  EXPECT_EQ(dc->Equations(), nullptr);
  EXPECT_EQ(dc->Flat(), nullptr);
  dc->Close();
  EXPECT_EQ(f.log.str().find("terminated"), std::string::npos);
  EXPECT_EQ(f.host.runStates, (std::vector<bool>{true, false}));
  EXPECT_GE(f.host.resultsAdded, 1);
}

TEST(DcQuiescentAnalysis, KeptCircuitsWaitForTheDestructorWithTheSameResults) {
  const auto finished = [](bool keep) {
    Analysis::SetKeepCircuitsUntilDestroyed(keep);
    DcFixture f;
    auto dc = f.Create("CVSource V1 0 in 10\nResistor R1 in out 5m\nResistor R2 out 0 5m\n");
    EXPECT_TRUE(dc && dc->Start());
    if (dc) DcFixture::RunToEnd(*dc);
    Analysis::SetKeepCircuitsUntilDestroyed(false);
    EXPECT_EQ(dc->Equations() != nullptr, keep);
    EXPECT_EQ(dc->Flat() != nullptr, keep);
    return std::make_pair(dc->Results().runs.at(0).rows, f.log.str());
  };
  const auto released = finished(false);
  const auto kept = finished(true);
  ASSERT_EQ(kept.first.size(), released.first.size());
  for (std::size_t i = 0; i < kept.first.size(); ++i) {
    EXPECT_EQ(kept.first[i].node, released.first[i].node);
    EXPECT_EQ(kept.first[i].values, released.first[i].values);
  }
  EXPECT_EQ(kept.second, released.second);
}

TEST(DcQuiescentAnalysis, RecordsAgainstProbeOneReferenceAndSkipsInternalNodes) {
  DcFixture f;
  auto dc = f.Create(
      "CVSource V1 0 in 8\n"
      "Resistor R1 in mid 1k\n"
      "Resistor R2 mid $$$hidden 1k\n"
      "Resistor R3 $$$hidden out 1k\n"
      "Resistor R4 out 0 1k\n"
      ".PROBE V(out,mid)\n");
  ASSERT_TRUE(dc);
  dc->Start();
  DcFixture::RunToEnd(*dc);

  // String current 8 V·B/(B + 1/4k) / 4k; the node voltages above ground fall by one quarter per resistor.
  const Extended in = 8 * kBatcond / (kBatcond + 1 / 4000.0L);
  const Extended mid = in * 3 / 4, out = in / 4;
  ASSERT_EQ(dc->Results().runs.size(), 1u);
  const std::vector<TableRow>& rows = dc->Results().runs[0].rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].node, "0");
  EXPECT_NEAR(rows[0].values[0], -mid, 1e-9L);
  EXPECT_EQ(rows[1].node, "in");
  EXPECT_NEAR(rows[1].values[0], in - mid, 1e-9L);
  EXPECT_EQ(rows[2].node, "out");
  EXPECT_NEAR(rows[2].values[0], out - mid, 1e-9L);
  EXPECT_EQ(dc->Results().referenceNode, "mid");
  EXPECT_EQ(dc->Results().caption, "Ref Node mid [27.000C]");

  const std::vector<std::string> lines = f.LogLines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], ";volts   Ref: mid");
  EXPECT_EQ(lines[5], "0=-6.000E+0000");
  EXPECT_EQ(lines[6], "in= 2.000E+0000");
  EXPECT_EQ(lines[7], "out=-4.000E+0000");
}

TEST(DcQuiescentAnalysis, InternalNodesOfAnExplodedCallAreSkippedToo) {
  DcFixture f;
  // Exploded one level, the model diode inside X1 and its internal node are top-level lines and nodes now;
  // the internal node (named "$$$3DIO<n>", or "X1.$$$3DIO<n>" while numbered inside the call) stays hidden.
  f.workspace.ImportText(
      "CVSource V1 0 in 5\n"
      ".Model DMOD D IS=1e-14 RS=10\n"
      ".SUBCKT CLAMP a b\n"
      "Resistor R a k 1k\n"
      "SpDiode D k b DMOD\n"
      ".ENDS CLAMP\n"
      "X X1 in 0 Mo=CLAMP\n");
  ASSERT_TRUE(f.workspace.CompileFirst(f.messages).Ok());
  ASSERT_TRUE(f.workspace.Explode(f.messages));
  bool internalNamed = false;
  for (const auto& name : f.workspace.Network().NodeNames()) {
    if (name && name->find("$$$") != std::string::npos) internalNamed = true;
  }
  ASSERT_TRUE(internalNamed);

  auto dc = DcQuiescentAnalysis::Create(f.workspace, f.host);
  ASSERT_TRUE(dc);
  dc->Start();
  DcFixture::RunToEnd(*dc);
  ASSERT_EQ(dc->Results().runs.size(), 1u);
  std::vector<std::string> nodes;
  for (const TableRow& row : dc->Results().runs[0].rows) nodes.push_back(row.node);
  EXPECT_EQ(nodes, (std::vector<std::string>{"in", "X1.k"}));
}

TEST(DcQuiescentAnalysis, SingularCircuitShowsMessage65AndNamesTheStalledNode) {
  DcFixture f;
  auto dc = f.Create("CVSource V1 0 in 1\nResistor R1 in 0 1k\nResistor R2 x y 1k\n");
  ASSERT_TRUE(dc);
  dc->Start();
  DcFixture::RunToEnd(*dc);

  ASSERT_EQ(f.messages.MessageNumbers(), std::vector<int>{65});
  EXPECT_EQ(f.messages.messages[0].text,
            "Error in network? Part may be floating.\rThere must be a dc path throughout network.");
  EXPECT_EQ(f.messages.messages[0].flags, circuit::box::kOk | circuit::box::kIconExclamation);
  EXPECT_EQ(dc->Failure(), AnalysisFailure::kSingular);
  EXPECT_EQ(dc->FailureNodeName(), "y");
  EXPECT_TRUE(dc->CloseRequested());
  EXPECT_TRUE(dc->Closed());
  EXPECT_FALSE(dc->Running());
  EXPECT_TRUE(dc->Results().runs.empty());
  const std::vector<std::string> lines = f.LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), ";Analysis terminated");
  EXPECT_EQ(f.log.str().find("completed"), std::string::npos);
}

// A junction-like element for the iteration control: it reports no convergence while the junction limit it
// is handed lies above `threshold`. A settling one, once it has seen a limit at or below the threshold,
// converges at every limit (the damped iterations have brought the solution close enough). The limits it is
// handed go to `limits`, which outlives the element (a finished analysis frees its circuit).
class JunctionTestElement : public circuit::Component {
 public:
  JunctionTestElement(Extended threshold, bool settles, std::vector<Extended>& limits)
      : limits(limits), m_threshold(threshold), m_settles(settles) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return 131; }
  void NewtonUpdate(SparseMatrix&, SparseRow&, const SparseRow&, const circuit::PhaseContext& phase,
                    bool& converged) override {
    limits.push_back(phase.junctionVoltageLimit);
    const bool below = phase.junctionVoltageLimit <= m_threshold;
    if (m_settles && below) m_settled = true;
    if (!(m_settles ? m_settled : below)) converged = false;
  }

  std::vector<Extended>& limits;

 private:
  Extended m_threshold;
  bool m_settles;
  bool m_settled = false;
};

std::vector<int> Levels(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> levels;
  for (const auto& [level, count] : runs) levels.insert(levels.end(), static_cast<std::size_t>(count), level);
  return levels;
}

std::vector<int> Descending(int from, int to) {
  std::vector<int> levels;
  for (int level = from; level >= to; --level) levels.push_back(level);
  return levels;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(DcQuiescentAnalysis, IterationControlStepsDownInLevelAndBack) {
  const struct {
    const char* name;
    Extended threshold;
    bool settles;
    std::vector<int> levels;  // the damping level of every iteration, in order
    AnalysisFailure failure;
  } cases[] = {
      {"converges undamped", 0.81L, true, {0}, AnalysisFailure::kNone},
      // 15 iterations at 0.8 V fail; level 9 (0.608 V) converges; back up one level at a time.
      {"one step down", 0.7L, true, Join({Levels({{0, 15}}), Descending(9, 0)}), AnalysisFailure::kNone},
      // Level 9 fails too, with the same budget of 15; level 18 (0.463 V) converges.
      {"two steps down", 0.5L, true, Join({Levels({{0, 15}, {9, 15}}), Descending(18, 0)}), AnalysisFailure::kNone},
      // Converges only at level 5 and below: level 4 exhausts its 80 iterations, is tried again after
      // level 13 and fails a second time.
      {"tried level again", 0.7L, false,
       Join({Levels({{0, 15}}), Descending(9, 5), Levels({{4, 80}}), Descending(13, 5), Levels({{4, 80}})}),
       AnalysisFailure::kNoConvergence},
      // Never converges: levels 0, 9, ..., 126 and 135, 15 iterations each, then the level is beyond 126.
      {"never", -1, false,
       Levels({{0, 15}, {9, 15}, {18, 15}, {27, 15}, {36, 15}, {45, 15}, {54, 15}, {63, 15}, {72, 15}, {81, 15},
               {90, 15}, {99, 15}, {108, 15}, {117, 15}, {126, 15}, {135, 15}}),
       AnalysisFailure::kNoConvergence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DcFixture f;
    f.workspace.ImportText(WithCrLf("CVSource V1 0 in 5\nResistor R1 in 0 1k\n"));
    ASSERT_TRUE(f.workspace.CompileFirst(f.messages).Ok());
    f.workspace.Network().Settings().options.Set(NetworkOption::kLogFile, true);
    std::optional<AnalysisSetup> setup = f.workspace.PrepareAnalysis(f.messages);
    ASSERT_TRUE(setup);
    std::vector<Extended> limits;
    ASSERT_TRUE(setup->flat->Insert(std::make_unique<JunctionTestElement>(c.threshold, c.settles, limits)));
    DcQuiescentAnalysis dc(std::move(*setup), f.host);
    dc.Log().AddOutput(f.log);
    dc.Start();
    DcFixture::RunToEnd(dc);

    ASSERT_EQ(limits.size(), c.levels.size());
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      const Extended expected = 0.8L * numeric::IntPower(0.97L, c.levels[i]);
      ASSERT_NEAR(limits[i], expected, 1e-10L) << "iteration " << i << " level " << c.levels[i];
    }
    EXPECT_EQ(dc.Failure(), c.failure);
    if (c.failure == AnalysisFailure::kNone) {
      EXPECT_TRUE(f.messages.messages.empty());
      ASSERT_EQ(dc.Results().runs.size(), 1u);
      EXPECT_NEAR(dc.Results().runs[0].rows.at(0).values[0], 5 * kBatcond / (kBatcond + 1e-3L), 1e-9L);
      EXPECT_EQ(f.LogLines().back(), ";Analysis completed");
    } else {
      ASSERT_EQ(f.messages.MessageNumbers(), std::vector<int>{66});
      EXPECT_EQ(f.messages.messages[0].text, "There may not be a unique solution. Unable to converge.");
      EXPECT_TRUE(dc.Results().runs.empty());
      EXPECT_TRUE(dc.CloseRequested());
      EXPECT_EQ(f.LogLines().back(), ";Analysis terminated");
    }
  }
}

TEST(DcQuiescentAnalysis, MaximumAndMinimumToleranceRuns) {
  const struct {
    std::uint16_t kind;
    Extended factor;
  } cases[] = {{tm::kMaximum, 1.1L}, {tm::kMinimum, 0.9L}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    DcFixture f;
    auto dc = f.Create("CVSource V1 0 in 10\nResistor R1 in out 1k 10\nResistor R2 out 0 1k\n",
                       [&](circuit::NetworkSettings& s) {
                         s.toleranceMode = c.kind | tm::kTolerance;
                         s.runCount = 5;  // not used by maximum and minimum
                       });
    ASSERT_TRUE(dc);
    dc->Start();
    EXPECT_EQ(dc->StatusSuffix(), "");
    DcFixture::RunToEnd(*dc);
    ASSERT_EQ(dc->Results().runs.size(), 1u);
    const Divider divider{10, 1000 * c.factor, 1000};
    EXPECT_NEAR(dc->Results().runs[0].rows.at(1).values[0], divider.Out(), 1e-9L);
    const std::vector<std::string> lines = f.LogLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], ";Analysis temperature   27.00");
    EXPECT_EQ(lines[4], ";");
    EXPECT_EQ(lines[6], NodeLine("out", dc->Results().runs[0].rows[1].values[0]));
  }
}

// Linear sweep of R1's 10 % tolerance over three runs (0.9, 1.0, 1.1 of 1k), each at 0 °C and 100 °C with
// Tc1 = 1e-3 (factor 1 + 1e-3·(T − 27)).
constexpr const char* kSweptDivider =
    "CVSource V1 0 in 10\nResistor R1 in out 1k 10 Tc=1m\nResistor R2 out 0 1k\n";

void SweepOverTolerancesAndTemperatures(circuit::NetworkSettings& s) {
  s.toleranceMode = tm::kLinear | tm::kTolerance | tm::kTemperatureSweep;
  s.runCount = 3;
  s.startTemp = 0;
  s.stopTemp = 100;
  s.tempSteps = 2;
}

Extended SweptOut(int toleranceRun, Extended temperature) {
  const Extended fraction = (toleranceRun - 1) / 2.0L;
  const Extended r1 = 1000 * (1 - 0.1L * (1 - 2 * fraction)) * (1 + 1e-3L * (temperature - 27));
  return Divider{10, r1, 1000}.Out();
}

TEST(DcQuiescentAnalysis, ToleranceRunsOverTemperaturesWithTheirLogLines) {
  DcFixture f;
  auto dc = f.Create(kSweptDivider, SweepOverTolerancesAndTemperatures);
  ASSERT_TRUE(dc);
  dc->Start();
  EXPECT_EQ(dc->StatusSuffix(), " :mc   1");
  DcFixture::RunToEnd(*dc);
  EXPECT_EQ(dc->StatusSuffix(), "");

  const std::vector<TableRun>& runs = dc->Results().runs;
  ASSERT_EQ(runs.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const TableRun& run = runs[static_cast<std::size_t>(i)];
    EXPECT_EQ(run.index, i + 1);
    EXPECT_EQ(run.toleranceRun, i / 2 + 1);
    EXPECT_EQ(run.temperatureStep, i % 2 + 1);
    EXPECT_EQ(run.temperature, i % 2 == 0 ? 0 : 100);
    ASSERT_EQ(run.rows.size(), 2u);
    EXPECT_NEAR(run.rows[1].values[0], SweptOut(run.toleranceRun, run.temperature), 1e-9L) << i;
  }
  EXPECT_EQ(dc->Results().caption, "Ref Node 0 [0.0000-100.00C]");

  std::vector<std::string> expected{";Log 1.00", ";Quiescent analysis dump", ";volts   Ref: 0"};
  for (const TableRun& run : runs) {
    expected.push_back(";");
    expected.push_back(";Monte-Carlo or value sweep iteration " + std::to_string(run.toleranceRun));
    expected.push_back(run.temperature == 0 ? ";Analysis temperature    0.00" : ";Analysis temperature  100.00");
    expected.push_back(";");
    for (const TableRow& row : run.rows) expected.push_back(NodeLine(row.node, row.values[0]));
  }
  expected.push_back(";Analysis completed");
  EXPECT_EQ(f.LogLines(), expected);
}

TEST(DcQuiescentAnalysis, PauseTakesEffectAtTheRecordingStepAndResumeGoesOn) {
  DcFixture f;
  auto dc = f.Create(kSweptDivider, SweepOverTolerancesAndTemperatures);
  ASSERT_TRUE(dc);
  dc->Start();
  dc->Pause();
  EXPECT_TRUE(dc->PauseRequested());
  DcFixture::RunToEnd(*dc);

  // Paused after the first run was recorded; the equations stay for the rest.
  EXPECT_TRUE(dc->Paused());
  EXPECT_FALSE(dc->Running());
  EXPECT_EQ(dc->SavedStep(), StepCode::MSG_QUIESCENT_DONE);
  EXPECT_EQ(dc->Results().runs.size(), 1u);
  EXPECT_NE(dc->Equations(), nullptr);
  EXPECT_EQ(dc->StatusSuffix(), "");
  EXPECT_EQ(dc->Results().caption, "Ref Node 0 [0.0000-100.00C]");
  EXPECT_EQ(f.log.str().find("Analysis completed"), std::string::npos);
  EXPECT_EQ(f.host.runStates, (std::vector<bool>{true, false}));

  // Resume continues with the next run; the paused run is not recorded a second time.
  ASSERT_TRUE(dc->Resume());
  EXPECT_TRUE(dc->Running());
  EXPECT_FALSE(dc->PauseRequested());
  EXPECT_EQ(dc->NextStep(), StepCode::MSG_QUIESCENT_DONE);
  EXPECT_EQ(dc->SavedStep(), StepCode::kNone);
  dc->Step();
  EXPECT_EQ(dc->Results().runs.size(), 1u);
  EXPECT_EQ(dc->NextStep(), StepCode::MSG_ITERATE);
  EXPECT_EQ(dc->StatusSuffix(), " :mc   2");
  DcFixture::RunToEnd(*dc);

  ASSERT_EQ(dc->Results().runs.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dc->Results().runs[static_cast<std::size_t>(i)].index, i + 1);
  const std::vector<std::string> lines = f.LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ";Analysis temperature    0.00"), 3);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("out="); }), 6);
  EXPECT_EQ(lines.back(), ";Analysis completed");
  EXPECT_EQ(f.host.runStates, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(dc->Resume());
}

TEST(DcQuiescentAnalysis, ClosingAPausedAnalysisTerminatesItsLog) {
  DcFixture f;
  auto dc = f.Create(kSweptDivider, SweepOverTolerancesAndTemperatures);
  ASSERT_TRUE(dc);
  dc->Pause();  // not running yet: ignored
  EXPECT_FALSE(dc->PauseRequested());
  dc->Start();
  dc->Pause();
  DcFixture::RunToEnd(*dc);
  ASSERT_TRUE(dc->Paused());
  dc->Close();
  EXPECT_FALSE(dc->Resume());
  EXPECT_EQ(f.LogLines().back(), ";Analysis terminated");
  EXPECT_EQ(dc->Results().runs.size(), 1u);
}

TEST(DcQuiescentAnalysis, LoggingFollowsTheNetworkOptionAtCreation) {
  DcFixture f;
  auto dc = f.Create("CVSource V1 0 in 1\nResistor R1 in 0 1k\n",
                     [](circuit::NetworkSettings& s) { s.options.Set(NetworkOption::kLogFile, false); });
  ASSERT_TRUE(dc);
  f.workspace.Network().Settings().options.Set(NetworkOption::kLogFile, true);  // too late for this analysis
  dc->Start();
  DcFixture::RunToEnd(*dc);
  EXPECT_EQ(f.log.str(), "");
  EXPECT_EQ(dc->Results().runs.size(), 1u);
}

TEST(Workspace, CheckProbesShowsMessage64WhenInvalid) {
  DcFixture f;
  f.workspace.ImportText(WithCrLf("CVSource V1 0 in 1\nResistor R1 in 0 1k\n.PROBE V(in,in)\n"));
  ASSERT_TRUE(f.workspace.CompileFirst(f.messages).Ok());
  EXPECT_FALSE(f.workspace.CheckProbes(f.messages));
  ASSERT_EQ(f.messages.MessageNumbers(), std::vector<int>{64});
  EXPECT_EQ(f.messages.messages[0].flags, circuit::box::kOk | circuit::box::kIconExclamation);

  f.workspace.ImportText(WithCrLf("CVSource V1 0 in 1\nResistor R1 in 0 1k\n.PROBE V(in,0) I(Resistor R1)\n"));
  ASSERT_TRUE(f.workspace.CompileFirst(f.messages).Ok());
  EXPECT_TRUE(f.workspace.CheckProbes(f.messages));
  EXPECT_EQ(f.messages.messages.size(), 1u);

  // The analysis' probe copy points into its own flat circuit, not into the workspace's netlist.
  std::optional<AnalysisSetup> setup = f.workspace.PrepareAnalysis(f.messages);
  ASSERT_TRUE(setup);
  const circuit::NetLine* probed = setup->settings.probes[1].component;
  ASSERT_NE(probed, nullptr);
  EXPECT_EQ(probed->GetOwner(), setup->flat.get());
  EXPECT_EQ(probed->GetName(), "R1");
  EXPECT_EQ(setup->nodeNames, (std::vector<std::string>{"0", "in"}));
}

}  // namespace
}  // namespace voltrace::analyses
