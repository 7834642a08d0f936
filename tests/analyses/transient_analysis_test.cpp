// The transient analysis driven as voltrace-batch drives it: circuits compiled from netlist text through a
// Workspace, stepped to the end, their stored samples compared with the trapezoidal recurrence worked by hand
// and with the analytic responses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>

#include "analyses/log_format.h"
#include "analyses/transient_analysis.h"
#include "analyses/workspace.h"
#include "circuit/line_types.h"
#include "numeric/real48.h"
#include "support/recording_host.h"
#include "support/analysis_steps.h"

namespace voltrace::analyses {
namespace {

using testing::WithCrLf;

namespace pk = circuit::probe_kind;
namespace tm = circuit::tolerance_mode;
using circuit::NetworkOption;
using numeric::ClampTo48;

constexpr std::string_view kRc = "CVSource V1 0 in 1\nResistor R1 in out 1k\nCapacitor C1 out 0 1u\n";
constexpr Extended kTau = 1e-3L;  // 1 kOhm x 1 uF

struct TransientFixture {
  Workspace workspace;
  testing::RecordingHost messages;
  ForwardingAnalysisHost host{messages};
  std::ostringstream log;

  // Compiles `text`, sets the times, probes on the named nodes (against 0), logging on, precharge as asked,
  // then lets `adjust` change the rest.
  std::unique_ptr<TransientAnalysis> Create(std::string_view text, Extended start, Extended stop, Extended step,
                                            std::initializer_list<const char*> probeNodes, bool precharge = false,
                                            const std::function<void(circuit::NetworkSettings&)>& adjust = {}) {
    workspace.ImportText(WithCrLf(text));
    EXPECT_TRUE(workspace.CompileFirst(messages).Ok());
    circuit::NetworkSettings& s = workspace.Network().Settings();
    s.startTime = start;
    s.stopTime = stop;
    s.stepTime = step;
    s.options.Set(NetworkOption::kLogFile, true);
    s.options.Set(NetworkOption::kPrecharge, precharge);
    int i = 0;
    for (const char* node : probeNodes) {
      circuit::Probe& p = s.probes[static_cast<std::size_t>(i++)];
      p.kind = pk::Make(pk::kVoltage, true);
      p.outNode = static_cast<std::uint16_t>(workspace.Network().FindNodeName(node));
      p.refNode = 0;
    }
    if (adjust) adjust(s);
    EXPECT_TRUE(workspace.CheckProbes(messages));
    auto analysis = TransientAnalysis::Create(workspace, host);
    EXPECT_TRUE(analysis);
    if (analysis) analysis->Log().AddOutput(log);
    return analysis;
  }

  static int RunToEnd(Analysis& analysis, int budget = 2'000'000) { return testing::StepToEnd(analysis, budget); }

  [[nodiscard]] std::vector<std::string> LogLines() const {
    std::size_t consumed = 0;
    return testing::CrLfLines(log.str(), consumed);
  }
};

// The RC charged from rest, one trapezoidal step at a time. The first step starts from zero current (the
// capacitor's history is empty), so v1 = a·E / (1 + a); afterwards the companion current is the resistor's,
// v(n+1) = (v(n)·(1 - a) + 2a·E) / (1 + a), a = h / 2RC.
TEST(TransientAnalysis, RcFromRestFollowsTheTrapezoidalRecurrenceAndTheExponential) {
  TransientFixture f;
  const Extended h = 1e-6L;
  auto tr = f.Create(kRc, 0, 2e-3L, h, {"out"});
  ASSERT_TRUE(tr);
  EXPECT_EQ(tr->Title(), "Transient ");
  ASSERT_TRUE(tr->Start());
  EXPECT_EQ(tr->StatusSuffix(), "100 %");
  EXPECT_EQ(tr->ProgressPercent(), 100);
  TransientFixture::RunToEnd(*tr);
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(tr->Failure(), AnalysisFailure::kNone);
  EXPECT_FALSE(tr->Paused());
  EXPECT_EQ(tr->Equations(), nullptr);
  EXPECT_EQ(tr->ProgressPercent(), 0);

  const TransientResults& r = tr->Results();
  ASSERT_EQ(r.records.size(), 2001u);  // (2 ms + 1 us) / 1 us < 2048: every step stored
  EXPECT_EQ(r.records.front().runId, 1);
  EXPECT_EQ(r.records[1].runId, 0);
  ASSERT_EQ(r.columns.size(), 2u);
  EXPECT_EQ(r.columns[1].label, "out-0");
  EXPECT_EQ(r.columns[1].unit, "V");
  EXPECT_EQ(r.yCaption, "volts  [27.00C]");
  EXPECT_EQ(r.xCaption, "seconds ");

  // The source is a Norton source of 1e5 S (10 uOhm in series with R); GSurface (1e-11 S) stays across C.
  const Extended g = 1 / (1000 + 1e-5L);
  const Extended gs = 1e-11L;
  const Extended b = 2 * 1e-6L / h;
  const Extended e = 1;
  const Extended a = h / (2 * kTau);
  Extended v = 0;
  Extended ic = 0;
  for (std::size_t n = 0; n < r.records.size(); ++n) {
    v = (b * v + ic + g * e) / (b + g + gs);
    ic = g * (e - v) - gs * v;
    const TransientRecord& record = r.records[n];
    ASSERT_NEAR(record.time, static_cast<Extended>(n) * h, 1e-12L) << n;
    ASSERT_NEAR(record.values[0], v, 1e-10L) << "step " << n;
    // The start from rest acts as a source switched on h/2 before t = 0. Error bound: the first step's
    // a^2/2 plus the trapezoidal t·h^2/(12·tau^3).
    const Extended t = record.time;
    const Extended analytic = 1 - std::exp(-(t + h / 2) / kTau);
    ASSERT_NEAR(record.values[0], analytic, a * a / 2 + t * h * h / (12 * kTau * kTau * kTau) + 1e-8L) << n;
  }

  // The log: header, run lines, one line per stored sample (time, then the probe), closing line.
  const std::vector<std::string> lines = f.LogLines();
  ASSERT_EQ(lines.size(), 3u + 2u + 2001u + 1u);
  EXPECT_EQ(lines[0], ";Log 1.00");
  EXPECT_EQ(lines[1], ";Transient analysis dump ");
  EXPECT_EQ(lines[2], ";Time (secs)  out-0 volts , ");
  EXPECT_EQ(lines[3], ";Analysis temperature   27.00");
  EXPECT_EQ(lines[4], ";");
  EXPECT_EQ(lines[5].size(), 32u);  // two numbers in column form
  EXPECT_EQ(lines.back(), ";Analysis completed");

  ASSERT_TRUE(tr->FourierSetReady());
  const FourierDataSet& fourier = tr->FourierSet();
  ASSERT_EQ(fourier.points.size(), 2001u);
  EXPECT_EQ(fourier.points[7].re, r.records[7].values[0]);
  EXPECT_EQ(fourier.points[7].x, r.records[7].time);
  EXPECT_EQ(fourier.label1, "out");
}

TEST(TransientAnalysis, PrechargeStartsFromTheOperatingPointAndAcCouplingCentresTheTrace) {
  TransientFixture f;
  auto tr = f.Create(kRc, 0, 1e-3L, 1e-5L, {"out", "in"}, true,
                     [](circuit::NetworkSettings& s) { s.probes[1].acFlag = 1; });
  ASSERT_TRUE(tr);
  ASSERT_TRUE(tr->Start());
  EXPECT_EQ(tr->StatusSuffix(), "[Quie]");
  EXPECT_EQ(tr->NextStep(), StepCode::MSG_ITERATE);
  TransientFixture::RunToEnd(*tr);
  const TransientResults& r = tr->Results();
  ASSERT_EQ(r.records.size(), 101u);
  for (const TransientRecord& record : r.records) {
    ASSERT_NEAR(record.values[0], 1, 1e-6L) << record.time;  // charged already: nothing moves
    ASSERT_NEAR(record.values[1], 0, 1e-9L) << record.time;  // V(in) = 1, AC-coupled
  }
  EXPECT_NEAR(r.probeMean[0], 1, 1e-6L);
  EXPECT_NEAR(r.probeRms[0], 1, 1e-6L);
  EXPECT_NEAR(r.probeMean[1], 1, 1e-6L);
  EXPECT_EQ(r.probeMean[2], 0);
}

struct SamplingCase {
  Extended start, stop, step;
  std::size_t samples;
  Extended firstTime, spacing;
};

TEST(TransientAnalysis, StoresAbout2048SamplesPerRunFromTheStartTime) {
  const SamplingCase cases[] = {
      // Stored from 1 ms on although the solution runs from 0.
      {1e-3L, 2e-3L, 1e-6L, 1001, 1e-3L, 1e-6L},
      // (10 ms + 1 us) / 2048 = 4.88 us: the first step whose time reaches it less h/2 is the fifth.
      {0, 10e-3L, 1e-6L, 2001, 0, 5e-6L},
  };
  for (const SamplingCase& c : cases) {
    TransientFixture f;
    auto tr = f.Create(kRc, c.start, c.stop, c.step, {"out"});
    ASSERT_TRUE(tr);
    ASSERT_TRUE(tr->Start());
    TransientFixture::RunToEnd(*tr);
    const TransientResults& r = tr->Results();
    ASSERT_EQ(r.records.size(), c.samples) << c.stop;
    EXPECT_LE(r.records.size(), static_cast<std::size_t>(kSamplesPerRun));
    EXPECT_NEAR(r.records.front().time, c.firstTime, 1e-12L);
    EXPECT_NEAR(r.records[1].time - r.records[0].time, c.spacing, 1e-12L);
    // t accumulates in the stored precision: 1e4 additions drift by about 1e-11 s.
    EXPECT_NEAR(r.records.back().time, c.stop, 1e-9L);
    // Before the first stored sample the capacitor has already charged (the run began at 0).
    EXPECT_NEAR(r.records.front().values[0], 1 - std::exp(-(c.firstTime + c.step / 2) / kTau), 1e-6L);
  }
}

// The samples fall on whole steps: the first step within h/2 of the sample interval after the last sample. When
// that rounds the interval down, 2048 of them fall short of the span, and since only a stored sample ends the
// run, it goes on to the first sample at or past the stop time. 7 ms at 1 us: the interval is 7001/2048 = 3.42
// steps, samples every 3 steps, the last at 7002 us.
TEST(TransientAnalysis, TheRunEndsAtTheFirstSampleAtOrPastTheStopTime) {
  TransientFixture f;
  const Extended h = 1e-6L;
  auto tr = f.Create(kRc, 0, 7e-3L, h, {"out"});
  ASSERT_TRUE(tr);
  ASSERT_TRUE(tr->Start());
  int timeSteps = 0;
  while (tr->NextStep() != StepCode::kNone) {
    if (tr->NextStep() == StepCode::MSG_TIME_STEP) ++timeSteps;
    tr->Step();
  }
  EXPECT_NEAR(tr->SampleInterval(), 7001e-6L / 2048, 1e-15L);
  const auto& records = tr->Results().records;
  ASSERT_EQ(records.size(), 7002u / 3 + 1);
  // t = -h is where the run starts, so the points are t = 0 .. 7002 us.
  EXPECT_EQ(timeSteps, 7003);
  for (std::size_t i = 0; i < records.size(); ++i) {
    // t accumulates in the stored precision: it drifts by about 1e-15 s a step, far from a step's worth.
    ASSERT_NEAR(records[i].time, static_cast<Extended>(3 * i) * h, 1e-4L * h) << i;
  }
  EXPECT_GT(records.back().time, tr->StopTime());
}

TEST(TransientAnalysis, RlcRingsAtItsDampedFrequency) {
  // Series L = 1 mH, C = 1 uF, R = 1 Ohm from a 1 V step: V(c) - 1 rings at wd = sqrt(1/LC - (R/2L)^2).
  TransientFixture f;
  auto tr = f.Create("CVSource V1 0 in 1\nResistor R1 in a 1\nInductor L1 a c 1m\nCapacitor C1 c 0 1u\n", 0,
                     2e-3L, 0.5e-6L, {"c"});
  ASSERT_TRUE(tr);
  ASSERT_TRUE(tr->Start());
  TransientFixture::RunToEnd(*tr);
  const auto& records = tr->Results().records;
  std::vector<Extended> upCrossings;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const Extended y0 = records[i - 1].values[0] - 1;
    const Extended y1 = records[i].values[0] - 1;
    if (y0 < 0 && y1 >= 0) {
      upCrossings.push_back(records[i - 1].time + (records[i].time - records[i - 1].time) * (-y0) / (y1 - y0));
    }
  }
  ASSERT_GE(upCrossings.size(), 8u);
  const Extended period = (upCrossings.back() - upCrossings.front()) / static_cast<Extended>(upCrossings.size() - 1);
  const Extended alpha = 1 / (2 * 1e-3L);
  const Extended wd = std::sqrt(1 / (1e-3L * 1e-6L) - alpha * alpha);
  // Trapezoidal frequency error (w·h)^2/12 = 2e-5; the crossings are interpolated on ~200 samples a period.
  EXPECT_NEAR(period, 2 * std::numbers::pi_v<Extended> / wd, 2e-4L * period);
}

TEST(TransientAnalysis, XyRecordsCarryProbeOnesXyQuantity) {
  TransientFixture f;
  auto tr = f.Create(kRc, 0, 1e-4L, 1e-6L, {"out", "out"}, false, [&](circuit::NetworkSettings& s) {
    s.probes[0].kind = pk::Make(pk::kCurrent, true);
    s.probes[0].componentType = circuit::line_type::kResistor;
    s.probes[0].componentName = "R1";
    s.xyKind = pk::Make(pk::kVoltage, true);
  });
  ASSERT_TRUE(tr);
  ASSERT_TRUE(tr->Start());
  TransientFixture::RunToEnd(*tr);
  const TransientResults& r = tr->Results();
  ASSERT_TRUE(r.xy);
  ASSERT_GT(r.records.size(), 50u);
  for (const TransientRecord& record : r.records) {
    ASSERT_EQ(record.x, record.values[1]);                     // V(out), probe 1's nodes
    ASSERT_NEAR(record.values[0], (1 - record.x) / 1000, 1e-8L);  // probe 1 still reads the current
  }
  EXPECT_EQ(r.xCaption, "volts ");
  // The log writes the time first.
  const std::vector<std::string> lines = f.LogLines();
  EXPECT_EQ(lines[5].substr(0, 16), ColumnForm(r.records[0].time));
}


// Nine Monte-Carlo runs of 2001 samples overflow the 16379-record store during run 9.
TEST(TransientAnalysis, RecordLimitAsksOnceThenDiscardsTheEarliestOrEnds) {
  for (const int answer : {circuit::box::kPressedYes, circuit::box::kPressedNo}) {
    TransientFixture f;
    f.messages.QueueAnswer(answer);
    auto tr = f.Create(kRc, 0, 2e-3L, 1e-6L, {"out"}, false, [](circuit::NetworkSettings& s) {
      s.toleranceMode = tm::kMonteCarlo;
      s.runCount = 9;
    });
    ASSERT_TRUE(tr);
    ASSERT_TRUE(tr->Start());
    TransientFixture::RunToEnd(*tr);
    ASSERT_EQ(f.messages.MessageNumbers(), std::vector<int>{79});
    EXPECT_EQ(f.messages.messages[0].flags, circuit::box::kYesNo | circuit::box::kIconExclamation);
    const TransientResults& r = tr->Results();
    ASSERT_EQ(r.records.size(), kTransientRecordLimit);
    EXPECT_FALSE(tr->Paused());
    EXPECT_EQ(f.LogLines().back(), ";Analysis completed");
    if (answer == circuit::box::kPressedYes) {
      // All nine runs ran to 2 ms; the earliest records went, the first one left carries its run's id.
      EXPECT_EQ(r.runs.size(), 9u);
      EXPECT_EQ(r.records.back().run, 9);
      EXPECT_NEAR(r.records.back().time, 2e-3L, 1e-9L);
      EXPECT_EQ(r.records.front().run, 1);
      EXPECT_EQ(r.records.front().runId, 1);
      EXPECT_NEAR(r.records.front().time, (9 * 2001 - 16379) * 1e-6L, 1e-9L);
    } else {
      // The store stopped at its limit during run 9 and the analysis ended there.
      EXPECT_EQ(r.runs.size(), 9u);
      EXPECT_EQ(r.records.front().time, 0);
      EXPECT_EQ(r.records.back().run, 9);
      EXPECT_NEAR(r.records.back().time, (16379 - 8 * 2001 - 1) * 1e-6L, 1e-9L);
    }
  }
}

TEST(TransientAnalysis, ExtendibleSingleRunPausesOnceAtTheStopTimeThenRollsOn) {
  TransientFixture f;
  auto tr = f.Create(kRc, 0, 1e-4L, 1e-6L, {"out"}, false,
                     [](circuit::NetworkSettings& s) { s.options.Set(NetworkOption::kExtendible, true); });
  ASSERT_TRUE(tr);
  ASSERT_TRUE(tr->Start());
  TransientFixture::RunToEnd(*tr);
  EXPECT_TRUE(tr->Rolling());
  ASSERT_TRUE(tr->Paused());
  EXPECT_NEAR(tr->Results().records.back().time, 1e-4L, 1e-12L);
  EXPECT_EQ(tr->Results().records.size(), 101u);
  EXPECT_FALSE(f.log.str().ends_with(";Analysis completed\r\n"));

  ASSERT_TRUE(tr->Resume());
  for (int i = 0; i < 2000 && tr->NextStep() != StepCode::kNone; ++i) tr->Step();
  EXPECT_NE(tr->NextStep(), StepCode::kNone);  // a rolling run never ends by itself
  EXPECT_GT(tr->Results().records.back().time, 2e-4L);
  tr->Close();
  EXPECT_TRUE(f.log.str().ends_with(";Analysis terminated\r\n"));
}

// Every chunk of a rolling run, and every pause, ends with the statistics over all stored samples; the AC-coupled
// trace is centred from the measured values each time, never shifted again. V(in) is 1 throughout: its centred
// trace stays at 0 and its mean at 1.
TEST(TransientAnalysis, AcCouplingCentresEachSampleOnceOverRollingChunksAndPauses) {
  for (const bool rolling : {true, false}) {
    SCOPED_TRACE(rolling ? "rolling" : "paused and resumed");
    TransientFixture f;
    auto tr = f.Create(kRc, 0, 1e-4L, 1e-6L, {"out", "in"}, true, [rolling](circuit::NetworkSettings& s) {
      s.probes[1].acFlag = 1;
      s.options.Set(NetworkOption::kExtendible, rolling);
    });
    ASSERT_TRUE(tr);
    ASSERT_TRUE(tr->Start());
    if (rolling) {
      // Paused at the stop time after ten chunks; then three more.
      TransientFixture::RunToEnd(*tr);
      ASSERT_TRUE(tr->Paused());
      ASSERT_TRUE(tr->Resume());
      while (tr->Results().records.size() < 131) tr->Step();
      tr->Pause();
      TransientFixture::RunToEnd(*tr);
    } else {
      while (tr->Results().records.size() < 50) tr->Step();
      tr->Pause();
      TransientFixture::RunToEnd(*tr);
      ASSERT_TRUE(tr->Paused());
      ASSERT_TRUE(tr->Resume());
      TransientFixture::RunToEnd(*tr);
      EXPECT_FALSE(tr->Paused());
    }
    const TransientResults& r = tr->Results();
    ASSERT_GE(r.records.size(), rolling ? 131u : 101u);
    for (const TransientRecord& record : r.records) {
      ASSERT_NEAR(record.measured[1], 1, 1e-6L) << record.time;
      ASSERT_EQ(record.values[1], ClampTo48(record.measured[1] - r.probeMean[1])) << record.time;
      ASSERT_NEAR(record.values[1], 0, 1e-9L) << record.time;
      ASSERT_EQ(record.values[0], record.measured[0]);  // not AC-coupled
    }
    EXPECT_NEAR(r.probeMean[1], 1, 1e-6L);
    EXPECT_NEAR(r.probeRms[1], 1, 1e-6L);
  }
}

TEST(TransientAnalysis, StepChangedWhilePausedRescalesTheCompanionModels) {
  TransientFixture f;
  const Extended h = 1e-6L;
  auto tr = f.Create(kRc, 0, 2e-3L, h, {"out"});
  ASSERT_TRUE(tr);
  ASSERT_TRUE(tr->Start());
  while (tr->Results().records.size() < 500) tr->Step();
  tr->Pause();
  TransientFixture::RunToEnd(*tr);
  ASSERT_TRUE(tr->Paused());
  EXPECT_EQ(tr->SavedStep(), StepCode::MSG_TIME_STEP);
  const std::size_t before = tr->Results().records.size();
  tr->SetStepTime(2 * h);
  ASSERT_TRUE(tr->Resume());
  TransientFixture::RunToEnd(*tr);
  const auto& records = tr->Results().records;
  ASSERT_GT(records.size(), before + 10);
  EXPECT_NEAR(records[before + 5].time - records[before + 4].time, 2 * h, 1e-12L);
  EXPECT_NEAR(records.back().time, 2e-3L, 1e-9L);
  for (std::size_t i = before; i < records.size(); ++i) {
    const Extended t = records[i].time;
    ASSERT_NEAR(records[i].values[0], 1 - std::exp(-(t + h / 2) / kTau), 2e-6L) << t;
  }
}

// The RC's V(out) controls a switch across a second branch (threshold 0.5 V): it closes at the step where
// V(out) first passes 0.5 V; the delayed switch (100 us = 100 steps of 1 us: n = 99, plus one) that much later.
TEST(TransientAnalysis, SwitchTogglesOnItsControlVoltageAndTheDelayedOneLater) {
  const std::string text = std::string(kRc) +
                           "CVSource V2 0 b 1\nResistor R2 b s 1k\nSwitch S1 s 0 out 0 0.5\n"
                           "Resistor R3 b d 1k\nDelSwitch S2 d 0 out 0 0.5 100u\n";
  TransientFixture f;
  auto tr = f.Create(text, 0, 1.2e-3L, 1e-6L, {"out", "s", "d"});
  ASSERT_TRUE(tr);
  ASSERT_TRUE(tr->Start());
  TransientFixture::RunToEnd(*tr);
  EXPECT_EQ(tr->Failure(), AnalysisFailure::kNone);
  const auto& records = tr->Results().records;
  const auto firstBelow = [&](std::size_t probe) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].values[probe] < 0.5L) return i;
    }
    return records.size();
  };
  const std::size_t on = firstBelow(1);
  ASSERT_LT(on, records.size());
  ASSERT_GT(on, 0u);
  EXPECT_GT(records[on].values[0], 0.5L);
  EXPECT_LE(records[on - 1].values[0], 0.5L);
  EXPECT_NEAR(records[on - 1].values[1], 1, 1e-6L);  // off: GSurface
  EXPECT_LT(records[on].values[1], 1e-7L);           // on: 1e5 S against 1 kOhm
  EXPECT_EQ(firstBelow(2), on + 100);
}

}  // namespace
}  // namespace voltrace::analyses
