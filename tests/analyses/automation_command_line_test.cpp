#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyses/automation_command_line.h"

namespace voltrace::analyses {
namespace {

StartCommandLine Parse(std::vector<std::string> arguments) { return ParseStartCommandLine(arguments); }

TEST(StartCommandLine, EmptyOrBlankMeansRestoreTheDump) {
  EXPECT_TRUE(Parse({}).empty);
  EXPECT_TRUE(Parse({"", "  "}).empty);
  EXPECT_FALSE(Parse({"AMP"}).empty);
}

struct Case {
  std::vector<std::string> arguments;
  std::string fileName;
  bool importText;
  std::vector<int> posts;
  bool fourierPending;
};

TEST(StartCommandLine, FileNameAndSwitchesInTableOrder) {
  const Case cases[] = {
      {{"AMP"}, "AMP", false, {}, false},
      {{"AMP", "/t", "/r"}, "AMP", false, {306}, true},
      {{"AMP", "/r"}, "AMP", false, {306}, true},
      {{"AMP", "/R", "/T"}, "AMP", false, {306}, true},
      {{"LIST.TXT", "/a"}, "LIST.TXT", true, {}, false},
      {{"/nets/amp.cmp", "/d"}, "/nets/amp.cmp", false, {305}, false},
      // Posted in the order of the switch table whatever the order typed.
      {{"AMP", "/q", "/E", "/c", "/h", "/P", "/i", "/d", "/F", "/t"},
       "AMP",
       false,
       {306, 301, 305, 302, 303, 310, 304, 311, 309},
       false},
      {{"my", "amp", "/f"}, "my amp", false, {301}, false},
      {{"AMP", "/x", "/tr"}, "AMP", false, {}, false},
      {{"/d", "AMP"}, "", false, {305}, false},
  };
  for (const Case& c : cases) {
    const StartCommandLine line = ParseStartCommandLine(c.arguments);
    EXPECT_FALSE(line.empty);
    EXPECT_EQ(line.fileName, c.fileName) << c.arguments.front();
    EXPECT_EQ(line.importText, c.importText) << c.fileName;
    EXPECT_EQ(line.posts, c.posts) << c.fileName;
    EXPECT_EQ(line.fourierPending, c.fourierPending) << c.fileName;
  }
}

}  // namespace
}  // namespace voltrace::analyses
