// voltrace-batch remote: drives a running desktop program through its automation socket. It connects to
// the topic, optionally pokes a netlist text into the editor, sends each command as an execute transaction
// (retrying while the program answers busy), and can print the NetList item at the end, once the program is
// no longer busy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/circuit_commands.h"

namespace voltrace::cli {

struct RemoteRequest {
  // Default: the socket of the service "Voltrace" (config/automation_socket.h).
  std::optional<std::string> socket;
  // A file whose text is poked into the netlist editor first; "-" reads standard input.
  std::optional<std::string> pokeFile;
  std::vector<std::string> commands;
  bool request = false;
  // How long a busy program is waited for, per command.
  double busySeconds = 60;
};

// Exit status: 0 every transaction acknowledged; 1 a command not processed or a bad argument; 2 no server,
// or the conversation refused or broken; 3 still busy after busySeconds.
inline constexpr int kRemoteNotProcessed = 1;
inline constexpr int kRemoteNoConversation = 2;
inline constexpr int kRemoteBusy = 3;

[[nodiscard]] int RunRemote(const RemoteRequest& request, const CommandStreams& io);

}  // namespace voltrace::cli
