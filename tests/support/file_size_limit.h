// Runs a piece of a test as on a full disk: in a forked child whose files cannot grow beyond a limit. SIGXFSZ
// is ignored there, so a write past the limit fails with EFBIG instead of ending the process.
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

}  // namespace voltrace::testing
