#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "circuit/string_table.h"
#include "config/atomic_file.h"

namespace voltrace::cli {

int CheckStandardOutput(int status, std::ostream& err) {
  errno = 0;
  std::cout.flush();
  // The stream's state is sticky: a write cut short early in the run shows here too. The reason is known only
  // when this last flush fails.
  const int error = errno;
  if (std::cout && std::ferror(stdout) == 0) return status;
  err << "voltrace-batch: " << circuit::Text(circuit::StringId<1208>());
  if (error != 0) err << " (" << config::SystemErrorText(error) << ')';
  err << '\n';
  return 2;
}

}  // namespace voltrace::cli
