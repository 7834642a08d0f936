#include "devices/switches.h"

#include "circuit/circuit_context.h"

namespace voltrace::devices {

bool Switch::CompleteSetUp(const circuit::CircuitContext& context) {
  m_onConductance = context.configuration.numbers.Batcond();
  m_offConductance = context.configuration.numbers.GSurface();
  m_halfWidth = 0;
  return true;
}

}  // namespace voltrace::devices
