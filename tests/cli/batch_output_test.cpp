// Outputs of voltrace-batch that cannot be written: a network file the desktop program holds locked, a full
// disk under convert, standard output and --log on /dev/full. Each is exit status 2 with a message, and an
// old file stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cli/circuit_commands.h"
#include "config/file_lock.h"
#include "support/file_size_limit.h"
#include "support/shell_command.h"
#include "support/test_folder.h"

namespace voltrace::cli {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A circuit whose list form is some kilobytes long.
std::string LongCircuit() {
  std::string text = "CVSource V1 0 n0 10\r\n";
  for (int i = 0; i < 200; ++i) {
    text += "Resistor R" + std::to_string(i + 1) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) + " 1k\r\n";
  }
  return text + "Resistor RL n200 0 1k\r\n";
}

class BatchOutput : public ::testing::Test {
 protected:
  int Convert(const fs::path& input, const fs::path& output) {
    out.str("");
    err.str("");
    return RunConvert(input, output, CommandStreams{out, err});
  }

  voltrace::testing::TestFolder folder{"batch_output"};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(BatchOutput, ConvertRefusesAFileTheDesktopProgramHoldsLocked) {
  const fs::path source = folder.Write("divider.txt", "CVSource V1 0 in 10\r\nResistor R1 in 0 10k\r\n");
  const fs::path other = folder.Write("other.txt", "CVSource V1 0 in 5\r\nResistor R1 in 0 1k\r\n");
  for (const char* name : {"net.cmp", "net.txt"}) {
    SCOPED_TRACE(name);
    const fs::path target = folder / name;
    ASSERT_EQ(Convert(source, target), 0) << err.str();
    const std::string before = ReadFile(target);
    config::FileLock lock;
    ASSERT_TRUE(lock.Lock(target));
    EXPECT_EQ(Convert(other, target), 2);
    EXPECT_NE(err.str().find(target.string() + ": The file you requested is in use by another application."),
              std::string::npos)
        << err.str();
    EXPECT_EQ(ReadFile(target), before);
    lock.Unlock();
    EXPECT_EQ(Convert(other, target), 0) << err.str();
    EXPECT_NE(ReadFile(target), before);
  }
}

TEST_F(BatchOutput, ConvertOnAFullDiskKeepsTheOldFileAndSaysSo) {
  const fs::path source = folder.Write("long.txt", LongCircuit());
  for (const char* name : {"old.txt", "old.cmp"}) {
    SCOPED_TRACE(name);
    const fs::path target = folder.Write(name, "the old file");
    const int status = voltrace::testing::RunWithFileSizeLimit(1000, [&] {
      if (Convert(source, target) != 2) return 2;
      return err.str().find(target.string() + ": writing failed (File too large). The old file is kept.") !=
                     std::string::npos
                 ? 1
                 : 3;
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(target), "the old file");
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) ++files;
  EXPECT_EQ(files, 3u) << "no temporary is left";
}

// The program itself, with its standard output or log file on /dev/full or on a disk that fills up.
TEST_F(BatchOutput, UnwritableStandardOutputAndLogExitTwo) {
  const fs::path circuit = folder.Write("long.txt", LongCircuit());
  const std::string batch = std::string(VOLTRACE_BATCH) + " ";
  const std::string errFile = (folder / "err").string();
  const auto run = [&](const std::string& command) {
    return voltrace::testing::RunShellCommand(command + " 2> " + errFile).status;
  };
  struct Case {
    const char* what;
    std::string command;
    const char* message;
  };
  const Case cases[] = {
      {"list to /dev/full", batch + "list " + circuit.string() + " > /dev/full",
       "voltrace-batch: Unable to write the standard output."},
      {"run to /dev/full", batch + "run dc " + circuit.string() + " > /dev/full",
       "voltrace-batch: Unable to write the standard output."},
      {"--log on /dev/full", batch + "run dc " + circuit.string() + " --format csv --log /dev/full > /dev/null",
       "voltrace-batch: Unable to write the log file. /dev/full: writing failed (No space left on device)."},
      // 2 KiB in the ulimit's 1 KiB blocks: the log of 201 nodes is longer.
      {"standard output on a full disk",
       "(trap '' XFSZ; ulimit -f 2; " + batch + "run dc " + circuit.string() + " > " + (folder / "out").string() +
           ")",
       "voltrace-batch: Unable to write the standard output."},
      {"--log on a full disk",
       "(trap '' XFSZ; ulimit -f 2; " + batch + "run dc " + circuit.string() + " --format csv --log " +
           (folder / "run.log").string() + " > /dev/null)",
       "run.log: writing failed (File too large)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.command), 2);
    EXPECT_NE(ReadFile(errFile).find(c.message), std::string::npos) << ReadFile(errFile);
  }
  EXPECT_FALSE(fs::exists(folder / "run.log")) << "a log that could not be written is not left half done";
  EXPECT_EQ(run(batch + "run dc " + circuit.string() + " --log " + (folder / "run.log").string() + " > /dev/null"), 0);
  EXPECT_GT(fs::file_size(folder / "run.log"), 2048u);
}

}  // namespace
}  // namespace voltrace::cli
