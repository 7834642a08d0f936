// The stream records of every line type: round trips, older record versions, truncated input, cloning.
#include <gtest/gtest.h>

#include "circuit/remark_line.h"
#include "devices/switches.h"
#include "devices_fixture.h"

namespace voltrace::devices {
namespace {

using circuit::Component;
using circuit::NetLine;
using circuit::Netlist;
using circuit::ObjectStream;
using test::ExpectSameStoredFields;
using test::Fixture;

// Appends the low byte first, so 259 (0x0103) becomes 03 01. The expected records are built by
// hand here rather than by the stream's own writer, so a mistake made both in writing and in
// reading cannot hide.
void Word(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A text is a length word followed by its bytes, with no terminator. An empty text is therefore
// just two zero bytes, which is why the builders below write Word(bytes, 0) for a string they
// leave out.
void Str(std::vector<std::uint8_t>& bytes, std::string_view text) {
  Word(bytes, static_cast<std::uint16_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// Adds bytes with no length in front. The numbers of a record have a fixed size of six bytes, so
// one entry too many or too few shifts every field after it.
void Raw(std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> raw) {
  bytes.insert(bytes.end(), raw.begin(), raw.end());
}

// Numbers in their stored six-byte form. From kQuarter through kHalf and kOne to kTwo the first
// byte rises by one each time the value doubles (7F, 80, 81, 82) while the other bytes stay zero.
constexpr std::initializer_list<std::uint8_t> kZero = {0, 0, 0, 0, 0, 0};
constexpr std::initializer_list<std::uint8_t> kOne = {0x81, 0, 0, 0, 0, 0};
constexpr std::initializer_list<std::uint8_t> kTwo = {0x82, 0, 0, 0, 0, 0};
constexpr std::initializer_list<std::uint8_t> kHalf = {0x80, 0, 0, 0, 0, 0};
constexpr std::initializer_list<std::uint8_t> kQuarter = {0x7F, 0, 0, 0, 0, 0};
constexpr std::initializer_list<std::uint8_t> kFifty = {0x86, 0, 0, 0, 0, 0x48};
constexpr std::initializer_list<std::uint8_t> kThousand = {0x8A, 0, 0, 0, 0, 0x7A};
constexpr std::initializer_list<std::uint8_t> kMinus273 = {0x89, 0, 0, 0, 0x80, 0x88};

// Every field a line can be created with, set to a distinct value.
LineArguments Everything(std::uint16_t type) {
  LineArguments a;
  a.name = "N" + std::to_string(type);
  a.kind = "kind";
  a.comment = "comment";
  // The generators 113 and 114 need a text that parses as a modulation, because FillWithEveryType
  // expects creation to give no message.
  a.modelText = type == 123 ? "(param)" : (type == 113 || type == 114) ? "(FM 50 Depth 0.25)" : "MODEL";
  // All kMaxPins names are filled whatever the type, so a two-pin line is also given names beyond
  // its own pins. The array counts from 0 and the names from 1: pins[0] is "p1".
  for (int i = 0; i < circuit::kMaxPins; ++i) {
    a.pins[i] = "p" + std::to_string(i + 1);
    a.libraryPins[i] = "l" + std::to_string(i + 1);
  }
  // Most of these are sums of powers of two, which six bytes hold exactly. Times such as 1e-7 are
  // not, so tests that read them back compare with RoundTo48 of the value.
  a.value = 1.5L;
  a.tolerance = 0.125L;
  a.sweepStart = 0.75L;
  a.sweepEnd = 3.25L;
  a.temperature = 80;
  a.tc1 = 0.0625L;
  a.waveshapeName = "Triangle";
  a.frequency = 440;
  a.dutyFactor = 0.25L;
  a.phase = -45;
  a.riseTime = 1e-6L;
  a.fallTime = 2e-6L;
  a.offset = -0.5L;
  a.delay = 3e-6L;
  a.jitter = 1e-7L;
  return a;
}

// A netlist holding one line of every type 100..130, each with every field set.
void FillWithEveryType(Fixture& f) {
  // Types go in by ascending number, so the line of type t is at index t - 100. The tests below
  // rely on it: LineAt(13) is the generator 113 and LineAt(22) the Line of type 122.
  for (std::uint16_t type = 100; type <= 130; ++type) {
    NetLine& line = f.Add(type, Everything(type));
    // Slot 1 stays unset between two filled ones, so a reader that skips an absent string or
    // shifts the slots gives a visible difference.
    line.SetReservedString(0, "r0");
    line.SetReservedString(2, "r2");
    for (int pin = 1; pin <= circuit::kMaxPins; ++pin) {
      // The second word has its top bit set, which would expose a signed conversion on the way.
      // Pin 2 of type 100 gets 102 and 0x8002.
      line.SetPinAux(pin, static_cast<std::uint16_t>(type + pin), static_cast<std::uint16_t>(0x8000 + pin));
    }
    if (auto* component = dynamic_cast<Component*>(&line)) {
      component->SetReservedReal(0, 0.5L);
      component->SetReservedReal(1, -2);
      // Gives 1, 101, 201 and 301, so words stored in the wrong order would not compare equal.
      for (int i = 0; i < 4; ++i) component->SetReservedWord(i, static_cast<std::uint16_t>(100 * i + 1));
    }
    // A definition carries a netlist of its own, so its record nests other line records. The
    // generator inside the body makes the nested path handle modulation too.
    if (auto* definition = dynamic_cast<circuit::SubcircuitDefinition*>(&line)) {
      auto body = std::make_unique<Netlist>(&f.context);
      body->Insert(f.registry.Create(100, Everything(100), f.context, f.host));
      body->Insert(f.registry.Create(113, Everything(113), f.context, f.host));
      definition->SetBody(std::move(body));
    }
    if (auto* lineElement = dynamic_cast<Line*>(&line)) {
      lineElement->SetDelaySetting(2e6L);
    }
  }
  EXPECT_TRUE(f.host.messages.empty());
}

TEST(Records, EveryTypeIsRegisteredAndCreatable) {
  Fixture f;
  // Indexed by type - 100, one entry for each of the 31 types. Type 112 with 10 pins is the entry
  // at index 12.
  const int pins[] = {2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 2, 2, 10, 2, 2, 0,
                      4, 4, 4, 4, 4, 4, 4, 0, 4, 4, 3, 2, 3, 0, 10};
  for (std::uint16_t type = 100; type <= 130; ++type) {
    ASSERT_TRUE(f.registry.IsRegistered(type)) << type;
    auto line = f.registry.Create(type, LineArguments{}, f.context, f.host);
    ASSERT_TRUE(line) << type;
    EXPECT_EQ(line->TypeNumber(), type);
    EXPECT_EQ(line->PinCount(), pins[type - 100]) << type;
    EXPECT_EQ(line->RecordVersion(), circuit::kFormatVersion);
    // A new line is connected to nothing: the node is -1 for every pin position, including those
    // beyond the type's own pin count.
    for (int pin = 1; pin <= circuit::kMaxPins; ++pin) EXPECT_EQ(line->GetNode(pin), -1);
  }
  EXPECT_TRUE(f.registry.IsRegistered(300));
  EXPECT_FALSE(f.registry.IsRegistered(131));
  EXPECT_TRUE(f.host.messages.empty());
}

TEST(Records, EveryTypeRoundTripsEveryStoredField) {
  Fixture f;
  FillWithEveryType(f);
  ObjectStream out(&f.context);
  out.WriteObject(f.netlist);
  ASSERT_TRUE(out.Ok());

  ObjectStream in(out.Bytes(), &f.context, &f.host);
  auto read = in.ReadObjectAs<Netlist>();
  ASSERT_TRUE(read);
  // Nothing may be left over. A reader that takes fewer bytes than the writer produced could still
  // return a plausible netlist.
  EXPECT_EQ(in.Remaining(), 0u);
  ASSERT_EQ(read->Count(), f.netlist.Count());
  for (std::size_t i = 0; i < read->Count(); ++i) {
    const NetLine& original = *f.netlist.LineAt(i);
    const NetLine& copy = *read->LineAt(i);
    ExpectSameStoredFields(original, copy);
    EXPECT_EQ(copy.GetOwner(), read.get());
    if (const auto* component = dynamic_cast<const Component*>(&copy)) {
      // These values are not restored from the record. After reading, the actual value starts at
      // the nominal one, and Tc2, the companion conductance and the polynomial count start at
      // zero, although the line may have been simulated before it was stored.
      EXPECT_EQ(component->GetActualValue(), component->GetValue());
      EXPECT_EQ(component->GetTc2(), 0);
      EXPECT_EQ(component->GetCompanionConductance(), 0);
      EXPECT_EQ(component->GetPolyCount(), 0);
    }
  }
  // A few values spelled out, so that a field lost both ways would still show.
  const auto& generator = dynamic_cast<const SignalGenerator&>(*read->LineAt(13));
  EXPECT_EQ(generator.GetWaveshape(), waveshape::kTriangle);
  EXPECT_EQ(generator.GetFrequency(), 440);
  EXPECT_EQ(generator.GetPhase(), -45);
  EXPECT_EQ(generator.GetDutyFactor(), 0.25L);
  EXPECT_EQ(generator.GetModulation(), modulation::kFM);
  EXPECT_EQ(generator.GetModDepth(), 0.25L);
  // 1e-7 has no exact six-byte form, so the expected value goes through the same rounding. The
  // 0.25 values above survive exactly and are compared directly.
  EXPECT_EQ(generator.GetJitter(), *numeric::RoundTo48(1e-7L));
  EXPECT_EQ(generator.GetEffectiveDelay(), generator.GetDelay());
  EXPECT_FALSE(generator.GetModelName().has_value());
  const circuit::DelayFields* delayedFields = read->LineAt(121 - 100)->AsDelayed();
  ASSERT_NE(delayedFields, nullptr);
  const circuit::DelayFields& delayed = *delayedFields;
  EXPECT_EQ(delayed.GetDelay(), *numeric::RoundTo48(3e-6L));
  EXPECT_EQ(delayed.GetJitter(), *numeric::RoundTo48(1e-7L));
  EXPECT_EQ(dynamic_cast<const Line&>(*read->LineAt(22)).GetDelaySetting(), 2e6L);
  EXPECT_EQ(read->LineAt(0)->GetPinAuxHigh(2), 0x8002);
  EXPECT_EQ(read->LineAt(0)->GetReservedString(2), "r2");
  EXPECT_EQ(dynamic_cast<const Component&>(*read->LineAt(0)).GetReservedWord(3), 301);
  EXPECT_EQ(dynamic_cast<const Component&>(*read->LineAt(0)).GetStoredTemperature(), 80);

  ObjectStream again(&f.context);
  again.WriteObject(*read);
  // Writing the copy again must give the same bytes, which also covers stored fields that no
  // getter above looks at.
  EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(Records, StoringAGeneratorClearsItsTextsInMemory) {
  Fixture f;
  // Storing a generator changes the object itself: both texts are dropped, while the modulation
  // taken from them remains. Code that still needs the text must fetch it before the write.
  LineArguments arguments = Everything(113);
  arguments.modelText = "(AM 1k)";
  auto& generator = dynamic_cast<SignalGenerator&>(f.Add(113, arguments));
  EXPECT_EQ(generator.GetModelName(), "(AM 1k)");
  EXPECT_EQ(generator.GetWaveshapeText(), "Triangle");
  ObjectStream out(&f.context);
  out.WriteObject(generator);
  EXPECT_FALSE(generator.GetModelName().has_value());
  EXPECT_FALSE(generator.GetWaveshapeText().has_value());
  EXPECT_EQ(generator.GetModulation(), modulation::kAM);
}

// The trial flattening writes the records of generators only, and only checks the other elements: writing
// must change none of them, in its stored fields or its text.
TEST(Records, WritingItsRecordChangesNoElementButAGenerator) {
  // Two fixtures are filled alike and only one is written. The second keeps the state from before
  // the write, which the written line can no longer show by itself.
  Fixture written;
  Fixture untouched;
  FillWithEveryType(written);
  FillWithEveryType(untouched);
  // Without a scratch stream the check refuses as the write does.
  EXPECT_FALSE(written.netlist.LineAt(0)->CanWriteToScratch(written.host));
  EXPECT_EQ(written.host.MessageNumbers(), std::vector<int>{25});
  // Message 25 was provoked on purpose. Clearing it lets the last check of the test cover the loop
  // alone.
  written.host.messages.clear();
  written.netlist.CreateScratchStream();
  for (std::size_t i = 0; i < written.netlist.Count(); ++i) {
    NetLine& line = *written.netlist.LineAt(i);
    // Lines that are no components are outside this rule, and generators lose their texts when
    // stored, as the test above shows.
    if (!line.AsComponent() || line.AsGenerator()) continue;
    NetLine& same = *untouched.netlist.LineAt(i);
    ASSERT_TRUE(line.CanWriteToScratch(written.host));
    ASSERT_TRUE(line.WriteToScratch(written.host));
    ExpectSameStoredFields(same, line);
    // The text is compared as well as the stored fields, since BuildText may draw on state that
    // ExpectSameStoredFields does not look at.
    std::string before, after;
    same.BuildText(before, '\t', 0);
    line.BuildText(after, '\t', 0);
    EXPECT_EQ(after, before) << line.TypeNumber();
  }
  EXPECT_TRUE(written.host.messages.empty());
}

TEST(Records, EveryTruncationOfEveryTypeFailsCleanly) {
  Fixture f;
  FillWithEveryType(f);
  ObjectStream out(&f.context);
  out.WriteObject(f.netlist);
  const std::vector<std::uint8_t>& bytes = out.Bytes();
  // Takes every proper prefix, from no bytes at all to all but the last one. The complete stream
  // is left out because it reads successfully.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ObjectStream in(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)),
                    &f.context, &f.host);
    EXPECT_EQ(in.ReadObject(), nullptr) << n;
    // An assertion rather than an expectation: one reader fault could otherwise report a failure
    // for each of the many remaining lengths.
    ASSERT_TRUE(in.Failed()) << n;
  }
  // Each line record alone, cut anywhere, gives no object either.
  for (const auto& line : f.netlist.Lines()) {
    // In the stream above a cut is met while the enclosing netlist is being read, and that could
    // cover for a line that accepts a short record. Here each line has to notice the cut by
    // itself.
    ObjectStream single(&f.context);
    single.WriteObject(*line);
    const auto& record = single.Bytes();
    for (std::size_t n = 0; n < record.size(); ++n) {
      ObjectStream in(std::vector<std::uint8_t>(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n)),
                      &f.context);
      EXPECT_EQ(in.ReadObject(), nullptr) << line->TypeNumber() << " at " << n;
    }
  }
}

// The line and component part of a record of version 256 (no version word) for two pins "a" and "0".
void OldTwoPinComponent(std::vector<std::uint8_t>& bytes, std::string_view name, std::string_view modelText) {
  // The caller writes the type word first, and the name follows it directly. Compared with
  // VersionedGenerator below, this form has no version, comment, reserved strings, sweep limits,
  // reserved reals or reserved words.
  Str(bytes, name);
  Word(bytes, 0);  // kind
  Str(bytes, "a");
  Str(bytes, "0");
  // Two auxiliary words for each pin, hence four for two pins. The four-pin record further down
  // has eight.
  for (int i = 0; i < 4; ++i) Word(bytes, 0);
  Raw(bytes, kOne);       // value
  Raw(bytes, kZero);      // tolerance
  Raw(bytes, kMinus273);  // temperature
  Raw(bytes, kZero);      // Tc1
  Str(bytes, modelText);
}

TEST(Records, GeneratorOfVersion256TakesWaveshapeAndModulationFromItsTexts) {
  Fixture f;
  std::vector<std::uint8_t> bytes;
  Word(bytes, 113);
  // A 256 record has no words for waveshape or modulation, so the reader must derive both from the
  // texts. "square wave" gives kSquare, and "(AM 1k Depth=0.5)" gives AM with parameter 1000 and
  // depth 0.5.
  OldTwoPinComponent(bytes, "V1", "(AM 1k Depth=0.5)");
  Str(bytes, "square wave");
  Raw(bytes, kFifty);     // frequency
  Raw(bytes, kHalf);      // duty factor
  Raw(bytes, kZero);      // phase
  Raw(bytes, kZero);      // rise
  Raw(bytes, kZero);      // fall
  Raw(bytes, kTwo);       // offset
  Raw(bytes, kQuarter);   // delay
  ObjectStream in(bytes, &f.context, &f.host);
  auto generator = in.ReadObjectAs<SignalGenerator>();
  ASSERT_TRUE(generator);
  EXPECT_EQ(in.Remaining(), 0u);
  // The object keeps the version it was read with, whereas a newly created line has
  // kFormatVersion.
  EXPECT_EQ(generator->RecordVersion(), 256);
  EXPECT_EQ(generator->GetName(), "V1");
  EXPECT_EQ(generator->GetValue(), 1);
  EXPECT_EQ(generator->GetWaveshape(), waveshape::kSquare);
  EXPECT_EQ(generator->GetFrequency(), 50);
  EXPECT_EQ(generator->GetDutyFactor(), 0.5L);
  EXPECT_EQ(generator->GetOffset(), 2);
  EXPECT_EQ(generator->GetDelay(), 0.25L);
  EXPECT_EQ(generator->GetEffectiveDelay(), 0.25L);
  EXPECT_EQ(generator->GetModulation(), modulation::kAM);
  EXPECT_EQ(generator->GetModParameter(), 1000);
  EXPECT_EQ(generator->GetModDepth(), 0.5L);
  // The record ends with the delay, so jitter falls back to zero.
  EXPECT_EQ(generator->GetJitter(), 0);
  // Once converted, the texts are not kept, which leaves the generator in the same state as one
  // read from a newer record.
  EXPECT_FALSE(generator->GetModelName().has_value());
  EXPECT_FALSE(generator->GetWaveshapeText().has_value());
  EXPECT_TRUE(f.host.messages.empty());

  // A modulation text that does not parse gives no modulation and message 210; the generator still reads.
  std::vector<std::uint8_t> bad;
  Word(bad, 114);
  OldTwoPinComponent(bad, "I1", "(XY 1)");
  Word(bad, 0);  // no waveshape text
  // The same seven numbers as above, from frequency to delay, all zero. Leaving one out would make
  // the record too short, and the test would no longer be about the modulation text.
  for (int i = 0; i < 7; ++i) Raw(bad, kZero);
  ObjectStream in2(bad, &f.context, &f.host);
  auto second = in2.ReadObjectAs<SignalGenerator>();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetWaveshape(), waveshape::kNone);
  EXPECT_EQ(second->GetModulation(), modulation::kNone);
  // The first generator left the message list empty, so the single 210 belongs to this record.
  EXPECT_EQ(f.host.MessageNumbers(), std::vector<int>{210});
}

// A generator record of the given version with waveshape and modulation words.
std::vector<std::uint8_t> VersionedGenerator(std::uint16_t version, std::uint16_t shape, bool withJitter) {
  // Unlike OldTwoPinComponent this builds the complete record, type word included. withJitter has
  // to agree with the version: a 257 record with jitter would leave six bytes unread, and a 258
  // record without it would end too early.
  std::vector<std::uint8_t> bytes;
  Word(bytes, 113);
  Word(bytes, version);
  Str(bytes, "V2");
  Word(bytes, 0);   // kind
  Str(bytes, "c");  // comment
  // The three reserved strings, all empty.
  for (int i = 0; i < 3; ++i) Word(bytes, 0);
  Str(bytes, "a");
  Str(bytes, "b");
  for (int i = 0; i < 4; ++i) Word(bytes, 0);
  Raw(bytes, kTwo);       // value
  Raw(bytes, kZero);      // tolerance
  Raw(bytes, kFifty);     // temperature
  Raw(bytes, kZero);      // Tc1
  Raw(bytes, kZero);      // sweep start
  Raw(bytes, kZero);      // sweep end
  Raw(bytes, kZero);      // reserved reals
  Raw(bytes, kZero);
  for (int i = 0; i < 4; ++i) Word(bytes, 0);
  Str(bytes, "(Sine 5)");  // model text: ignored when the record has modulation words
  Word(bytes, 0);          // waveshape text
  Word(bytes, shape);
  Raw(bytes, kThousand);  // frequency
  // Duty factor, then phase, rise, fall, offset and delay as zeros, in the same order as in the
  // 256 record.
  Raw(bytes, kHalf);
  Raw(bytes, kZero);
  Raw(bytes, kZero);
  Raw(bytes, kZero);
  Raw(bytes, kZero);
  Raw(bytes, kZero);
  // The modulation kind, its parameter and its depth come after the delay. They take precedence
  // over the model text, so the result must be kNoise with parameter 0.25.
  Word(bytes, modulation::kNoise);
  Raw(bytes, kQuarter);  // peak noise fraction
  Raw(bytes, kHalf);
  if (withJitter) Raw(bytes, kOne);
  return bytes;
}

TEST(Records, GeneratorVersions257And258) {
  Fixture f;
  for (const std::uint16_t version : {257, 258}) {
    ObjectStream in(VersionedGenerator(version, waveshape::kSine, version >= 258), &f.context, &f.host);
    auto generator = in.ReadObjectAs<SignalGenerator>();
    ASSERT_TRUE(generator) << version;
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(generator->RecordVersion(), version);
    EXPECT_EQ(generator->GetComment(), "c");
    EXPECT_EQ(generator->GetTemperature(), 50);
    EXPECT_EQ(generator->GetWaveshape(), waveshape::kSine);
    EXPECT_EQ(generator->GetFrequency(), 1000);
    EXPECT_EQ(generator->GetModulation(), modulation::kNoise);
    EXPECT_EQ(generator->GetModParameter(), 0.25L);
    EXPECT_EQ(generator->GetJitter(), version >= 258 ? 1 : 0);
    // The record did hold "(Sine 5)", yet the text is not kept on the generator.
    EXPECT_FALSE(generator->GetModelName().has_value());
  }
  EXPECT_TRUE(f.host.messages.empty());
  // A waveshape word beyond the nine shapes is a record that cannot be read.
  ObjectStream in(VersionedGenerator(258, 9, true), &f.context);
  EXPECT_EQ(in.ReadObject(), nullptr);
  EXPECT_TRUE(in.Failed());
}

TEST(Records, DelayedJitterIsStoredFromVersion259On) {
  Fixture f;
  // Delayed elements store jitter one version later than generators do, so 258 is the last version
  // without it here, while 258 already has it for a generator.
  for (const std::uint16_t version : {258, 259}) {
    std::vector<std::uint8_t> bytes;
    Word(bytes, 120);
    Word(bytes, version);
    Str(bytes, "G1");
    // Kind, comment and the three reserved strings, all empty.
    for (int i = 0; i < 5; ++i) Word(bytes, 0);
    for (const char* pin : {"o", "0", "c", "0"}) Str(bytes, pin);
    for (int i = 0; i < 8; ++i) Word(bytes, 0);
    // Value, tolerance, temperature, Tc1, the two sweep limits and the two reserved reals. The
    // reserved words and an empty model text follow.
    for (int i = 0; i < 8; ++i) Raw(bytes, kZero);
    for (int i = 0; i < 4; ++i) Word(bytes, 0);
    Word(bytes, 0);
    Raw(bytes, kQuarter);  // delay
    if (version >= 259) Raw(bytes, kHalf);
    ObjectStream in(bytes, &f.context);
    auto line = in.ReadObjectAs<NetLine>();
    ASSERT_TRUE(line) << version;
    EXPECT_EQ(in.Remaining(), 0u);
    const circuit::DelayFields* delayed = line->AsDelayed();
    ASSERT_NE(delayed, nullptr) << version;
    EXPECT_EQ(delayed->GetDelay(), 0.25L);
    // After reading, the effective delay starts out equal to the stored one.
    EXPECT_EQ(delayed->GetEffectiveDelay(), 0.25L);
    EXPECT_EQ(delayed->GetJitter(), version >= 259 ? 0.5L : 0);
  }
}

TEST(Records, SwitchConductancesComeFromTheConfiguration) {
  Fixture f;
  f.config.numbers.Set(config::NumericKey::kBatcond, 1e4);
  f.config.numbers.Set(config::NumericKey::kGSurface, 1e-9L);
  for (std::uint16_t type : {109, 121}) {
    auto& created = dynamic_cast<Switch&>(f.Add(type, LineArguments{}));
    EXPECT_EQ(created.GetOnConductance(), 1e4L);
    // The off conductance is held at six-byte precision, so 1e-9 is rounded before comparing. 1e4
    // is exact in that form.
    EXPECT_EQ(created.GetOffConductance(), *numeric::RoundTo48(1e-9L));
    EXPECT_EQ(created.GetHalfWidth(), 0);
    ObjectStream out(&f.context);
    out.WriteObject(created);
    // The setting changes between writing and reading. The switch was stored while Batcond was 1e4
    // but comes back with 2e4, so the conductance follows the configuration at reading time, not
    // the record.
    f.config.numbers.Set(config::NumericKey::kBatcond, 2e4);
    ObjectStream in(out.Bytes(), &f.context);
    auto read = in.ReadObjectAs<Switch>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetOnConductance(), 2e4L);
    // Restored because the next type in the loop again expects 1e4 on creation.
    f.config.numbers.Set(config::NumericKey::kBatcond, 1e4);
  }
}

TEST(Records, CloneIntoCopiesStoredFieldsAndNodes) {
  Fixture f;
  FillWithEveryType(f);
  // The scratch stream is set up before cloning. The record test above shows that writing to
  // scratch is refused without one.
  f.netlist.CreateScratchStream();
  Netlist target(&f.context);
  for (const auto& line : f.netlist.Lines()) {
    for (int pin = 1; pin <= circuit::kMaxPins; ++pin) {
      // Gives numbers that tell lines and pins apart, such as 1132 for pin 2 of type 113, so nodes
      // copied from a wrong pin or line would show.
      line->SetNode(pin, static_cast<std::int16_t>(line->TypeNumber() * 10 + pin));
    }
    ASSERT_TRUE(line->CloneInto(target, f.host)) << line->TypeNumber();
  }
  EXPECT_TRUE(f.host.messages.empty());
  ASSERT_EQ(target.Count(), f.netlist.Count());
  for (std::size_t i = 0; i < target.Count(); ++i) {
    const NetLine& original = *f.netlist.LineAt(i);
    const NetLine& copy = *target.LineAt(i);
    ExpectSameStoredFields(original, copy);
    // A clone belongs to the netlist it was put into, not to the one it came from.
    EXPECT_EQ(copy.GetOwner(), &target);
    for (int pin = 1; pin <= circuit::kMaxPins; ++pin) EXPECT_EQ(copy.GetNode(pin), original.GetNode(pin));
  }
}

}  // namespace
}  // namespace voltrace::devices
