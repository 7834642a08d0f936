// What an equation system sees of its analysis: the step machine whose next step it may set (the operating-point
// iteration chooses between another iteration and the analysis' completion step; the transient system moves
// on to the next time step).
#pragma once

#include "analyses/step_codes.h"

namespace voltrace::analyses {

class StepTarget {
 public:
  virtual ~StepTarget() = default;

  virtual void SetNextStep(StepCode step) = 0;
  [[nodiscard]] virtual StepCode NextStep() const = 0;
};

}  // namespace voltrace::analyses
