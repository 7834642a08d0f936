/*
 * Holds a line-based conversation over a Unix stream socket, one request and its answer at a time.
 * Send writes straight to the descriptor; Fill appends received bytes to m_buffer, from which
 * ReadLine cuts lines and Request cuts counted data. Bytes beyond the current answer stay buffered
 * for the next read. Until Open succeeds, sends and reads fail because m_fd is negative.
 */
#include "cli/remote_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voltrace::cli {

namespace {

// Longer answers than this are not lines of the protocol.
constexpr std::size_t kMaxAnswerLine = 4096;
constexpr std::size_t kMaxData = 1 << 20;

}  // namespace

RemoteClient::~RemoteClient() { Close(); }

bool RemoteClient::Open(const std::filesystem::path& socket, std::string& error) {
  Close();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = socket.string();
  // The name needs room for its terminating zero, so one exactly as long as sun_path is refused;
  // the copy below takes size + 1 bytes.
  if (name.empty() || name.size() >= sizeof address.sun_path) {
    error = "no usable socket name: '" + name + "'";
    return false;
  }
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The message is built before Close, because ::close may overwrite errno.
    error = "cannot connect to " + name + ": " + std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

void RemoteClient::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_buffer.clear();
}

bool RemoteClient::Send(std::string_view bytes) {
  while (!bytes.empty() && m_fd >= 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE. A call may take
    // only part of the bytes, so the loop goes on with the rest.
    const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return m_fd >= 0;
}

bool RemoteClient::Fill() {
  if (m_fd < 0) return false;
  pollfd ready{m_fd, POLLIN, 0};
  int polled = 0;
  do {
    polled = ::poll(&ready, 1, m_timeoutMs);
  } while (polled < 0 && errno == EINTR);
  if (polled <= 0) return false;
  char chunk[4096];
  const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
  if (got <= 0) return false;
  m_buffer.append(chunk, static_cast<std::size_t>(got));
  return true;
}

std::optional<std::string> RemoteClient::ReadLine() {
  for (;;) {
    const std::size_t end = m_buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      return line;
    }
    if (m_buffer.size() > kMaxAnswerLine || !Fill()) return std::nullopt;
  }
}

std::optional<std::string> RemoteClient::ReadAnswer() {
  for (;;) {
    auto line = ReadLine();
    if (!line || line->rfind("NOTIFY ", 0) != 0) return line;
  }
}

std::optional<std::string> RemoteClient::Transact(std::string_view line) {
  if (!Send(std::string(line) + "\n")) return std::nullopt;
  return ReadAnswer();
}

std::optional<std::string> RemoteClient::Request(std::string_view item) {
  const auto answer = Transact("REQUEST " + std::string(item));
  if (!answer || answer->rfind("DATA ", 0) != 0) return std::nullopt;
  std::size_t length = 0;
  for (const char c : answer->substr(5)) {
    // Checking the length before multiplying keeps it far from overflow; "37" gives 3, then 37.
    if (c < '0' || c > '9' || length > kMaxData) return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  if (length > kMaxData) return std::nullopt;
  // One byte after the data is awaited and dropped with it, so the next answer starts at the front
  // of the buffer.
  while (m_buffer.size() < length + 1) {
    if (!Fill()) return std::nullopt;
  }
  std::string data = m_buffer.substr(0, length);
  m_buffer.erase(0, length + 1);
  return data;
}

std::optional<std::string> RemoteClient::Poke(std::string_view item, std::string_view data) {
  // The byte count goes ahead of the data, so the data may itself contain newlines.
  if (!Send("POKE " + std::string(item) + " " + std::to_string(data.size()) + "\n") || !Send(data)) {
    return std::nullopt;
  }
  return ReadAnswer();
}

}  // namespace voltrace::cli
