#include "devices/register_line_types.h"

#include "circuit/line_factories.h"
#include "circuit/line_registry.h"
#include "devices/arbitrary_generator.h"
#include "devices/bjt.h"
#include "devices/diode.h"
#include "devices/jfet.h"
#include "devices/model_line.h"
#include "devices/passive.h"
#include "devices/signal_generators.h"
#include "devices/sources.h"
#include "devices/delayed_sources.h"
#include "devices/switches.h"
#include "devices/transmission_line.h"

namespace voltrace::devices {

namespace {

template <class T>
void Add(circuit::LineRegistry& registry) {
  registry.Register(T().TypeNumber(), circuit::LoadLine<T>, circuit::CreateLine<T>);
}

}  // namespace

void RegisterLineTypes(circuit::LineRegistry& registry) {
  circuit::RegisterCircuitTypes(registry);
  Add<Resistor>(registry);
  Add<Conductance>(registry);
  Add<CVSource>(registry);
  Add<CCSource>(registry);
  Add<Capacitor>(registry);
  Add<Inductor>(registry);
  Add<Zener>(registry);
  Add<Diode>(registry);
  Add<VCCS>(registry);
  Add<Switch>(registry);
  Add<SquareLaw>(registry);
  Add<ArbGen>(registry);
  Add<VGen>(registry);
  Add<IGen>(registry);
  Add<VCVS>(registry);
  Add<DelVCVS>(registry);
  Add<CCCS>(registry);
  Add<CCVS>(registry);
  Add<DelVCCS>(registry);
  Add<DelSwitch>(registry);
  Add<Line>(registry);
  Add<ModelLine>(registry);
  Add<DelCCCS>(registry);
  Add<DelCCVS>(registry);
  Add<BJT>(registry);
  Add<SpDiode>(registry);
  Add<JFET>(registry);
}

}  // namespace voltrace::devices
