/*
 * Checks how a circuit file name is completed and how the completed path is then looked for on
 * disk. The first test compares joined strings only, while the second builds its own directory
 * under the system's temporary path, looks up several spellings in it and removes it at the end.
 */
#include "circuit/file_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace voltrace::circuit {
namespace {

TEST(ComposeFileName, TheDirectoryGoesBeforeBareNamesAndTheExtensionAfterNamesWithoutOne) {
  struct Case {
    const char* name;
    const char* directory;
    const char* extension;
    const char* expected;
  };
  // A name that already holds a slash keeps its own place: sub/amp gets the extension but not
  // /libs/. A slash is put between directory and name only where the directory lacks one.
  const Case cases[] = {
      {"amp", "/libs/", ".LIB", "/libs/amp.LIB"},
      {"amp", "/libs", ".LIB", "/libs/amp.LIB"},
      {"amp.net", "/libs/", ".LIB", "/libs/amp.net"},
      {"sub/amp", "/libs/", ".LIB", "sub/amp.LIB"},
      {"/abs/amp.x", "/libs/", ".LIB", "/abs/amp.x"},
      {"v1.2/amp", "", ".LIB", "v1.2/amp.LIB"},  // only the last component decides
      {"amp", "", "", "amp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeFileName(c.name, c.directory, c.extension), c.expected) << c.name << " in " << c.directory;
  }
}

TEST(LocateFile, AcceptsAnExtensionThatDiffersOnlyInCase) {
  const std::filesystem::path directory = std::filesystem::temp_directory_path() / "voltrace_file_lookup";
  // Leftovers of an interrupted run would change which spellings exist.
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory / "folder.LIB");
  std::ofstream(directory / "amp.lib") << "x";
  std::ofstream(directory / "Exact.LIB") << "x";

  EXPECT_EQ(LocateFile(directory / "Exact.LIB"), directory / "Exact.LIB");
  EXPECT_EQ(LocateFile(directory / "amp.LIB"), directory / "amp.lib");
  EXPECT_FALSE(LocateFile(directory / "AMP.LIB").has_value());  // the name itself keeps its case
  EXPECT_FALSE(LocateFile(directory / "folder.lib").has_value());  // a directory is no file
  EXPECT_FALSE(LocateFile(directory / "missing.LIB").has_value());
  EXPECT_FALSE(LocateFile(directory / "amp").has_value());
  EXPECT_FALSE(LocateFile(directory / "nowhere" / "amp.lib").has_value());
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace voltrace::circuit
