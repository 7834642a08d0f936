// The client side of the desktop program's automation socket (docs/automation.md): one conversation over a
// Unix-domain socket, one text line per transaction, each answer read within a time limit.
//
// Usage:
//   RemoteClient client;
//   if (!client.Open(config::AutomationSocketPath(), error)) ...
//   auto answer = client.Transact("CONNECT Simulation");      // "OK"
//   auto data = client.Request("NetList");                    // the item's text, or none
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace voltrace::cli {

class RemoteClient {
 public:
  RemoteClient() = default;
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;
  ~RemoteClient();

  // Connects to the socket; false with `error` set when it cannot.
  [[nodiscard]] bool Open(const std::filesystem::path& socket, std::string& error);
  void Close();

  // Sends `line` and returns the answer, skipping the server's NOTIFY lines; none when the server closed
  // the connection or did not answer within the time limit.
  [[nodiscard]] std::optional<std::string> Transact(std::string_view line);
  // REQUEST: the data of `item`, or none (NODATA or no answer).
  [[nodiscard]] std::optional<std::string> Request(std::string_view item);
  // POKE: `data` sent for `item`; the answer line.
  [[nodiscard]] std::optional<std::string> Poke(std::string_view item, std::string_view data);

  void SetTimeoutMs(int milliseconds) { m_timeoutMs = milliseconds; }

 private:
  [[nodiscard]] bool Send(std::string_view bytes);
  [[nodiscard]] bool Fill();
  [[nodiscard]] std::optional<std::string> ReadLine();
  [[nodiscard]] std::optional<std::string> ReadAnswer();

  int m_fd = -1;
  std::string m_buffer;
  int m_timeoutMs = 30000;
};

}  // namespace voltrace::cli
