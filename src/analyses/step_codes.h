// The step codes of the analysis step machines. An analysis's next step is one of them, kNone when nothing is
// left to do; the scheduler that drives the analysis (the desktop window's step scheduler, voltrace-batch's run
// loop) runs steps until it reads kNone.
#pragma once

#include <cstdint>

namespace voltrace::analyses {

enum class StepCode : std::uint16_t {
  kNone = 0,
  MSG_ITERATE = 0x464,             // one iteration of the operating-point solution
  MSG_TRANSIENT_START = 0x465,     // begin the time sweep of a run
  MSG_TIME_STEP = 0x466,           // advance to the next time point
  MSG_RUN_END = 0x467,             // end of a transient run
  MSG_TIME_POINT_DONE = 0x468,     // a time point has converged: sample, store, plot
  MSG_AC_START = 0x46A,            // operating point converged: begin the frequency sweep
  MSG_AC_RUN_END = 0x46B,          // end of a frequency sweep
  MSG_AC_POINT = 0x46C,            // solve one frequency point
  MSG_QUIESCENT_DONE = 0x46D,      // operating point converged: record the node voltages
  MSG_SPOT_DONE = 0x46E,           // operating point converged: solve at the spot frequency
  MSG_FOURIER_SAMPLE = 0x46F,      // resample the data set onto the transform grid
  MSG_FOURIER_SHOW = 0x470,        // build, log and draw the spectrum
  MSG_FOURIER_TRANSFORM = 0x471,   // fast Fourier transform
  MSG_CLOSE_ANALYSIS = 0x472,      // close the window after this step
  MSG_RESUMED = 0x473,             // a paused run has been resumed
  MSG_SWEEP_POINT_DONE = 0x474,    // quiescent sweep: a run's operating point has converged
  MSG_SWEEP_RUN_END = 0x475,       // quiescent sweep: end of a run
};

}  // namespace voltrace::analyses
