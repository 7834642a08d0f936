// The bracketed commands an automation client sends as execute transactions, read into what the frame does:
// a menu command to post, a flag to set before posting its toggle, or one of the commands with an argument.
// The command texts are the string-table entries 528 onwards; a text matches a command when it begins with
// it, compared without regard to case; the first match in table order wins and the rest of the text is
// ignored except where an argument is read.
//
// Usage:
//   AutomationCommand command = ParseAutomationCommand(received);
//   if (command.kind == AutomationCommand::Kind::kNotProcessed) answer "not processed";
//   if (command.flag) options.Set(*command.flag, command.flagValue);
//   if (command.post) post command.post after answering;
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "circuit/network.h"

namespace voltrace::analyses {

class Workspace;

// The most bytes of an execute transaction's data that are read.
inline constexpr std::size_t kAutomationExecuteLimit = 160;

struct AutomationCommand {
  enum class Kind {
    kNotProcessed,   // empty, or no command matches, or a bad argument
    kPost,           // post `post` (after `flag` or `traceLabelMode` is applied when present)
    kSetExtendible,  // the network's extendible flag := flagValue; nothing posted
    kWait,
    kLoad,           // `argument`: a network file name to complete and load
    kImport,         // `argument`: a text file to import into the editor
    kImportFourier,  // `argument`: a Fourier data file
    kHelp,           // `helpContext`: the topic to show
    kCloseHelp,
    kNew,
  };
  Kind kind = Kind::kNotProcessed;
  int post = 0;
  std::optional<circuit::NetworkOption> flag;
  bool flagValue = false;
  std::optional<std::int16_t> traceLabelMode;
  std::string argument;
  int helpContext = 0;
};

// Reads `data` (cut at its first zero byte and at kAutomationExecuteLimit bytes).
[[nodiscard]] AutomationCommand ParseAutomationCommand(std::string_view data);

// The file-name argument of Load and ImportFFT: the text between the first "(" and the last ")"; when it
// holds two or more double quotes, the text between the first and the last of them. None when there is no
// ")" after the "(" or the argument is empty.
[[nodiscard]] std::optional<std::string> AutomationFileArgument(std::string_view text);

// The data of the item "NetList": the editor text, then the network's frequency, time and probe lines with ","
// as separator. A text whose last line has no line end gets one, so the settings lines stay lines of their own.
[[nodiscard]] std::string NetListItemData(const Workspace& workspace);

}  // namespace voltrace::analyses
