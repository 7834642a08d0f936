// Bytes read as an automation client's execute transaction, as the file argument of one, and, cut at zero
// bytes into arguments, as the command line the desktop program starts with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/automation_command.h"
#include "analyses/automation_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)voltrace::analyses::ParseAutomationCommand(text);
  (void)voltrace::analyses::AutomationFileArgument(text);

  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    arguments.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  (void)voltrace::analyses::ParseStartCommandLine(arguments);
  return 0;
}
