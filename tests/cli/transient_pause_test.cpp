// voltrace-batch run transient on a circuit that stops converging part way: the analysis pauses on message 66
// after the samples it has, and nobody resumes a batch run, so the run fails with exit status 2 in every output
// form while keeping the samples stored before the stall.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// A 100 A step at 0.5 ms into a square law beside a negative conductance: every point converges until the
// step, where every damping level runs out.
constexpr std::string_view kStalling =
    "IGen I1 0 a 100 Step De=0.5m\r\n"
    "SquareLaw S1 a 0 1\r\n"
    "VCCS G1 0 a a 0 1m\r\n"
    ".TIME 0 1m 1u\r\n"
    ".PROBE V(a,0)\r\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class TransientPause : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::path(::testing::TempDir()) /
               ("transient_pause_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path Write(const std::string& name, std::string_view text) const {
    const fs::path path = m_folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // voltrace-batch run transient FILE ARGUMENTS, its stdout, stderr and exit status.
  Outcome Run(const fs::path& file, const std::string& arguments) const {
    Outcome outcome;
    const fs::path errPath = m_folder / "stderr.txt";
    const std::string command = std::string(VOLTRACE_BATCH) + " run transient '" + file.string() + "' " +
                                arguments + " 2>'" + errPath.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) outcome.out.append(buffer.data(), count);
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath, std::ios::binary);
    outcome.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return outcome;
  }

  fs::path m_folder;
};

TEST_F(TransientPause, NoConvergenceAtATimePointExitsTwoWithTheSamplesBeforeIt) {
  const fs::path file = Write("stalling.txt", kStalling);

  const Outcome json = Run(file, "--format json");
  ASSERT_EQ(json.status, 2) << json.err;
  EXPECT_EQ(json.err, file.string() + ": There may not be a unique solution. Unable to converge.\n");
  const nlohmann::json document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document["messages"].size(), 1u);
  EXPECT_EQ(document["messages"][0]["number"], 66);
  EXPECT_FALSE(document["messages"][0].contains("node"));
  // Every step up to the one before the step is stored (1 us apart, under 2048 samples).
  ASSERT_EQ(document["runs"].size(), 1u);
  const nlohmann::json& rows = document["runs"][0]["rows"];
  ASSERT_EQ(rows.size(), 500u);
  EXPECT_NEAR(rows.back()[0].get<double>(), 499e-6, 1e-12);
  EXPECT_EQ(rows.back()[1].get<double>(), 0.0);

  const Outcome csv = Run(file, "--format csv");
  EXPECT_EQ(csv.status, 2);
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1 + 500);

  // The log is closed as terminated, not completed; no picture is written for a failed run.
  const fs::path svg = m_folder / "plot.svg";
  const Outcome log = Run(file, "--svg '" + svg.string() + "'");
  EXPECT_EQ(log.status, 2);
  EXPECT_TRUE(log.out.ends_with("4.99000000E-04  0.00000000E+00  \r\n;Analysis terminated\r\n"))
      << log.out.substr(log.out.size() - 80);
  EXPECT_EQ(log.out.find("completed"), std::string::npos);
  EXPECT_FALSE(fs::exists(svg));
}

TEST_F(TransientPause, TheSameCircuitWithASmallerStepCompletes) {
  std::string text(kStalling);
  text.replace(text.find("100 Step"), 3, "1");
  const Outcome json = Run(Write("converging.txt", text), "--format json");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_TRUE(document["messages"].empty());
  EXPECT_EQ(document["runs"][0]["rows"].size(), 1001u);
}

}  // namespace
