// Text read as a Fourier data import file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analyses/fourier_data_set.h"

// Parses arbitrary bytes as text and aborts if the result exceeds kFourierPointLimit points, which
// libFuzzer reports as a crash together with the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const voltrace::analyses::FourierDataSet set = voltrace::analyses::ParseFourierData(text, "fuzzed.txt");
  if (set.points.size() > voltrace::analyses::kFourierPointLimit) std::abort();
  return 0;
}
