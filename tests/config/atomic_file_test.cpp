#include "config/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/file_lock.h"
#include "config/ini_file.h"
#include "support/file_size_limit.h"
#include "temp_folder.h"

namespace voltrace::config {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::WriteBytes;
using voltrace::testing::RunWithFileSizeLimit;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Text longer than the write buffer, so that it reaches the file in several writes.
std::string LongText() {
  std::string text;
  for (int i = 0; text.size() < 3 * AtomicFile::kBufferSize; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNothingBeside) {
  TempFolder folder;
  const fs::path path = folder.Path() / "out.txt";
  ASSERT_TRUE(WriteWholeFile(path, "first"));
  EXPECT_EQ(ReadAll(path), "first");
  ::chmod(path.c_str(), 0640);

  const std::string text = LongText();
  AtomicFile file(path);
  // Pieces of every size: small ones gathered, one larger than the buffer written straight through.
  file.Write(std::string_view(text).substr(0, 10));
  file.Write(std::string_view(text).substr(10, AtomicFile::kBufferSize + 5));
  file.Write(std::string_view(text).substr(AtomicFile::kBufferSize + 15));
  EXPECT_EQ(ReadAll(path), "first") << "the target changes only at the commit";
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadAll(path), text);
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"out.txt"});
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u) << "the new file keeps the old one's permissions";
}

TEST(AtomicFile, DiscardedOrUncommittedWritesKeepTheOldFile) {
  TempFolder folder;
  const fs::path path = folder.Path() / "out.txt";
  WriteBytes(path, "old");
  {
    AtomicFile file(path);
    EXPECT_TRUE(file.Write(std::string_view("new")));
  }
  {
    AtomicFile file(path);
    file.Write(std::string_view("new"));
    file.Discard();
    EXPECT_FALSE(file.Write(std::string_view("more")));
  }
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFile, AFolderThatIsGoneFailsAtCreation) {
  TempFolder folder;
  const WriteResult result = WriteWholeFile(folder.Path() / "gone" / "out.txt", "text");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.failure->step, WriteStep::kCreate);
  EXPECT_EQ(result.failure->error, ENOENT);
  EXPECT_FALSE(result.failure->oldFileKept);
  EXPECT_EQ(result.failure->path, folder.Path() / "gone" / "out.txt");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

TEST(AtomicFile, AFullDiskKeepsTheOldFileAndSaysWhy) {
  TempFolder folder;
  const fs::path path = folder.Path() / "out.txt";
  WriteBytes(path, "the old contents");
  const std::string text = LongText();
  // Status 1: the failure as expected; 2: something else.
  const auto expectFileTooLarge = [&](const WriteResult& result) {
    return !result && result.failure->step == WriteStep::kWrite && result.failure->error == EFBIG &&
                   result.failure->oldFileKept
               ? 1
               : 2;
  };
  EXPECT_EQ(RunWithFileSizeLimit(1000, [&] { return expectFileTooLarge(WriteWholeFile(path, text)); }), 1);
  // Cut short before the buffer fills: the failure shows at the commit.
  EXPECT_EQ(RunWithFileSizeLimit(1000, [&] {
              AtomicFile file(path);
              if (!file.Write(std::string_view(text).substr(0, 5000))) return 3;
              return expectFileTooLarge(file.Commit());
            }),
            1);
  // Cut short by a streamed write: every later write refuses, the commit reports the first failure.
  EXPECT_EQ(RunWithFileSizeLimit(1000, [&] {
              AtomicFile file(path);
              for (int i = 0; i < 100; ++i) file.Write(std::string_view(text).substr(0, 2000));
              if (!file.Failed() || file.Write(std::string_view("x"))) return 3;
              return expectFileTooLarge(file.Commit());
            }),
            1);
  EXPECT_EQ(ReadAll(path), "the old contents");
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFile, DevicesAreWrittenInPlaceWithEveryWriteChecked) {
  EXPECT_TRUE(WriteWholeFile("/dev/null", "text"));
  const WriteResult full = WriteWholeFile("/dev/full", "text");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.failure->step, WriteStep::kWrite);
  EXPECT_EQ(full.failure->error, ENOSPC);
  EXPECT_FALSE(full.failure->oldFileKept);
}

TEST(AtomicFile, ALinkStaysAndTheFileItNamesIsReplaced) {
  TempFolder folder;
  const fs::path real = folder.Path() / "real.txt";
  const fs::path link = folder.Path() / "link.txt";
  WriteBytes(real, "old");
  fs::create_symlink(real, link);
  ASSERT_TRUE(WriteWholeFile(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(real), "new");
}

TEST(AtomicFile, AFolderIsNoTarget) {
  TempFolder folder;
  const WriteResult result = WriteWholeFile(folder.Path(), "text");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.failure->error, EISDIR);
}

TEST(AtomicFile, IniFileSaveGoesThroughIt) {
  TempFolder folder;
  const fs::path path = folder.Path() / "voltrace.ini";
  WriteBytes(path, "[Voltrace]\nkey=old\n");
  IniFile ini;
  ASSERT_TRUE(ini.SetString("Voltrace", "key", "new"));
  EXPECT_EQ(RunWithFileSizeLimit(8, [&] { return ini.Save(path) ? 2 : 1; }), 1);
  EXPECT_EQ(ReadAll(path), "[Voltrace]\nkey=old\n");
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"voltrace.ini"});
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(ReadAll(path), "[Voltrace]\nkey=new\n");
}

TEST(FileLock, RefusesWritersWhileHeldEvenInTheSameProcess) {
  TempFolder folder;
  const fs::path path = folder.Path() / "net.cmp";
  WriteBytes(path, "bytes");
  EXPECT_FALSE(InUse(path, FileAccess::kReadWrite));
  EXPECT_FALSE(InUse(folder.Path() / "missing.cmp", FileAccess::kReadWrite));
  FileLock lock;
  ASSERT_TRUE(lock.Lock(path));
  EXPECT_TRUE(InUse(path, FileAccess::kReadWrite));
  EXPECT_FALSE(InUse(path, FileAccess::kRead));
  lock.Unlock();
  EXPECT_FALSE(InUse(path, FileAccess::kReadWrite));
}

}  // namespace
}  // namespace voltrace::config
