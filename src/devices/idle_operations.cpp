#include "devices/idle_operations.h"

#include <typeinfo>

#include "devices/diode.h"
#include "devices/passive.h"
#include "devices/sources.h"

namespace voltrace::devices {

IdleOperations IdleOperationsOf(const circuit::NetLine& line) {
  const std::type_info& type = typeid(line);
  IdleOperations idle;
  if (type == typeid(Resistor) || type == typeid(Conductance)) {
    idle.history = true;
    idle.timeSource = true;
    idle.newtonWhileLinear = true;
    idle.acSource = true;
    idle.reactive = true;
  } else if (type == typeid(Capacitor) || type == typeid(Inductor)) {
    idle.timeSource = true;
    idle.newtonWhileLinear = true;
    idle.acSource = true;
  } else if (type == typeid(Diode)) {
    idle.history = true;
    idle.timeSource = true;
  } else if (type == typeid(CVSource) || type == typeid(CCSource)) {
    idle.history = true;
    idle.timeSource = true;
    idle.newton = true;
  }
  return idle;
}

}  // namespace voltrace::devices
