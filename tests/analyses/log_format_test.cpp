// Number forms and lines of the analysis logs, the run counter of tolerance and temperature runs, and the
// checks of the sweep settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "analyses/analysis.h"
#include "analyses/analysis_log.h"
#include "analyses/log_file.h"
#include "analyses/log_format.h"
#include "analyses/sweep_counter.h"
#include "analyses/sweep_settings.h"
#include "circuit/type_keyword_table.h"
#include "config/configuration.h"
#include "support/file_size_limit.h"
#include "support/recording_host.h"
#include "support/test_folder.h"

namespace voltrace::analyses {
namespace {

namespace tm = circuit::tolerance_mode;

TEST(LogFormat, NodeFormRoundsTheExactValueHalfAwayFromZero) {
  const struct {
    Extended value;
    const char* text;
  } cases[] = {
      {2.5L, " 2.500E+0000"},
      {1234.5L, " 1.235E+0003"},       // an exact tie rounds up, not to even
      {-1234.5L, "-1.235E+0003"},
      {9999.5L, " 1.000E+0004"},       // the carry moves into the exponent
      {0.0009765625L, " 9.766E-0004"},
      {0, " 0.000E+0000"},
      {-0.0L, " 0.000E+0000"},
      {1e15L, " 1.000E+0015"},
      {-1e-20L, "-1.000E-0020"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeForm(c.value), c.text) << static_cast<double>(c.value);
    EXPECT_EQ(NodeForm(c.value).size(), 12u);
  }
  EXPECT_EQ(NodeLine("out", 2.5L), "out= 2.500E+0000");
  EXPECT_EQ(NodeLine("n1", 1, -2), "n1= 1.000E+0000   -2.000E+0000");
}

TEST(LogFormat, TemperatureAndColumnForms) {
  EXPECT_EQ(RunTemperatureText(27), "  27.00");
  EXPECT_EQ(RunTemperatureText(-272.9L), "-272.90");
  EXPECT_EQ(RunTemperatureText(1000.5L), "1000.50");
  EXPECT_EQ(ColumnForm(1.5L).size(), 16u);
  EXPECT_EQ(ColumnForm(1.5L).substr(14), "  ");
  EXPECT_EQ(ProgressStatusSuffix(7), "  7 %");
  EXPECT_EQ(ProgressStatusSuffix(100), "100 %");
}

TEST(LogFormat, ProbeLabelsAndColumnLines) {
  config::Configuration config;
  circuit::TypeKeywordTable keywords(config);
  circuit::NetworkSettings settings(config);
  const std::vector<std::string> names{"0", "in", "out"};
  settings.probes[0] = {};
  settings.probes[0].kind = circuit::probe_kind::Make(circuit::probe_kind::kVoltage, true);
  settings.probes[0].outNode = 2;
  settings.probes[1].kind = circuit::probe_kind::Make(circuit::probe_kind::kCurrent, true);
  settings.probes[1].componentType = 100;
  settings.probes[1].componentName = "R1";
  settings.probes[2].kind = circuit::probe_kind::Make(circuit::probe_kind::kPower, false);
  settings.probes[3].kind = circuit::probe_kind::Make(circuit::probe_kind::kVoltage, false);
  settings.xyKind = circuit::probe_kind::Make(circuit::probe_kind::kVoltage, false);

  EXPECT_EQ(ProbeLabel(settings.probes[0], settings.probes[0].kind, names, keywords), "out-0");
  EXPECT_EQ(ProbeLabel(settings.probes[1], settings.probes[1].kind, names, keywords), "Resistor R1");
  EXPECT_EQ(TimeDomainColumnLine("Time (secs)", settings, names, keywords),
            "Time (secs)  out-0 volts , Resistor R1 amps , ");
  EXPECT_EQ(FrequencyDomainColumnLine(settings, names, keywords),
            "Frequency (Hz)  out-0 (volts , Phase ) Resistor R1(amps , Phase ) ");
  settings.options.Set(circuit::NetworkOption::kRealImaginary, true);
  EXPECT_EQ(FrequencyDomainColumnLine(settings, names, keywords),
            "Frequency (Hz)  out-0 (V (real) , V (imag) ) Resistor R1(A (real) , A (Imag)) ");
  // Each column line names what its data lines hold: ohms for impedance runs, one group delay, no phase
  // without the phase plot.
  EXPECT_EQ(FrequencyDomainColumnLine(settings, names, keywords, true),
            "Frequency (Hz)  out-0 (Ohm(Re) , Ohm(Im) ) Resistor R1(Ohm(Re) , Ohm(Im) ) ");
  settings.options.Set(circuit::NetworkOption::kRealImaginary, false);
  EXPECT_EQ(FrequencyDomainColumnLine(settings, names, keywords, true),
            "Frequency (Hz)  out-0 (ohms , Phase ) Resistor R1(ohms , Phase ) ");
  settings.options.Set(circuit::NetworkOption::kGroupDelay, true);
  EXPECT_EQ(FrequencyDomainColumnLine(settings, names, keywords),
            "Frequency (Hz)  out-0 (seconds ) Resistor R1(seconds ) ");
  settings.options.Set(circuit::NetworkOption::kGroupDelay, false);
  settings.options.Set(circuit::NetworkOption::kPhasePlot, false);
  EXPECT_EQ(FrequencyDomainColumnLine(settings, names, keywords),
            "Frequency (Hz)  out-0 (volts ) Resistor R1(amps ) ");
  EXPECT_EQ(SpotColumnLine("0", false, true), "Node name  Ref: 0(seconds , Phase )");
  EXPECT_EQ(SpotColumnLine("a", false, false, true), "Node name  Ref: a(ohms , Phase )");
  EXPECT_EQ(SpotColumnLine("a", true, false, true), "Node name  Ref: a(Ohm(Re) , Ohm(Im) )");
  EXPECT_EQ(FourierColumnLine(false, "out-0", 3, false), "Frequency (Hz)  out-0  volts , Phase ");
  EXPECT_EQ(FourierColumnLine(true, "Resistor R1", 5, true), "Time (secs)  Resistor R1 A (real) , A (Imag)");
  EXPECT_EQ(DcColumnLine("mid"), "volts   Ref: mid");
}

TEST(AnalysisLog, LinesGoToEveryOutputAndNothingAfterClosing) {
  std::ostringstream first, second;
  AnalysisLog log;
  log.AddOutput(first);
  log.AddOutput(second);
  log.WriteLine("dropped while off");
  log.SetLoggingOn(true);
  WriteRunLines(log, 2, 0, 27);
  WriteRunLines(log, 1, 0, -5);
  log.Close(87);
  log.WriteLine("after");
  log.SetLoggingOn(true);
  log.Close(88);
  EXPECT_FALSE(log.LoggingOn());
  const std::string expected =
      ";\r\n;Monte-Carlo or value sweep iteration 1\r\n;Analysis temperature   27.00\r\n;\r\n"
      ";Analysis temperature   -5.00\r\n;\r\n;Analysis completed\r\n";
  EXPECT_EQ(first.str(), expected);
  EXPECT_EQ(second.str(), expected);
}

// The log file takes the place of the old one only when the log closes; until then, or when a write fails,
// the old file stays, and the failure is there to be reported.
TEST(AnalysisLog, TheFileReplacesTheOldOneWhenTheLogCloses) {
  voltrace::testing::TestFolder folder("analysis_log");
  const std::filesystem::path path = folder / "run.log";
  const auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  folder.Write("run.log", "old log");
  {
    AnalysisLog log(true);
    ASSERT_TRUE(log.OpenFile(path));
    log.WriteLine("never closed");
    EXPECT_EQ(read(), "old log");
  }
  EXPECT_EQ(read(), "old log");

  const int status = voltrace::testing::RunWithFileSizeLimit(100, [&] {
    AnalysisLog log(true);
    if (!log.OpenFile(path)) return 2;
    for (int i = 0; i < 20000; ++i) log.WriteLine("a line of the log");
    log.Close(87);
    const std::optional<config::WriteFailure> failure = log.FileFailure();
    return failure && failure->error == EFBIG && failure->oldFileKept ? 1 : 3;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read(), "old log");

  AnalysisLog log(true);
  ASSERT_TRUE(log.OpenFile(path));
  log.WriteLine("done");
  log.Close(87);
  EXPECT_FALSE(log.FileFailure());
  EXPECT_EQ(read(), "done\r\n;Analysis completed\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1);

  AnalysisLog unwritable(true);
  EXPECT_FALSE(unwritable.OpenFile(folder / "gone" / "run.log"));
  ASSERT_TRUE(unwritable.FileFailure());
  EXPECT_EQ(unwritable.FileFailure()->step, config::WriteStep::kCreate);
}

TEST(LogFile, PathsFollowTheLogsPathAndExtension) {
  config::Configuration config;
  config.logsPath = "/data/logs/";
  EXPECT_EQ(LogFilePattern(config), "/data/logs/*.LOG");
  EXPECT_EQ(CompleteLogFileName("run1", config), "/data/logs/run1.LOG");
  EXPECT_EQ(CompleteLogFileName("run1.txt", config), "/data/logs/run1.txt");
  EXPECT_EQ(CompleteLogFileName("/tmp/x/run1", config), "/tmp/x/run1.LOG");
  RememberLogFile(config, "/tmp/x/run1.dat");
  EXPECT_EQ(config.logsPath, "/tmp/x/");
  EXPECT_EQ(config.lastLogFile, "run1.dat");
  EXPECT_EQ(config.logExtension, ".dat");
  EXPECT_EQ(LogFilePattern(config), "/tmp/x/run1.dat");
}

TEST(LogFile, AnExistingFileIsOverwrittenOnlyOnYes) {
  const std::string path = ::testing::TempDir() + "/overwrite_check_" + std::to_string(::getpid()) + ".log";
  std::remove(path.c_str());
  testing::RecordingHost host;
  EXPECT_TRUE(ConfirmLogOverwrite(path, host));
  EXPECT_TRUE(host.messages.empty());
  AnalysisLog log(true);
  ASSERT_TRUE(log.OpenFile(path));
  log.Close(87);
  host.QueueAnswer(circuit::box::kPressedNo);
  host.QueueAnswer(circuit::box::kPressedYes);
  EXPECT_FALSE(ConfirmLogOverwrite(path, host));
  EXPECT_TRUE(ConfirmLogOverwrite(path, host));
  EXPECT_EQ(host.MessageNumbers(), (std::vector<int>{4, 4}));
  std::remove(path.c_str());
}

// --- run counter -----------------------------------------------------------------------------------------

circuit::NetworkSettings Sweep(std::uint16_t mode, int runs, Extended start = 0, Extended stop = 0, int steps = 1) {
  circuit::NetworkSettings settings(config::BuiltInConfiguration());
  settings.toleranceMode = mode;
  settings.runCount = static_cast<std::uint16_t>(runs);
  settings.startTemp = start;
  settings.stopTemp = stop;
  settings.tempSteps = static_cast<std::uint16_t>(steps);
  return settings;
}

std::vector<Extended> Fractions(SweepCounter counter) {
  std::vector<Extended> fractions;
  while (counter.HasNextRun()) {
    counter.Advance();
    fractions.push_back(counter.SweepFraction().value_or(-1));
  }
  return fractions;
}

TEST(SweepCounter, FractionsOfTheValueSweeps) {
  const Extended e = std::exp(1.0L);
  const struct {
    std::uint16_t mode;
    int runs;
    std::vector<Extended> fractions;  // -1: no fraction handed on
  } cases[] = {
      {tm::kLinear, 5, {0, 0.25L, 0.5L, 0.75L, 1}},
      {tm::kLogarithmic, 3, {0, std::log(2.0L) / std::log(3.0L), 1}},
      {tm::kLogarithmic, 1, {0}},
      {tm::kAntiLogarithmic, 3, {0, (e - 1) / (e * e), (e * e - 1) / (e * e)}},
      {tm::kMonteCarlo, 2, {-1, -1}},
      {tm::kMaximum, 7, {-1}},  // N counts only for Monte Carlo and the value sweeps
  };
  for (const auto& c : cases) {
    const std::vector<Extended> fractions = Fractions(SweepCounter(Sweep(c.mode, c.runs), 27));
    ASSERT_EQ(fractions.size(), c.fractions.size()) << c.mode;
    for (std::size_t i = 0; i < fractions.size(); ++i) EXPECT_NEAR(fractions[i], c.fractions[i], 1e-15L) << c.mode;
  }
}

TEST(SweepCounter, TemperatureLoopIsInnermost) {
  SweepCounter counter(Sweep(tm::kLinear | tm::kTemperatureSweep | tm::kTolerance, 2, 0, 100, 3), 27);
  EXPECT_EQ(counter.TotalRuns(), 6);
  EXPECT_EQ(counter.RunNumber(), 0);
  std::vector<std::pair<int, Extended>> seen;
  while (counter.HasNextRun()) {
    counter.Advance();
    seen.emplace_back(counter.RunIndex(), *counter.Temperature());
    EXPECT_EQ(counter.RunNumber(), static_cast<int>(seen.size()));
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, Extended>>{{0, 0}, {0, 50}, {0, 100}, {1, 0}, {1, 50}, {1, 100}}));

  SweepCounter single(Sweep(tm::kTemperatureSweep, 1, -10, 90, 1), 27);
  single.Advance();
  EXPECT_EQ(single.Temperature(), -10);  // one step runs at the start temperature
  SweepCounter off(Sweep(tm::kNominal, 1, -10, 90, 5), 27);
  EXPECT_EQ(off.TotalRuns(), 1);
  EXPECT_EQ(off.StartTemp(), 27);
  off.Advance();
  EXPECT_FALSE(off.Temperature().has_value());
  EXPECT_FALSE(off.HasNextRun());
}

// A limited counter visits its runs with the numbers, fractions and temperatures of the whole sweep.
TEST(SweepCounter, LimitedToARangeOfRuns) {
  const circuit::NetworkSettings settings = Sweep(tm::kLinear | tm::kTemperatureSweep | tm::kTolerance, 3, 0, 100, 3);
  SweepCounter whole(settings, 27);
  std::vector<std::tuple<int, Extended, Extended>> all;
  while (whole.HasNextRun()) {
    whole.Advance();
    all.emplace_back(whole.RunNumber(), *whole.SweepFraction(), *whole.Temperature());
  }
  ASSERT_EQ(all.size(), 9u);
  const std::pair<int, int> ranges[] = {{1, 1}, {2, 5}, {4, 9}, {9, 9}, {0, 99}};
  for (const auto& [first, last] : ranges) {
    SCOPED_TRACE(std::to_string(first) + ":" + std::to_string(last));
    SweepCounter limited(settings, 27);
    limited.LimitRuns(first, last);
    std::vector<std::tuple<int, Extended, Extended>> seen;
    while (limited.HasNextRun()) {
      limited.Advance();
      seen.emplace_back(limited.RunNumber(), *limited.SweepFraction(), *limited.Temperature());
    }
    const int from = std::max(first, 1);
    const int to = std::min(last, 9);
    EXPECT_EQ(seen, std::vector(all.begin() + (from - 1), all.begin() + to));
    // Moved back to a run, the counter goes on from there.
    limited.MoveTo(from);
    limited.LimitRuns(from, 9);
    EXPECT_EQ(limited.HasNextRun(), from < 9);
    if (from < 9) {
      limited.Advance();
      EXPECT_EQ(limited.RunNumber(), from + 1);
    }
  }
}

// --- sweep settings --------------------------------------------------------------------------------------

TEST(SweepSettings, DialogBounds) {
  const struct {
    SweepSettings settings;
    std::optional<SweepField> refused;
  } cases[] = {
      {{tm::kNominal, 0, 0, 0, 0}, std::nullopt},
      {{tm::kMonteCarlo | tm::kJitter, 500, 0, 0, 1}, std::nullopt},
      {{tm::kMonteCarlo | tm::kJitter, 0, 0, 0, 1}, SweepField::kRunCount},
      {{tm::kLinear | tm::kValueSweep, 501, 0, 0, 1}, SweepField::kRunCount},
      {{tm::kMaximum | tm::kTolerance, 0, 0, 0, 1}, std::nullopt},  // N is not read for maximum
      {{tm::kMaximum, 1, 0, 0, 1}, SweepField::kFunctions},
      {{tm::kNominal | tm::kTolerance, 1, 0, 0, 1}, SweepField::kFunctions},
      {{7 | tm::kTolerance, 1, 0, 0, 1}, SweepField::kSweepKind},
      {{tm::kTemperatureSweep, 1, -272.9L, 500, 500}, std::nullopt},
      {{tm::kTemperatureSweep, 1, -273, 0, 2}, SweepField::kStartTemperature},
      {{tm::kTemperatureSweep, 1, 20, 19.5L, 2}, SweepField::kStopTemperature},
      {{tm::kTemperatureSweep, 1, 20, 501, 2}, SweepField::kStopTemperature},
      {{tm::kTemperatureSweep, 1, 20, 20, 0}, SweepField::kTemperatureSteps},
      {{tm::kTemperatureSweep, 1, 20, 30, 501}, SweepField::kTemperatureSteps},
      {{tm::kNominal, 1, -400, -500, 0}, std::nullopt},  // temperatures are not read without the sweep
  };
  for (const auto& c : cases) {
    const std::optional<SweepSettingsError> error = ValidateSweepSettings(c.settings);
    ASSERT_EQ(error.has_value(), c.refused.has_value()) << c.settings.toleranceMode << " " << c.settings.runCount;
    if (error) {
      EXPECT_EQ(error->field, *c.refused);
      EXPECT_FALSE(error->message.empty());
    }
  }
}

TEST(SweepSettings, ApplyWritesOnlyTheFieldsInUse) {
  circuit::NetworkSettings settings = Sweep(tm::kNominal, 9, 1, 2, 3);
  ApplySweepSettings({tm::kMaximum | tm::kTolerance, 40, 50, 60, 70}, settings);
  EXPECT_EQ(settings.toleranceMode, tm::kMaximum | tm::kTolerance);
  EXPECT_EQ(settings.runCount, 9);
  EXPECT_EQ(settings.tempSteps, 3);
  ApplySweepSettings({tm::kMonteCarlo | tm::kTolerance | tm::kTemperatureSweep, 40, -10, 60, 7}, settings);
  EXPECT_EQ(settings.runCount, 40);
  EXPECT_EQ(settings.startTemp, -10);
  EXPECT_EQ(settings.stopTemp, 60);
  EXPECT_EQ(settings.tempSteps, 7);
}

}  // namespace
}  // namespace voltrace::analyses
