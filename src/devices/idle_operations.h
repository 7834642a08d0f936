// Which operations of a line at each time or frequency point do nothing, so that the equation systems can leave
// the call out. Every call passes Extended values through memory, and a ladder of a thousand sections makes
// thousands of them per point; leaving out what does nothing changes no result.
//
// Only lines whose class is exactly one of the simple elements are classified; every other line (a subclass
// among them) is called for everything.
#pragma once

#include "circuit/component.h"
#include "circuit/net_line.h"

namespace voltrace::devices {

struct IdleOperations {
  bool history = false;     // AdvanceHistory does nothing
  bool timeSource = false;  // StampTimeSource does nothing
  bool newton = false;      // NewtonUpdate does nothing
  // NewtonUpdate does nothing while GetPolyCount() is not positive: the element's law is linear and stamped.
  bool newtonWhileLinear = false;
  bool acSource = false;  // StampACSource does nothing at a frequency point
  bool reactive = false;  // StampReactive does nothing at a frequency point
};

[[nodiscard]] IdleOperations IdleOperationsOf(const circuit::NetLine& line);

// Whether NewtonUpdate of `line`, classified as `idle`, does nothing now. newtonWhileLinear is set for
// component classes only, so the count is read without a virtual call.
[[nodiscard]] inline bool NewtonIdle(const IdleOperations& idle, const circuit::NetLine& line) {
  return idle.newton ||
         (idle.newtonWhileLinear && static_cast<const circuit::Component&>(line).GetPolyCount() <= 0);
}

}  // namespace voltrace::devices
