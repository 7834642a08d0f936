// The compiler and the palette take a line type's facts from its registered descriptor.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "circuit/editor_state.h"
#include "circuit/line_descriptor.h"
#include "circuit/netlist.h"
#include "circuit/netlist_compiler.h"
#include "circuit/network.h"
#include "circuit_fixture.h"

namespace voltrace::circuit {
namespace {

struct Compiled {
  CompileResult result;
  std::unique_ptr<Netlist> netlist;
};

Compiled Compile(test::Fixture& fixture, const std::string& text) {
  Network network(fixture.config);
  EditorState editor;
  editor.text = text;
  Compiled compiled;
  compiled.result = CompileNetlist(editor, compiled.netlist, network, fixture.context, fixture.host);
  return compiled;
}

TEST(LineDescriptor, CompilerReadsPinsAndValueBoundsFromTheDescriptor) {
  test::Fixture fixture;
  const std::string text = std::string(fixture.keywords.Keyword(108)) + " G1 a b c d -2\r\n";

  // Registered without a descriptor the type is a two-pin component with a positive value: the third bare
  // word is read as the value and refused.
  const Compiled plain = Compile(fixture, text);
  EXPECT_EQ(plain.result.outcome, CompileResult::Outcome::kSyntaxError);
  EXPECT_EQ(plain.result.errorPlace.column, static_cast<int>(text.find(" c ") + 1));

  LineDescriptor fourPin = LineDescriptor::For(108);
  fourPin.pins = 4;
  fourPin.minimumValue = -1e15L;
  fixture.registry.Register(fourPin, LoadLine<test::FourPin>, CreateLine<test::FourPin>);
  const Compiled described = Compile(fixture, text);
  ASSERT_TRUE(described.result.Ok()) << described.result.errorPlace.column;
  const auto* line = dynamic_cast<const Component*>(described.netlist->LineAt(0));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetPinName(3), "c");
  EXPECT_EQ(line->GetPinName(4), "d");
  EXPECT_EQ(line->GetValue(), -2);

  // A type that needs a value refuses the line without one, at the end of the line.
  fourPin.needsValue = true;
  fixture.registry.Register(fourPin, LoadLine<test::FourPin>, CreateLine<test::FourPin>);
  const std::string noValue = std::string(fixture.keywords.Keyword(108)) + " G1 a b c d\r\n";
  const Compiled refused = Compile(fixture, noValue);
  EXPECT_EQ(refused.result.outcome, CompileResult::Outcome::kSyntaxError);
  EXPECT_EQ(refused.result.errorPlace.column, static_cast<int>(noValue.size() - 2));
}

TEST(LineDescriptor, PaletteGroupsFollowGroupAndOrder) {
  LineRegistry registry;
  const auto add = [&registry](std::uint16_t type, int group, int order) {
    LineDescriptor descriptor = LineDescriptor::For(type);
    descriptor.paletteGroup = group;
    descriptor.paletteOrder = order;
    registry.Register(descriptor, {}, {});
  };
  add(100, 2, 1);
  add(101, 1, 2);
  add(102, 0, 0);
  add(103, 1, 1);
  add(104, 3, 1);
  registry.Register(200, {});
  EXPECT_EQ(registry.PaletteGroups(), (std::vector<std::vector<std::uint16_t>>{{103, 101}, {100}, {104}}));
  EXPECT_EQ(registry.Descriptor(200), nullptr);
}

}  // namespace
}  // namespace voltrace::circuit
