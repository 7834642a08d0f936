// The tolerance, value and temperature sweep settings of a network, and the checks the tolerance dialog makes
// before it accepts them.
//
// Usage:
//   SweepSettings sweep = SweepSettingsOf(network.Settings());
//   sweep.toleranceMode = tolerance_mode::kMonteCarlo | tolerance_mode::kTolerance;  sweep.runCount = 50;
//   if (auto error = ValidateSweepSettings(sweep)) { report error->message; return 1; }
//   ApplySweepSettings(sweep, network.Settings());
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "circuit/network.h"
#include "numeric/extended.h"

namespace voltrace::analyses {

using numeric::Extended;

struct SweepSettings {
  std::uint16_t toleranceMode = 0;  // circuit::tolerance_mode bits
  // Integers as typed; the dialog reads them as 16-bit words only after they pass.
  int runCount = 1;
  Extended startTemp = 0;  // °C
  Extended stopTemp = 0;
  int tempSteps = 1;
};

inline constexpr int kMaxSweepRuns = 500;
inline constexpr int kMaxTemperatureSteps = 500;
inline constexpr Extended kLowestSweepTemperature = -272.9L;
inline constexpr Extended kHighestSweepTemperature = 500;

// The field a refusal is about, in the order the dialog checks them.
enum class SweepField {
  kSweepKind,
  kRunCount,
  kStartTemperature,
  kStopTemperature,
  kTemperatureSteps,
  kFunctions,
};

struct SweepSettingsError {
  SweepField field;
  std::string message;
};

// Checks in the dialog's order: a sweep kind 0..6; for Monte Carlo and the three value-sweep kinds, N from 1
// to 500; with the temperature sweep, the start within [-272.9, 500], the stop within [start, 500], the steps
// from 1 to 500; a kind other than nominal needs at least one of value sweep, tolerance and jitter, and the
// nominal kind takes none of them (the dialog clears them). None when the settings pass.
[[nodiscard]] std::optional<SweepSettingsError> ValidateSweepSettings(const SweepSettings& settings);

[[nodiscard]] SweepSettings SweepSettingsOf(const circuit::NetworkSettings& settings);
// Writes the mode word back, N for the kinds that use it, and the temperature record (Real48-rounded) with
// the temperature sweep on; the caller validates first.
void ApplySweepSettings(const SweepSettings& sweep, circuit::NetworkSettings& settings);

}  // namespace voltrace::analyses
