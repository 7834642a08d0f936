/*
 * Checks which path is chosen for the automation socket and how a path in the file system is
 * classified. The first test hands AutomationSocketPath a lookup made by Environment, so the
 * variables of the test process play no part. The second fills a temporary folder with a socket, a
 * file, a folder and a link, and asks InspectSocketPath about each.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <map>
#include <string>

#include "config/automation_socket.h"
#include "temp_folder.h"

namespace voltrace::config {
namespace {

// The map is moved into the returned lambda, so the lookup stays valid after the call. An absent
// name gives nullopt, which is distinct from a variable set to an empty text.
EnvironmentLookup Environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(AutomationSocket, PrivateConfigThenRuntimeFolderThenConfigFolder) {
  EXPECT_EQ(AutomationSocketPath("Voltrace", Environment({{"VOLTRACE_CONFIG_DIR", "/tmp/t1"},
                                                          {"XDG_RUNTIME_DIR", "/run/user/5"}})),
            "/tmp/t1/Voltrace.socket");
  EXPECT_EQ(AutomationSocketPath("Voltrace", Environment({{"XDG_RUNTIME_DIR", "/run/user/5"}, {"HOME", "/home/u"}})),
            "/run/user/5/voltrace/Voltrace.socket");
  // A relative runtime folder is not trusted.
  EXPECT_EQ(AutomationSocketPath("Voltrace", Environment({{"XDG_RUNTIME_DIR", "run"}, {"HOME", "/home/u"}})),
            "/home/u/.config/voltrace/Voltrace.socket");
  EXPECT_TRUE(AutomationSocketPath("Voltrace", Environment({})).empty());
}

TEST(AutomationSocket, OnlyASocketCountsAsOne) {
  const test::TempFolder folder;
  const std::filesystem::path socketPath = folder.Path() / "s.socket";
  EXPECT_EQ(InspectSocketPath(socketPath), SocketPathUse::kFree);

  const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(handle, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = socketPath.string();
  // The size must be strictly smaller than the array, because the memcpy below also copies the
  // terminating zero.
  ASSERT_LT(name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  ASSERT_EQ(::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(handle);
  // Closing the handle does not remove the bound name, so the path still counts as a socket with
  // nobody listening.
  EXPECT_EQ(InspectSocketPath(socketPath), SocketPathUse::kSocket);

  const std::filesystem::path file = folder.Path() / "file";
  std::ofstream(file) << "x";
  EXPECT_EQ(InspectSocketPath(file), SocketPathUse::kOther);
  std::filesystem::create_directory(folder.Path() / "folder");
  EXPECT_EQ(InspectSocketPath(folder.Path() / "folder"), SocketPathUse::kOther);
  // A link is judged as a link, even when it points at a socket.
  std::filesystem::create_symlink(socketPath, folder.Path() / "link");
  EXPECT_EQ(InspectSocketPath(folder.Path() / "link"), SocketPathUse::kOther);
}

}  // namespace
}  // namespace voltrace::config
