// Network files holding real device lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "circuit/editor_state.h"
#include "circuit/network.h"
#include "circuit/network_file.h"
#include "devices_fixture.h"

namespace voltrace::devices::test {
namespace {

namespace fs = std::filesystem;

// Saves a netlist with one generator at the top level and one inside a subcircuit body, then loads
// the file back and compares the two netlists line by line. Saving is expected to change the live
// lines too, so the comparison runs against the netlist as it stands after the save. The process
// id in the file name keeps test processes running at the same time from sharing a file.
fs::path TempFile(const std::string& name) {
  return fs::temp_directory_path() / ("voltrace_" + std::to_string(::getpid()) + "_" + name);
}

TEST(NetworkFileDevices, SavingClearsGeneratorModelTextsInMemoryAndInTheFile) {
  Fixture f;
  LineArguments source;
  source.name = "V1";
  source.pins[0] = "in";
  source.pins[1] = "0";
  source.value = 1;
  source.waveshapeName = "Sine";
  source.modelText = "(kept only until saved)";
  NetLine& top = f.Add(circuit::line_type::kVGen, source);

  LineArguments sub;
  sub.name = "SRC";
  sub.pins[0] = "a";
  auto definition = f.registry.Create(circuit::line_type::kSubcircuit, sub, f.context, f.host);
  auto body = std::make_unique<circuit::Netlist>(&f.context);
  // Reusing source carries over the model text, value 1 and pin 1 "0"; only the name and pin 0
  // differ from V1.
  source.name = "I1";
  source.pins[0] = "a";
  auto inner = f.registry.Create(circuit::line_type::kIGen, source, f.context, f.host);
  // Taken before the move, which leaves inner null; the reference is read again after saving.
  NetLine& nested = *inner;
  body->Insert(std::move(inner));
  static_cast<circuit::SubcircuitDefinition&>(*definition).SetBody(std::move(body));
  f.netlist.Insert(std::move(definition));

  LineArguments r;
  r.name = "R1";
  r.pins[0] = "in";
  r.pins[1] = "0";
  r.value = 50;
  f.Add(circuit::line_type::kResistor, r);
  // Without this check, the expectations after the save would also pass if no model name had ever
  // been set.
  ASSERT_TRUE(top.GetModelName().has_value());
  ASSERT_TRUE(nested.GetModelName().has_value());

  circuit::Network network(f.config);
  const fs::path path = TempFile("generators.cmp");
  ASSERT_TRUE(circuit::SaveNetworkFile(path, f.netlist, network, f.context, f.host));
  EXPECT_FALSE(top.GetModelName().has_value());
  EXPECT_FALSE(nested.GetModelName().has_value());

  auto netlist = std::make_unique<circuit::Netlist>(&f.context);
  circuit::EditorState editor;
  ASSERT_EQ(circuit::LoadNetworkFile(path, netlist, network, editor, f.context, f.host), circuit::LoadResult::kLoaded);
  fs::remove(path);
  // Stops the test on a count mismatch, because the loop uses one index for both netlists.
  ASSERT_EQ(netlist->Count(), f.netlist.Count());
  for (std::size_t i = 0; i < netlist->Count(); ++i) {
    ExpectSameStoredFields(*f.netlist.LineAt(i), *netlist->LineAt(i));
    EXPECT_EQ(Fixture::Text(*netlist->LineAt(i), '\t'), Fixture::Text(*f.netlist.LineAt(i), '\t'));
  }
  EXPECT_FALSE(netlist->LineAt(0)->GetModelName().has_value());
  // V1 comes first with pins "in" and "0", matching nodes 0 and 1.
  EXPECT_EQ(network.NodeName(0), "in");
  EXPECT_EQ(network.NodeName(1), "0");
  EXPECT_NE(editor.text.find("VGen\tV1\t"), std::string::npos);
}

}  // namespace
}  // namespace voltrace::devices::test
