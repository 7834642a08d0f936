// What the fuzz targets share: a host that answers every box with OK and shows nothing, and a scratch folder
// of the process's own for the readers that take a file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "circuit/host.h"

namespace voltrace::fuzz {

class SilentHost final : public circuit::Host {
 public:
  int MessageBox(int, std::string_view, unsigned) override { return circuit::box::kPressedOk; }
  void TimedNotice(int, std::string_view, int) override {}
  void Beep() override {}
};

// Made once per process and left behind on exit (libFuzzer ends with _exit), in the system's temporary folder.
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "voltrace-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

inline void WriteBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) std::abort();
}

}  // namespace voltrace::fuzz
