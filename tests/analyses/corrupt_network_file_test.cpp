// Damaged network files: every byte of a file holding a line of every type, overwritten with values that
// break lengths, counts, type numbers and version words, must read back as a clean success or a clean
// failure — never a crash, a hang or an allocation driven by a bogus count (the sanitizers watch for those).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "analyses/workspace.h"
#include "circuit/network_file.h"
#include "circuit/object_stream.h"
#include "numeric/random_uniform.h"
#include "support/recording_host.h"

namespace voltrace::analyses {
namespace {

std::string EveryTypeWithoutLibraryCall() {
  std::ifstream in(std::string(VOLTRACE_TEST_DATA_DIR) + "/every_type.txt", std::ios::binary);
  std::stringstream kept;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Library", 0) != 0) kept << line << '\n';
  }
  return kept.str();
}

std::vector<std::uint8_t> ValidFile(Workspace& workspace, testing::RecordingHost& host) {
  workspace.ImportText(EveryTypeWithoutLibraryCall());
  EXPECT_TRUE(workspace.CompileFirst(host).Ok());
  circuit::ObjectStream out(&workspace.Context(), &host);
  circuit::WriteNetworkObjects(out, *workspace.Netlist(), workspace.Network());
  EXPECT_TRUE(out.Ok());
  return out.Bytes();
}

TEST(CorruptNetworkFile, EveryOverwrittenByteReadsCleanly) {
  Workspace workspace;
  testing::RecordingHost host;
  const std::vector<std::uint8_t> valid = ValidFile(workspace, host);
  ASSERT_GT(valid.size(), 500u);

  {
    circuit::ObjectStream in(valid, &workspace.Context(), &host);
    const circuit::NetworkFileContents contents = circuit::ReadNetworkObjects(in);
    ASSERT_EQ(contents.result, circuit::LoadResult::kLoaded);
    EXPECT_EQ(contents.netlist->Count(), workspace.Netlist()->Count());
  }

  int failures = 0;
  for (std::size_t position = 0; position < valid.size(); ++position) {
    for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
      std::vector<std::uint8_t> damaged = valid;
      if (damaged[position] == value) continue;
      damaged[position] = value;
      testing::RecordingHost quiet;
      circuit::ObjectStream in(std::move(damaged), &workspace.Context(), &quiet);
      const circuit::NetworkFileContents contents = circuit::ReadNetworkObjects(in);
      if (contents.result == circuit::LoadResult::kUnreadable) {
        ++failures;
        EXPECT_FALSE(contents.netlist);
      }
      if (contents.netlist) {
        EXPECT_LE(contents.netlist->Count(), 16380u);
      }
    }
  }
  // Most damage is caught; some only changes a value (a name's letter, a real) and reads fine.
  EXPECT_GT(failures, 0);
}

TEST(CorruptNetworkFile, RandomBytesReadCleanly) {
  Workspace workspace;
  numeric::ResetRandomSequence(12345);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(numeric::RandomUniform() * 300));
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(numeric::RandomUniform() * 256);
    // Start most inputs like a netlist object so the reader gets past the first type number.
    if (bytes.size() >= 2 && trial % 2 == 0) {
      bytes[0] = 0x2C;  // 300, little-endian
      bytes[1] = 0x01;
    }
    testing::RecordingHost quiet;
    circuit::ObjectStream in(std::move(bytes), &workspace.Context(), &quiet);
    const circuit::NetworkFileContents contents = circuit::ReadNetworkObjects(in);
    if (contents.result == circuit::LoadResult::kUnreadable) {
      EXPECT_FALSE(contents.netlist);
    }
  }
  numeric::ResetRandomSequence();
}

}  // namespace
}  // namespace voltrace::analyses
