/*
 * Fills a line registry with an entry for each device type, made of a descriptor, a loader and a
 * creator. A descriptor starts from the defaults of LineDescriptor::For, is altered by chained
 * Describe setters and passes through Add, which pairs it with the load and create functions
 * instantiated for the device class. No state is kept here between calls; the registry receives
 * everything. The circuit types go in first, then the devices in the order of the calls.
 */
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

namespace lf = circuit::line_field;
using circuit::LineDescriptor;

using circuit::Extended;

// The lower bound for the types whose value takes either sign.
constexpr Extended kAnySign = -circuit::kLargestValue;

// A line type's facts, built up from the plain two-pin component's.
class Describe {
 public:
  explicit Describe(std::uint16_t type) : m_descriptor(LineDescriptor::For(type)) {}

  Describe& Pins(int pins) {
    m_descriptor.pins = pins;
    return *this;
  }
  // The bare word after the last pin names a model.
  Describe& ModelAfterPins() {
    m_descriptor.afterPins = circuit::AfterPins::kModelName;
    return *this;
  }
  Describe& Minimum(Extended minimum) {
    m_descriptor.minimumValue = minimum;
    return *this;
  }
  Describe& NeedsValue() {
    m_descriptor.needsValue = true;
    return *this;
  }
  // Replaces the whole field set, so it has to come before AlsoTakes in a chain; placed after it,
  // this call would drop the bits AlsoTakes added.
  Describe& Fields(std::uint32_t fields) {
    m_descriptor.fields = fields;
    return *this;
  }
  // Adds to the set already present, which is how Delayed gains delay and jitter without losing
  // the default fields.
  Describe& AlsoTakes(std::uint32_t fields) {
    m_descriptor.fields |= fields;
    return *this;
  }
  Describe& Checked(std::optional<circuit::LineProblem> (*check)(const circuit::LineArguments&)) {
    m_descriptor.check = check;
    return *this;
  }
  Describe& NotProbeable() {
    m_descriptor.probeable = false;
    return *this;
  }
  Describe& Palette(int group, int order) {
    m_descriptor.paletteGroup = group;
    m_descriptor.paletteOrder = order;
    return *this;
  }
  // A controlled source or switch: four pins and a value of either sign.
  Describe& Controlled() { return Pins(4).Minimum(kAnySign); }
  // A controlled source or switch that acts after a delay with jitter.
  Describe& Delayed() { return Controlled().AlsoTakes(lf::kDelay | lf::kJitter); }
  // A transistor: three pins, then the name of its model; no temperature coefficient.
  Describe& Transistor() { return Pins(3).ModelAfterPins().Fields(lf::kComponent & ~lf::kTc); }
  Describe& NotSimulatedYet() {
    m_descriptor.simulated = false;
    return *this;
  }

  // Lets a finished chain be passed straight to Add. The reference points into the temporary
  // Describe, which lives until the end of the full expression, so a reference kept beyond that
  // statement would dangle.
  operator const LineDescriptor&() const { return m_descriptor; }  // NOLINT(google-explicit-constructor)

 private:
  LineDescriptor m_descriptor;
};

// T selects only the load and create functions, while the type number comes from the descriptor.
// The compiler does not compare the two, so a call must name a matching class and line type.
template <class T>
void Add(circuit::LineRegistry& registry, const LineDescriptor& descriptor) {
  registry.Register(descriptor, circuit::LoadLine<T>, circuit::CreateLine<T>);
}

}  // namespace

void RegisterLineTypes(circuit::LineRegistry& registry) {
  namespace lt = circuit::line_type;
  circuit::RegisterCircuitTypes(registry);
  Add<Resistor>(registry, Describe(lt::kResistor).NeedsValue().Palette(2, 1));
  Add<Conductance>(registry, Describe(lt::kConductance).Minimum(0).Palette(2, 2));
  Add<CVSource>(registry, Describe(lt::kCVSource).Minimum(kAnySign).Palette(1, 1));
  Add<CCSource>(registry, Describe(lt::kCCSource).Minimum(kAnySign).Palette(1, 2));
  Add<Capacitor>(registry, Describe(lt::kCapacitor).Minimum(0).Palette(2, 3));
  Add<Inductor>(registry, Describe(lt::kInductor).NeedsValue().Palette(2, 4));
  Add<Zener>(registry, Describe(lt::kZener).Palette(5, 2));
  Add<Diode>(registry, Describe(lt::kDiode).Minimum(0).Palette(5, 1));
  Add<VCCS>(registry, Describe(lt::kVCCS).Controlled());
  Add<Switch>(registry, Describe(lt::kSwitch).Controlled());
  Add<SquareLaw>(registry, Describe(lt::kSquareLaw).Palette(7, 4));
  Add<ArbGen>(registry, Describe(lt::kArbGen).Minimum(kAnySign).AlsoTakes(lf::kKind).Palette(3, 3));
  Add<VGen>(registry, Describe(lt::kVGen).Minimum(kAnySign).AlsoTakes(lf::kGenerator).Palette(3, 1));
  Add<IGen>(registry, Describe(lt::kIGen).Minimum(kAnySign).AlsoTakes(lf::kGenerator).Palette(3, 2));
  Add<VCVS>(registry, Describe(lt::kVCVS).Controlled());
  Add<DelVCVS>(registry, Describe(lt::kDelVCVS).Delayed().Palette(4, 2));
  Add<CCCS>(registry, Describe(lt::kCCCS).Controlled());
  Add<CCVS>(registry, Describe(lt::kCCVS).Controlled());
  Add<DelVCCS>(registry, Describe(lt::kDelVCCS).Delayed().Palette(4, 1));
  Add<DelSwitch>(registry, Describe(lt::kDelSwitch).Delayed().Palette(7, 3));
  // Delayed does not fit here: this type takes a delay but no jitter, and it keeps the default
  // minimum value.
  Add<Line>(registry, Describe(lt::kLine).Pins(4).NeedsValue().AlsoTakes(lf::kDelay).Palette(7, 2));
  // Fields discards the default field set, leaving only the kind, the model name and the model
  // definition, since this line has no pins.
  Add<ModelLine>(registry, Describe(lt::kModel)
                               .Pins(0)
                               .Fields(lf::kKind | lf::kModelName | lf::kModelDefinition)
                               .Checked(&CheckModelLine)
                               .NotProbeable()
                               .Palette(6, 2));
  Add<DelCCCS>(registry, Describe(lt::kDelCCCS).Delayed().Palette(4, 3));
  Add<DelCCVS>(registry, Describe(lt::kDelCCVS).Delayed().Palette(4, 4));
  Add<BJT>(registry, Describe(lt::kBJT).Transistor().Palette(7, 5));
  // Takes a model name as the transistors do, but keeps the default two pins and the default field
  // set.
  Add<SpDiode>(registry, Describe(lt::kSpDiode).ModelAfterPins().Minimum(0).Palette(5, 3));
  Add<JFET>(registry, Describe(lt::kJFET).Transistor().Palette(7, 6));
}

}  // namespace voltrace::devices
