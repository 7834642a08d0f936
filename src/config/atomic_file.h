// The one way files are written: to a new temporary file beside the target (same folder, unique name, created
// exclusively), every write checked, then flushed, synced to the disk, closed and renamed over the target. A
// failure at any step removes the temporary, so the old file stays as it was, and says which step failed and
// the system's error.
//
// A target that exists and is not a regular file (a terminal, a pipe, /dev/null, /dev/full), or is named under
// /dev or /proc (/dev/stdout), cannot be replaced by a rename: it is opened for appending and written in place,
// each write still checked. Any other symbolic link is followed, so the file it names is replaced and the link
// stays.
//
// Usage:
//   if (const WriteResult result = WriteWholeFile(path, text); !result) ... result.failure->error ...
//
//   AtomicFile file(path);                 // the temporary is created here
//   file.Write(line); ...                  // buffered; false once anything failed
//   WriteResult result = file.Commit();    // or let it go: the destructor discards the temporary
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace voltrace::config {

// The step of a write that failed.
enum class WriteStep { kCreate, kWrite, kSync, kClose, kRename };

struct WriteFailure {
  WriteStep step = WriteStep::kWrite;
  int error = 0;  // errno
  std::filesystem::path path;
  // The target existed as a regular file and was left unchanged.
  bool oldFileKept = false;
};

struct [[nodiscard]] WriteResult {
  std::optional<WriteFailure> failure;

  [[nodiscard]] bool Written() const { return !failure.has_value(); }
  explicit operator bool() const { return Written(); }
};

// The system's text for an errno value ("No space left on device").
[[nodiscard]] std::string SystemErrorText(int error);

class AtomicFile {
 public:
  // Bytes gathered before they are handed to the system.
  static constexpr std::size_t kBufferSize = std::size_t{64} << 10;

  explicit AtomicFile(const std::filesystem::path& target);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // False, writing nothing, once any step has failed (the first failure is kept) or after Commit or Discard.
  bool Write(std::string_view bytes);
  bool Write(std::span<const std::uint8_t> bytes);

  // Flushes, syncs, closes and renames the temporary over the target. Any earlier failure is returned as it
  // happened; after a failure the temporary is gone. A second Commit returns the first one's result.
  WriteResult Commit();
  // Removes the temporary; the target is not touched.
  void Discard();

  [[nodiscard]] bool Failed() const { return m_failure.has_value(); }
  [[nodiscard]] const std::optional<WriteFailure>& Failure() const { return m_failure; }
  [[nodiscard]] const std::filesystem::path& Target() const { return m_target; }

 private:
  void Fail(WriteStep step, int error);
  bool FlushBuffer();
  void CloseAndRemove();

  std::filesystem::path m_target;     // as asked, for the messages
  std::filesystem::path m_final;      // the file renamed over: the target with its links followed
  std::filesystem::path m_temporary;  // empty when the target is written in place
  int m_fd = -1;
  bool m_done = false;
  bool m_targetExisted = false;
  std::string m_buffer;
  std::optional<WriteFailure> m_failure;
};

// The whole of `bytes` as the new contents of `path`, through an AtomicFile.
WriteResult WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);
WriteResult WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace voltrace::config
