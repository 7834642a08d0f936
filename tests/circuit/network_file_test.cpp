/*
 * Checks how a netlist and its network settings reach the disk and come back, in the network file
 * and in the dump file. The fixture supplies one sample circuit with matching settings; tests save
 * it, compare the bytes with a stream built separately from the same objects, and load it over a
 * document filled with stale content. Failures come from cut, foreign or absent files, a registry
 * lacking a type and a file size limit, and the tests then look at what survives. Messages pile up
 * in the fixture's host, so the order of calls decides what a message check sees.
 */
#include "circuit/network_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "circuit/editor_state.h"
#include "circuit/network.h"
#include "circuit/remark_line.h"
#include "circuit/subcircuit_definition.h"
#include "circuit_fixture.h"
#include "support/file_size_limit.h"
#include "support/test_folder.h"

namespace voltrace::circuit::test {
namespace {

namespace fs = std::filesystem;

// Writes only the first `count` bytes, which is how the tests make cut files from a complete one.
// `count` must not exceed `bytes.size()`. With a count of 0 the file still comes into being,
// empty, because opening it creates or truncates it.
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::size_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
}

// A file that cannot be opened gives an empty vector, just like an empty file, so compare the
// result with known contents.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Renders each line in one fixed form, so two netlists can be compared by what they say and not by
// the addresses of their line objects.
std::vector<std::string> LineTexts(const Netlist& netlist) {
  std::vector<std::string> texts;
  for (const auto& line : netlist.Lines()) {
    std::string text;
    line->BuildText(text, ',', 0);
    texts.push_back(text);
  }
  return texts;
}

struct NetworkFileTest : ::testing::Test {
  // Value, tolerance and comment are the same for each line made here, so lines differ by type,
  // name and pins. The line is not inserted anywhere; the caller owns it.
  std::unique_ptr<NetLine> Line(std::uint16_t type, std::string name, std::vector<std::string> pins) {
    LineArguments args;
    args.name = std::move(name);
    for (std::size_t i = 0; i < pins.size(); ++i) args.pins[i] = pins[i];
    args.value = 2200;
    args.tolerance = 0.1L;
    args.comment = "c";
    return fx.Create(type, args);
  }

  // Nodes in first-use order: gnd, in, out, a, b.
  std::unique_ptr<Netlist> SampleNetlist() {
    // The netlist keeps a link to the fixture's context. Netlists made in a test body are
    // destroyed before the fixture, so that context outlives them.
    auto netlist = std::make_unique<Netlist>(&fx.context);
    auto remark = std::make_unique<RemarkLine>();
    remark->SetName("sample circuit");
    netlist->Insert(std::move(remark));
    netlist->Insert(Line(100, "R1", {"gnd", "in"}));
    netlist->Insert(Line(100, "R2", {"in", "out"}));
    netlist->Insert(Line(108, "G1", {"out", "gnd", "a", "b"}));
    LineArguments sub;
    sub.name = "AMP";
    sub.pins[0] = "p";
    sub.pins[1] = "q";
    // The cast below relies on type 129 being created as a SubcircuitDefinition. The body is a
    // netlist of its own, and its pins p and q get no entry in the outer node table, whose last
    // name is b at number 4.
    auto definition = fx.Create(129, sub);
    auto body = std::make_unique<Netlist>(&fx.context);
    body->Insert(Line(100, "RB", {"p", "q"}));
    static_cast<SubcircuitDefinition&>(*definition).SetBody(std::move(body));
    netlist->Insert(std::move(definition));
    return netlist;
  }

  // The node numbers follow the order of SampleNetlist: 2 is out, 1 is in, 0 is gnd. Kind 3 is an
  // enabled voltage probe and kind 5 an enabled current probe, which is why the second one names a
  // component, R2 of type 100. Values such as 333 steps differ from the default of 100, so
  // settings that were never read back would show.
  Network SampleNetwork() {
    Network network(fx.config);
    NetworkSettings& s = network.Settings();
    s.probes[0].kind = 3;
    s.probes[0].outNode = 2;
    s.probes[0].refNode = 0;
    s.probes[1].kind = 5;
    s.probes[1].componentType = 100;
    s.probes[1].componentName = "R2";
    s.dbRef.plusNode = 1;
    s.dbRef.minusNode = 0;
    s.freqSteps = 333;
    s.toleranceMode = 0x23;
    s.graphScaling[GraphScaling::kDbMin] = {-60, true};
    s.options.Set(NetworkOption::kGraphGrid, true);
    return network;
  }

  Fixture fx;
  voltrace::testing::TestFolder dir{"network_file"};
};

TEST_F(NetworkFileTest, SavedFileHoldsTheTwoObjectsAndReadsBackTheSame) {
  auto netlist = SampleNetlist();
  Network network = SampleNetwork();
  const fs::path path = dir / "sample.cmp";
  ASSERT_TRUE(SaveNetworkFile(path, *netlist, network, fx.context, fx.host));
  EXPECT_TRUE(fx.host.messages.empty());

  // The expected bytes come from writing the same two objects to a plain stream. Equality
  // therefore also proves that the file has no header, separator or trailer of its own.
  ObjectStream expected(&fx.context);
  expected.WriteObject(*netlist);
  // Taken between the two writes, this is the length of the netlist object and so the offset at
  // which the network object starts.
  const std::size_t netlistEnd = expected.Size();
  expected.WriteObject(network);
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  EXPECT_EQ(bytes, expected.Bytes());
  // Each object starts with its type number, low byte first: 300 is 0x012C, stored as 2C 01. The
  // shift binds tighter than the OR, so no parentheses are needed.
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 300);
  EXPECT_EQ(bytes[netlistEnd] | bytes[netlistEnd + 1] << 8, 200);

  NetworkFileContents read = ReadNetworkFile(path, fx.context, fx.host);
  ASSERT_EQ(read.result, LoadResult::kLoaded);
  ASSERT_TRUE(read.netlist && read.network);
  EXPECT_EQ(LineTexts(*read.netlist), LineTexts(*netlist));
  EXPECT_EQ(read.network->Settings(), network.Settings());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1) << "no temporary is left";

  // A name whose extension differs only in case finds the file.
  EXPECT_EQ(ReadNetworkFile(dir / "sample.CMP", fx.context, fx.host).result, LoadResult::kLoaded);
}

TEST_F(NetworkFileTest, LoadReplacesTheDocumentAndRebuildsNamesAndText) {
  auto saved = SampleNetlist();
  Network savedNetwork = SampleNetwork();
  const fs::path path = dir / "sample.cmp";
  ASSERT_TRUE(SaveNetworkFile(path, *saved, savedNetwork, fx.context, fx.host));

  auto netlist = std::make_unique<Netlist>(&fx.context);
  netlist->Insert(Line(100, "OLD", {"x", "y"}));
  Network network(fx.config);
  // Points a probe at a line of the netlist that the load is about to replace. The pointer must be
  // null afterwards, or it would refer to a destroyed line.
  network.ProbeAt(0).component = netlist->LineAt(0);
  EditorState editor;
  editor.text = "old\r\n";
  editor.modified = true;

  ASSERT_EQ(LoadNetworkFile(path, netlist, network, editor, fx.context, fx.host), LoadResult::kLoaded);
  EXPECT_EQ(LineTexts(*netlist), LineTexts(*saved));
  EXPECT_EQ(netlist->FileSettings(), FileSettingsFrom(fx.config));
  EXPECT_EQ(network.Settings(), savedNetwork.Settings());
  EXPECT_EQ(network.ProbeAt(0).component, nullptr);
  // The count is the highest node number, not the number of names: gnd is 0 and b is 4, so five
  // names give 4.
  EXPECT_EQ(network.NodeCount(), 4);
  EXPECT_EQ(network.NodeName(0), "gnd");
  EXPECT_EQ(network.NodeName(1), "in");
  EXPECT_EQ(network.NodeName(2), "out");
  EXPECT_EQ(network.NodeName(4), "b");
  EXPECT_FALSE(network.NodeName(5).has_value());

  std::string text;
  for (const auto& line : saved->Lines()) {
    std::string form;
    line->BuildText(form, '\t', 0);
    // Drops the last character of the form before the line end is added. The editor text has no
    // separator at the end of a line, as the .ENDS check below shows, where CR LF follows the name
    // directly.
    form.pop_back();
    text += form + "\r\n";
  }
  EXPECT_EQ(editor.text, text);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(editor.text.rfind("Rem\t", 0), 0u);
  EXPECT_NE(editor.text.find("\r\nResistor\tR2\tp1:in\tp2:out\t"), std::string::npos);
  EXPECT_NE(editor.text.find("\r\n.ENDS\tAMP\r\n"), std::string::npos);
  EXPECT_FALSE(editor.modified);
  // The editor holds node names where the settings hold numbers. Probe 0 has nodes 2 and 0, giving
  // out and gnd; the dB reference has 1 and 0, giving in and gnd.
  EXPECT_EQ(editor.NodeName(ProbePair(0), PairNode::kOut), "out");
  EXPECT_EQ(editor.NodeName(ProbePair(0), PairNode::kRef), "gnd");
  EXPECT_EQ(editor.NodeName(kDbReferencePair, PairNode::kOut), "in");
  EXPECT_EQ(editor.NodeName(kDbReferencePair, PairNode::kRef), "gnd");
}

// Tries each length from 0 up to one byte short of the whole file. Below `netlistEnd` the netlist
// itself is cut and the document must stay untouched. From `netlistEnd` on, the netlist is
// complete and replaces the old one, while the current settings stay because the network object is
// missing or cut.
TEST_F(NetworkFileTest, EveryTruncationFailsCleanly) {
  auto saved = SampleNetlist();
  Network savedNetwork = SampleNetwork();
  ObjectStream whole(&fx.context);
  whole.WriteObject(*saved);
  const std::size_t netlistEnd = whole.Size();
  whole.WriteObject(savedNetwork);
  const std::vector<std::uint8_t> bytes = whole.Bytes();
  const std::vector<std::string> savedTexts = LineTexts(*saved);
  const fs::path path = dir / "cut.cmp";

  for (std::size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    WriteBytes(path, bytes, size);
    auto netlist = std::make_unique<Netlist>(&fx.context);
    netlist->Insert(Line(100, "OLD", {"x", "y"}));
    // Kept for its address alone. In the second half of the loop the old netlist has been
    // replaced, so this pointer must not be followed there.
    const Netlist* old = netlist.get();
    Network network(fx.config);
    // Neither the default nor the saved network has a run count of 9, as both have 1, so a 9 after
    // the load proves that the settings were left alone.
    network.Settings().runCount = 9;
    network.ProbeAt(1).component = netlist->LineAt(0);
    EditorState editor;
    editor.text = "old\r\n";
    // The host is shared by all rounds of the loop, so messages of the previous size have to go
    // first.
    fx.host.messages.clear();

    const LoadResult result = LoadNetworkFile(path, netlist, network, editor, fx.context, fx.host);
    ShowLoadResult(result, fx.host);
    ASSERT_FALSE(fx.host.messages.empty());
    // Reading may report several messages numbered 182; the one from ShowLoadResult comes last.
    // Writing the bound as `i + 1 < size` leaves that last one out without subtracting from an
    // unsigned size.
    for (std::size_t i = 0; i + 1 < fx.host.messages.size(); ++i) EXPECT_EQ(fx.host.messages[i].stringNumber, 182);
    EXPECT_EQ(network.Settings().runCount, 9);
    if (size < netlistEnd) {
      EXPECT_EQ(result, LoadResult::kUnreadable);
      EXPECT_EQ(fx.host.messages.back().stringNumber, 6);
      EXPECT_EQ(netlist.get(), old);
      EXPECT_EQ(editor.text, "old\r\n");
    } else {
      EXPECT_EQ(result, LoadResult::kSettingsKept);
      EXPECT_EQ(fx.host.messages.back().stringNumber, 5);
      EXPECT_EQ(fx.host.messages.back().flags & box::kIconMask, box::kIconInformation);
      EXPECT_EQ(LineTexts(*netlist), savedTexts);
      EXPECT_EQ(network.NodeName(2), "out");  // the old settings with the new node names
      EXPECT_EQ(network.ProbeAt(1).component, nullptr);
      EXPECT_NE(editor.text, "old\r\n");
    }
    // The plain read must agree with the load on the result, and it hands out no network for a cut
    // file, even where the netlist is complete.
    NetworkFileContents direct = ReadNetworkFile(path, fx.context, fx.host);
    EXPECT_EQ(direct.result, result);
    EXPECT_EQ(direct.network, nullptr);
  }
}

TEST_F(NetworkFileTest, FilesThatAreNoNetworkFiles) {
  auto netlist = std::make_unique<Netlist>(&fx.context);
  const Netlist* old = netlist.get();
  Network network(fx.config);
  EditorState editor;

  EXPECT_EQ(LoadNetworkFile(dir / "missing.cmp", netlist, network, editor, fx.context, fx.host),
            LoadResult::kNotFound);
  ShowLoadResult(LoadResult::kNotFound, fx.host);
  // The list holds exactly one number, so the failed load itself reports nothing and the message
  // comes from ShowLoadResult.
  ASSERT_EQ(fx.host.MessageNumbers(), std::vector<int>{15});
  EXPECT_EQ(fx.host.messages[0].flags & box::kIconMask, box::kIconExclamation);

  // A network object where the netlist should be, and a type number nobody registered.
  ObjectStream networkFirst(&fx.context);
  // This is a well-formed object of the wrong type, so it is the type check that has to reject it
  // and not a lack of bytes.
  networkFirst.WriteObject(network);
  WriteBytes(dir / "network.cmp", networkFirst.Bytes(), networkFirst.Size());
  WriteBytes(dir / "unknown.cmp", {0x39, 0x05, 0, 0, 0, 0}, 6);
  // An empty file exists, so it counts as unreadable and not as not found.
  WriteBytes(dir / "empty.cmp", {}, 0);
  for (const char* name : {"network.cmp", "unknown.cmp", "empty.cmp"}) {
    EXPECT_EQ(LoadNetworkFile(dir / name, netlist, network, editor, fx.context, fx.host), LoadResult::kUnreadable)
        << name;
    EXPECT_EQ(netlist.get(), old);
  }
  ShowLoadResult(LoadResult::kUnreadable, fx.host);
  EXPECT_EQ(fx.host.messages.back().stringNumber, 6);
}

TEST_F(NetworkFileTest, FailedSaveShowsMessage11AndKeepsTheOldFile) {
  auto netlist = SampleNetlist();
  Network network = SampleNetwork();
  // The missing folder is not created; the save returns false with message 11.
  EXPECT_FALSE(SaveNetworkFile(dir / "no_such_dir" / "x.cmp", *netlist, network, fx.context, fx.host));
  EXPECT_EQ(fx.host.MessageNumbers(), std::vector<int>{11});

  // A registry that cannot write the network: the stream fails before anything reaches the disk.
  const fs::path path = dir / "kept.cmp";
  WriteBytes(path, {1, 2, 3}, 3);
  // Only type 300 is registered here, so the netlist can be written and the network, type 200,
  // cannot. The netlist is left empty so that no line type has to be looked up, which pins the
  // failure on the network.
  LineRegistry partial;
  partial.Register(300, [](ObjectStream& stream) -> std::unique_ptr<Streamable> { return Netlist::Load(stream); });
  const CircuitContext context{fx.config, fx.keywords, partial};
  Netlist empty(&context);
  EXPECT_FALSE(SaveNetworkFile(path, empty, network, context, fx.host));
  EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
  // The old file must also be the sole entry, so a failed save leaves no temporary behind.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) EXPECT_EQ(entry.path().filename(), "kept.cmp");
}

// On a full disk the network file and the dump keep their old contents, and the save says why.
TEST_F(NetworkFileTest, AFullDiskKeepsTheOldNetworkFileAndDump) {
  auto netlist = SampleNetlist();
  Network network = SampleNetwork();
  const fs::path networkPath = dir / "net.cmp";
  const fs::path dumpPath = dir / "voltrace.dmp";
  WriteBytes(networkPath, {1, 2, 3}, 3);
  WriteBytes(dumpPath, {4, 5, 6}, 3);
  EditorState editor;
  editor.text = std::string(4000, 'x');

  // The callback reports through its return value: 2, 3 or 4 tells which check failed, and 1 is
  // reached only when they all passed. Both outputs are longer than 64 bytes: the dump carries
  // 4000 characters of text, and the probe fields of the network record alone take more than 64.
  const int status = voltrace::testing::RunWithFileSizeLimit(64, [&] {
    const bool saved = SaveNetworkFile(networkPath, *netlist, network, fx.context, fx.host);
    if (saved || fx.host.MessageNumbers() != std::vector<int>{11}) return 2;
    const std::string& text = fx.host.messages[0].text;
    if (text.find("net.cmp: writing failed (File too large). The old file is kept.") == std::string::npos) return 3;
    const config::WriteResult dumped = WriteDumpFile(dumpPath, editor, network, fx.context);
    // `failure` is read only after the result has tested false, so the order of these conditions
    // matters.
    if (dumped || dumped.failure->error != EFBIG || !dumped.failure->oldFileKept) return 4;
    return 1;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadBytes(networkPath), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadBytes(dumpPath), (std::vector<std::uint8_t>{4, 5, 6}));
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  // Directory iteration has no specified order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"net.cmp", "voltrace.dmp"}));
}

TEST_F(NetworkFileTest, DumpFileRoundTrip) {
  EditorState editor;
  editor.text = "Resistor\tR1\tp1:in\tp2:out\r\n";
  editor.NodeName(ProbePair(0), PairNode::kOut) = "out";
  editor.NodeName(ProbePair(0), PairNode::kRef) = "0";
  Network network = SampleNetwork();
  const fs::path path = dir / "voltrace.dmp";
  ASSERT_TRUE(WriteDumpFile(path, editor, network, fx.context));

  // Editor record, then the bare network record.
  ObjectStream expected(&fx.context);
  // Store writes the record without the type number that WriteObject puts in front, so the dump's
  // network part differs from the one in a network file.
  StoreState(expected, editor);
  network.Store(expected);
  EXPECT_EQ(ReadBytes(path), expected.Bytes());

  EditorState restored;
  restored.modified = true;
  Network target(fx.config);
  // The dump carries no node names. Restoring must leave this one in place, unlike
  // LoadNetworkFile, which rebuilds the names from the netlist.
  target.SetNodeName(0, "kept");
  ASSERT_TRUE(RestoreDumpFile(path, restored, target, fx.context));
  EXPECT_EQ(restored.text, editor.text);
  EXPECT_EQ(restored.probeNodeNames, editor.probeNodeNames);
  EXPECT_FALSE(restored.modified);
  EXPECT_EQ(target.Settings(), network.Settings());
  EXPECT_EQ(target.NodeName(0), "kept");

  // A dump cut inside the network record restores the editor and leaves the network as it was.
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  ObjectStream editorPart(&fx.context);
  StoreState(editorPart, editor);
  // The size of the editor record marks where the network record begins, so this cut falls ten
  // bytes into the latter.
  WriteBytes(path, bytes, editorPart.Size() + 10);
  EditorState partial;
  Network untouched(fx.config);
  const NetworkSettings before = untouched.Settings();
  // The result is true although the network part failed: getting the editor back is enough for
  // success.
  ASSERT_TRUE(RestoreDumpFile(path, partial, untouched, fx.context));
  EXPECT_EQ(partial.text, editor.text);
  EXPECT_EQ(untouched.Settings(), before);

  // A missing dump changes nothing.
  EditorState none;
  none.text = "as it was";
  none.modified = true;
  EXPECT_FALSE(RestoreDumpFile(dir / "absent.dmp", none, untouched, fx.context));
  EXPECT_EQ(none.text, "as it was");
  EXPECT_TRUE(none.modified);
}

}  // namespace
}  // namespace voltrace::circuit::test
