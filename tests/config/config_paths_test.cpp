/*
 * Checks where the configuration folder and its files are found, and how a set of path texts is
 * stored. ConfigFolder is run on made-up variables and then on the process environment, which
 * ScopedVariable changes and restores. The LocateConfigFiles tests write a user.ini into a
 * temporary folder and follow its Dir entry to the INI and dump files. The last test checks that
 * ApplyPathTexts takes a set of texts whole or not at all.
 */
#include "config/config_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "temp_folder.h"

namespace voltrace::config {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteBytes;

// VOLTRACE_CONFIG_DIR is used as it stands, even when relative, while XDG_CONFIG_HOME must be
// absolute and gets "/voltrace" appended. An empty variable counts as unset, and with nothing
// usable the folder is an empty path.
TEST(ConfigFolder, OwnVariableThenXdgThenHome) {
  using Environment = std::map<std::string, std::string, std::less<>>;
  struct Case {
    Environment environment;
    fs::path expected;
  };
  const Case cases[] = {
      {{{"VOLTRACE_CONFIG_DIR", "/tmp/cfg"}, {"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/tmp/cfg"},
      {{{"VOLTRACE_CONFIG_DIR", "rel/cfg"}, {"HOME", "/home/u"}}, "rel/cfg"},
      {{{"VOLTRACE_CONFIG_DIR", ""}, {"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/xdg/voltrace"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/voltrace"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.config/voltrace"},
      {{{"HOME", ""}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(ConfigFolder(lookup), c.expected) << c.expected;
  }
}

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  // A null value unsets the variable. The old text is copied first, because the pointer from
  // getenv may not survive the change.
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
  const char* m_name;
  // No value means the variable was not set before, so the destructor unsets it instead of leaving
  // it empty.
  std::optional<std::string> m_old;
};

TEST(ConfigFolder, ReadsTheProcessEnvironment) {
  {
    ScopedVariable own("VOLTRACE_CONFIG_DIR", "/tmp/voltrace-own");
    EXPECT_EQ(ConfigFolder(), "/tmp/voltrace-own");
  }
  // A value inherited from the shell would win over XDG_CONFIG_HOME, so it has to be cleared for
  // the second half.
  ScopedVariable own("VOLTRACE_CONFIG_DIR", nullptr);
  ScopedVariable xdg("XDG_CONFIG_HOME", "/tmp/xdg-home");
  EXPECT_EQ(ConfigFolder(), "/tmp/xdg-home/voltrace");
}

TEST(LocateConfigFiles, WithoutDirTheFilesAreInTheFolderAndTheNetworksPath) {
  TempFolder folder;
  const ConfigFiles files = LocateConfigFiles("VOLTRACE", folder.Path());
  EXPECT_TRUE(files.dir.empty());
  EXPECT_EQ(files.iniFile, folder.Path() / "voltrace.ini");
  EXPECT_EQ(files.DumpFile("/home/me/nets/"), "/home/me/nets/voltrace.dmp");

  // An empty folder must not turn into a relative "voltrace.ini" in the working folder.
  const ConfigFiles none = LocateConfigFiles("VOLTRACE", fs::path());
  EXPECT_TRUE(none.iniFile.empty());
}

TEST(LocateConfigFiles, DirEntryOfTheUserFileMovesIniAndDump) {
  TempFolder folder;
  const fs::path elsewhere = folder.Path() / "CFG";
  // The Dir under [Other] must be passed over. The section and key differ in case from the names
  // asked for, and the trailing blank must not become part of the path.
  WriteBytes(folder.Path() / "user.ini",
            "[Other]\nDir=/wrong\n[voltrace]\ndir = " + elsewhere.string() + " \n");
  const ConfigFiles files = LocateConfigFiles("VOLTRACE", folder.Path());
  EXPECT_EQ(files.dir, elsewhere.string());
  EXPECT_EQ(files.iniFile, elsewhere / "voltrace.ini");
  EXPECT_EQ(files.DumpFile("/home/me/nets/"), elsewhere / "voltrace.dmp");

  // A relative folder is taken from the configuration folder.
  WriteBytes(folder.Path() / "user.ini", "[Voltrace]\nDir=sub\n");
  const ConfigFiles relative = LocateConfigFiles("Voltrace", folder.Path());
  EXPECT_EQ(relative.iniFile, folder.Path() / "sub" / "voltrace.ini");
  EXPECT_EQ(relative.DumpFile("/nets/"), folder.Path() / "sub" / "voltrace.dmp");

  WriteBytes(folder.Path() / "user.ini", "[Voltrace]\nDir=\n");
  EXPECT_EQ(LocateConfigFiles("Voltrace", folder.Path()).iniFile, folder.Path() / "voltrace.ini");
}

TEST(LocateConfigFiles, FilesNamedInAnotherCaseAreUsed) {
  TempFolder folder;
  WriteBytes(folder.Path() / "USER.INI", "[VOLTRACE]\nDIR=" + folder.Path().string() + "\n");
  WriteBytes(folder.Path() / "VOLTRACE.INI", "[VOLTRACE]\n");
  WriteBytes(folder.Path() / "Voltrace.Dmp", "");
  const ConfigFiles files = LocateConfigFiles("VOLTRACE", folder.Path());
  EXPECT_EQ(files.dir, folder.Path().string());
  EXPECT_EQ(files.iniFile, folder.Path() / "VOLTRACE.INI");
  EXPECT_EQ(files.DumpFile("/nets/"), folder.Path() / "Voltrace.Dmp");
  // The exact name wins when both exist.
  WriteBytes(folder.Path() / "voltrace.ini", "");
  EXPECT_EQ(LocateConfigFiles("VOLTRACE", folder.Path()).iniFile, folder.Path() / "voltrace.ini");
  EXPECT_EQ(ExistingNameIgnoringCase(folder.Path() / "absent.ini"), folder.Path() / "absent.ini");
}

TEST(ApplyPathTexts, NormalisesAllOrChangesNothing) {
  Configuration config;
  // An empty text becomes "/", a missing final slash is added and repeated final slashes shrink to
  // one.
  const std::array<std::string, kPathKindCount> texts = {"/nets//", "/libs", "", "lists/", "/mets///", "/"};
  ASSERT_TRUE(ApplyPathTexts(config, texts));
  EXPECT_EQ(config.networksPath, "/nets/");
  EXPECT_EQ(config.librariesPath, "/libs/");
  EXPECT_EQ(config.generatorsPath, "/");
  EXPECT_EQ(config.listsPath, "lists/");
  EXPECT_EQ(config.metafilesPath, "/mets/");
  EXPECT_EQ(config.logsPath, "/");

  const Configuration before = config;
  for (const std::string& bad : {std::string("/a\nb"), std::string(kMaxPathLength + 1, 'p')}) {
    // The bad text comes last, so storing the texts one by one while checking them would already
    // have changed five paths and would fail below.
    std::array<std::string, kPathKindCount> withBad = {"/x/", "/x/", "/x/", "/x/", "/x/", bad};
    EXPECT_FALSE(ApplyPathTexts(config, withBad));
    for (int kind = 0; kind < kPathKindCount; ++kind) {
      EXPECT_EQ(config.Path(static_cast<PathKind>(kind)), before.Path(static_cast<PathKind>(kind)));
    }
  }
}

}  // namespace
}  // namespace voltrace::config
