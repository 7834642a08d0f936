// Shared set-up of the circuit tests: a context with the circuit-level types and three stand-in component
// classes (two-pin type 100, four-pin type 108, the pinless ".Model" 123), plus byte-fixture helpers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "circuit/circuit_context.h"
#include "circuit/component.h"
#include "circuit/line_factories.h"
#include "circuit/netlist.h"
#include "circuit/object_stream.h"
#include "config/configuration.h"
#include "support/recording_host.h"

namespace voltrace::circuit::test {

class TwoPin : public Component {
 public:
  TwoPin() = default;
  explicit TwoPin(const LineArguments& arguments) : Component(arguments) {}
  // Has to equal the number under which Fixture registers the class, since the two are written
  // separately.
  [[nodiscard]] std::uint16_t TypeNumber() const override { return 100; }
};

class FourPin : public Component {
 public:
  FourPin() = default;
  explicit FourPin(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return 108; }
  [[nodiscard]] int PinCount() const override { return 4; }
};

class Model : public Component {
 public:
  Model() = default;
  explicit Model(const LineArguments& arguments) : Component(arguments) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return 123; }
  [[nodiscard]] int PinCount() const override { return 0; }
};

// Tests build lines with Create and check their stored form with RoundTrip; both work on the same
// registry, context and recording host.
struct Fixture {
  Fixture() {
    // The members are already constructed when this body runs, so the registry is filled only
    // after the context was given it.
    RegisterCircuitTypes(registry);
    registry.Register(100, LoadLine<TwoPin>, CreateLine<TwoPin>);
    registry.Register(108, LoadLine<FourPin>, CreateLine<FourPin>);
    registry.Register(123, LoadLine<Model>, CreateLine<Model>);
  }

  // Goes through the factory registered for `type` rather than a constructor, so the number must
  // be registered first.
  std::unique_ptr<NetLine> Create(std::uint16_t type, const LineArguments& arguments) {
    return registry.Create(type, arguments, context, host);
  }

  // Writes `object` and reads it back as T through a fresh stream.
  template <class T>
  std::unique_ptr<T> RoundTrip(Streamable& object) {
    ObjectStream out(&context);
    out.WriteObject(object);
    // EXPECT rather than ASSERT because the function returns a value: a failed check is recorded
    // and the code runs on, so callers should test the returned pointer before using it.
    EXPECT_TRUE(out.Ok());
    ObjectStream in(out.Bytes(), &context, &host);
    auto read = in.ReadObjectAs<T>();
    EXPECT_TRUE(in.Ok());
    // Leftover bytes mean that the read consumed less than the write produced.
    EXPECT_EQ(in.Remaining(), 0u);
    return read;
  }

  // Declaration order matters: keywords is built from config, and context from config, keywords
  // and registry, so each must come after what it takes.
  config::Configuration config;
  TypeKeywordTable keywords{config};
  LineRegistry registry;
  CircuitContext context{config, keywords, registry};
  testing::RecordingHost host;
};

// Little-endian byte fixtures written out by hand.
inline void Word(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  // Low byte first: 0x1234 is appended as 0x34, 0x12.
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A 16-bit length, then the characters without a terminator: "R1" gives 2, 0, 'R', '1'. The text
// must not exceed 65535 bytes, the most the prefix can hold.
inline void Str(std::vector<std::uint8_t>& bytes, std::string_view text) {
  Word(bytes, static_cast<std::uint16_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// Appends the bytes as they stand, with no length in front, which suits fixed-size fields such as
// the constants below.
inline void Raw(std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> raw) {
  bytes.insert(bytes.end(), raw.begin(), raw.end());
}

// Real48 encodings of a few exact values.
inline constexpr std::initializer_list<std::uint8_t> kR48Zero = {0, 0, 0, 0, 0, 0};
// The bytes behind a namespace-scope initializer_list live for the whole program, so these
// constants can be handed to Raw at any time.
inline constexpr std::initializer_list<std::uint8_t> kR48Thousand = {0x8A, 0, 0, 0, 0, 0x7A};
inline constexpr std::initializer_list<std::uint8_t> kR48Minus273 = {0x89, 0, 0, 0, 0x80, 0x88};
inline constexpr std::initializer_list<std::uint8_t> kR48Half = {0x80, 0, 0, 0, 0, 0};
inline constexpr std::initializer_list<std::uint8_t> kR48Two = {0x82, 0, 0, 0, 0, 0};
inline constexpr std::initializer_list<std::uint8_t> kR48Fifty = {0x86, 0, 0, 0, 0, 0x48};
inline constexpr std::initializer_list<std::uint8_t> kR48Ten = {0x84, 0, 0, 0, 0, 0x20};
inline constexpr std::initializer_list<std::uint8_t> kR48Quarter = {0x7F, 0, 0, 0, 0, 0};
inline constexpr std::initializer_list<std::uint8_t> kR48Three = {0x82, 0, 0, 0, 0, 0x40};

}  // namespace voltrace::circuit::test
