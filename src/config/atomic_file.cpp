#include "config/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace voltrace::config {

namespace {

constexpr int kNameAttempts = 100;

std::atomic<unsigned> g_temporaryCount{0};

// Beside the target, named after it, the process and a count so that two writers never share one.
std::filesystem::path TemporaryName(const std::filesystem::path& target) {
  std::filesystem::path name = target;
  name += "." + std::to_string(::getpid()) + "-" + std::to_string(g_temporaryCount.fetch_add(1)) + ".tmp";
  return name;
}

bool WriteAll(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// A rename is durable once the folder's entry is on the disk; a folder that cannot be synced (some file
// systems refuse) leaves the rename done all the same.
void SyncFolder(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

AtomicFile::AtomicFile(const std::filesystem::path& target) : m_target(target), m_final(target) {
  std::error_code error;
  // /dev/stdout and its kin name a file the process has open: a rename would take it from under that use.
  const std::string& text = target.native();
  const bool processFile = text.starts_with("/dev/") || text.starts_with("/proc/");
  if (!processFile && std::filesystem::is_symlink(target, error)) {
    const std::filesystem::path resolved = std::filesystem::canonical(target, error);
    if (!error) m_final = resolved;
  }
  struct stat old {};
  const bool exists = ::stat(m_final.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) {
    Fail(WriteStep::kCreate, EISDIR);
    return;
  }
  if (exists && (processFile || !S_ISREG(old.st_mode))) {
    // Appending, so that a file shared with standard output is not cut.
    m_fd = ::open(m_final.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) Fail(WriteStep::kCreate, errno);
    return;
  }
  m_targetExisted = exists;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    m_temporary = TemporaryName(m_final);
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (m_fd >= 0 || errno != EEXIST) break;
  }
  if (m_fd < 0) {
    const int openError = errno;
    m_temporary.clear();
    Fail(WriteStep::kCreate, openError);
    return;
  }
  // The new file keeps the permissions of the one it replaces.
  if (exists) (void)::fchmod(m_fd, old.st_mode & 07777);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_target(std::move(other.m_target)),
      m_final(std::move(other.m_final)),
      m_temporary(std::exchange(other.m_temporary, {})),
      m_fd(std::exchange(other.m_fd, -1)),
      m_done(std::exchange(other.m_done, true)),
      m_targetExisted(other.m_targetExisted),
      m_buffer(std::move(other.m_buffer)),
      m_failure(std::move(other.m_failure)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    m_target = std::move(other.m_target);
    m_final = std::move(other.m_final);
    m_temporary = std::exchange(other.m_temporary, {});
    m_fd = std::exchange(other.m_fd, -1);
    m_done = std::exchange(other.m_done, true);
    m_targetExisted = other.m_targetExisted;
    m_buffer = std::move(other.m_buffer);
    m_failure = std::move(other.m_failure);
  }
  return *this;
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Fail(WriteStep step, int error) {
  if (m_failure) return;
  m_failure = WriteFailure{step, error, m_target, m_targetExisted};
  CloseAndRemove();
}

void AtomicFile::CloseAndRemove() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
  m_temporary.clear();
  m_buffer.clear();
}

bool AtomicFile::FlushBuffer() {
  int error = 0;
  if (!WriteAll(m_fd, m_buffer.data(), m_buffer.size(), error)) {
    Fail(WriteStep::kWrite, error);
    return false;
  }
  m_buffer.clear();
  return true;
}

bool AtomicFile::Write(std::string_view bytes) {
  if (m_failure || m_done) return false;
  if (m_buffer.size() + bytes.size() > kBufferSize) {
    if (!FlushBuffer()) return false;
    if (bytes.size() >= kBufferSize) {
      int error = 0;
      if (!WriteAll(m_fd, bytes.data(), bytes.size(), error)) {
        Fail(WriteStep::kWrite, error);
        return false;
      }
      return true;
    }
  }
  m_buffer.append(bytes);
  return true;
}

bool AtomicFile::Write(std::span<const std::uint8_t> bytes) {
  return Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

WriteResult AtomicFile::Commit() {
  if (m_done || m_failure) {
    m_done = true;
    return WriteResult{m_failure};
  }
  m_done = true;
  if (!FlushBuffer()) return WriteResult{m_failure};
  // A terminal or a pipe cannot be synced; only a regular file must reach the disk.
  if (!m_temporary.empty() && ::fsync(m_fd) != 0) {
    Fail(WriteStep::kSync, errno);
    return WriteResult{m_failure};
  }
  const int fd = std::exchange(m_fd, -1);
  if (::close(fd) != 0 && errno != EINTR) {
    Fail(WriteStep::kClose, errno);
    return WriteResult{m_failure};
  }
  if (m_temporary.empty()) return {};
  if (::rename(m_temporary.c_str(), m_final.c_str()) != 0) {
    Fail(WriteStep::kRename, errno);
    return WriteResult{m_failure};
  }
  m_temporary.clear();
  SyncFolder(m_final);
  return {};
}

void AtomicFile::Discard() {
  m_done = true;
  CloseAndRemove();
}

WriteResult WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  return file.Commit();
}

WriteResult WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  return file.Commit();
}

}  // namespace voltrace::config
