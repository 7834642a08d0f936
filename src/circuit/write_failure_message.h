// How a file that could not be written is reported: the message of the command, then the file, the step that
// failed and the system's reason, and whether the old file is kept.
//
// Usage:
//   if (const config::WriteResult result = config::WriteWholeFile(path, text); !result) {
//     ShowWriteFailure(host, StringId<10>(), *result.failure);
//   }
#pragma once

#include <string>

#include "circuit/host.h"
#include "config/atomic_file.h"

namespace voltrace::circuit {

// "PATH: writing failed (No space left on device). The old file is kept."
[[nodiscard]] std::string WriteFailureText(const config::WriteFailure& failure);

// The text of string `stringNumber`, a line break and WriteFailureText; returns the pressed button.
int ShowWriteFailure(Host& host, int stringNumber, const config::WriteFailure& failure,
                     unsigned flags = box::kOk | box::kIconExclamation);

}  // namespace voltrace::circuit
