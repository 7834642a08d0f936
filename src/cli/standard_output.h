// The last word on standard output: the results went there, so a write to it that failed (a full disk, a
// closed pipe, /dev/full) is a failed run, not a success.
#pragma once

#include <ostream>

namespace voltrace::cli {

// Flushes std::cout. When that or any earlier write to it failed, says so on `err` and returns 2; otherwise
// returns `status`.
[[nodiscard]] int CheckStandardOutput(int status, std::ostream& err);

}  // namespace voltrace::cli
