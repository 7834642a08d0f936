// The phase inputs of an operating point for the tests that stamp lines one by one.
#pragma once

#include <cstdint>

#include "circuit/host.h"
#include "circuit/phase_context.h"
#include "numeric/extended.h"

namespace voltrace::testing {

inline circuit::PhaseContext DcPhase(std::uint16_t modeWord, numeric::Extended analysisTemperature,
                                     numeric::Extended sweepFraction, circuit::Host& host) {
  return {.modeWord = modeWord, .analysisTemperature = analysisTemperature, .sweepFraction = sweepFraction,
          .host = &host};
}

}  // namespace voltrace::testing
