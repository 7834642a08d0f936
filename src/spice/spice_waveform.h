// SPICE's EXP, SFFM and PWL time functions as the points of an ArbGen waveform file, which ArbGen joins by
// straight lines: PWL's own points, and the smooth functions sampled densely enough that the straight lines
// stay within kSamplingError of the curve (relative to its swing).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace voltrace::spice {

struct TimePoint {
  double time = 0;
  double value = 0;
};

// The largest distance of the straight lines from a sampled curve, relative to its swing.
inline constexpr double kSamplingError = 1e-4;
// A waveform needing more points than this is refused (its file would run to megabytes).
inline constexpr std::size_t kMaxWaveformPoints = 200000;

struct Waveform {
  std::vector<TimePoint> points;  // from time 0 on, times not decreasing
  std::string refusal;            // why there are none
};

// The arguments as SPICE reads them, SPICE's defaults filled from the transient's step and stop time (both 0
// without a .tran). Each starts at time 0 with the function's value there.
[[nodiscard]] Waveform ExpWaveform(const std::vector<double>& arguments, double tstep, double tstop);
[[nodiscard]] Waveform SffmWaveform(const std::vector<double>& arguments, double tstep, double tstop);
[[nodiscard]] Waveform PwlWaveform(const std::vector<double>& arguments);

// The file text: "TIME VALUE" per line, twelve significant digits.
[[nodiscard]] std::string WaveformFileText(const std::vector<TimePoint>& points, double offset);

}  // namespace voltrace::spice
