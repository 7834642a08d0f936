#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/automation_socket.h"

namespace voltrace::config {
namespace {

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

}  // namespace
}  // namespace voltrace::config
