#include "app/error_handler.h"

#include <cstdio>
#include <cstdlib>

#include "circuit/string_table.h"
#include "platform/test_hooks.h"

namespace voltrace::app {

ErrorHandler::ErrorHandler(circuit::Host& host, std::function<void(int)> exitProgram)
    : m_host(host), m_exitProgram(std::move(exitProgram)) {}

int ErrorHandler::StringNumber(int code) {
  switch (code) {
    case kWindowFailed: return circuit::StringId<186>();
    case kSafetyPoolUsed: return circuit::StringId<183>();
    case kMdiChildFailed: return circuit::StringId<184>();
    case kChildWindowFailed: return circuit::StringId<185>();
    case kMainWindowFailed: return circuit::StringId<187>();
    default: return circuit::StringId<1005>();
  }
}

std::string ErrorHandler::Text(int code) {
  const int number = StringNumber(code);
  const std::string_view text = circuit::Text(number);
  if (number != 1005) return std::string(text);
  const std::size_t at = text.find("%d");
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, at)) + std::to_string(code) + std::string(text.substr(at + 2));
}

bool ErrorHandler::Report(int code) const {
  namespace box = circuit::box;
  if (m_host.MessageBox(StringNumber(code), Text(code), box::kYesNo | box::kIconStop) != box::kPressedNo) return true;
  if (m_exitProgram) {
    m_exitProgram(code);
  } else if (platform::TestHooks* hooks = platform::ActiveTestHooks()) {
    if (hooks->exitProgram) hooks->exitProgram(code);
  } else {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return false;
}

}  // namespace voltrace::app
