// Set-up of the device tests: the full registry, a context, a netlist to own lines, and helpers to build a
// line of any type from arguments and to compare every stored field of two lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "circuit/circuit_context.h"
#include "circuit/library_call.h"
#include "circuit/netlist.h"
#include "circuit/object_stream.h"
#include "circuit/subcircuit_call.h"
#include "circuit/subcircuit_definition.h"
#include "config/configuration.h"
#include "devices/register_line_types.h"
#include "devices/signal_generators.h"
#include "devices/transmission_line.h"
#include "support/recording_host.h"

namespace voltrace::devices::test {

using circuit::Component;
using circuit::LineArguments;
using circuit::NetLine;

// Builds lines for a test and checks that two of them hold the same stored data. The registry is
// handed to the context while still empty and is filled in the constructor body, so the line types
// are registered before a test can call Add. Add passes each new line to the netlist and returns a
// reference for the test to work on. A pair of lines then goes to ExpectSameStoredFields, which
// calls itself for the lines inside subcircuit bodies.
struct Fixture {
  Fixture() { RegisterLineTypes(registry); }

  // Creates a line through the registry and appends it to `netlist`.
  NetLine& Add(std::uint16_t type, const LineArguments& arguments) {
    std::unique_ptr<NetLine> line = registry.Create(type, arguments, context, host);
    EXPECT_TRUE(line) << type;
    // The reference is taken before the move, which leaves the pointer null. It stays valid only
    // while the netlist keeps the line.
    NetLine& ref = *line;
    netlist.Insert(std::move(line));
    return ref;
  }

  static std::string Text(NetLine& line, char separator) {
    std::string buffer;
    line.BuildText(buffer, separator, 0);
    return buffer;
  }

  // Declaration order matters here: members are constructed from top to bottom, and the later ones
  // take the earlier ones as arguments. Destruction runs in reverse, so the netlist goes before
  // the context it points to.
  config::Configuration config;
  circuit::TypeKeywordTable keywords{config};
  circuit::LineRegistry registry;
  circuit::CircuitContext context{config, keywords, registry};
  testing::RecordingHost host;
  circuit::Netlist netlist{&context};
};

// Decides which types must offer delay fields. A delayed type missing from this list would skip
// the AsDelayed comparison without any failure.
inline bool IsDelayed(std::uint16_t type) {
  return type == 117 || type == 120 || type == 121 || type == 124 || type == 125;
}

// Every field the record of `expected`'s type stores, compared with `actual`.
inline void ExpectSameStoredFields(const NetLine& expected, const NetLine& actual) {
  const std::uint16_t type = expected.TypeNumber();
  SCOPED_TRACE("type " + std::to_string(type));
  // Checked first because the reference casts further down throw std::bad_cast if the actual line
  // is of another class.
  ASSERT_EQ(actual.TypeNumber(), type);
  EXPECT_EQ(actual.GetName(), expected.GetName());
  EXPECT_EQ(actual.GetKind(), expected.GetKind());
  EXPECT_EQ(actual.GetComment(), expected.GetComment());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(actual.GetReservedString(i), expected.GetReservedString(i));
  ASSERT_EQ(actual.PinCount(), expected.PinCount());
  for (int pin = 1; pin <= circuit::kMaxPins; ++pin) {
    // Pins count from 1, and those beyond the pin count are ignored: with three pins, only 1 to 3
    // are compared.
    if (pin <= expected.PinCount()) {
      EXPECT_EQ(actual.GetPinName(pin), expected.GetPinName(pin)) << "pin " << pin;
      EXPECT_EQ(actual.GetPinAuxLow(pin), expected.GetPinAuxLow(pin)) << "pin " << pin;
      EXPECT_EQ(actual.GetPinAuxHigh(pin), expected.GetPinAuxHigh(pin)) << "pin " << pin;
    }
  }
  // These class checks are separate ifs, not alternatives, so a line that matches several classes
  // passes through each matching block.
  if (const auto* a = dynamic_cast<const Component*>(&expected)) {
    const auto* b = dynamic_cast<const Component*>(&actual);
    ASSERT_NE(b, nullptr);
    // Reals are compared exactly, with no tolerance, so a value rounded on one side only is a
    // failure.
    EXPECT_EQ(b->GetValue(), a->GetValue());
    EXPECT_EQ(b->GetTolerance(), a->GetTolerance());
    EXPECT_EQ(b->GetStoredTemperature(), a->GetStoredTemperature());
    EXPECT_EQ(b->GetTc1(), a->GetTc1());
    EXPECT_EQ(b->GetSweepStart(), a->GetSweepStart());
    EXPECT_EQ(b->GetSweepEnd(), a->GetSweepEnd());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(b->GetReservedReal(i), a->GetReservedReal(i));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->GetReservedWord(i), a->GetReservedWord(i));
    EXPECT_EQ(b->GetModelName(), a->GetModelName());
  }
  if (const auto* a = dynamic_cast<const SignalGenerator*>(&expected)) {
    const auto* b = dynamic_cast<const SignalGenerator*>(&actual);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWaveshape(), a->GetWaveshape());
    EXPECT_EQ(b->GetFrequency(), a->GetFrequency());
    EXPECT_EQ(b->GetDutyFactor(), a->GetDutyFactor());
    EXPECT_EQ(b->GetPhase(), a->GetPhase());
    EXPECT_EQ(b->GetRiseTime(), a->GetRiseTime());
    EXPECT_EQ(b->GetFallTime(), a->GetFallTime());
    EXPECT_EQ(b->GetOffset(), a->GetOffset());
    EXPECT_EQ(b->GetDelay(), a->GetDelay());
    EXPECT_EQ(b->GetModulation(), a->GetModulation());
    EXPECT_EQ(b->GetModParameter(), a->GetModParameter());
    EXPECT_EQ(b->GetModDepth(), a->GetModDepth());
    EXPECT_EQ(b->GetJitter(), a->GetJitter());
    // Not a comparison: the actual generator must hold no waveshape text, whatever the expected
    // one holds.
    EXPECT_FALSE(b->GetWaveshapeText().has_value());
  }
  if (IsDelayed(type)) {
    const circuit::DelayFields* a = expected.AsDelayed();
    const circuit::DelayFields* b = actual.AsDelayed();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetDelay(), a->GetDelay());
    EXPECT_EQ(b->GetJitter(), a->GetJitter());
  }
  if (const auto* a = dynamic_cast<const Line*>(&expected)) {
    EXPECT_EQ(dynamic_cast<const Line&>(actual).GetDelaySetting(), a->GetDelaySetting());
  }
  if (const auto* a = dynamic_cast<const circuit::SubcircuitCall*>(&expected)) {
    const auto& b = dynamic_cast<const circuit::SubcircuitCall&>(actual);
    EXPECT_EQ(b.GetModelName(), a->GetModelName());
    EXPECT_EQ(b.GetStoredTemperature(), a->GetStoredTemperature());
  }
  if (const auto* a = dynamic_cast<const circuit::LibraryCall*>(&expected)) {
    const auto& b = dynamic_cast<const circuit::LibraryCall&>(actual);
    EXPECT_EQ(b.GetModelName(), a->GetModelName());
    EXPECT_EQ(b.GetStoredTemperature(), a->GetStoredTemperature());
    // Unlike the pin loop above, this covers all slots up to kMaxPins, so names beyond the pin
    // count must match too.
    for (int pin = 1; pin <= circuit::kMaxPins; ++pin) EXPECT_EQ(b.GetLibPinName(pin), a->GetLibPinName(pin));
  }
  if (const auto* a = dynamic_cast<const circuit::SubcircuitDefinition*>(&expected)) {
    const auto& b = dynamic_cast<const circuit::SubcircuitDefinition&>(actual);
    for (int pin = 1; pin <= circuit::kMaxPins; ++pin) EXPECT_EQ(b.GetFormalPin(pin), a->GetFormalPin(pin));
    // Either both definitions have a body or neither has, which lets the next test look at one
    // side only.
    ASSERT_EQ(b.GetBody() != nullptr, a->GetBody() != nullptr);
    if (a->GetBody()) {
      ASSERT_EQ(b.GetBody()->Count(), a->GetBody()->Count());
      for (std::size_t i = 0; i < a->GetBody()->Count(); ++i) {
        // Lines are paired by position, so the same lines in another order fail. A fatal mismatch
        // ends only the nested call, and the loop goes on with the next pair.
        ExpectSameStoredFields(*a->GetBody()->LineAt(i), *b.GetBody()->LineAt(i));
      }
    }
  }
}

}  // namespace voltrace::devices::test
