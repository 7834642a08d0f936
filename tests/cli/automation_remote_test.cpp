// voltrace-batch remote against a scripted server on a socket of its own: the transactions it sends, its
// retries while busy, and its exit status.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/remote_command.h"

namespace voltrace::cli {
namespace {

// Accepts one client and answers each line it reads with `answer(line)`, keeping the lines.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<std::string(const std::string&)> answer) : m_answer(std::move(answer)) {
    m_path = std::filesystem::temp_directory_path() / ("voltrace_remote_" + std::to_string(getpid()) + ".socket");
    std::filesystem::remove(m_path);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_listener, 1), 0);
    m_thread = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    m_thread.join();
    ::close(m_listener);
    std::filesystem::remove(m_path);
  }
  [[nodiscard]] std::string Path() const { return m_path.string(); }
  // The lines received; read after RunRemote returned.
  [[nodiscard]] const std::vector<std::string>& Lines() const { return m_lines; }

 private:
  void Serve() {
    const int client = ::accept(m_listener, nullptr, nullptr);
    if (client < 0) return;
    std::string buffer;
    char chunk[256];
    for (;;) {
      const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(got));
      std::size_t end = 0;
      while ((end = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        m_lines.push_back(line);
        const std::string reply = m_answer(line) + "\n";
        static_cast<void>(::send(client, reply.data(), reply.size(), MSG_NOSIGNAL));
      }
    }
    ::close(client);
  }

  std::function<std::string(const std::string&)> m_answer;
  std::filesystem::path m_path;
  int m_listener = -1;
  std::thread m_thread;
  std::vector<std::string> m_lines;
};

TEST(AutomationRemote, RetriesWhileBusyThenPrintsTheNetList) {
  int busy = 2;
  ScriptedServer server([&busy](const std::string& line) -> std::string {
    if (line == "CONNECT Simulation" || line == "DISCONNECT") return "OK";
    if (line == "EXECUTE [DCQuiescent]") return busy-- > 0 ? "BUSY" : "ACK";
    if (line == "EXECUTE [Wait]") return "NOTIFY NetList\nACK";
    if (line == "REQUEST NetList") return "DATA 10\nRem\tx\r\n.F\r";
    return "NACK";
  });
  RemoteRequest request;
  request.socket = server.Path();
  request.commands = {"[DCQuiescent]"};
  request.request = true;
  std::ostringstream out, err;
  EXPECT_EQ(RunRemote(request, {out, err}), 0) << err.str();
  EXPECT_EQ(out.str(), "Rem\tx\r\n.F\r");
  const std::vector<std::string> expected{"CONNECT Simulation",    "EXECUTE [DCQuiescent]", "EXECUTE [DCQuiescent]",
                                          "EXECUTE [DCQuiescent]", "EXECUTE [Wait]",        "REQUEST NetList",
                                          "DISCONNECT"};
  EXPECT_EQ(server.Lines(), expected);
}

struct StatusCase {
  const char* connectAnswer;
  const char* executeAnswer;
  int status;
};

TEST(AutomationRemote, ExitStatusSaysWhatWentWrong) {
  const StatusCase cases[] = {
      {"REFUSED", "ACK", kRemoteNoConversation},
      {"OK", "NACK", kRemoteNotProcessed},
      {"OK", "BUSY", kRemoteBusy},
      {"OK", "ACK", 0},
  };
  for (const StatusCase& c : cases) {
    ScriptedServer server([&c](const std::string& line) -> std::string {
      if (line.rfind("CONNECT ", 0) == 0) return c.connectAnswer;
      if (line.rfind("EXECUTE ", 0) == 0) return c.executeAnswer;
      return "OK";
    });
    RemoteRequest request;
    request.socket = server.Path();
    request.commands = {"[Tile]"};
    request.busySeconds = 0.3;
    std::ostringstream out, err;
    EXPECT_EQ(RunRemote(request, {out, err}), c.status) << c.connectAnswer << " " << c.executeAnswer << err.str();
  }
  // Nothing listening.
  RemoteRequest request;
  request.socket = (std::filesystem::temp_directory_path() / "voltrace_remote_nobody.socket").string();
  std::ostringstream out, err;
  EXPECT_EQ(RunRemote(request, {out, err}), kRemoteNoConversation);
  EXPECT_NE(err.str().find("cannot connect"), std::string::npos);
}

}  // namespace
}  // namespace voltrace::cli
