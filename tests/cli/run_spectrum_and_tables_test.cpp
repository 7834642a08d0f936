// `voltrace-batch run` of the Fourier analysis (from a transient and from an imported log), the spot tables
// and the quiescent sweep: their JSON shapes, their values against the analyses they must agree with, and
// the refusals of input they cannot take.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "cli/run_command.h"
#include "support/test_folder.h"

namespace voltrace::cli {
namespace {

namespace fs = std::filesystem;

// A 2 V, 1 kHz sine over 10 ms: bin 10 of a spectrum 100 Hz apart.
constexpr std::string_view kSine =
    "VGen V1 0 in 2 Sine 1k\r\n"
    "Resistor R1 in 0 1k\r\n"
    ".TIME 0 10m 5u\r\n"
    ".PROBE V(in,0)\r\n";

// A series RLC band-pass whose spot frequency lies on its response's grid (5 kHz of 1k..9k in 4 steps).
constexpr std::string_view kBandPass =
    "VGen Vin 0 in 1 Sine 5k\r\n"
    "Inductor L1 in a 10m\r\n"
    "Capacitor C1 a out 100n\r\n"
    "Resistor R1 out 0 100 %=5\r\n"
    ".FREQ 1k 9k 5k 4\r\n"
    ".PROBE V(out,0)\r\n";

// A diode so that every run iterates; the tolerances make the runs differ.
constexpr std::string_view kDiodeDivider =
    ".Model DMOD D IS=1e-14 N=1.05\r\n"
    "CVSource V1 0 in 5\r\n"
    "Resistor R1 in out 1k %=5\r\n"
    "SpDiode D1 out 0 DMOD\r\n"
    "Resistor R2 out 0 4k7 %=5\r\n"
    ".PROBE V(out,0)\r\n";

class RunSpectrumAndTables : public ::testing::Test {
 protected:
  int Run(const std::string& analysis, std::string_view text, OutputFormat format,
          const std::function<void(RunRequest&)>& adjust = {}) {
    RunRequest request;
    request.analysis = analysis;
    if (!text.empty()) request.file = m_folder.Write("circuit.txt", text);
    request.format = format;
    // Linear magnitudes over a linear frequency axis, whatever a new network starts with.
    request.settings.options = {"db=off", "log-freq=off"};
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
  voltrace::testing::TestFolder m_folder{"run_spectrum_and_tables"};
};

// The row at `frequency`, or null.
const nlohmann::json* RowAt(const nlohmann::json& rows, double frequency) {
  for (const nlohmann::json& row : rows) {
    if (std::abs(row[0].get<double>() - frequency) < 1e-6 * std::max(1.0, frequency)) return &row;
  }
  return nullptr;
}

TEST_F(RunSpectrumAndTables, FourierOfATransientShowsTheSineAtItsFrequency) {
  // By default the bins the log wrote: the whole transform, negative frequencies first, in volts.
  ASSERT_EQ(Run("fourier", kSine, OutputFormat::kJson), 0) << err.str();
  const nlohmann::json document = Json();
  EXPECT_EQ(document["analysis"], "fourier");
  ASSERT_EQ(document["columns"].size(), 3u);
  EXPECT_EQ(document["columns"][0]["quantity"], "frequency");
  EXPECT_EQ(document["columns"][1]["quantity"], "magnitude");
  EXPECT_EQ(document["columns"][1]["unit"], "V");
  EXPECT_EQ(document["columns"][2]["unit"], "deg");
  EXPECT_EQ(document["columns"][1]["label"], "in-0");
  ASSERT_EQ(document["runs"].size(), 1u);
  const nlohmann::json& rows = document["runs"][0]["rows"];
  EXPECT_EQ(rows.size(), document["transformSize"].get<std::size_t>());
  const nlohmann::json* peak = RowAt(rows, 1000);
  const nlohmann::json* mirror = RowAt(rows, -1000);
  ASSERT_NE(peak, nullptr);
  ASSERT_NE(mirror, nullptr);
  // The sine shows at +f and -f; the other bins hold next to nothing.
  EXPECT_NEAR((*peak)[1].get<double>(), 1.0, 0.01);
  EXPECT_NEAR((*mirror)[1].get<double>(), (*peak)[1].get<double>(), 1e-9);
  for (const nlohmann::json& row : rows) {
    if (&row != peak && &row != mirror) {
      EXPECT_LT(row[1].get<double>(), 0.02) << row.dump();
    }
  }

  // What the plot shows: the display range (positive frequencies here), the same values there.
  ASSERT_EQ(Run("fourier", kSine, OutputFormat::kJson, [](RunRequest& r) { r.plotValues = true; }), 0) << err.str();
  const nlohmann::json shown = Json();
  const nlohmann::json& shownRows = shown["runs"][0]["rows"];
  EXPECT_LT(shownRows.size(), rows.size());
  EXPECT_GE(shownRows.front()[0].get<double>(), 0.0);
  const nlohmann::json* shownPeak = RowAt(shownRows, 1000);
  ASSERT_NE(shownPeak, nullptr);
  EXPECT_EQ((*shownPeak)[1], (*peak)[1]);

  // The log of the same transient, imported: the same spectrum to the log's precision, without a circuit.
  const fs::path log = Folder() / "sine.log";
  ASSERT_EQ(Run("transient", kSine, OutputFormat::kCsv, [&](RunRequest& r) { r.logPath = log; }), 0) << err.str();
  ASSERT_EQ(Run("fourier", {}, OutputFormat::kJson, [&](RunRequest& r) { r.dataPath = log; }), 0) << err.str();
  const nlohmann::json imported = Json();
  EXPECT_EQ(imported["columns"][1]["label"], "File-" + log.string());
  EXPECT_EQ(imported["transformSize"], document["transformSize"]);
  // The log's times are exact where the stored ones carry their rounding: the bins fall a hair apart.
  const nlohmann::json* importedPeak = RowAt(imported["runs"][0]["rows"], 1000);
  ASSERT_NE(importedPeak, nullptr);
  EXPECT_NEAR((*importedPeak)[1].get<double>(), (*peak)[1].get<double>(), 1e-6);
  EXPECT_NEAR((*importedPeak)[2].get<double>(), (*peak)[2].get<double>(), 1e-4);

  // CSV: the abscissa and the columns with their units, one row per bin; the log: the Fourier dump.
  ASSERT_EQ(Run("fourier", kSine, OutputFormat::kCsv), 0) << err.str();
  const std::string csv = out.str();
  EXPECT_EQ(csv.rfind("frequency Hz,in-0 volts,in-0 phase degrees\n", 0), 0u) << csv.substr(0, 80);
  EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')), 1 + rows.size());
  ASSERT_EQ(Run("fourier", kSine, OutputFormat::kLog), 0) << err.str();
  EXPECT_EQ(out.str().rfind(";Log 1.00\r\n;Fourier dump\r\n", 0), 0u) << out.str().substr(0, 80);
  EXPECT_NE(out.str().find(";Analysis completed\r\n"), std::string::npos);
}

TEST_F(RunSpectrumAndTables, FourierInputThatCannotBeTransformedIsRefused) {
  struct Case {
    const char* what;
    std::string analysis;
    std::string_view text;
    std::function<void(RunRequest&)> adjust;
    const char* message;
  };
  const fs::path few = Folder() / "few.log";
  std::ofstream(few) << "0 1\n1e-3 2\n2e-3 3\n";
  const std::vector<Case> cases{
      {"missing data file", "fourier", {}, [](RunRequest& r) { r.dataPath = "no/such.log"; },
       "fourier --data: the file could not be opened: no/such.log"},
      {"neither a file nor data", "fourier", {}, {}, "wants a circuit FILE"},
      {"data for another analysis", "dc", kSine, [](RunRequest& r) { r.dataPath = "x.log"; },
       "--data gives the data set of the fourier analysis alone"},
      {"a run range", "fourier", kSine, [](RunRequest& r) { r.runRange = "1:1"; }, "cannot split a Fourier"},
      {"too few samples", "fourier", {}, [&](RunRequest& r) { r.dataPath = few; }, "no data set to transform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.analysis, c.text, OutputFormat::kJson, c.adjust), 1);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(RunSpectrumAndTables, SpotTablesAgreeWithTheResponseAtTheSpotFrequency) {
  ASSERT_EQ(Run("spot-phasor", kBandPass, OutputFormat::kJson), 0) << err.str();
  const nlohmann::json spot = Json();
  EXPECT_EQ(spot["frequency"], 5000.0);
  EXPECT_EQ(spot["columns"][0]["unit"], "V");
  EXPECT_EQ(spot["columns"][1]["quantity"], "phase");
  ASSERT_EQ(spot["runs"].size(), 1u);
  const auto node = [&](const nlohmann::json& document, const std::string& name) -> nlohmann::json {
    for (const nlohmann::json& row : document["runs"][0]["rows"]) {
      if (row["node"] == name) return row["values"];
    }
    return {};
  };
  // The response of out and a at 5 kHz: magnitude and phase of each.
  ASSERT_EQ(Run("frequency", kBandPass, OutputFormat::kJson,
                [](RunRequest& r) { r.settings.probes = {"1=v(out,0)", "2=v(a,0)"}; }),
            0)
      << err.str();
  const nlohmann::json frequency = Json();
  const nlohmann::json* response = RowAt(frequency["runs"][0]["rows"], 5000);
  ASSERT_NE(response, nullptr);
  for (const auto& [name, column] : {std::pair{"out", 1}, std::pair{"a", 3}}) {
    SCOPED_TRACE(name);
    const nlohmann::json values = node(spot, name);
    ASSERT_EQ(values.size(), 2u);
    const double magnitude = (*response)[column].get<double>();
    EXPECT_NEAR(values[0].get<double>(), magnitude, 1e-9 * magnitude);
    EXPECT_NEAR(values[1].get<double>(), (*response)[column + 1].get<double>(), 1e-7);
  }

  // The impedance table in ohms: 1 A drawn out of out, every other node's voltage against it.
  ASSERT_EQ(Run("spot-impedance", kBandPass, OutputFormat::kCsv,
                [](RunRequest& r) { r.settings.probes = {"1=v(in,out)"}; }),
            0)
      << err.str();
  EXPECT_EQ(out.str().rfind("run,temperature,node,ohms,Phase\n", 0), 0u) << out.str();
  EXPECT_EQ(out.str().find(",out,"), std::string::npos);

  // Without a sine generator there is nothing to excite (message 41): bad input.
  EXPECT_EQ(Run("spot-phasor", kDiodeDivider, OutputFormat::kJson), 1);
  EXPECT_NE(err.str().find("There are no sinewave generators"), std::string::npos) << err.str();
}

TEST_F(RunSpectrumAndTables, QuiescentSweepMatchesTheDcAnalysisOfEveryRun) {
  const auto sweep = [](RunRequest& r) {
    r.settings.sweep = "linear";
    r.settings.runs = "5";
    r.settings.tolerance = true;
  };
  ASSERT_EQ(Run("quiescent-sweep", kDiodeDivider, OutputFormat::kJson, sweep), 0) << err.str();
  const nlohmann::json swept = Json();
  ASSERT_EQ(Run("dc", kDiodeDivider, OutputFormat::kJson, sweep), 0) << err.str();
  const nlohmann::json dc = Json();
  ASSERT_EQ(swept["runs"].size(), 5u);
  EXPECT_EQ(swept["columns"], dc["columns"]);
  EXPECT_EQ(swept["pointColumns"][0]["quantity"], "run");
  EXPECT_EQ(swept["pointColumns"][1]["label"], "out-0");
  for (std::size_t r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    const nlohmann::json& run = swept["runs"][r];
    EXPECT_EQ(run["rows"], dc["runs"][r]["rows"]);
    // The point: the run centred on 0, then probe 1, the voltage of out.
    EXPECT_EQ(run["point"][0], static_cast<double>(r) - 2.0);
    for (const nlohmann::json& row : run["rows"]) {
      if (row["node"] == "out") {
        EXPECT_NEAR(run["point"][1].get<double>(), row["values"][0].get<double>(), 1e-11);
      }
    }
  }
  EXPECT_NE(swept["runs"][0]["rows"], swept["runs"][4]["rows"]);

  // The log holds one line per point; a single run is no sweep (message 47).
  ASSERT_EQ(Run("quiescent-sweep", kDiodeDivider, OutputFormat::kLog, sweep), 0) << err.str();
  EXPECT_EQ(out.str().rfind(";Log 1.00\r\n;Quiescent-tolerance dump\r\n", 0), 0u) << out.str().substr(0, 80);
  EXPECT_EQ(Run("quiescent-sweep", kDiodeDivider, OutputFormat::kJson), 1);
}

}  // namespace
}  // namespace voltrace::cli
