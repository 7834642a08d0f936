// The inputs of one analysis phase that the line operations read: StampDC, NewtonUpdate, the transient and the
// AC operations take this one object, so that a new input of a phase is a new field here. The equation
// systems fill it; each operation reads the fields of its own phase and ignores the others.
#pragma once

#include <cstdint>

#include "numeric/extended.h"

namespace voltrace::circuit {

class Host;

struct PhaseContext {
  // Tolerance mode bits (mode::), for the actual values and the jittered delays.
  std::uint16_t modeWord = 0;
  // °C: the temperature the analysis runs at.
  numeric::Extended analysisTemperature = 0;
  // 0..1: the position within a value or tolerance sweep.
  numeric::Extended sweepFraction = 0;
  // Where the operations show their messages; every equation system sets it.
  Host* host = nullptr;
  // NewtonUpdate: the largest change of a junction voltage in one iteration.
  numeric::Extended junctionVoltageLimit = 0;
  // BeginTransient, StampTimeSource: the time step h.
  numeric::Extended step = 0;
  // RescaleStep: the new step over the old one.
  numeric::Extended stepRatio = 0;
  // StampTimeSource: the time point being solved.
  numeric::Extended time = 0;
  // StampACSource, StampReactive: omega in rad/s.
  numeric::Extended angularFrequency = 0;
};

}  // namespace voltrace::circuit
