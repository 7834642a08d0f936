#include "analyses/sweep_settings.h"

#include "numeric/real48.h"

namespace voltrace::analyses {

namespace {

namespace tm = circuit::tolerance_mode;

constexpr std::uint16_t kFunctionBits = tm::kValueSweep | tm::kTolerance | tm::kJitter;

SweepSettingsError Refuse(SweepField field, std::string message) { return {field, std::move(message)}; }

}  // namespace

std::optional<SweepSettingsError> ValidateSweepSettings(const SweepSettings& settings) {
  const std::uint16_t kind = tm::SweepKind(settings.toleranceMode);
  if (kind > tm::kAntiLogarithmic) {
    return Refuse(SweepField::kSweepKind, "the sweep kind must be nominal, maximum, minimum, Monte Carlo, linear, "
                                          "logarithmic or anti-logarithmic");
  }
  if (kind >= tm::kMonteCarlo && (settings.runCount < 1 || settings.runCount > kMaxSweepRuns)) {
    return Refuse(SweepField::kRunCount, "the number of runs must be an integer from 1 to 500");
  }
  if ((settings.toleranceMode & tm::kTemperatureSweep) != 0) {
    if (!(settings.startTemp >= kLowestSweepTemperature && settings.startTemp <= kHighestSweepTemperature)) {
      return Refuse(SweepField::kStartTemperature, "the start temperature must lie within -272.9 and 500 degrees");
    }
    if (!(settings.stopTemp >= settings.startTemp && settings.stopTemp <= kHighestSweepTemperature)) {
      return Refuse(SweepField::kStopTemperature,
                    "the stop temperature must lie within the start temperature and 500 degrees");
    }
    if (settings.tempSteps < 1 || settings.tempSteps > kMaxTemperatureSteps) {
      return Refuse(SweepField::kTemperatureSteps, "the number of temperature steps must be an integer from 1 to 500");
    }
  }
  const bool anyFunction = (settings.toleranceMode & kFunctionBits) != 0;
  if (kind != tm::kNominal && !anyFunction) {
    return Refuse(SweepField::kFunctions,
                  "a sweep other than nominal needs value sweep, tolerance or jitter (or several of them)");
  }
  if (kind == tm::kNominal && anyFunction) {
    return Refuse(SweepField::kFunctions, "the nominal sweep takes no value sweep, tolerance or jitter");
  }
  return std::nullopt;
}

SweepSettings SweepSettingsOf(const circuit::NetworkSettings& settings) {
  return {settings.toleranceMode, settings.runCount, settings.startTemp, settings.stopTemp, settings.tempSteps};
}

void ApplySweepSettings(const SweepSettings& sweep, circuit::NetworkSettings& settings) {
  settings.toleranceMode = sweep.toleranceMode;
  // Fields the dialog leaves disabled keep what they held.
  if (tm::SweepKind(sweep.toleranceMode) >= tm::kMonteCarlo) {
    settings.runCount = static_cast<std::uint16_t>(sweep.runCount);
  }
  if ((sweep.toleranceMode & tm::kTemperatureSweep) != 0) {
    settings.startTemp = numeric::ClampTo48(sweep.startTemp);
    settings.stopTemp = numeric::ClampTo48(sweep.stopTemp);
    settings.tempSteps = static_cast<std::uint16_t>(sweep.tempSteps);
  }
}

}  // namespace voltrace::analyses
