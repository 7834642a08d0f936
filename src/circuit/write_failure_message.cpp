#include "circuit/write_failure_message.h"

#include "circuit/string_table.h"

namespace voltrace::circuit {

namespace {

int StepString(config::WriteStep step) {
  switch (step) {
    case config::WriteStep::kCreate: return StringId<1200>();
    case config::WriteStep::kWrite: return StringId<1201>();
    case config::WriteStep::kSync: return StringId<1202>();
    case config::WriteStep::kClose: return StringId<1203>();
    case config::WriteStep::kRename: return StringId<1204>();
  }
  return StringId<1201>();
}

}  // namespace

std::string WriteFailureText(const config::WriteFailure& failure) {
  std::string text = failure.path.string() + ": " + std::string(Text(StepString(failure.step))) + " (" +
                     config::SystemErrorText(failure.error) + ").";
  if (failure.oldFileKept) text += " " + std::string(Text(StringId<1205>()));
  return text;
}

int ShowWriteFailure(Host& host, int stringNumber, const config::WriteFailure& failure, unsigned flags) {
  const std::string text = std::string(Text(stringNumber)) + "\r\n" + WriteFailureText(failure);
  return host.MessageBox(stringNumber, text, flags);
}

}  // namespace voltrace::circuit
