// A folder of its own for the running test, named after the test and the process so that tests in parallel
// processes do not meet (nor the same test run from two checkouts at once), emptied on creation and removed
// with the object.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace voltrace::testing {

class TestFolder {
 public:
  explicit TestFolder(std::string_view prefix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = std::filesystem::path(::testing::TempDir()) /
             (std::string(prefix) + "_" + info->test_suite_name() + "_" + info->name() + "_" +
              std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
    std::filesystem::create_directories(m_path);
  }
  ~TestFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

  // Writes the bytes of text as the file `name` in the folder.
  std::filesystem::path Write(std::string_view name, std::string_view text) const {
    const std::filesystem::path path = m_path / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace voltrace::testing
