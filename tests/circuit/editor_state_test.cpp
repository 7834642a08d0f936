/*
 * Checks how an editor's text and cached probe node names are filled from a netlist and a network,
 * and how both are written to and read from an object stream. The fixture owns one netlist, one
 * network and one editor; a test prepares them, calls FillFromNetlist and looks at the editor
 * afterwards. The stream tests compare the written bytes with a hand-built record and read it
 * back, whole or cut short.
 */
#include "circuit/editor_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/network.h"
#include "circuit/remark_line.h"
#include "circuit/subcircuit_definition.h"
#include "circuit_fixture.h"

namespace voltrace::circuit::test {
namespace {

// Cuts at CR LF and drops the line ends: "a\r\nb\r\n" gives two entries, an empty text gives none.
// Text after the last line end is not returned but fails the test, because start then stops short
// of the size.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with a line end";
  return lines;
}

struct EditorStateTest : ::testing::Test {
  // The line belongs to the caller until it is inserted. Pin indices 0 and 1 of the arguments are
  // what the text shows as p1 and p2.
  std::unique_ptr<NetLine> Resistor(std::string name, std::string a, std::string b) {
    LineArguments args;
    args.name = std::move(name);
    args.pins[0] = std::move(a);
    args.pins[1] = std::move(b);
    args.value = 1000;
    return fx.Create(100, args);
  }

  // Must stay the first member: the netlist and the network are built from its context and
  // configuration.
  Fixture fx;
  Netlist netlist{&fx.context};
  Network network{fx.config};
  EditorState editor;
};

TEST_F(EditorStateTest, FillWritesOneTabSeparatedLinePerNetlistLine) {
  netlist.Insert(Resistor("R1", "in", "out"));
  auto remark = std::make_unique<RemarkLine>();
  remark->SetName("a remark");
  netlist.Insert(std::move(remark));
  LineArguments sub;
  sub.name = "AMP";
  sub.pins[0] = "a";
  auto definition = fx.Create(129, sub);
  auto body = std::make_unique<Netlist>(&fx.context);
  body->Insert(Resistor("RB", "a", "0"));
  static_cast<SubcircuitDefinition&>(*definition).SetBody(std::move(body));
  netlist.Insert(std::move(definition));

  editor.text = "old text";
  FillFromNetlist(editor, &netlist, network, fx.host);
  const std::vector<std::string> lines = SplitLines(editor.text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Resistor\tR1\tp1:in\tp2:out\tv=", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Rem\t", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], ".SUBCKT\tAMP\ta");
  EXPECT_EQ(lines[3].rfind("\tResistor\tRB", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], ".ENDS\tAMP");
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.empty());
    EXPECT_NE(line.back(), '\t') << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
  EXPECT_TRUE(editor.modified);
  EXPECT_TRUE(fx.host.messages.empty());
}

TEST_F(EditorStateTest, LongTextIsWrittenWhole) {
  std::string expected;
  for (int i = 0; i < 120; ++i) {
    auto line = Resistor("R" + std::to_string(i), "node" + std::to_string(i), "node" + std::to_string(i + 1));
    std::string form;
    // The form has to be built before the line is moved into the netlist. It ends in a separator
    // that the editor's text does not have, so the last character goes before the line end is
    // added.
    line->BuildText(form, '\t', 0);
    form.pop_back();
    expected += form + "\r\n";
    netlist.Insert(std::move(line));
  }
  ASSERT_GT(expected.size(), 1500u * 2);
  FillFromNetlist(editor, &netlist, network, fx.host);
  EXPECT_EQ(editor.text, expected);
}

TEST_F(EditorStateTest, CachedNamesComeFromTheNodeNames) {
  netlist.Insert(Resistor("R1", "in", "out"));
  NetworkSettings& s = network.Settings();
  // The numbers 1 to 8 are spread so that a swapped or shifted entry shows: probe 0 gets nodes 1
  // and 5, probe 3 gets 4 and 8.
  for (int i = 0; i < kProbeCount; ++i) {
    s.probes[i].outNode = static_cast<std::uint16_t>(i + 1);
    s.probes[i].refNode = static_cast<std::uint16_t>(i + 5);
  }
  s.dbRef.plusNode = 9;
  s.dbRef.minusNode = 0;
  for (int n = 0; n <= 8; ++n) network.SetNodeName(n, "n" + std::to_string(n));  // 9 stays unnamed

  FillFromNetlist(editor, &netlist, network, fx.host);
  // The first five entries are the plus or output side, dB reference first and then the probes;
  // the last five are the other side in the same order. Node 9 has no name, so entry 0 is none,
  // and minus node 0 gives "n0" in entry 5.
  const std::array<OptionalString, 10> expected{std::nullopt, "n1", "n2", "n3", "n4",
                                                "n0",         "n5", "n6", "n7", "n8"};
  EXPECT_EQ(editor.probeNodeNames, expected);

  // A network without node names leaves every cached name none.
  network.ClearNodeNames();
  FillFromNetlist(editor, &netlist, network, fx.host);
  for (const OptionalString& name : editor.probeNodeNames) EXPECT_FALSE(name.has_value());
}

TEST_F(EditorStateTest, WithoutANetlistTheTextStaysAndMessage32IsShown) {
  editor.text = "kept\r\n";
  editor.NodeName(ProbePair(2), PairNode::kOut) = "x";
  FillFromNetlist(editor, nullptr, network, fx.host);
  EXPECT_EQ(editor.text, "kept\r\n");
  EXPECT_FALSE(editor.NodeName(ProbePair(2), PairNode::kOut).has_value());
  ASSERT_EQ(fx.host.MessageNumbers(), std::vector<int>{32});
  EXPECT_EQ(fx.host.messages[0].flags & box::kIconMask, box::kIconExclamation);

  FillFromNetlist(editor, &netlist, network, fx.host);  // an empty netlist
  EXPECT_EQ(editor.text, "");
  EXPECT_FALSE(editor.modified);
}

TEST_F(EditorStateTest, StateRoundTripAndItsRecordLayout) {
  editor.text = "Resistor\tR1\tp1:a\tp2:b\r\n";
  editor.probeNodeNames = {"p0", "p1", std::nullopt, "p3", "p4", "p5", "p6", "p7", std::nullopt, "p9"};
  ObjectStream out(&fx.context);
  StoreState(out, editor);

  std::vector<std::uint8_t> expected;
  Str(expected, editor.text);
  // The array holds the two sides one after the other, but the record goes pair by pair: entries 0
  // and 5, then 1 and 6, up to 4 and 9. The absent entries 2 and 8 still take their place.
  for (const char* name : {"p0", "p5", "p1", "p6", "", "p7", "p3", "", "p4", "p9"}) Str(expected, name);
  EXPECT_EQ(out.Bytes(), expected);

  EditorState read;
  read.text = "replaced";
  read.probeNodeNames.fill("stale");
  ObjectStream in(out.Bytes(), &fx.context);
  ASSERT_TRUE(LoadState(in, read));
  EXPECT_EQ(read.text, editor.text);
  EXPECT_EQ(read.probeNodeNames, editor.probeNodeNames);
  EXPECT_EQ(in.Remaining(), 0u);

  // An absent text keeps the old one; the names are replaced all the same.
  std::vector<std::uint8_t> noText;
  Str(noText, "");
  for (int i = 0; i < 10; ++i) Str(noText, i == 2 ? "n" : "");
  ObjectStream in2(noText, &fx.context);
  ASSERT_TRUE(LoadState(in2, read));
  EXPECT_EQ(read.text, editor.text);
  // The names come pair by pair, the dB reference's first: the third is probe 1's output node.
  EXPECT_EQ(read.NodeName(ProbePair(0), PairNode::kOut), "n");
  EXPECT_FALSE(read.NodeName(kDbReferencePair, PairNode::kOut).has_value());
}

TEST_F(EditorStateTest, TruncatedStateChangesNothing) {
  editor.text = "line\r\n";
  editor.probeNodeNames.fill("node");
  ObjectStream out(&fx.context);
  StoreState(out, editor);
  // One target serves for all the cut lengths, so a change made by any failed load would still be
  // seen after it.
  EditorState target;
  target.text = "untouched";
  for (std::size_t size = 0; size < out.Size(); ++size) {
    std::vector<std::uint8_t> cut(out.Bytes().begin(), out.Bytes().begin() + static_cast<std::ptrdiff_t>(size));
    ObjectStream in(cut, &fx.context);
    EXPECT_FALSE(LoadState(in, target)) << size;
    EXPECT_EQ(target.text, "untouched");
    for (const OptionalString& name : target.probeNodeNames) EXPECT_FALSE(name.has_value());
  }
}

}  // namespace
}  // namespace voltrace::circuit::test
