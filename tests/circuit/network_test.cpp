/*
 * Checks the network settings record in its versions 258 to 262, together with the rules for
 * probes, node names, options and the embedded setting lines. The record tests fill a
 * RecordValues, lay it out as bytes with Record, load it through the fixture's Read and compare
 * the fields with ExpectFields, so the expected layout does not depend on the code that stores it.
 * Values that older versions hold in another form, or lack, are checked in the tests themselves.
 * The remaining tests set up a Network directly and query it.
 */
#include "circuit/network.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit_fixture.h"
#include "numeric/real48.h"

namespace voltrace::circuit::test {
namespace {

// Gives the six bytes of a 48-bit real. Pass only values that the format can hold, because the
// expectation does not end the function and the result is used right after it. The fields are
// compared exactly later on, so the test values are whole numbers or binary fractions such as
// 0.125, which survive the conversion unchanged.
std::vector<std::uint8_t> R48(Extended value) {
  const auto real = numeric::Real48::FromExtended(value);
  EXPECT_TRUE(real.has_value());
  const auto& bytes = real->GetBytes();
  return {bytes.begin(), bytes.end()};
}

void Append(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

// The values of a hand-built network record; every field differs from its default and from its neighbours,
// so that a field read from the wrong place shows.
struct RecordValues {
  // The arrays run by probe because the record stores most probe fields column by column: four
  // kinds, then four flags, and so on. Type and name are the exception and are stored in pairs.
  std::array<std::uint16_t, 4> componentType{100, 0, 108, 0};
  // An empty name in the record is read back as no name at all, which probes 2 and 4 exercise.
  std::array<std::string, 4> componentName{"R1", "", "G7", ""};
  // Bit 0 enables the probe and the rest is the quantity: 3, 5 and 7 are enabled voltage, current
  // and power, while 2 is voltage switched off.
  std::array<std::uint8_t, 4> kind{3, 2, 5, 7};
  std::array<std::uint8_t, 4> acFlag{1, 0, 0, 1};
  std::array<Extended, 4> scale{2, 0.5L, 10, 3};
  std::array<Extended, 4> offset{0.25L, -2, 50, 0};
  std::array<std::uint16_t, 4> outNode{1, 2, 3, 4};
  std::array<std::uint16_t, 4> refNode{0, 5, 6, 7};
  std::uint8_t xyKind = 3;
  Extended startFreq = 10, stopFreq = 20000, spotFreq = 50;
  std::uint16_t freqSteps = 200;
  Extended startTime = -0.5L, stopTime = 8, stepTime = 0.125L;
  std::array<std::uint8_t, 18> options{1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0};
  std::array<Extended, 6> scalingValue{5, -5, 1000, 1, 20, -80};
  std::array<std::uint8_t, 6> scalingHold{1, 0, 0, 1, 1, 0};
  std::uint8_t dbMode = 7;
  std::uint16_t dbPlus = 9, dbMinus = 8;
  Extended dbUser = 0.75L;
  // Fits in one byte, so the same value can be written in the versions that store this field as a
  // byte and in those that use a word.
  std::uint16_t toleranceMode = 0x29;
  std::uint16_t runCount = 4;
  Extended startTemp = -20, stopTemp = 85;
  std::uint16_t tempSteps = 6;
};

// The record as the file format lays it out for `version` (256..258: no version word).
std::vector<std::uint8_t> Record(std::uint16_t version, const RecordValues& v) {
  std::vector<std::uint8_t> b;
  // Version 259 brought the version word and the components. The fixed part that follows is common
  // to all versions, apart from the width of the tolerance mode. With six bytes for each real, a
  // record of version 258 is 185 bytes long.
  if (version >= 259) {
    Word(b, version);
    for (int i = 0; i < 4; ++i) {
      Word(b, v.componentType[i]);
      Str(b, v.componentName[i]);
    }
  }
  for (auto k : v.kind) b.push_back(k);
  for (auto a : v.acFlag) b.push_back(a);
  for (auto s : v.scale) Append(b, R48(s));
  for (auto o : v.offset) Append(b, R48(o));
  for (auto n : v.outNode) Word(b, n);
  for (auto n : v.refNode) Word(b, n);
  b.push_back(v.xyKind);
  Append(b, R48(v.startFreq));
  Append(b, R48(v.stopFreq));
  Append(b, R48(v.spotFreq));
  Word(b, v.freqSteps);
  Append(b, R48(v.startTime));
  Append(b, R48(v.stopTime));
  Append(b, R48(v.stepTime));
  b.insert(b.end(), v.options.begin(), v.options.end());
  for (int i = 0; i < 6; ++i) {
    Append(b, R48(v.scalingValue[i]));
    b.push_back(v.scalingHold[i]);
  }
  b.push_back(v.dbMode);
  Word(b, v.dbPlus);
  Word(b, v.dbMinus);
  Append(b, R48(v.dbUser));
  // Before version 261 the field is a single byte, so only the low half of the value gets into the
  // record. A case such as 0x123 therefore needs version 261 or later.
  if (version >= 261) {
    Word(b, v.toleranceMode);
  } else {
    b.push_back(static_cast<std::uint8_t>(v.toleranceMode));
  }
  Word(b, v.runCount);
  // Without these fields the reader has to derive the temperature range from the run count and the
  // reference temperature.
  if (version >= 260) {
    Append(b, R48(v.startTemp));
    Append(b, R48(v.stopTemp));
    Word(b, v.tempSteps);
  }
  // The reserved word is deliberately not 0 here: the reader must consume it whatever it holds,
  // and Store must then write 0.
  if (version >= 262) Word(b, 0xBEEF);
  return b;
}

// Sets only what the validity and text tests look at; scale, offset, AC flag and component pointer
// keep the defaults of Probe.
Probe MakeProbe(std::uint8_t kind, std::uint16_t out, std::uint16_t ref, std::uint16_t componentType = 0,
                OptionalString componentName = std::nullopt) {
  Probe probe;
  probe.kind = kind;
  probe.outNode = out;
  probe.refNode = ref;
  probe.componentType = componentType;
  probe.componentName = std::move(componentName);
  return probe;
}

struct NetworkTest : ::testing::Test {
  // Fixes the centre of the derived temperature range. Networks are created in the test bodies, so
  // they see this value; the expected 17.5 and 22.5 depend on it.
  NetworkTest() { fx.config.numbers.Set(config::NumericKey::kReferenceTemperature, 20); }

  // Returns null when the load fails. After a successful load nothing may remain in the stream,
  // which catches a reader that takes a field too narrow or skips one at the end even if the
  // values look right.
  std::unique_ptr<Network> Read(std::vector<std::uint8_t> bytes) {
    ObjectStream in(std::move(bytes), &fx.context, &fx.host);
    auto network = Network::Load(in);
    if (network) {
      EXPECT_EQ(in.Remaining(), 0u);
    }
    return network;
  }

  Fixture fx;
};

// Compares the fields that come through unchanged in each version. Probe kinds, `xyKind`, the
// tolerance mode and the temperature range can be converted or derived, so the callers check
// those. With `componentsStored` false, each probe must have type 0 and no name.
void ExpectFields(const Network& n, const RecordValues& v, bool componentsStored) {
  const NetworkSettings& s = n.Settings();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("probe " + std::to_string(i + 1));
    const Probe& p = s.probes[i];
    EXPECT_EQ(p.componentType, componentsStored ? v.componentType[i] : 0);
    if (componentsStored && !v.componentName[i].empty()) {
      EXPECT_EQ(p.componentName, v.componentName[i]);
    } else {
      EXPECT_FALSE(p.componentName.has_value());
    }
    // A record holds a component's type and name but no link to a line, so the pointer is null
    // after loading.
    EXPECT_EQ(p.component, nullptr);
    EXPECT_EQ(p.acFlag, v.acFlag[i]);
    EXPECT_EQ(p.scale, v.scale[i]);
    EXPECT_EQ(p.offset, v.offset[i]);
    EXPECT_EQ(p.outNode, v.outNode[i]);
    EXPECT_EQ(p.refNode, v.refNode[i]);
  }
  EXPECT_EQ(s.startFreq, v.startFreq);
  EXPECT_EQ(s.stopFreq, v.stopFreq);
  EXPECT_EQ(s.spotFreq, v.spotFreq);
  EXPECT_EQ(s.freqSteps, v.freqSteps);
  EXPECT_EQ(s.startTime, v.startTime);
  EXPECT_EQ(s.stopTime, v.stopTime);
  EXPECT_EQ(s.stepTime, v.stepTime);
  EXPECT_EQ(s.options.bytes, v.options);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.graphScaling.entries[i].value, v.scalingValue[i]) << i;
    EXPECT_EQ(s.graphScaling.entries[i].hold, v.scalingHold[i] != 0) << i;
  }
  EXPECT_EQ(s.dbRef.mode, v.dbMode);
  EXPECT_EQ(s.dbRef.plusNode, v.dbPlus);
  EXPECT_EQ(s.dbRef.minusNode, v.dbMinus);
  EXPECT_EQ(s.dbRef.userValue, v.dbUser);
  EXPECT_EQ(s.runCount, v.runCount);
  EXPECT_FALSE(n.HasNodeNames());
}

TEST_F(NetworkTest, NewNetworkTakesItsDefaultsFromTheConfiguration) {
  fx.config.numbers.Set(config::NumericKey::kStartFrequency, 10);
  fx.config.numbers.Set(config::NumericKey::kStopFrequency, 1e7L);
  fx.config.numbers.Set(config::NumericKey::kSpotFrequency, 400);
  fx.config.numbers.Set(config::NumericKey::kStartTime, 0);
  // 2e-3 and 1e-6 have no exact binary form, so the stop and step times are compared below with
  // what the configuration returns and not with literals.
  fx.config.numbers.Set(config::NumericKey::kStopTime, 2e-3L);
  fx.config.numbers.Set(config::NumericKey::kStepTime, 1e-6L);
  const Network network(fx.config);
  const NetworkSettings& s = network.Settings();

  EXPECT_EQ(network.RecordVersion(), 262);
  for (const Probe& p : s.probes) {
    EXPECT_EQ(p.componentType, 0);
    EXPECT_FALSE(p.componentName.has_value());
    EXPECT_EQ(p.component, nullptr);
    // 2 is the voltage quantity with the enable bit clear, so a new network has no active probe.
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.acFlag, 0);
    EXPECT_EQ(p.scale, 1);
    EXPECT_EQ(p.offset, 0);
    EXPECT_EQ(p.outNode, 0);
    EXPECT_EQ(p.refNode, 0);
  }
  EXPECT_EQ(s.xyKind, 2);
  EXPECT_EQ(s.startFreq, fx.config.numbers.StartFrequency());
  EXPECT_EQ(s.stopFreq, fx.config.numbers.StopFrequency());
  EXPECT_EQ(s.spotFreq, 400);
  EXPECT_EQ(s.freqSteps, 100);
  EXPECT_EQ(s.startTime, 0);
  EXPECT_EQ(s.stopTime, fx.config.numbers.StopTime());
  EXPECT_EQ(s.stepTime, fx.config.numbers.StepTime());
  // Five bytes are set, at indices 6 to 9 and 11, and the five accessors below must each find a
  // set one.
  const std::array<std::uint8_t, 18> options{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(s.options.bytes, options);
  EXPECT_TRUE(s.options.PhasePlot() && s.options.DbPlot() && s.options.LogFrequency() && s.options.Precharge() &&
              s.options.AutoDispersion());
  EXPECT_FALSE(s.options.Extendible());
  EXPECT_EQ(s.graphScaling, GraphScaling{});
  EXPECT_EQ(s.dbRef.mode, 1);
  EXPECT_EQ(s.dbRef.plusNode, 0);
  EXPECT_EQ(s.dbRef.minusNode, 0);
  EXPECT_EQ(s.dbRef.userValue, 1);
  EXPECT_EQ(s.toleranceMode, 0);
  EXPECT_EQ(s.runCount, 1);
  // Both ends start at the reference temperature, which the fixture sets to 20, with a single
  // step.
  EXPECT_EQ(s.startTemp, 20);
  EXPECT_EQ(s.stopTemp, 20);
  EXPECT_EQ(s.tempSteps, 1);
  EXPECT_FALSE(network.HasNodeNames());
  EXPECT_EQ(network.NodeCount(), 0);
}

TEST_F(NetworkTest, StoreWritesTheCurrentLayoutAndEveryFieldReadsBack) {
  const RecordValues v;
  auto read = Read(Record(262, v));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->RecordVersion(), 262);
  ExpectFields(*read, v, true);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(read->Settings().probes[i].kind, v.kind[i]);
  EXPECT_EQ(read->Settings().xyKind, 3);
  EXPECT_EQ(read->Settings().toleranceMode, 0x29);
  EXPECT_EQ(read->Settings().startTemp, -20);
  EXPECT_EQ(read->Settings().stopTemp, 85);
  EXPECT_EQ(read->Settings().tempSteps, 6);

  // Written back, the record is byte for byte the layout (the reserved word as 0).
  ObjectStream out(&fx.context);
  read->Store(out);
  std::vector<std::uint8_t> expected = Record(262, v);
  // The last two bytes are the reserved word, so they are the only difference between what was
  // read and what is written.
  expected[expected.size() - 2] = 0;
  expected[expected.size() - 1] = 0;
  EXPECT_EQ(out.Bytes(), expected);

  // And as an object through the registry.
  read->SetNodeName(0, "gnd");
  auto again = fx.RoundTrip<Network>(*read);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Settings(), read->Settings());
  EXPECT_FALSE(again->HasNodeNames());
}

TEST_F(NetworkTest, RecordWithoutVersionWordHasNoComponentsAndACentredTemperatureRange) {
  RecordValues v;
  // Old records hold only the enable bit, so 0 has to become 2 and 1 has to become 3, and the same
  // goes for `xyKind`. With such bytes the first word is at most 0x0101 = 257, below 259, the
  // lowest version number ever written, so a record without a version word can be told apart.
  v.kind = {0, 1, 1, 0};
  v.xyKind = 1;
  v.toleranceMode = 2;
  v.runCount = 4;
  auto read = Read(Record(258, v));
  ASSERT_TRUE(read);
  // The record itself contains no version, so 258 is the number the loader assigns to it.
  EXPECT_EQ(read->RecordVersion(), 258);
  ExpectFields(*read, v, false);
  const NetworkSettings& s = read->Settings();
  EXPECT_EQ(s.probes[0].kind, 2);
  EXPECT_EQ(s.probes[1].kind, 3);
  EXPECT_EQ(s.probes[2].kind, 3);
  EXPECT_EQ(s.probes[3].kind, 2);
  EXPECT_EQ(s.xyKind, 3);
  EXPECT_EQ(s.toleranceMode, 0x22);
  // The steps are the run count, 4. The range is 4 + 1 = 5 degrees wide around 20, hence 20 - 2.5
  // and 20 + 2.5.
  EXPECT_EQ(s.tempSteps, 4);
  EXPECT_EQ(s.startTemp, 17.5L);  // reference 20, width runCount + 1
  EXPECT_EQ(s.stopTemp, 22.5L);
}

TEST_F(NetworkTest, OlderVersionsReadTheirLayouts) {
  struct Case {
    std::uint16_t version;
    bool temperatureStored;
  };
  // Version 259 has components but no temperatures, so it combines stored names with a derived
  // range. From 260 on the stored range must win.
  for (const Case c : {Case{259, false}, Case{260, true}, Case{261, true}}) {
    SCOPED_TRACE(c.version);
    RecordValues v;
    v.toleranceMode = 0x19;
    auto read = Read(Record(c.version, v));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->RecordVersion(), c.version);
    ExpectFields(*read, v, true);
    EXPECT_EQ(read->Settings().toleranceMode, 0x19);
    if (c.temperatureStored) {
      EXPECT_EQ(read->Settings().startTemp, -20);
      EXPECT_EQ(read->Settings().tempSteps, 6);
    } else {
      // The run count in RecordValues is 4, so the derived range is the same as for a record of
      // version 258.
      EXPECT_EQ(read->Settings().startTemp, 17.5L);
      EXPECT_EQ(read->Settings().stopTemp, 22.5L);
      EXPECT_EQ(read->Settings().tempSteps, 4);
    }
  }
}

TEST_F(NetworkTest, ToleranceModeConversions) {
  struct Case {
    std::uint16_t version;
    std::uint16_t stored;
    std::uint16_t read;
  };
  // A small value with no high digit gains 0x20, so 3 becomes 0x23. The value 6 depends on the
  // version: up to 259 it becomes 0x08, from 260 on 0x26. Zero, 0x08 and values that already have
  // a high digit, such as 0x13, stay as they are. 0x123 shows that the upper byte of the word is
  // read too.
  const Case cases[] = {
      {258, 6, 0x08},  {259, 6, 0x08},  {260, 6, 0x26},    {262, 6, 0x26},    {262, 3, 0x23},
      {259, 3, 0x23},  {262, 0x13, 0x13}, {262, 0x43, 0x43}, {262, 0x08, 0x08}, {262, 0, 0},
      {261, 0x123, 0x123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.stored));
    RecordValues v;
    v.toleranceMode = c.stored;
    // The default kinds 3 and 2 would make the first word 0x0203 = 515, which is not below 259 and
    // so would look like a version word.
    if (c.version < 259) v.kind = {1, 0, 1, 1};  // old kinds held only the enable bit
    auto read = Read(Record(c.version, v));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Settings().toleranceMode, c.read);
  }
}

// Even a record that lacks nothing but part of the reserved word must fail. Load then returns null
// and leaves the stream marked as failed, while Restore leaves its target exactly as it was, so it
// may not assign fields as it reads them.
TEST_F(NetworkTest, EveryTruncatedRecordFailsAndRestoreThenChangesNothing) {
  const std::vector<std::uint8_t> full = Record(262, RecordValues{});
  Network target(fx.config);
  target.Settings().runCount = 77;
  target.SetNodeName(0, "gnd");
  const NetworkSettings before = target.Settings();
  for (std::size_t size = 0; size < full.size(); ++size) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    ObjectStream in(cut, &fx.context);
    EXPECT_EQ(Network::Load(in), nullptr);
    EXPECT_TRUE(in.Failed());
    // The first stream has been consumed and has failed, so Restore gets a fresh one over the same
    // bytes.
    ObjectStream again(cut, &fx.context);
    EXPECT_FALSE(target.Restore(again));
    EXPECT_EQ(target.Settings(), before);
  }
  // The complete record is the counterpart: it must replace the 77 set above by the stored run
  // count.
  ObjectStream in(full, &fx.context);
  EXPECT_TRUE(target.Restore(in));
  EXPECT_EQ(target.Settings().runCount, 4);
  EXPECT_EQ(target.NodeName(0), "gnd");  // restoring keeps the node names
}

TEST_F(NetworkTest, ProbesValid) {
  struct Case {
    const char* what;
    std::uint8_t kind;
    std::uint16_t out, ref;
    std::uint16_t componentType;
    const char* componentName;
    std::uint8_t xyKind;
    bool valid;
  };
  // An enabled voltage probe needs two different, named nodes. A current probe needs a component
  // type and name but may have equal nodes, and a power probe needs both the component and
  // different nodes. An X-Y axis of kind 5 also needs a component, here the one of probe 0, even
  // if that probe itself measures voltage.
  const Case cases[] = {
      {"no probe enabled", 2, 1, 0, 0, nullptr, 2, false},
      {"voltage probe", 3, 1, 0, 0, nullptr, 2, true},
      {"voltage probe with equal nodes", 3, 1, 1, 0, nullptr, 2, false},
      {"voltage probe on an unnamed node", 3, 4, 0, 0, nullptr, 2, false},
      {"voltage probe beyond the table", 3, 2000, 0, 0, nullptr, 2, false},
      {"current probe with equal nodes", 5, 1, 1, 100, "R1", 2, true},
      {"current probe without a component name", 5, 1, 0, 100, nullptr, 2, false},
      {"current probe without a component type", 5, 1, 0, 0, "R1", 2, false},
      {"power probe with equal nodes", 7, 2, 2, 100, "R1", 2, false},
      {"power probe", 7, 2, 0, 100, "R1", 2, true},
      {"X-Y current axis without a component", 3, 1, 0, 0, nullptr, 5, false},
      {"X-Y current axis with a component", 3, 1, 0, 100, "R1", 5, true},
      {"X-Y voltage axis", 3, 1, 0, 0, nullptr, 3, true},
  };
  Network network(fx.config);
  // Only nodes 0 to 2 get a name, so 4 and 2000 are rejected as nodes without one.
  network.SetNodeName(0, "0");
  network.SetNodeName(1, "in");
  network.SetNodeName(2, "out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe& p = network.Settings().probes[0];
    p.kind = c.kind;
    p.outNode = c.out;
    p.refNode = c.ref;
    p.componentType = c.componentType;
    // A std::string must not be built from a null pointer, so null is turned into an absent name
    // first.
    p.componentName = c.componentName ? OptionalString(c.componentName) : std::nullopt;
    network.Settings().xyKind = c.xyKind;
    EXPECT_EQ(network.ProbesValid(), c.valid);
  }

  // A disabled probe is not checked; a second enabled one is.
  Network two(fx.config);
  two.SetNodeName(0, "0");
  two.SetNodeName(1, "in");
  // Nodes 900 and 900 are equal and unnamed and would fail if this probe were checked.
  two.Settings().probes[0] = MakeProbe(2, 900, 900);
  two.Settings().probes[2] = MakeProbe(3, 1, 0);
  EXPECT_TRUE(two.ProbesValid());
  // A single bad probe is enough: the valid probe at index 2 does not outweigh this one with equal
  // nodes.
  two.Settings().probes[3] = MakeProbe(3, 0, 0);
  EXPECT_FALSE(two.ProbesValid());
}

TEST_F(NetworkTest, FindNodeNameIgnoresCaseAndStopsAtTheFirstEmptyEntry) {
  Network network(fx.config);
  network.SetNodeName(0, "GND");
  network.SetNodeName(1, "In");
  network.SetNodeName(3, "beyond");  // after the empty entry 2
  EXPECT_EQ(network.FindNodeName("gnd"), 0);
  EXPECT_EQ(network.FindNodeName("IN"), 1);
  EXPECT_EQ(network.FindNodeName("out"), -1);
  EXPECT_EQ(network.FindNodeName("beyond"), -1);
  EXPECT_EQ(network.FindNodeName(std::nullopt), -1);
  // An empty name is not found, although entry 2 is empty; it must not return the index of a free
  // entry.
  EXPECT_EQ(network.FindNodeName(""), -1);

  // Every node number flattening can give has its entry, and every entry is searched.
  Network full(fx.config);
  for (int i = 0; i < kNodeNameCount; ++i) full.SetNodeName(i, "n" + std::to_string(i));
  // `kNodeNameCount` is one past the last entry, 32766. Setting a name there has no effect, and
  // reading there or at -1 gives no value.
  full.SetNodeName(kNodeNameCount, "over");
  EXPECT_EQ(full.FindNodeName("N1050"), 1050);
  EXPECT_EQ(full.FindNodeName("n32766"), 32766);
  EXPECT_EQ(full.NodeName(kNodeNameCount - 1), "n32766");
  EXPECT_EQ(full.FindNodeName("over"), -1);
  EXPECT_FALSE(full.NodeName(kNodeNameCount).has_value());
  EXPECT_FALSE(full.NodeName(-1).has_value());
}

// The first pin met on a node gives it its name, so node 1 stays "a" although a later line calls
// it "A_again". A node of -1 is passed over, and a rebuild starts from an empty table, which
// removes "stale" from entry 5.
TEST_F(NetworkTest, RebuildNodeNamesNamesEachNodeByItsFirstPin) {
  Netlist netlist(&fx.context);
  auto add = [&](std::uint16_t type, std::vector<std::pair<std::string, std::int16_t>> pins) {
    LineArguments args;
    args.name = "L" + std::to_string(netlist.Count());
    for (std::size_t i = 0; i < pins.size(); ++i) args.pins[i] = pins[i].first;
    auto line = fx.Create(type, args);
    // SetNode counts pins from 1 while the argument array counts from 0, hence the + 1.
    for (std::size_t i = 0; i < pins.size(); ++i) line->SetNode(static_cast<int>(i) + 1, pins[i].second);
    netlist.Insert(std::move(line));
  };
  add(100, {{"gnd", 0}, {"a", 1}});
  add(108, {{"A_again", 1}, {"b", 2}, {"skipped", -1}, {"far", 1025}});
  add(100, {{"B_again", 2}, {"last", 1024}});
  // 32766 is the last entry of the table, so this covers its upper end.
  add(100, {{"farther", 32766}, {"Far_again", 1025}});

  Network network(fx.config);
  network.SetNodeName(5, "stale");
  network.RebuildNodeNames(netlist);
  EXPECT_EQ(network.NodeName(0), "gnd");
  EXPECT_EQ(network.NodeName(1), "a");
  EXPECT_EQ(network.NodeName(2), "b");
  EXPECT_EQ(network.NodeName(1024), "last");
  EXPECT_EQ(network.NodeName(1025), "far");
  EXPECT_EQ(network.NodeName(32766), "farther");
  EXPECT_FALSE(network.NodeName(3).has_value());
  EXPECT_FALSE(network.NodeName(5).has_value());
  EXPECT_EQ(network.FindNodeName("B"), 2);
  EXPECT_EQ(network.FindNodeName("skipped"), -1);
  // Numbers may leave gaps: entry 1025 can be read by number, yet a search by name ends at the gap
  // and does not get there.
  EXPECT_EQ(network.FindNodeName("far"), -1);  // after the empty entry 3
}

TEST_F(NetworkTest, EmbeddedSettingLines) {
  Network network(fx.config);
  NetworkSettings& s = network.Settings();
  s.startFreq = 1000;
  s.stopFreq = 1e6L;
  s.spotFreq = 50;
  s.startTime = -1e-6L;
  s.stopTime = 1e-3L;
  s.stepTime = 5e-6L;
  std::string text;
  // Both calls append to the same string, each with its own separator and a CR LF at the end.
  network.WriteFreqLine(text, ',');
  network.WriteTimeLine(text, '\t');
  // A negative number gives up one decimal for its sign: -1.00E-06 and 1.000E-03 are both nine
  // characters long.
  EXPECT_EQ(text, ".FREQ,1.000E+03,1.000E+06,5.000E+01\r\n.TIME\t-1.00E-06\t1.000E-03\t5.000E-06\r\n");

  network.SetNodeName(0, "0");
  network.SetNodeName(1, "in");
  network.SetNodeName(2, "out");
  // With the X-Y axis enabled as voltage, the nodes of probe 0 appear once, as XV(in,0), with no
  // separate V item.
  s.xyKind = 3;
  s.probes[0] = MakeProbe(3, 1, 0);
  // Equal nodes do not matter here, since current and power are written with the component. Its
  // type becomes a keyword: 100 gives Resistor and 123 gives .Model.
  s.probes[1] = MakeProbe(5, 0, 0, 100, "R1");
  s.probes[2] = MakeProbe(2, 2, 1);  // disabled: not written
  s.probes[3] = MakeProbe(7, 0, 0, 123, "Q");
  text.clear();
  network.WriteProbeLine(text, ',', fx.keywords);
  EXPECT_EQ(text, ".PROBE,XV(in,0),I(Resistor R1),W(.Model Q)\r\n");

  // Clearing both enable bits takes the X-Y item and probe 0 out of the line. The text set
  // beforehand must survive, because the line is appended.
  s.xyKind = 2;
  s.probes[0].kind = 2;
  text = "head ";
  network.WriteProbeLine(text, ' ', fx.keywords);
  EXPECT_EQ(text, "head .PROBE I(Resistor R1) W(.Model Q)\r\n");
}

TEST_F(NetworkTest, OptionAccessorsAddressTheirBytes) {
  NetworkOptions options;
  // The defaults have some options set, so the bytes are cleared to make each change visible on
  // its own.
  options.bytes.fill(0);
  options.Set(NetworkOption::kExtendible, true);
  options.Toggle(NetworkOption::kGroupDelay);
  // The positions in the array are the positions in the stored record, so they must not move:
  // kExtendible is byte 14 and kGroupDelay byte 16.
  EXPECT_EQ(options.bytes[14], 1);
  EXPECT_EQ(options.bytes[16], 1);
  EXPECT_TRUE(options.Extendible());
  EXPECT_TRUE(options.GroupDelay());
  options.Toggle(NetworkOption::kGroupDelay);
  EXPECT_EQ(options.bytes[16], 0);
  // Make joins the quantity with the enable bit, giving 7 for enabled power, and Quantity removes
  // that bit again, so an enabled 5 reads as current.
  EXPECT_EQ(probe_kind::Make(probe_kind::kPower, true), 7);
  EXPECT_EQ(probe_kind::Quantity(5), probe_kind::kCurrent);
}

}  // namespace
}  // namespace voltrace::circuit::test
