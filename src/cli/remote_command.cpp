/*
 * Runs one scripted conversation with the desktop program and turns its outcome into an exit
 * status. The poke file is read and the commands are checked before the socket is opened, so an
 * unreadable file or a multi-line command fails without touching the program. Then come the poke,
 * the commands in order and the optional item read. The first failure ends the sequence, and the
 * client's destructor closes the socket.
 */
#include "cli/remote_command.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "circuit/string_table.h"
#include "cli/remote_client.h"
#include "config/automation_socket.h"

namespace voltrace::cli {

namespace {

constexpr int kTopicString = 1080;
constexpr int kItemString = 1081;
constexpr auto kBusyRetry = std::chrono::milliseconds(100);

// Sends `command` until it is answered other than BUSY or `seconds` have passed; the last answer.
std::optional<std::string> ExecuteRetryingBusy(RemoteClient& client, const std::string& command, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    auto answer = client.Transact("EXECUTE " + command);
    // The deadline is checked after the answer, so the command is sent at least once even with
    // zero seconds. A returned "BUSY" means that time ran out.
    if (!answer || *answer != "BUSY" || std::chrono::steady_clock::now() >= deadline) return answer;
    std::this_thread::sleep_for(kBusyRetry);
  }
}

int Fail(const CommandStreams& io, int status, const std::string& message) {
  io.err << "voltrace-batch remote: " << message << "\n";
  return status;
}

}  // namespace

int RunRemote(const RemoteRequest& request, const CommandStreams& io) {
  const std::string item(circuit::Text(kItemString));
  // Stays unset without a poke file. An empty file gives an empty string, which is still poked.
  std::optional<std::string> poked;
  if (request.pokeFile) {
    std::ostringstream text;
    if (*request.pokeFile == "-") {
      text << std::cin.rdbuf();
    } else {
      std::ifstream in(*request.pokeFile, std::ios::binary);
      if (!in) return Fail(io, kRemoteNotProcessed, "cannot read " + *request.pokeFile);
      text << in.rdbuf();
    }
    poked = text.str();
  }
  for (const std::string& command : request.commands) {
    // A newline inside a command would end its EXECUTE line early, and the rest would go out as a
    // line of its own.
    if (command.find('\n') != std::string::npos) {
      return Fail(io, kRemoteNotProcessed, "a command is one line: " + command);
    }
  }

  RemoteClient client;
  std::string error;
  const std::filesystem::path socket =
      request.socket ? std::filesystem::path(*request.socket) : config::AutomationSocketPath();
  if (!client.Open(socket, error)) return Fail(io, kRemoteNoConversation, error);
  const auto connected = client.Transact("CONNECT " + std::string(circuit::Text(kTopicString)));
  if (!connected || *connected != "OK") {
    return Fail(io, kRemoteNoConversation, "the program refused the conversation (another client is connected?)");
  }
  if (poked) {
    const auto answer = client.Poke(item, *poked);
    if (!answer) return Fail(io, kRemoteNoConversation, "the conversation ended during the poke");
    if (*answer != "ACK") return Fail(io, kRemoteNotProcessed, "the netlist text was not taken");
  }
  for (const std::string& command : request.commands) {
    const auto answer = ExecuteRetryingBusy(client, command, request.busySeconds);
    if (!answer) return Fail(io, kRemoteNoConversation, "the conversation ended at " + command);
    if (*answer == "BUSY") return Fail(io, kRemoteBusy, "still busy: " + command);
    if (*answer != "ACK") return Fail(io, kRemoteNotProcessed, "not processed: " + command);
  }
  if (request.request) {
    // The item is requested only after [Wait] is acknowledged; any other final answer is reported
    // as busy.
    const auto idle = ExecuteRetryingBusy(client, "[Wait]", request.busySeconds);
    if (!idle) return Fail(io, kRemoteNoConversation, "the conversation ended while waiting");
    if (*idle != "ACK") return Fail(io, kRemoteBusy, "still busy");
    const auto data = client.Request(item);
    if (!data) return Fail(io, kRemoteNotProcessed, "no NetList data (the netlist does not compile?)");
    io.out << *data;
  }
  // The work is done by now, so a failed goodbye does not change the exit status.
  static_cast<void>(client.Transact("DISCONNECT"));
  return 0;
}

}  // namespace voltrace::cli
