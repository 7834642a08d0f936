// Runs a piece of a test as on a full disk: files cannot grow beyond a limit, and SIGXFSZ is ignored, so a write
// past the limit fails with EFBIG instead of ending the process. RunWithFileSizeLimit does it in a forked child;
// ScopedFileSizeLimit in this process (for tests that cannot fork, such as those driving Qt widgets).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

namespace voltrace::testing {

// The child's exit status, which is what `body` returns (0 to 255); -1 when it did not exit normally.
inline int RunWithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit current{};
    ::getrlimit(RLIMIT_FSIZE, &current);
    current.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &current) != 0) ::_exit(254);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t limit) : m_previousSignal(std::signal(SIGXFSZ, SIG_IGN)) {
    rlimit current{};
    m_set = ::getrlimit(RLIMIT_FSIZE, &current) == 0;
    m_previous = current.rlim_cur;
    current.rlim_cur = limit;
    m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &current) == 0;
  }
  ~ScopedFileSizeLimit() {
    rlimit current{};
    if (m_set && ::getrlimit(RLIMIT_FSIZE, &current) == 0) {
      current.rlim_cur = m_previous;
      ::setrlimit(RLIMIT_FSIZE, &current);
    }
    std::signal(SIGXFSZ, m_previousSignal);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  // Whether the limit is in force.
  [[nodiscard]] bool Set() const { return m_set; }

 private:
  void (*m_previousSignal)(int);
  rlim_t m_previous = RLIM_INFINITY;
  bool m_set = false;
};

}  // namespace voltrace::testing
