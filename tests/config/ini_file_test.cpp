#include "config/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace voltrace::config {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteBytes;

TEST(IniFile, SectionsAndKeysAreFoundWithoutRegardToCaseAndFirstOneWins) {
  IniFile ini;
  ASSERT_EQ(ini.Parse("[Voltrace]\r\n"
                      "  Nets =  /home/nets/ \r\n"
                      "nets=/second/\r\n"
                      "TabDelta1=\t16\r\n"
                      "[other]\n"
                      "Nets=/other/\n"
                      "[VOLTRACE]\n"
                      "Libs=/never/\n"),
            IniFileStatus::kRead);
  EXPECT_EQ(ini.Find("VOLTRACE", "NETS"), "/home/nets/");
  EXPECT_EQ(ini.Find("voltrace", "tabdelta1"), "16");
  EXPECT_EQ(ini.Find("Other", "Nets"), "/other/");
  // Only the first section of a name is looked in.
  EXPECT_EQ(ini.Find("Voltrace", "Libs"), std::nullopt);
  EXPECT_EQ(ini.Find("Absent", "Nets"), std::nullopt);
  EXPECT_EQ(ini.GetString("Voltrace", "Gens", "/default/"), "/default/");
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Voltrace", "other", "VOLTRACE"}));
  EXPECT_EQ(ini.KeyNames("voltrace"), (std::vector<std::string>{"Nets", "nets", "TabDelta1"}));
}

TEST(IniFile, MalformedLinesAreDroppedAndTheRestReads) {
  const std::string longLine = "Long=" + std::string(IniFile::kMaxLineLength, 'x');
  IniFile ini;
  ASSERT_EQ(ini.Parse("Orphan=before any header\n"
                      "; leading comment\n"
                      "[Voltrace]\n"
                      "no equals sign here\n"
                      "=value without key\n"
                      "Bell=\a\n" +
                      longLine +
                      "\n"
                      "Good=1\n"
                      "[Unclosed\n"
                      "Leak=1\n"
                      "[]\n"
                      "Nameless=2\n"
                      "[Voltrace2] trailing words\n"
                      "Tail=3"),
            IniFileStatus::kRead);
  EXPECT_EQ(ini.KeyNames("Voltrace"), std::vector<std::string>{"Good"});
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Voltrace", "", "Voltrace2"}));
  // Keys under a header without "]" go nowhere; the nameless section keeps its own.
  EXPECT_EQ(ini.Find("Unclosed", "Leak"), std::nullopt);
  EXPECT_EQ(ini.Find("", "Nameless"), "2");
  EXPECT_EQ(ini.Find("Voltrace2", "Tail"), "3");
  EXPECT_EQ(ini.Text(),
            "; leading comment\n"
            "\n"
            "[Voltrace]\n"
            "Good=1\n"
            "\n"
            "[]\n"
            "Nameless=2\n"
            "\n"
            "[Voltrace2]\n"
            "Tail=3\n");
}

TEST(IniFile, BinaryAndOversizedInputReadsAsEmpty) {
  IniFile ini;
  EXPECT_EQ(ini.Parse(std::string("[Voltrace]\nNets=/a/\n\0\x01\x02", 23)), IniFileStatus::kNotText);
  EXPECT_TRUE(ini.SectionNames().empty());

  ASSERT_EQ(ini.Parse("[Voltrace]\nNets=/a/\n"), IniFileStatus::kRead);
  EXPECT_EQ(ini.Parse(std::string(IniFile::kMaxFileSize + 1, 'a')), IniFileStatus::kTooLarge);
  EXPECT_EQ(ini.Find("Voltrace", "Nets"), std::nullopt);

  // High bytes are text (UTF-8 paths); a byte-order mark is skipped.
  ASSERT_EQ(ini.Parse("\xEF\xBB\xBF[Voltrace]\nNets=/h\xC3\xA4user/\n"), IniFileStatus::kRead);
  EXPECT_EQ(ini.Find("Voltrace", "Nets"), "/h\xC3\xA4user/");
}

TEST(IniFile, LoadReportsWhatItFound) {
  TempFolder folder;
  IniFile ini;
  EXPECT_EQ(ini.Load(folder.Path() / "absent.ini"), IniFileStatus::kMissing);
  EXPECT_EQ(ini.Load(folder.Path()), IniFileStatus::kUnreadable);

  const fs::path huge = folder.Path() / "huge.ini";
  {
    std::ofstream out(huge, std::ios::binary);
    const std::string block = "[Voltrace]\nNets=/a/\n";
    while (out.tellp() <= static_cast<std::streamoff>(IniFile::kMaxFileSize)) out << block;
  }
  EXPECT_EQ(ini.Load(huge), IniFileStatus::kTooLarge);
  EXPECT_EQ(ini.Find("Voltrace", "Nets"), std::nullopt);

  const fs::path binary = folder.Path() / "binary.ini";
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919) & 0xFF));
  WriteBytes(binary, bytes);
  EXPECT_EQ(ini.Load(binary), IniFileStatus::kNotText);

  const fs::path good = folder.Path() / "good.ini";
  WriteBytes(good, "[Voltrace]\nNets=/a/\n");
  EXPECT_EQ(ini.Load(good), IniFileStatus::kRead);
  EXPECT_EQ(ini.Find("Voltrace", "Nets"), "/a/");
}

TEST(IniFile, GetIntFollowsProfileRules) {
  struct Case {
    const char* value;  // nullptr: the key is absent
    int expected;
  };
  const Case cases[] = {
      {nullptr, 77},       {"", 77},  {"12", 12},           {"-12", -12},          {"+7", 7},
      {"12abc", 12},       {"?", 0},  {"abc", 0},           {"-", 0},              {"3.9", 3},
      {"99999999999", INT_MAX},       {"-99999999999", INT_MIN}, {"-2147483648", INT_MIN},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ASSERT_EQ(ini.Parse(c.value ? std::string("[S]\nK=") + c.value + "\n" : "[S]\n"), IniFileStatus::kRead);
    EXPECT_EQ(ini.GetInt("s", "k", 77), c.expected) << (c.value ? c.value : "(absent)");
  }
}

TEST(IniFile, GetRealReadsEngineeringNotationWithinBounds) {
  IniFile ini;
  ASSERT_EQ(ini.Parse("[S]\nA=10k\nB=word\nC=2e15\nD=-1u\n"), IniFileStatus::kRead);
  EXPECT_EQ(ini.GetReal("S", "A", 1, -1e15L, 1e15L), 10000);
  EXPECT_EQ(ini.GetReal("S", "B", 1, -1e15L, 1e15L), 1);
  EXPECT_EQ(ini.GetReal("S", "C", 1, -1e15L, 1e15L), 1);
  EXPECT_LT(ini.GetReal("S", "D", 1, -1e15L, 1e15L), 0);
  EXPECT_EQ(ini.GetReal("S", "Absent", 5, -1e15L, 1e15L), 5);
}

TEST(IniFile, SetKeepsOrderUpdatesFirstKeyAndDropsItsDuplicates) {
  IniFile ini;
  ASSERT_EQ(ini.Parse("; keep me\n"
                      "[Other]\n"
                      "X=1\n"
                      "[Voltrace]\n"
                      "Libs=/old/\n"
                      "Nets=/a/\n"
                      "LIBS=/dup/\n"
                      "; closing comment\n"),
            IniFileStatus::kRead);
  EXPECT_TRUE(ini.SetString("VOLTRACE", "libs", "  /new/  "));
  EXPECT_TRUE(ini.SetString("Voltrace", "Gens", "/g/"));
  EXPECT_TRUE(ini.SetInt("Fresh", "Count", -3));
  EXPECT_TRUE(ini.SetReal("Fresh", "Freq", 10000, 7));
  EXPECT_EQ(ini.Text(),
            "; keep me\n"
            "\n"
            "[Other]\n"
            "X=1\n"
            "\n"
            "[Voltrace]\n"
            "Libs=/new/\n"
            "Nets=/a/\n"
            "Gens=/g/\n"
            "; closing comment\n"
            "\n"
            "[Fresh]\n"
            "Count=-3\n"
            "Freq=10.000k\n");
  // The text reads back to the same store.
  IniFile again;
  ASSERT_EQ(again.Parse(ini.Text()), IniFileStatus::kRead);
  EXPECT_EQ(again.Text(), ini.Text());
}

TEST(IniFile, SetRefusesWhatTheFileCouldNotHold) {
  IniFile ini;
  EXPECT_FALSE(ini.SetString("", "Key", "v"));
  EXPECT_FALSE(ini.SetString("Bad]Name", "Key", "v"));
  EXPECT_FALSE(ini.SetString("S", "", "v"));
  EXPECT_FALSE(ini.SetString("S", "A=B", "v"));
  EXPECT_FALSE(ini.SetString("S", ";Key", "v"));
  EXPECT_FALSE(ini.SetString("S", "[Key", "v"));
  EXPECT_FALSE(ini.SetString("S", "Key", "line\nbreak"));
  EXPECT_FALSE(ini.SetString("S", "Key", std::string(IniFile::kMaxLineLength, 'x')));
  EXPECT_TRUE(ini.SectionNames().empty());
  EXPECT_TRUE(ini.SetString("S", "Key", std::string(IniFile::kMaxLineLength - 4, 'x')));
  IniFile again;
  ASSERT_EQ(again.Parse(ini.Text()), IniFileStatus::kRead);
  EXPECT_EQ(again.Find("S", "Key")->size(), IniFile::kMaxLineLength - 4);
}

TEST(IniFile, SaveReplacesTheFileAndCreatesItsFolder) {
  TempFolder folder;
  const fs::path path = folder.Path() / "sub" / "dir" / "voltrace.ini";
  IniFile ini;
  ASSERT_TRUE(ini.SetString("Voltrace", "Nets", "/a/"));
  ASSERT_TRUE(ini.Save(path));
  ASSERT_TRUE(ini.SetString("Voltrace", "Nets", "/b/"));
  ASSERT_TRUE(ini.Save(path));
  IniFile read;
  ASSERT_EQ(read.Load(path), IniFileStatus::kRead);
  EXPECT_EQ(read.Find("Voltrace", "Nets"), "/b/");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(ini.Save(fs::path()));
  // A folder standing where the file should be: the save fails and the folder stays.
  fs::create_directories(folder.Path() / "taken.ini" / "inner");
  EXPECT_FALSE(ini.Save(folder.Path() / "taken.ini"));
  EXPECT_TRUE(fs::is_directory(folder.Path() / "taken.ini" / "inner"));
}

}  // namespace
}  // namespace voltrace::config
