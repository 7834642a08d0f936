// The application's error handler for windows that could not be made: a box with the error icon, Yes and No
// and the application's name as caption, whose text names the failure by its code; Yes goes on, No ends the
// program at once with the code as exit status. The box goes through the host, so a frame's busy count is
// raised around it.
//
// Usage:
//   ErrorHandler handler(frame->Host());
//   if (!window) { handler.Report(kMdiChildFailed); return; }
#pragma once

#include <functional>
#include <string>

#include "circuit/host.h"

namespace voltrace::app {

// The codes of the window machinery's failures.
inline constexpr int kWindowFailed = -1;
inline constexpr int kSafetyPoolUsed = -2;
inline constexpr int kMdiChildFailed = -3;
inline constexpr int kChildWindowFailed = -4;
inline constexpr int kMainWindowFailed = -5;

class ErrorHandler {
 public:
  // `exitProgram` ends the program with its argument; by default the test hooks' stand-in when
  // hooks are installed (none: the program goes on), else the process ends at once.
  explicit ErrorHandler(circuit::Host& host, std::function<void(int)> exitProgram = {});

  // The box's string number and its text for `code` ("Error code = <code>. Continue?" for codes without
  // their own text).
  [[nodiscard]] static int StringNumber(int code);
  [[nodiscard]] static std::string Text(int code);

  // Shows the box; true when the user goes on. No ends the program (when the stand-in returns, false).
  bool Report(int code) const;

 private:
  circuit::Host& m_host;
  std::function<void(int)> m_exitProgram;
};

}  // namespace voltrace::app
