// `voltrace-batch run`: the three output formats of one run, sweeps through the options, the exit statuses and
// messages of failures, and the progress line; then the program itself for what only its argument parsing does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/dc_quiescent_analysis.h"
#include "analyses/workspace.h"
#include "cli/progress_line.h"
#include "cli/result_writers.h"
#include "cli/run_command.h"

namespace voltrace::cli {
namespace {

namespace fs = std::filesystem;

constexpr double kBatcond = 1e5;
// Real48 keeps 40 mantissa bits: a stored result is within 2^-40 of its exact value.
constexpr double kStored = 1.0 / (1LL << 40);

// 10 V across 10k over 10k: the source's Batcond conductance loads it with 20k,
// V(in) = 10 * 1e5 / (1e5 + 5e-5).
constexpr std::string_view kDivider =
    "CVSource V1 0 in 10\r\n"
    "Resistor R1 in out 10k\r\n"
    "Resistor R2 out 0 10k 10\r\n"
    ".PROBE V(out,0)\r\n";

double DividerIn(double r1, double r2) { return 10 * kBatcond / (kBatcond + 1 / (r1 + r2)); }
double DividerOut(double r1, double r2) { return DividerIn(r1, r2) * r2 / (r1 + r2); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::path(::testing::TempDir()) /
               ("run_command_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path Write(const std::string& name, std::string_view text) const {
    const fs::path path = m_folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Runs `analysis` on the text; stdout and stderr land in out and err.
  int Run(std::string_view text, OutputFormat format, const std::function<void(RunRequest&)>& adjust = {},
          const std::string& analysis = "dc") {
    RunRequest request;
    request.analysis = analysis;
    request.file = Write("circuit.txt", text);
    request.format = format;
    if (adjust) adjust(request);
    out.str("");
    err.str("");
    return RunAnalysis(request, CommandStreams{out, err});
  }

  nlohmann::json Json() const { return nlohmann::json::parse(out.str()); }
  [[nodiscard]] const fs::path& Folder() const { return m_folder; }

  std::ostringstream out;
  std::ostringstream err;

 private:
  fs::path m_folder;
};

TEST_F(RunCommand, LogFormatPrintsTheLogAndCopiesItToTheLogFile) {
  const fs::path logFile = Folder() / "divider.log";
  ASSERT_EQ(Run(kDivider, OutputFormat::kLog, [&](RunRequest& r) { r.logPath = logFile; }), 0);
  EXPECT_EQ(out.str(),
            ";Log 1.00\r\n"
            ";Quiescent analysis dump\r\n"
            ";volts   Ref: 0\r\n"
            ";Analysis temperature   27.00\r\n"
            ";\r\n"
            "in= 1.000E+0001\r\n"
            "out= 5.000E+0000\r\n"
            ";Analysis completed\r\n");
  EXPECT_EQ(ReadFile(logFile), out.str());
  EXPECT_EQ(err.str(), "");

  // With another format the log goes to the file only.
  ASSERT_EQ(Run(kDivider, OutputFormat::kCsv, [&](RunRequest& r) { r.logPath = logFile; }), 0);
  EXPECT_EQ(out.str().rfind("run,temperature,node,volts\n", 0), 0u);
  EXPECT_EQ(ReadFile(logFile).rfind(";Log 1.00\r\n", 0), 0u);
  EXPECT_NE(ReadFile(logFile).find(";Analysis completed\r\n"), std::string::npos);
}

TEST_F(RunCommand, CsvAndJsonHoldFullPrecision) {
  ASSERT_EQ(Run(kDivider, OutputFormat::kCsv), 0);
  std::istringstream csv(out.str());
  std::string header, in, outRow, rest;
  std::getline(csv, header);
  std::getline(csv, in);
  std::getline(csv, outRow);
  EXPECT_FALSE(std::getline(csv, rest));
  EXPECT_EQ(header, "run,temperature,node,volts");
  ASSERT_EQ(in.rfind("1,27,in,", 0), 0u) << in;
  ASSERT_EQ(outRow.rfind("1,27,out,", 0), 0u) << outRow;
  const double csvIn = std::stod(in.substr(8));
  const double csvOut = std::stod(outRow.substr(9));
  // Far closer than the log's four digits: only the Real48 rounding remains.
  EXPECT_NEAR(csvIn, DividerIn(1e4, 1e4), 10 * kStored);
  EXPECT_NEAR(csvOut, DividerOut(1e4, 1e4), 5 * kStored);
  EXPECT_NE(csvIn, 10.0);

  ASSERT_EQ(Run(kDivider, OutputFormat::kJson), 0);
  const nlohmann::json document = Json();
  EXPECT_EQ(document["analysis"], "dc");
  EXPECT_EQ(document["columns"],
            nlohmann::json::parse(R"([{"label": "volts", "quantity": "voltage", "unit": "V"}])"));
  EXPECT_EQ(document["reference"], "0");
  EXPECT_EQ(document["caption"], "Ref Node 0 [27.000C]");
  EXPECT_EQ(document["messages"], nlohmann::json::array());
  ASSERT_EQ(document["runs"].size(), 1u);
  const nlohmann::json& run = document["runs"][0];
  EXPECT_EQ(run["index"], 1);
  EXPECT_EQ(run["temperature"], 27.0);
  ASSERT_EQ(run["rows"].size(), 2u);
  EXPECT_EQ(run["rows"][0]["node"], "in");
  EXPECT_EQ(run["rows"][1]["node"], "out");
  // The same doubles in both forms.
  EXPECT_EQ(run["rows"][0]["values"][0].get<double>(), csvIn);
  EXPECT_EQ(run["rows"][1]["values"][0].get<double>(), csvOut);
}

TEST_F(RunCommand, LinearToleranceSweepOverTemperatures) {
  // Linear over 3 runs with R2's 10 % tolerance: R2 = 9k, 10k, 11k; each at two temperatures (innermost).
  const auto sweep = [](RunRequest& r) {
    r.settings.sweep = "linear";
    r.settings.tolerance = true;
    r.settings.runs = "3";
    r.settings.temperature = "0:100:2";
  };
  ASSERT_EQ(Run(kDivider, OutputFormat::kJson, sweep), 0) << err.str();
  const nlohmann::json document = Json();
  EXPECT_EQ(document["caption"], "Ref Node 0 [0.0000-100.00C]");
  const nlohmann::json& runs = document["runs"];
  ASSERT_EQ(runs.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& run = runs[static_cast<std::size_t>(i)];
    EXPECT_EQ(run["index"], i + 1);
    EXPECT_EQ(run["toleranceRun"], i / 2 + 1);
    EXPECT_EQ(run["temperatureStep"], i % 2 + 1);
    EXPECT_EQ(run["temperature"], i % 2 == 0 ? 0.0 : 100.0);
    const double r2 = 1e4 * (0.9 + 0.1 * (i / 2));
    EXPECT_NEAR(run["rows"][1]["values"][0].get<double>(), DividerOut(1e4, r2), 5 * kStored);
  }

  ASSERT_EQ(Run(kDivider, OutputFormat::kLog, sweep), 0);
  const std::string log = out.str();
  EXPECT_NE(log.find(";\r\n;Monte-Carlo or value sweep iteration 3\r\n;Analysis temperature  100.00\r\n;\r\n"),
            std::string::npos)
      << log;
  ASSERT_EQ(Run(kDivider, OutputFormat::kCsv, sweep), 0);
  EXPECT_NE(out.str().find("\n6,100,out,"), std::string::npos) << out.str();
}

TEST_F(RunCommand, ProbeOneChoosesTheReference) {
  ASSERT_EQ(Run(kDivider, OutputFormat::kJson, [](RunRequest& r) { r.settings.probes = {"1=v(out,in)"}; }), 0);
  const nlohmann::json document = Json();
  EXPECT_EQ(document["reference"], "in");
  const nlohmann::json& rows = document["runs"][0]["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["node"], "0");
  EXPECT_NEAR(rows[0]["values"][0].get<double>(), -DividerIn(1e4, 1e4), 10 * kStored);
  EXPECT_EQ(rows[1]["node"], "out");
  EXPECT_NEAR(rows[1]["values"][0].get<double>(), DividerOut(1e4, 1e4) - DividerIn(1e4, 1e4), 10 * kStored);
}

TEST_F(RunCommand, SingularCircuitFailsWithTheStalledNode) {
  // R2 floats: no DC path from a or b to the rest.
  constexpr std::string_view kFloating =
      "CVSource V1 0 in 5\r\nResistor R1 in 0 1k\r\nResistor R2 a b 1k\r\n.PROBE V(in,0)\r\n";
  ASSERT_EQ(Run(kFloating, OutputFormat::kJson), 2);
  const std::string file = (Folder() / "circuit.txt").string();
  EXPECT_NE(err.str().find(file + ": Error in network? Part may be floating. There must be a dc path throughout "
                                  "network.\n"),
            std::string::npos)
      << err.str();
  const nlohmann::json document = Json();
  EXPECT_EQ(document["runs"], nlohmann::json::array());
  ASSERT_EQ(document["messages"].size(), 1u);
  const nlohmann::json& message = document["messages"][0];
  EXPECT_EQ(message["number"], 65);
  ASSERT_TRUE(message.contains("node"));
  const std::string node = message["node"];
  EXPECT_TRUE(node == "a" || node == "b") << node;
  EXPECT_NE(err.str().find(file + ": the solution stalled at node " + node + "\n"), std::string::npos) << err.str();

  ASSERT_EQ(Run(kFloating, OutputFormat::kLog), 2);
  EXPECT_NE(out.str().find(";\r\n;Analysis terminated\r\n"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("completed"), std::string::npos);
}

TEST_F(RunCommand, NonConvergenceFailsWithMessage66) {
  // 100 A into a square law (its current limit is 100 A at 10 V) beside a negative conductance.
  constexpr std::string_view kRunaway =
      "CCSource I1 0 a 100\r\nSquareLaw S1 a 0 1\r\nVCCS G1 0 a a 0 1m\r\n.PROBE V(a,0)\r\n";
  ASSERT_EQ(Run(kRunaway, OutputFormat::kJson), 2);
  EXPECT_NE(err.str().find(": There may not be a unique solution. Unable to converge.\n"), std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("stalled"), std::string::npos);
  const nlohmann::json messages = Json()["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["number"], 66);
  EXPECT_FALSE(messages[0].contains("node"));
}

TEST_F(RunCommand, ConfigurationFolderSetsTheConstants) {
  // The desktop program's INI file: a weaker source conductance and another reference temperature.
  const fs::path folder = Folder() / "config";
  fs::create_directories(folder);
  Write("config/voltrace.ini", "[VOLTRACE]\nReference Temperature=30\nBatcond=1k\n");
  ASSERT_EQ(Run(kDivider, OutputFormat::kJson, [&](RunRequest& r) { r.configDir = folder; }), 0) << err.str();
  const nlohmann::json run = Json()["runs"][0];
  EXPECT_EQ(run["temperature"], 30.0);
  const double in = 10 * 1e3 / (1e3 + 1 / 2e4);
  EXPECT_NEAR(run["rows"][0]["values"][0].get<double>(), in, 10 * kStored);

  // A folder without the file leaves the built-in values.
  fs::remove(folder / "voltrace.ini");
  ASSERT_EQ(Run(kDivider, OutputFormat::kJson, [&](RunRequest& r) { r.configDir = folder; }), 0) << err.str();
  EXPECT_EQ(Json()["runs"][0]["temperature"], 27.0);
}

TEST_F(RunCommand, BadInputExitsOne) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(RunRequest&)> adjust;
    std::string analysis;
    const char* message;
  };
  const std::vector<Case> cases{
      {"unknown analysis", std::string(kDivider), {}, "ac", "unknown analysis 'ac' (known: frequency, impedance"},
      {"analysis not built yet", std::string(kDivider), {}, "transient", "the transient analysis is not available yet"},
      {"syntax error", "CVSource V1 0 in 5V\r\n", {}, "dc", "circuit.txt:1:18: Syntax error in the netlist near '5V'"},
      {"empty netlist", "", {}, "dc", "The netlist is empty."},
      {"bad option", std::string(kDivider), [](RunRequest& r) { r.settings.freq = "5:1"; }, "dc",
       "voltrace-batch: --freq 5:1: the stop frequency"},
      {"missing file", std::string(kDivider), [](RunRequest& r) { r.file = "no/such/file.txt"; }, "dc",
       "no/such/file.txt: Unable to find file."},
      {"missing configuration folder", std::string(kDivider), [](RunRequest& r) { r.configDir = "no/such/dir"; },
       "dc", "no/such/dir: no such configuration folder"},
      {"log file cannot be made", std::string(kDivider), [](RunRequest& r) { r.logPath = "no/such/dir/x.log"; },
       "dc", "no/such/dir/x.log: Unable to save."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.text, OutputFormat::kJson, c.adjust, c.analysis), 1);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(RunCommand, JsonCarriesTheNoticesOfTheLoad) {
  // No probe line: the compiler picks probe 1 and says so.
  ASSERT_EQ(Run("CVSource V1 0 in 5\r\nResistor R1 in 0 1k\r\n", OutputFormat::kJson), 0);
  const nlohmann::json messages = Json()["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["number"], 71);
  EXPECT_EQ(messages[0]["text"], "No valid probes enabled. Defaulting to probing first node pair in netlist.");
}

TEST(ResultWriters, CsvTextForms) {
  EXPECT_EQ(CsvNumber(0.1), "0.10000000000000001");
  EXPECT_EQ(CsvNumber(5), "5");
  EXPECT_EQ(CsvNumber(-1e15), "-1000000000000000");
  for (const double value : {1.0 / 3, 2.718281828459045, -9.999999994004611e-300}) {
    EXPECT_EQ(std::stod(CsvNumber(value)), value);
  }
  EXPECT_EQ(CsvField("out"), "out");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"x\""), "\"say \"\"x\"\"\"");
}

// An AnalysisHost that shows nothing.
class QuietHost : public analyses::AnalysisHost {
 public:
  int MessageBox(int, std::string_view, unsigned) override { return circuit::box::kPressedOk; }
  void TimedNotice(int, std::string_view, int) override {}
  void Beep() override {}
};

TEST(ProgressLine, WritesOnlyAfterASecondAndWipesItself) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point now{};
  const auto clock = [&now] { return now; };
  std::ostringstream progress;
  ProgressLine line(progress, true, clock);
  ProgressLine notATerminal(progress, false, clock);

  // A DC analysis at its first of four temperatures.
  analyses::Workspace workspace;
  QuietHost host;
  workspace.ImportText(kDivider);
  ASSERT_TRUE(workspace.CompileFirst(host).Ok());
  workspace.Network().Settings().toleranceMode = circuit::tolerance_mode::kTemperatureSweep;
  workspace.Network().Settings().tempSteps = 4;
  auto dc = analyses::DcQuiescentAnalysis::Create(workspace, host);
  ASSERT_TRUE(dc);
  ASSERT_TRUE(dc->Start());
  const std::string text = "Quiescent Analysis  run 1 of 4";
  EXPECT_EQ(ProgressLine::Text(*dc), text);

  line.Update(*dc);
  now += 900ms;
  line.Update(*dc);
  EXPECT_EQ(progress.str(), "");
  now += 200ms;
  line.Update(*dc);
  notATerminal.Update(*dc);
  EXPECT_EQ(progress.str(), "\r" + text);
  now += 100ms;  // too soon to write again
  line.Update(*dc);
  EXPECT_EQ(progress.str(), "\r" + text);
  line.Finish();
  EXPECT_EQ(progress.str(), "\r" + text + "\r" + std::string(text.size(), ' ') + "\r");
  line.Finish();
  notATerminal.Finish();
  EXPECT_EQ(progress.str(), "\r" + text + "\r" + std::string(text.size(), ' ') + "\r");
}

// --- the program ------------------------------------------------------------------------------------------

struct Program {
  int status = -1;
  std::string out;
};

Program RunProgram(const std::string& arguments) {
  Program result;
  FILE* pipe = popen((std::string(VOLTRACE_BATCH) + " " + arguments + " 2>/dev/null").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), count);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

const std::string kExample = std::string(VOLTRACE_SOURCE_DIR) + "/examples/bridge_amplifier.txt";

TEST(RunProgram, ParsesItsArguments) {
  EXPECT_EQ(RunProgram("run dc " + kExample).status, 0);
  EXPECT_EQ(RunProgram("run --help").status, 0);
  // Parse errors are bad input, like every other.
  EXPECT_EQ(RunProgram("run dc " + kExample + " --format xml").status, 1);
  EXPECT_EQ(RunProgram("run dc").status, 1);
  EXPECT_EQ(RunProgram("run dc " + kExample + " --no-such-option").status, 1);
  EXPECT_EQ(RunProgram("list").status, 1);

  // A negative temperature after the option, repeated probes, and a flag turned off.
  const Program sweep =
      RunProgram("run dc " + kExample +
                 " --format json --temperature -40:85:3 --probe '1=v(out,0)' --probe '2=v(a,b)' --no-tolerance");
  ASSERT_EQ(sweep.status, 0);
  const nlohmann::json document = nlohmann::json::parse(sweep.out);
  ASSERT_EQ(document["runs"].size(), 3u);
  EXPECT_EQ(document["runs"][0]["temperature"], -40.0);
  EXPECT_EQ(document["runs"][2]["temperature"], 85.0);
  EXPECT_EQ(RunProgram("run dc " + kExample + " --time=-1u:1m:5u --format csv").status, 0);
}

TEST(RunProgram, ExampleSolvesInEveryFormat) {
  const Program log = RunProgram("run dc " + kExample);
  ASSERT_EQ(log.status, 0);
  EXPECT_EQ(log.out.rfind(";Log 1.00\r\n;Quiescent analysis dump\r\n", 0), 0u);
  const Program csv = RunProgram("run dc " + kExample + " --format csv");
  ASSERT_EQ(csv.status, 0);
  const Program json = RunProgram("run dc " + kExample + " --format json");
  ASSERT_EQ(json.status, 0);
  const nlohmann::json document = nlohmann::json::parse(json.out);
  // One CSV row per node of the one run.
  const auto lines = std::count(csv.out.begin(), csv.out.end(), '\n');
  EXPECT_EQ(static_cast<std::size_t>(lines), 1 + document["runs"][0]["rows"].size());
}

}  // namespace
}  // namespace voltrace::cli
