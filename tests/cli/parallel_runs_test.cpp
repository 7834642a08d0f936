// The runs of a sweep on several threads, a range of them, and the pieces merged: every output is the same
// bytes as one thread computing the whole sweep, and the merge refuses what is not one sweep in pieces.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/merge_command.h"
#include "cli/parallel_runs.h"
#include "cli/run_command.h"
#include "numeric/random_uniform.h"
#include "support/test_folder.h"

namespace voltrace::cli {
namespace {

namespace fs = std::filesystem;

// Toleranced parts and a noise generator: every run draws its values and its noise.
constexpr std::string_view kNoisyFilter =
    "VGen Vn 0 in 1 Sine 1k (Noise 0.1)\r\n"
    "Resistor R1 in out 1k %=10\r\n"
    "Capacitor C1 out 0 100n %=5\r\n"
    "Resistor R2 out 0 10k %=1\r\n"
    ".TIME 0 1m 10u\r\n"
    ".FREQ 10 100k 1k 40\r\n"
    ".PROBE V(out,0)\r\n";

// A diode, so that each run iterates and the temperature matters.
constexpr std::string_view kDiodeDivider =
    ".Model DMOD D IS=1e-14 N=1.05\r\n"
    "CVSource V1 0 in 5\r\n"
    "Resistor R1 in out 1k %=5 Tc=0.004\r\n"
    "SpDiode D1 out 0 DMOD\r\n"
    "Resistor R2 out 0 4k7 %=5\r\n"
    ".PROBE V(out,0)\r\n";

// The file is opened in binary mode so that the CR LF line ends come back as they were written and
// comparisons are byte for byte. A file that cannot be opened reads as an empty string, not as an
// error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything one call of Run leaves behind. The tests compare a threaded run with its reference
// field by field, so a new kind of output needs a field here and a comparison in each test.
struct Output {
  int status = 0;
  std::string out;
  std::string err;
  std::string log;  // the --log file
};

// Each test gets a fresh fixture with its own folder object and settings. Run builds a new request
// on every call; only m_minimumBlockWork and m_showProgress carry over from one call to the next
// within a test.
class ParallelRuns : public ::testing::Test {
 protected:
  // Computes one analysis through RunAnalysis and collects its streams and log. The circuit and
  // the log have the same names on every call, so texts that mention the path can be compared
  // between runs; what is needed from an earlier call must be taken from its Output, not from the
  // files. A failing run is not reported here: the status goes back to the caller, as some tests
  // expect a failure.
  Output Run(std::string_view circuit, const std::string& analysis, const std::vector<std::string>& sweep,
             OutputFormat format, int jobs, const std::optional<std::string>& range = std::nullopt) {
    RunRequest request;
    request.analysis = analysis;
    request.file = m_folder.Write("circuit.txt", circuit);
    request.format = format;
    request.jobs = jobs;
    request.runRange = range;
    request.logPath = m_folder.Path() / "run.log";
    request.minimumBlockWork = m_minimumBlockWork;
    // Stays false at the default block work and turns true as soon as a test lowers it, so setting
    // m_minimumBlockWork = 1 switches both request fields together.
    request.splitBeforeSolving = m_minimumBlockWork < kMinimumPointBlockWork;
    if (m_showProgress) {
      request.progress = ProgressMode::kPlain;
      // With no waiting time between progress lines, even a run that takes a few milliseconds has
      // a chance to show one.
      request.progressInterval = std::chrono::milliseconds(0);
    }
    ApplySweep(request.settings, sweep);
    std::ostringstream out, err;
    Output result;
    // As at a program's start: the sequence begins at its first seed.
    numeric::ResetRandomSequence();
    result.status = RunAnalysis(request, CommandStreams{out, err});
    result.out = out.str();
    result.err = err.str();
    // The log is read only after RunAnalysis has returned, when the run has finished writing it.
    result.log = ReadFile(*request.logPath);
    return result;
  }

  // "monte-carlo:N", "temperature:A:B:S", "dbref:MODE", "option:NAME=on", "probe:..." in any combination.
  static void ApplySweep(RunOptions& settings, const std::vector<std::string>& words) {
    // The words are applied in order. Options and probes add up, while for the other kinds a later
    // word replaces an earlier one. A word with an unknown prefix changes nothing and raises no
    // error, so a new kind of word needs its own branch below.
    for (const std::string& word : words) {
      // Only the first colon separates the kind from the value; later ones belong to the value.
      // "temperature:-40:85:4" gives "-40:85:4", and "probe:1=v(in,out)" gives "1=v(in,out)".
      const std::string value = word.substr(word.find(':') + 1);
      if (word.starts_with("monte-carlo:")) {
        settings.sweep = "monte-carlo";
        settings.tolerance = true;
        settings.runs = value;
      } else if (word.starts_with("linear:")) {
        settings.sweep = "linear";
        settings.tolerance = true;
        settings.runs = value;
      } else if (word.starts_with("temperature:")) {
        settings.temperature = value;
      } else if (word.starts_with("dbref:")) {
        settings.dbRef = value;
      } else if (word.starts_with("option:")) {
        settings.options.push_back(value);
      } else if (word.starts_with("time:")) {
        settings.time = value;
      } else if (word.starts_with("probe:")) {
        settings.probes.push_back(value);
      }
    }
  }

  fs::path Save(std::string_view name, std::string_view text) const { return m_folder.Write(name, text); }

  voltrace::testing::TestFolder m_folder{"parallel_runs"};
  // Tests that are not about splitting a single run leave this at the program's own threshold.
  std::int64_t m_minimumBlockWork = kMinimumPointBlockWork;
  bool m_showProgress = false;
};

struct SweepCase {
  // More than a label for the trace: RangesMergedGiveTheWholeSweep finds the cases it must skip by
  // words in this name, so renaming a case can change what is tested.
  const char* name;
  // A view, not a copy. The circuits are constants that live as long as the program; a temporary
  // string here would leave the view dangling.
  std::string_view circuit;
  const char* analysis;
  std::vector<std::string> sweep;
};

// The table is built on the first call and shared by the tests that use it. Every case needs at
// least two runs that differ, and at least four where its ranges are merged.
const std::vector<SweepCase>& SweepCases() {
  static const std::vector<SweepCase> cases = {
      {"dc monte carlo", kDiodeDivider, "dc", {"monte-carlo:9"}},
      {"dc monte carlo over temperatures", kDiodeDivider, "dc", {"monte-carlo:3", "temperature:-40:85:4"}},
      {"dc temperature sweep", kDiodeDivider, "dc", {"temperature:-40:125:7"}},
      {"dc linear tolerance sweep", kDiodeDivider, "dc", {"linear:5"}},
      {"transient monte carlo with noise", kNoisyFilter, "transient", {"monte-carlo:7"}},
      {"transient temperature sweep", kDiodeDivider, "transient", {"temperature:0:100:5", "time:0:1m:10u"}},
      // The last run of an extendible sweep pauses at its stop time, which ends a batch run.
      {"extendible transient monte carlo", kNoisyFilter, "transient", {"monte-carlo:5", "option:extendible=on"}},
      {"phasor sweep monte carlo", kNoisyFilter, "phasor-sweep", {"monte-carlo:11", "dbref:unity"}},
      {"quiescent sweep monte carlo", kDiodeDivider, "quiescent-sweep", {"monte-carlo:9"}},
      {"quiescent sweep over temperatures", kDiodeDivider, "quiescent-sweep",
       {"monte-carlo:3", "temperature:-40:85:4"}},
      {"spot phasor monte carlo", kNoisyFilter, "spot-phasor", {"monte-carlo:6", "option:db=on", "dbref:user=2"}},
      // Measured against out, which the test current is drawn from.
      {"spot impedance temperature sweep", kDiodeDivider, "spot-impedance",
       {"temperature:0:100:5", "probe:1=v(in,out)", "dbref:unity"}},
      {"frequency monte carlo in dB of the maximum", kNoisyFilter, "frequency",
       {"monte-carlo:5", "option:db=on", "dbref:max"}},
      // 2048 points a run: the store fills in run 8 and the sweep ends there (message 79).
      {"transient that fills the store", kNoisyFilter, "transient", {"monte-carlo:10", "time:0:100m:10u"}},
  };
  return cases;
}

TEST_F(ParallelRuns, EveryOutputIsTheSameForOneThreadAndForFour) {
  for (const SweepCase& sweepCase : SweepCases()) {
    for (const OutputFormat format : {OutputFormat::kLog, OutputFormat::kCsv, OutputFormat::kJson}) {
      SCOPED_TRACE(std::string(sweepCase.name) + " format " + std::to_string(static_cast<int>(format)));
      const Output one = Run(sweepCase.circuit, sweepCase.analysis, sweepCase.sweep, format, 1);
      const Output four = Run(sweepCase.circuit, sweepCase.analysis, sweepCase.sweep, format, 4);
      // The reference must succeed first, since two runs that fail alike would also have equal
      // outputs. As a fatal assertion it ends the whole test, not just this case.
      ASSERT_EQ(one.status, 0) << one.err;
      EXPECT_EQ(four.status, one.status);
      EXPECT_EQ(four.out, one.out);
      EXPECT_EQ(four.err, one.err);
      EXPECT_EQ(four.log, one.log);
      if (format != OutputFormat::kJson) continue;
      // The runs really differ, so equal outputs say that each run got its own values.
      const nlohmann::json runs = nlohmann::json::parse(one.out)["runs"];
      // Guards the indexing below: runs is const, and reading an element past the end of a const
      // JSON array is not checked.
      ASSERT_GE(runs.size(), 2u);
      EXPECT_NE(runs[0]["rows"], runs[1]["rows"]);
    }
  }
}

// A 10 ns line (delayed sources stamp their phase into the real part too), an inductor and a capacitor: every
// reactive stamp is the change from the point before, which a block's analysis must replay exactly.
constexpr std::string_view kLineFilter =
    "VGen Vin 0 src 1 Sine 1k\r\n"
    "Resistor Rs src a 25\r\n"
    "Line T1 a 0 b 0 50 De=10n\r\n"
    "Inductor L1 b c 1u\r\n"
    "Capacitor C1 c 0 1n\r\n"
    "Resistor RL c 0 200\r\n"
    ".FREQ 1k 100M 1k 300\r\n"
    ".PROBE V(c,0) V(a,0) I(Inductor L1)\r\n";

TEST_F(ParallelRuns, ThePointsOfOneRunSplitOverThreadsGiveTheSameOutput) {
  // Lets blocks of the smallest work be split, which these small circuits might not reach
  // otherwise. It applies to every Run in this test, the single-threaded references included.
  m_minimumBlockWork = 1;
  // None of these cases sweeps anything, so there is one run each and only its frequency points
  // can be shared out among the threads.
  const std::vector<SweepCase> cases = {
      {"frequency response", kNoisyFilter, "frequency", {}},
      {"line, inductor and capacitor", kLineFilter, "frequency", {}},
      {"log frequency, phase", kLineFilter, "frequency", {"option:log-freq=on", "option:phase=on"}},
      {"dB of the maximum", kLineFilter, "frequency", {"option:db=on", "dbref:max"}},
      {"dB against two nodes", kLineFilter, "frequency", {"option:db=on", "dbref:nodes=a,0"}},
      {"group delay", kLineFilter, "frequency", {"option:group-delay=on"}},
      {"real and imaginary parts", kLineFilter, "frequency", {"option:real-imag=on"}},
      {"complex plane", kLineFilter, "frequency", {"option:complex-plane=on"}},
      {"impedance of two probes", kLineFilter, "impedance", {"probe:2=v(a,0)", "option:group-delay=on"}},
  };
  for (const SweepCase& sweepCase : cases) {
    for (const OutputFormat format : {OutputFormat::kLog, OutputFormat::kCsv, OutputFormat::kJson}) {
      SCOPED_TRACE(std::string(sweepCase.name) + " format " + std::to_string(static_cast<int>(format)));
      const Output one = Run(sweepCase.circuit, sweepCase.analysis, sweepCase.sweep, format, 1);
      ASSERT_EQ(one.status, 0) << one.err;
      ASSERT_EQ(one.err, "");
      // The line circuit asks for 300 steps, which makes 301 frequencies. Neither 2 nor 5 divides
      // that, so the threads cannot all get equal shares.
      for (const int jobs : {2, 5}) {
        const Output split = Run(sweepCase.circuit, sweepCase.analysis, sweepCase.sweep, format, jobs);
        EXPECT_EQ(split.status, one.status);
        EXPECT_EQ(split.out, one.out);
        EXPECT_EQ(split.err, one.err);
        EXPECT_EQ(split.log, one.log);
      }
    }
  }
  // A split run's progress counts points.
  m_showProgress = true;
  // Kept apart from the comparisons above, which require an empty error stream and would fail on
  // progress lines.
  const Output shown = Run(kLineFilter, "frequency", {}, OutputFormat::kCsv, 4);
  EXPECT_NE(shown.err.find("points done"), std::string::npos) << shown.err;

  // A failure before the first point ends the run as it does on one thread (message 41: nothing excites it).
  m_showProgress = false;
  constexpr std::string_view kNoSine =
      "CVSource V1 0 a 1\r\nResistor R1 a b 1k\r\nCapacitor C1 b 0 1n\r\n.FREQ 1k 1Meg 1k 50\r\n"
      ".PROBE V(b,0)\r\n";
  const Output one = Run(kNoSine, "frequency", {}, OutputFormat::kJson, 1);
  const Output split = Run(kNoSine, "frequency", {}, OutputFormat::kJson, 3);
  // Checked first so that the equalities below compare two failures and not two successes.
  EXPECT_NE(one.status, 0);
  EXPECT_EQ(split.status, one.status);
  EXPECT_EQ(split.out, one.out);
  EXPECT_EQ(split.err, one.err);
}

TEST_F(ParallelRuns, RangesMergedGiveTheWholeSweep) {
  for (const SweepCase& sweepCase : SweepCases()) {
    const std::string name = sweepCase.name;
    // Pieces that cannot be split are refused (below), as are those of a sweep that ends early.
    if (name.find("dB of the maximum") != std::string::npos || name.find("fills") != std::string::npos) continue;
    SCOPED_TRACE(name);
    const Output whole = Run(sweepCase.circuit, sweepCase.analysis, sweepCase.sweep, OutputFormat::kJson, 3);
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The count is taken from the output, not worked out from the sweep words, so it holds for
    // tolerance runs, temperatures and both combined.
    const int total = static_cast<int>(nlohmann::json::parse(whole.out)["runs"].size());
    // With four runs the ranges below are 1:1, 2:2 and 3:4. With three the middle one would be
    // 2:1, which is refused.
    ASSERT_GE(total, 4);
    // Three pieces, given to merge out of order; the middle one on several threads.
    const std::vector<std::string> ranges = {"1:1", "2:" + std::to_string(total - 2),
                                             std::to_string(total - 1) + ":" + std::to_string(total)};
    std::vector<fs::path> pieces;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      // Each piece starts from the first seed again, as a separate program would. Its runs must
      // still get the values they have in the whole sweep, or the merged bytes below would differ.
      const Output piece = Run(sweepCase.circuit, sweepCase.analysis, sweepCase.sweep, OutputFormat::kJson,
                               i == 1 ? 4 : 1, ranges[i]);
      ASSERT_EQ(piece.status, 0) << piece.err;
      pieces.push_back(Save("piece" + std::to_string(i) + ".json", piece.out));
    }
    std::ostringstream out, err;
    const fs::path merged = m_folder.Path() / "merged.json";
    ASSERT_EQ(RunMerge(merged, {pieces[2], pieces[0], pieces[1]}, CommandStreams{out, err}), 0) << err.str();
    // Compares text, not parsed values, so the order of the keys, the number forms and the layout
    // must match too.
    EXPECT_EQ(ReadFile(merged), whole.out);

    // Two neighbouring pieces make a piece of their own.
    ASSERT_EQ(RunMerge(merged, {pieces[1], pieces[2]}, CommandStreams{out, err}), 0) << err.str();
    const nlohmann::json part = nlohmann::json::parse(ReadFile(merged));
    EXPECT_EQ(part["runRange"], (nlohmann::json{{"first", 2}, {"last", total}, {"of", total}}));
    // Runs count from 1 but the array from 0: the piece starts at run 2, which is element 1 of the
    // whole sweep.
    EXPECT_EQ(part["runs"][0], nlohmann::json::parse(whole.out)["runs"][1]);
  }
}

TEST_F(ParallelRuns, RangesThatCannotBeComputedAreRefused) {
  const std::vector<std::string> sweep = {"monte-carlo:4"};
  // In turn: below the first run, first after last, past the fourth run, no colon, no numbers, a
  // negative end, and no start.
  for (const char* range : {"0:2", "3:2", "1:5", "2", "a:b", "1:-3", ":4"}) {
    SCOPED_TRACE(range);
    const Output output = Run(kDiodeDivider, "dc", sweep, OutputFormat::kJson, 2, range);
    EXPECT_EQ(output.status, 1);
    EXPECT_NE(output.err.find("--run-range wants FIRST:LAST"), std::string::npos) << output.err;
    EXPECT_NE(output.err.find("here 4"), std::string::npos) << output.err;
  }
  // The range 1:2 is well formed for four runs, so it is the dB reference that gets this refused.
  const Output dB = Run(kNoisyFilter, "frequency", {"monte-carlo:4", "option:db=on", "dbref:max"},
                        OutputFormat::kJson, 2, "1:2");
  EXPECT_EQ(dB.status, 1);
  EXPECT_NE(dB.err.find("dB reference"), std::string::npos) << dB.err;
  RunRequest ac;
  ac.analysis = "transient";
  ac.file = Save("ac.txt", kNoisyFilter);
  ac.settings.probes = {"1=v(out,0):ac"};
  ac.settings.sweep = "monte-carlo";
  ac.settings.tolerance = true;
  ac.settings.runs = "4";
  ac.runRange = "1:2";
  std::ostringstream out, err;
  // This request does not go through Run, so the random sequence has to be reset here as well.
  numeric::ResetRandomSequence();
  EXPECT_EQ(RunAnalysis(ac, CommandStreams{out, err}), 1);
  EXPECT_NE(err.str().find("AC-coupled"), std::string::npos) << err.str();
}

TEST_F(ParallelRuns, MergeRefusesWhatIsNotOneSweepInPieces) {
  const auto piece = [&](const std::string& name, std::string_view circuit, const std::vector<std::string>& sweep,
                         const std::string& range) {
    const Output output = Run(circuit, "dc", sweep, OutputFormat::kJson, 2, range);
    // Not a fatal assertion, because those can only be used in functions returning void and this
    // lambda returns the path.
    EXPECT_EQ(output.status, 0) << output.err;
    return Save(name, output.out);
  };
  const std::vector<std::string> six = {"monte-carlo:6"};
  // The pieces are chosen so that each pair with this one, runs 1 to 3, has one thing wrong. b
  // shares run 3, c leaves out run 4, and d and e both start at run 4 as they should but come from
  // a sweep of seven runs and from one at another temperature.
  const fs::path a = piece("a.json", kDiodeDivider, six, "1:3");
  const fs::path b = piece("b.json", kDiodeDivider, six, "3:6");
  const fs::path c = piece("c.json", kDiodeDivider, six, "5:6");
  const fs::path d = piece("d.json", kDiodeDivider, {"monte-carlo:7"}, "4:7");
  const fs::path e = piece("e.json", kDiodeDivider, {"monte-carlo:6", "temperature:50"}, "4:6");
  const Output whole = Run(kDiodeDivider, "dc", six, OutputFormat::kJson, 1);
  const fs::path plain = Save("plain.json", whole.out);
  // Half of a JSON object lacks its closing braces, so it cannot be parsed.
  const fs::path broken = Save("broken.json", whole.out.substr(0, whole.out.size() / 2));
  // A first piece whose run failed: its messages end the sweep there.
  nlohmann::ordered_json failed = nlohmann::ordered_json::parse(ReadFile(a));
  failed["messages"].push_back({{"number", 66}, {"text", "no convergence"}});
  const fs::path f = Save("f.json", failed.dump(2));
  // Follows on from run 3 without a gap or overlap, so when it is merged after f only the failure
  // message in f can be the reason for refusal.
  const fs::path rest = piece("rest.json", kDiodeDivider, six, "4:6");
  nlohmann::ordered_json shapeless = nlohmann::ordered_json::parse(ReadFile(rest));
  // The piece keeps its range and the rest of its document, but its runs are now plain numbers
  // where objects belong.
  shapeless["runs"] = {1, 2};
  const fs::path g = Save("g.json", shapeless.dump());

  struct Refusal {
    std::vector<fs::path> inputs;
    const char* message;
  };
  const std::vector<Refusal> refusals = {
      {{a, b}, "the run ranges overlap"},
      {{a, c}, "runs are missing between the pieces"},
      {{a, d}, "sweeps of different run counts"},
      {{a, e}, "not pieces of one sweep"},
      {{a, plain}, "not the JSON result of a run with --run-range"},
      {{a, g}, "not the JSON result of a run with --run-range"},
      {{a, broken}, "could not be read as JSON"},
      {{a, m_folder.Path() / "absent.json"}, "could not be read as JSON"},
      {{f, rest}, "ended early"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.message);
    std::ostringstream out, err;
    const fs::path merged = m_folder.Path() / "refused.json";
    // Clears what an earlier round may have left, so that the check at the end speaks for this
    // merge alone. Removing a file that does not exist is no error.
    fs::remove(merged);
    EXPECT_EQ(RunMerge(merged, refusal.inputs, CommandStreams{out, err}), 1);
    EXPECT_NE(err.str().find(refusal.message), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(merged));
  }
  // The failed piece may come last: the merged sweep ends with it.
  std::ostringstream out, err;
  // The same piece that is refused with runs after it is accepted here on its own, with status 0
  // although it carries a failure message. This also shows that a single input is enough for a
  // merge.
  EXPECT_EQ(RunMerge(m_folder.Path() / "ok.json", {f}, CommandStreams{out, err}), 0) << err.str();
}

}  // namespace
}  // namespace voltrace::cli
