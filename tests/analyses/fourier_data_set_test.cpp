#include "analyses/fourier_data_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analyses/workspace.h"

namespace voltrace::analyses {
namespace {

TEST(FourierImport, ReadsUpToThreeNumbersAndStoresThemSecondThirdFirst) {
  const FourierDataSet set = ParseFourierData(
      "; a log file\r\n1k,2,word\r\n\r\n 3 4 5\r\n\t6,7\r\n8,,9\r\n1E99 1 2\r\n", "data.log");
  ASSERT_EQ(set.points.size(), 6u);
  // 1k, 2, then a word that is no number: 1000, 2 and 0, stored as 2, 0, 1000.
  EXPECT_EQ(set.points[0].re, 2);
  EXPECT_EQ(set.points[0].im, 0);
  EXPECT_EQ(set.points[0].x, 1000);
  // An empty line is a point of three zeros.
  EXPECT_EQ(set.points[1].re, 0);
  EXPECT_EQ(set.points[1].x, 0);
  EXPECT_EQ(set.points[2].x, 3);
  EXPECT_EQ(set.points[2].re, 4);
  EXPECT_EQ(set.points[2].im, 5);
  EXPECT_EQ(set.points[3].x, 6);
  EXPECT_EQ(set.points[3].re, 7);
  // An empty field ends the line's reading.
  EXPECT_EQ(set.points[4].x, 8);
  EXPECT_EQ(set.points[4].re, 0);
  // A number out of range is unreadable: nothing after it is read either.
  EXPECT_EQ(set.points[5].x, 0);
  EXPECT_EQ(set.label1, "File");
  EXPECT_EQ(set.label2, "data.log");
  EXPECT_EQ(set.probeKind, 3);
  EXPECT_FALSE(set.frequencyDomain);
}

TEST(FourierImport, SpectrumCommentsLineLengthAndPointLimit) {
  std::string text = ";Frequency (Hz)  out\r\n";
  text += std::string(80, ' ') + "123\r\n";  // past the 80th character: an empty line
  for (int i = 0; i < 9000; ++i) text += std::to_string(i) + " 1\r\n";
  const FourierDataSet set = ParseFourierData(text, "s");
  EXPECT_TRUE(set.frequencyDomain);
  ASSERT_EQ(set.points.size(), kFourierPointLimit);
  EXPECT_EQ(set.points[0].x, 0);
  EXPECT_EQ(set.points[1].x, 0);
  EXPECT_EQ(set.points.back().x, static_cast<Extended>(kFourierPointLimit - 2));
}

TEST(FourierImport, TheDocumentDropsSmallSetsAndMissingFiles) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "voltrace_fourier_import";
  std::filesystem::create_directories(dir);
  Workspace workspace;
  {
    std::ofstream(dir / "four.log") << "1 1\n2 2\n3 3\n4 4\n";
    std::ofstream(dir / "five.log") << "1 1\n2 2\n3 3\n4 4\n5 5";
  }
  EXPECT_TRUE(workspace.ImportFourierData(dir / "five.log"));
  ASSERT_TRUE(workspace.FourierData());
  EXPECT_EQ(workspace.FourierData()->points.size(), 5u);
  EXPECT_TRUE(workspace.ImportFourierData(dir / "four.log"));
  EXPECT_FALSE(workspace.FourierData());
  EXPECT_FALSE(workspace.ImportFourierData(dir / "missing.log"));
  EXPECT_FALSE(workspace.FourierData());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace voltrace::analyses
