// `voltrace-batch run`: the three output formats of one run, sweeps through the options, the exit statuses and
// messages of failures, and the progress line; then the program itself for what only its argument parsing does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/dc_quiescent_analysis.h"
#include "analyses/workspace.h"
#include "cli/progress_line.h"
#include "cli/result_writers.h"
#include "cli/run_command.h"
#include "support/shell_command.h"
#include "support/test_folder.h"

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
  fs::path Write(std::string_view name, std::string_view text) const { return m_folder.Write(name, text); }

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
  [[nodiscard]] const fs::path& Folder() const { return m_folder.Path(); }

  std::ostringstream out;
  std::ostringstream err;

 private:
  voltrace::testing::TestFolder m_folder{"run_command"};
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

// 1 V through 1k into a Diode, with a small sine beside the source for the frequency-domain analyses. Cold
// enough, the junction held at its voltage limit stamps conductances near 1e36 S; taken out again they leave
// rounding where the resistor's 1 mS belonged, and the solution of those rows satisfies no equation of the
// circuit. Every analysis that solves for an operating point refuses it with message 66.
std::string ColdDiode(std::string_view lineTemperature = "") {
  const std::string te = lineTemperature.empty() ? "" : " Te=" + std::string(lineTemperature);
  return "CVSource V1 0 a 1" + te + "\r\nVGen Vs a s 1m Sine 1k\r\nResistor R1 s b 1k" + te +
         "\r\nDiode D1 b 0 1" + te + "\r\n.FREQ 10 100k 1k 4\r\n.TIME 0 1m 10u\r\n.PROBE V(b,0)\r\n";
}

TEST_F(RunCommand, ASolutionThatBreaksItsEquationsIsNoConvergence) {
  struct Case {
    const char* what;
    std::string analysis;
    std::string text;
    std::function<void(RunRequest&)> adjust;
  };
  const auto at = [](const char* temperature, const char* precharge = "on") {
    return [=](RunRequest& r) {
      r.settings.temperature = temperature;
      r.settings.options = {std::string("precharge=") + precharge};
    };
  };
  const std::vector<Case> cases{
      {"dc at -210", "dc", ColdDiode(), at("-210")},
      {"dc at -200", "dc", ColdDiode(), at("-200")},
      {"dc with Te=-250 on the lines", "dc", ColdDiode("-250"), {}},
      {"the transient's operating point", "transient", ColdDiode(), at("-210")},
      {"the transient's first time point", "transient", ColdDiode(), at("-210", "off")},
      {"the frequency response's operating point", "frequency", ColdDiode(), at("-210")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.text, OutputFormat::kLog, c.adjust, c.analysis), 2);
    EXPECT_NE(err.str().find(": There may not be a unique solution. Unable to converge.\n"), std::string::npos)
        << err.str();
    EXPECT_EQ(out.str().find(";Analysis completed"), std::string::npos) << out.str();
  }

  // Warm, the same circuit has its junction at 0.63 V.
  ASSERT_EQ(Run(ColdDiode(), OutputFormat::kJson), 0) << err.str();
  int anodes = 0;
  const nlohmann::json document = Json();
  for (const nlohmann::json& row : document["runs"][0]["rows"]) {
    if (row["node"] != "b") continue;
    ++anodes;
    EXPECT_NEAR(row["values"][0].get<double>(), 0.629, 1e-3);
  }
  EXPECT_EQ(anodes, 1);
}


// A circuit of no element, or one that holds an element the equations do not include yet, is refused by
// every analysis with a message that says so.
TEST_F(RunCommand, ACircuitThatCannotBeAnalysedIsRefused) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const std::vector<Case> cases{
      {"a remark only", "Rem nothing here\r\n", "circuit.txt: The circuit has no elements"},
      {"blank lines only", "\r\n\r\n", "circuit.txt: The circuit has no elements"},
      {"a subcircuit never called", "Rem x\r\n.SUBCKT A a b\r\nResistor R a b 1k\r\n.ENDS A\r\n",
       "circuit.txt: The circuit has no elements"},
  };
  for (const Case& c : cases) {
    for (const char* analysis : {"dc", "transient", "frequency", "impedance", "phasor-sweep"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + analysis);
      EXPECT_EQ(Run(c.text, OutputFormat::kCsv, {}, analysis), 1);
      EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
      EXPECT_EQ(err.str().find("Invalid probes"), std::string::npos) << err.str();
    }
  }
}

// .TIME 0 5M 1u: M is mega here, 5e12 steps.
constexpr std::string_view kLongTransient =
    "VGen Vin 0 in 1 Sine 1k\r\nResistor R1 in out 1k\r\nCapacitor C1 out 0 100n\r\n.TIME 0 5M 1u\r\n";

TEST_F(RunCommand, AnAbsurdlyLongTransientIsRefusedUnlessAllowed) {
  const std::string notice = "circuit.txt: The transient asks for 5e+12 time steps: stop time 5M s, step 1u s.";
  ASSERT_EQ(Run(std::string(kLongTransient) + ".PROBE V(out,0)\r\n", OutputFormat::kCsv, {}, "transient"), 1);
  const std::string refusal = notice + " Refused; --allow-long runs it.\n";
  const std::string said = err.str();
  ASSERT_GE(said.size(), refusal.size());
  EXPECT_EQ(said.substr(said.size() - refusal.size()), refusal);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
  EXPECT_EQ(out.str(), "");
  // Allowed, the notice stays and the run is set up (here to stop at its invalid probes).
  ASSERT_EQ(Run(std::string(kLongTransient) + ".PROBE V(out,out)\r\n", OutputFormat::kCsv,
                [](RunRequest& r) { r.allowLong = true; }, "transient"),
            1);
  EXPECT_NE(err.str().find(notice + "\n"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("Invalid probes"), std::string::npos) << err.str();
  // A long step count of another analysis's settings is no concern of the others.
  EXPECT_EQ(Run(std::string(kLongTransient) + ".PROBE V(out,0)\r\n", OutputFormat::kCsv, {}, "dc"), 0);
}

TEST_F(RunCommand, ProgressGoesToTheErrorStreamAsPlainLinesUnlessQuiet) {
  const std::string lowPass =
      "VGen Vin 0 in 1 Sine 1k\r\nResistor R1 in out 1k\r\nCapacitor C1 out 0 100n\r\n.TIME 0 1m 10u\r\n"
      ".PROBE V(out,0)\r\n";
  const auto plain = [](RunRequest& r) {
    r.progress = ProgressMode::kPlain;
    r.progressInterval = std::chrono::milliseconds{0};
  };
  ASSERT_EQ(Run(lowPass, OutputFormat::kCsv, plain, "transient"), 0);
  EXPECT_NE(err.str().find("Transient  "), std::string::npos) << err.str();
  EXPECT_NE(err.str().find(" %\n"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find('\r'), std::string::npos);
  ASSERT_EQ(Run(lowPass, OutputFormat::kCsv, [](RunRequest& r) { r.progress = ProgressMode::kOff; }, "transient"), 0);
  EXPECT_EQ(err.str(), "");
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

  // Values no circuit can be right with are refused with a warning each; the run goes on with the built-in ones.
  Write("config/voltrace.ini", "[VOLTRACE]\nReference Temperature=-1e15\nBatcond=0\nStop Time=1e15\n");
  ASSERT_EQ(Run(kDivider, OutputFormat::kJson, [&](RunRequest& r) { r.configDir = folder; }), 0) << err.str();
  EXPECT_EQ(Json()["runs"][0]["temperature"], 27.0);
  EXPECT_NEAR(Json()["runs"][0]["rows"][0]["values"][0].get<double>(), DividerIn(10e3, 10e3), 10 * kStored);
  const std::string warnings = err.str();
  EXPECT_NE(warnings.find("voltrace.ini: Setting refused, the built-in value stays: Reference Temperature=-1e15: "
                          "a temperature must lie above absolute zero"),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("Batcond=0: Batcond must lie from 1e3 to 1e9 S"), std::string::npos) << warnings;
  // A far stop time is within its range and leaves room for the step.
  EXPECT_EQ(warnings.find("Stop Time"), std::string::npos) << warnings;

  // A folder without the file leaves the built-in values.
  fs::remove(folder / "voltrace.ini");
  ASSERT_EQ(Run(kDivider, OutputFormat::kJson, [&](RunRequest& r) { r.configDir = folder; }), 0) << err.str();
  EXPECT_EQ(Json()["runs"][0]["temperature"], 27.0);
}

// The divider's three lines and remarks up to the 16380 lines a netlist holds (its ".PROBE" line is none of
// them), then one line more: line 16382 of the text.
std::string TooManyLines() {
  std::string text(kDivider);
  for (int line = 5; line <= 16381; ++line) text += "Rem\r\n";
  return text + "Resistor R3 out 0 1k\r\n";
}

TEST_F(RunCommand, EveryNodeOfALargeCircuitIsReported) {
  // 1101 nodes: a source into a chain of 1100 resistors, n1 .. n1100 and the reference.
  std::string text = "CVSource V1 0 n1 1\r\n";
  for (int i = 1; i < 1100; ++i) {
    text += "Resistor R" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) + " 1\r\n";
  }
  text += "Resistor R1100 n1100 0 1\r\n";
  ASSERT_EQ(Run(text, OutputFormat::kJson), 0) << err.str();
  const nlohmann::json rows = Json()["runs"][0]["rows"];
  ASSERT_EQ(rows.size(), 1100u);
  EXPECT_EQ(rows[1049]["node"], "n1050");
  EXPECT_EQ(rows[1099]["node"], "n1100");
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
      {"syntax error", "CVSource V1 0 in 5V\r\n", {}, "dc",
       "circuit.txt:1:18: Syntax error in the netlist near '5V': the trailing letters 'V' are not part of a value"},
      {"unknown type", std::string(kDivider) + "Mosfet M1 d g s\r\n", {}, "dc",
       "circuit.txt:5:1: Syntax error in the netlist near 'Mosfet': unknown line type 'Mosfet': the nearest "
       "keyword is JFET\n"},
      {"empty netlist", "", {}, "dc", "The netlist is empty."},
      {"bad option", std::string(kDivider), [](RunRequest& r) { r.settings.freq = "5:1"; }, "dc",
       "voltrace-batch: --freq 5:1: the stop frequency"},
      {"missing file", std::string(kDivider), [](RunRequest& r) { r.file = "no/such/file.txt"; }, "dc",
       "no/such/file.txt: Unable to find file."},
      {"folder for a file", std::string(kDivider), [](RunRequest& r) { r.file = r.file.parent_path(); }, "dc",
       ": Unable to read file."},
      {"missing configuration folder", std::string(kDivider), [](RunRequest& r) { r.configDir = "no/such/dir"; },
       "dc", "no/such/dir: no such configuration folder"},
      {"log file cannot be made", std::string(kDivider), [](RunRequest& r) { r.logPath = "no/such/dir/x.log"; },
       "dc", "no/such/dir/x.log: Unable to save."},
      {"line left out", std::string(kDivider) + "Resistor R3 out 0 1 ;" + std::string(500, 'x') + "\r\n", {}, "dc",
       "circuit.txt:5: This line has 511 characters or more and is left out of the netlist."},
      {"too many lines", TooManyLines(), {}, "dc",
       "circuit.txt:16382:1: Too many lines. A netlist may have at most 16380 lines."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.text, OutputFormat::kJson, c.adjust, c.analysis), 1);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
}

// An RC low-pass, 1k and 100n (corner 1.59 kHz), driven by a sine generator; probe 2 reads the input.
constexpr std::string_view kLowPass =
    "VGen Vin 0 in 1 Sine 1k\r\n"
    "Resistor R1 in out 1k\r\n"
    "Capacitor C1 out 0 100n\r\n"
    ".FREQ 10 100k 1k 4\r\n"
    ".TIME 0 1m 10u\r\n"
    ".PROBE V(out,0) V(in,0)\r\n";

// out / in of the low-pass at f, with the capacitor's GSurface leak (1e-11 S).
std::complex<double> LowPass(double f) {
  const std::complex<double> y(1e-11, 2 * 3.14159265358979323846 * f * 100e-9);
  return 1.0 / (1.0 + 1e3 * y);
}

TEST_F(RunCommand, FrequencyResponseInEveryForm) {
  ASSERT_EQ(Run(kLowPass, OutputFormat::kLog, {}, "frequency"), 0) << err.str();
  EXPECT_EQ(out.str().rfind(";Log 1.00\r\n;Frequency response dump\r\n", 0), 0u) << out.str();
  EXPECT_NE(out.str().find(";Analysis completed\r\n"), std::string::npos);

  // Real and imaginary parts of both probes, at the 5 log-spaced frequencies; the dB option (on in the
  // circuit's defaults) does not touch them.
  const auto realImag = [](RunRequest& r) { r.settings.options = {"real-imag=on", "log-freq=on", "db=on"}; };
  ASSERT_EQ(Run(kLowPass, OutputFormat::kJson, realImag, "frequency"), 0) << err.str();
  const nlohmann::json document = Json();
  EXPECT_EQ(document["analysis"], "frequency");
  EXPECT_EQ(document["columns"], nlohmann::json::parse(R"([
      {"label": "frequency", "quantity": "frequency", "unit": "Hz"},
      {"label": "out-0", "quantity": "real", "unit": "V"}, {"label": "out-0", "quantity": "imaginary", "unit": "V"},
      {"label": "in-0", "quantity": "real", "unit": "V"}, {"label": "in-0", "quantity": "imaginary", "unit": "V"}])"));
  EXPECT_FALSE(document.contains("dbReference"));
  const nlohmann::json& rows = document["runs"][0]["rows"];
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double f = 10 * std::pow(10.0, static_cast<double>(k));
    SCOPED_TRACE(f);
    ASSERT_EQ(rows[k].size(), 5u);
    EXPECT_NEAR(rows[k][0].get<double>(), f, 1e-9 * f);
    // The source's 10 uOhm against at least 1 kOhm: 1e-8.
    const std::complex<double> in(rows[k][3].get<double>(), rows[k][4].get<double>());
    EXPECT_NEAR(in.real(), 1, 2e-8);
    EXPECT_NEAR(in.imag(), 0, 2e-8);
    const std::complex<double> ratio = std::complex<double>(rows[k][1].get<double>(), rows[k][2].get<double>()) / in;
    EXPECT_NEAR(std::abs(ratio - LowPass(f)), 0, 1e-10);
  }

  // Magnitude and phase with the dB option, in CSV: as the log wrote them (volts) unless the plot's values
  // (dB against unity) are asked for. The phase is the same in both.
  struct Case {
    bool plotValues;
    const char* header;
    double magnitude;
  };
  const Case cases[] = {
      {false, "run,temperature,frequency Hz,out-0 volts,out-0 phase degrees", std::abs(LowPass(1e3))},
      {true, "run,temperature,frequency Hz,out-0 dB,out-0 phase degrees", 20 * std::log10(std::abs(LowPass(1e3)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    ASSERT_EQ(Run(kLowPass, OutputFormat::kCsv,
                  [&c](RunRequest& r) {
                    r.settings.options = {"db=on", "phase=on", "log-freq=on"};
                    r.settings.dbRef = "unity";
                    r.settings.probes = {"1=v(out,0)"};
                    r.plotValues = c.plotValues;
                  },
                  "frequency"),
              0)
        << err.str();
    std::istringstream csv(out.str());
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, c.header);
    std::vector<std::string> lines;
    while (std::getline(csv, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    ASSERT_EQ(lines[2].rfind("1,27,1000,", 0), 0u) << lines[2];
    double magnitude = 0;
    double phase = 0;
    ASSERT_EQ(std::sscanf(lines[2].c_str() + 10, "%lf,%lf", &magnitude, &phase), 2) << lines[2];
    EXPECT_NEAR(magnitude, c.magnitude, 1e-6);
    EXPECT_NEAR(phase, std::arg(LowPass(1e3)) * 180 / 3.14159265358979323846, 1e-6);
  }

  // The JSON says the same: the unit of the log, and the dB reference only beside dB values.
  for (const bool plotValues : {false, true}) {
    ASSERT_EQ(Run(kLowPass, OutputFormat::kJson,
                  [plotValues](RunRequest& r) {
                    r.settings.options = {"db=on", "log-freq=on", "phase=off"};
                    r.settings.probes = {"1=v(out,0)", "2=v(in,0)"};
                    r.settings.dbRef = "max";
                    r.plotValues = plotValues;
                  },
                  "frequency"),
              0)
        << err.str();
    const nlohmann::json levels = Json();
    EXPECT_EQ(levels["columns"][1]["unit"], plotValues ? "dB" : "V");
    EXPECT_EQ(levels.contains("dbReference"), plotValues);
    // in-0 is the source's 1 V: 0 dB against the maximum, 1 V as the log has it.
    EXPECT_NEAR(levels["runs"][0]["rows"][0][2].get<double>(), plotValues ? 0 : 1, 1e-6);
  }
}

TEST_F(RunCommand, ImpedanceAndTheSweeps) {
  // The impedance into `in` of 1k in series with 100n: |Z| falls towards 1k.
  ASSERT_EQ(Run(kLowPass, OutputFormat::kJson,
                [](RunRequest& r) {
                  r.settings.options = {"db=off", "phase=on"};
                  r.settings.probes = {"1=v(out,0)"};
                },
                "impedance"),
            0)
      << err.str();
  nlohmann::json document = Json();
  EXPECT_EQ(document["columns"][1]["unit"], "ohm");
  const nlohmann::json& last = document["runs"][0]["rows"].back();
  EXPECT_NEAR(last[0].get<double>(), 1e5, 1e-4);
  // out against ground: 100n beside the source's 10 uOhm and R1: the capacitor's reactance in parallel with
  // R1 + 10 uOhm, about 15.9 Ohm at 100 kHz.
  const std::complex<double> z = 1.0 / (std::complex<double>(1e-11, 2 * 3.14159265358979323846 * 1e5 * 100e-9) +
                                        1.0 / (1e3 + 1e-5));
  EXPECT_NEAR(last[1].get<double>(), std::abs(z), 1e-6 * std::abs(z));

  // A phasor sweep over three linear tolerance runs of R1 (10 %): one run per tolerance step, each with its
  // two points at the spot frequency.
  const std::string toleranced =
      "VGen Vin 0 in 1 Sine 1k\r\nResistor R1 in out 1k 10\r\nCapacitor C1 out 0 100n\r\n.FREQ 10 100k 1k 4\r\n"
      ".PROBE V(out,0)\r\n";
  const auto sweep = [](RunRequest& r) {
    r.settings.sweep = "linear";
    r.settings.tolerance = true;
    r.settings.runs = "3";
    r.settings.options = {"db=off"};
  };
  ASSERT_EQ(Run(toleranced, OutputFormat::kJson, sweep, "phasor-sweep"), 0) << err.str();
  document = Json();
  EXPECT_EQ(document["columns"][0]["label"], "run");
  ASSERT_EQ(document["runs"].size(), 3u);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const nlohmann::json& rows = document["runs"][static_cast<std::size_t>(run)]["rows"];
    ASSERT_FALSE(rows.empty());
    const double r1 = 1e3 * (0.9 + 0.1 * run);
    const double expected = 1 / std::abs(1.0 + r1 * std::complex<double>(0, 2 * 3.14159265358979323846 * 1e3 * 100e-9));
    EXPECT_NEAR(rows[0][1].get<double>(), expected, 1e-7);
  }
  ASSERT_EQ(Run(toleranced, OutputFormat::kCsv, sweep, "impedance-sweep"), 0) << err.str();
  EXPECT_EQ(out.str().rfind("run,temperature,sweep run,out-0 ohms,out-0 phase degrees\n", 0), 0u) << out.str();

  // Without a sweep there is nothing to sweep over (message 47): bad input.
  EXPECT_EQ(Run(toleranced, OutputFormat::kJson, {}, "phasor-sweep"), 1);
  EXPECT_NE(err.str().find("Please select tolerance options for sweeping"), std::string::npos) << err.str();
}

TEST_F(RunCommand, FrequencyResponseWithoutASineGeneratorIsRefused) {
  ASSERT_EQ(Run(kDivider, OutputFormat::kJson, {}, "frequency"), 1);
  const nlohmann::json messages = Json()["messages"];
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["number"], 41);
}

// 5 V through 1k into 1u: tau = 1 ms.
constexpr std::string_view kCharging =
    "CVSource V1 0 in 5\r\n"
    "Resistor R1 in out 1k\r\n"
    "Capacitor C1 out 0 1u\r\n"
    ".TIME 0 2m 10u\r\n"
    ".PROBE V(out,0) I(Resistor R1)\r\n";

TEST_F(RunCommand, TransientRowsAreTheStoredRecords) {
  ASSERT_EQ(Run(kCharging, OutputFormat::kJson, [](RunRequest& r) { r.settings.options = {"precharge=off"}; },
                "transient"),
            0)
      << err.str();
  const nlohmann::json document = Json();
  EXPECT_EQ(document["columns"], nlohmann::json::parse(R"([{"label": "time", "quantity": "time", "unit": "s"},
      {"label": "out-0", "quantity": "voltage", "unit": "V"},
      {"label": "Resistor R1", "quantity": "current", "unit": "A"}])"));
  const nlohmann::json& rows = document["runs"][0]["rows"];
  // Every step of the 200 is stored, and t = 0.
  ASSERT_EQ(rows.size(), 201u);
  const double h = 10e-6;
  const double x = h / 1e-3;
  for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{200}}) {
    SCOPED_TRACE(k);
    ASSERT_EQ(rows[k].size(), 3u);
    const double t = rows[k][0].get<double>();
    EXPECT_NEAR(t, static_cast<double>(k) * h, 1e-12);
    // From rest, everything is 0 at t = -h, the source too: the first step averages no current and the source's,
    // v_0 = 5 (x/2) / (1 + x/2); then v_(n+1) - 5 = a (v_n - 5), a = (1 - x/2) / (1 + x/2).
    const double a = (1 - x / 2) / (1 + x / 2);
    const double v = 5 * (1 - std::pow(a, static_cast<double>(k)) / (1 + x / 2));
    EXPECT_NEAR(rows[k][1].get<double>(), v, 1e-6);
    EXPECT_NEAR(rows[k][2].get<double>(), (5 - rows[k][1].get<double>()) / 1e3, 1e-8);
  }
  ASSERT_EQ(document["statistics"].size(), 2u);
  EXPECT_EQ(document["statistics"][0]["label"], "out-0");

  // Precharged, the capacitor starts at the operating point and stays there.
  ASSERT_EQ(Run(kCharging, OutputFormat::kCsv, [](RunRequest& r) { r.settings.options = {"precharge=on"}; },
                "transient"),
            0);
  std::istringstream csv(out.str());
  std::string header, first;
  std::getline(csv, header);
  std::getline(csv, first);
  EXPECT_EQ(header, "run,temperature,time seconds,out-0 volts,Resistor R1 amps");
  ASSERT_EQ(first.rfind("1,27,0,", 0), 0u) << first;
  EXPECT_NEAR(std::stod(first.substr(7)), 5, 1e-6);
}

TEST_F(RunCommand, ExtendibleTransientEndsAtTheStopTime) {
  const auto extendible = [](RunRequest& r) { r.settings.options = {"extendible=on", "precharge=off"}; };
  ASSERT_EQ(Run(kCharging, OutputFormat::kLog, extendible, "transient"), 0) << err.str();
  const std::string log = out.str();
  EXPECT_EQ(log.rfind(";Log 1.00\r\n;Transient analysis dump", 0), 0u) << log;
  const std::string ending = ";Analysis completed\r\n";
  ASSERT_GE(log.size(), ending.size());
  EXPECT_EQ(log.substr(log.size() - ending.size()), ending) << log;
  EXPECT_EQ(log.find("terminated"), std::string::npos);

  ASSERT_EQ(Run(kCharging, OutputFormat::kJson, extendible, "transient"), 0) << err.str();
  const nlohmann::json document = Json();
  const nlohmann::json& rows = document["runs"][0]["rows"];
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.back()[0].get<double>(), 2e-3, 1e-9);
}

TEST_F(RunCommand, TransientXyAddsTheHorizontalQuantity) {
  ASSERT_EQ(Run(kCharging, OutputFormat::kJson,
                [](RunRequest& r) {
                  r.settings.xy = "i(Resistor R1)";
                  r.settings.probes = {"2=v(out,0)"};
                  r.settings.options = {"precharge=off"};
                },
                "transient"),
            0)
      << err.str();
  const nlohmann::json document = Json();
  ASSERT_EQ(document["columns"].size(), 4u) << document["columns"];
  EXPECT_EQ(document["columns"][1]["quantity"], "current");
  const nlohmann::json& row = document["runs"][0]["rows"][10];
  // The horizontal quantity is R1's current, (5 - V(out)) / 1k.
  EXPECT_NEAR(row[1].get<double>(), (5 - row[3].get<double>()) / 1e3, 1e-8);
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
  // The bytes of printf's "%.17g", where the fixed and the exponent forms meet and at the ends of the range.
  for (const double value : {0.0, -0.0, 1e-5, 1e-4, 1e16, 1e17, 123456789012345678.0, 5e-324, 2.2250738585072014e-308,
                             1.7976931348623157e308, -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()}) {
    char expected[40];
    std::snprintf(expected, sizeof expected, "%.17g", value);
    EXPECT_EQ(CsvNumber(value), expected);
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
  ProgressLine line(progress, ProgressMode::kTerminal, clock);
  ProgressLine quiet(progress, ProgressMode::kOff, clock);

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
  quiet.Update(*dc);
  EXPECT_EQ(progress.str(), "\r" + text);
  now += 100ms;  // too soon to write again
  line.Update(*dc);
  EXPECT_EQ(progress.str(), "\r" + text);
  line.Finish();
  EXPECT_EQ(progress.str(), "\r" + text + "\r" + std::string(text.size(), ' ') + "\r");
  line.Finish();
  quiet.Finish();
  EXPECT_EQ(progress.str(), "\r" + text + "\r" + std::string(text.size(), ' ') + "\r");
}

TEST(ProgressLine, WritesAPlainLineEveryIntervalWhereNoTerminalIs) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point now{};
  const auto clock = [&now] { return now; };
  std::ostringstream progress;
  ProgressLine line(progress, ProgressMode::kPlain, clock, 3s);

  analyses::Workspace workspace;
  QuietHost host;
  workspace.ImportText(kDivider);
  ASSERT_TRUE(workspace.CompileFirst(host).Ok());
  auto dc = analyses::DcQuiescentAnalysis::Create(workspace, host);
  ASSERT_TRUE(dc);
  ASSERT_TRUE(dc->Start());
  const std::string text = ProgressLine::Text(*dc) + "\n";

  // A step every second for ten seconds: a line at 3, 6 and 9 s, never a carriage return, nothing to wipe.
  for (int second = 1; second <= 10; ++second) {
    now += 1s;
    line.Update(*dc);
    std::string expected;
    for (int i = 0; i < second / 3; ++i) expected += text;
    EXPECT_EQ(progress.str(), expected) << second << " s";
  }
  EXPECT_EQ(progress.str(), text + text + text);
  line.Finish();
  EXPECT_EQ(progress.str(), text + text + text);
}

// --- the program ------------------------------------------------------------------------------------------

using Program = voltrace::testing::CommandOutcome;

Program RunProgram(const std::string& arguments) {
  return voltrace::testing::RunShellCommand(std::string(VOLTRACE_BATCH) + " " + arguments + " 2>/dev/null");
}

const std::string kExample = std::string(VOLTRACE_SOURCE_DIR) + "/examples/bridge_amplifier.lst";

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
  EXPECT_EQ(RunProgram("run dc " + kExample + " --quiet --allow-long").status, 0);
  // 5e12 steps: refused before the run.
  EXPECT_EQ(RunProgram("run transient " + kExample + " --time 0:5M:1u").status, 1);
}

TEST(RunProgram, ExampleSolvesInEveryFormat) {
  const Program log = RunProgram("run dc " + kExample);
  ASSERT_EQ(log.status, 0);
  // Standard output ends its lines with LF alone.
  EXPECT_EQ(log.out.rfind(";Log 1.00\n;Quiescent analysis dump\n", 0), 0u);
  EXPECT_EQ(log.out.find('\r'), std::string::npos);
  const Program csv = RunProgram("run dc " + kExample + " --format csv");
  ASSERT_EQ(csv.status, 0);
  const Program json = RunProgram("run dc " + kExample + " --format json");
  ASSERT_EQ(json.status, 0);
  const nlohmann::json document = nlohmann::json::parse(json.out);
  // One CSV row per node of the one run.
  const auto lines = std::count(csv.out.begin(), csv.out.end(), '\n');
  EXPECT_EQ(static_cast<std::size_t>(lines), 1 + document["runs"][0]["rows"].size());
}

TEST(RunProgram, FrequencyAndTransientExamplesRun) {
  const std::string examples = std::string(VOLTRACE_SOURCE_DIR) + "/examples/";
  const Program frequency =
      RunProgram("run frequency " + examples + "rlc_bandpass.lst --format json --option real-imag=on");
  ASSERT_EQ(frequency.status, 0);
  const nlohmann::json response = nlohmann::json::parse(frequency.out);
  // .FREQ asks for 40 steps: 41 frequencies, each the frequency and one probe's two parts.
  ASSERT_EQ(response["runs"][0]["rows"].size(), 41u);
  EXPECT_EQ(response["runs"][0]["rows"][0].size(), 3u);

  const Program transient = RunProgram("run transient " + examples + "rectifier.lst --format csv");
  ASSERT_EQ(transient.status, 0);
  EXPECT_EQ(transient.out.rfind("run,temperature,time seconds,out-0 volts,in-0 volts\n1,27,0,", 0), 0u)
      << transient.out.substr(0, 200);
  // 5000 steps thinned to about 2048 samples: every second step, and t = 0.
  EXPECT_EQ(std::count(transient.out.begin(), transient.out.end(), '\n'), 1 + 2501);
}

}  // namespace
}  // namespace voltrace::cli
