// The circuit-level line types (remark, library call, .SUBCKT, subcircuit call) and the line record's
// version handling.
#include <gtest/gtest.h>

#include "circuit/library_call.h"
#include "circuit/remark_line.h"
#include "circuit/subcircuit_call.h"
#include "circuit/subcircuit_definition.h"
#include "circuit_fixture.h"

namespace voltrace::circuit {
namespace {

using namespace test;

// Returns the whole text of one line by value, so it can be compared with a literal. The buffer
// starts empty for each call, which means nothing of an earlier line can show up in the result.
std::string Text(NetLine& line, char separator, int indent = 0) {
  std::string buffer;
  line.BuildText(buffer, separator, indent);
  return buffer;
}

class CircuitLines : public ::testing::Test {
 protected:
  // Takes the reference before the move, because the pointer is null afterwards. The netlist owns
  // the line from then on, so the reference is good for as long as the netlist keeps it.
  NetLine& Add(std::unique_ptr<NetLine> line) {
    NetLine& ref = *line;
    netlist.Insert(std::move(line));
    return ref;
  }

  // Must stay declared before the netlist, which is given the address of its context. Members are
  // destroyed in reverse order, so the netlist goes first and the context outlives it.
  Fixture f;
  Netlist netlist{&f.context};
};

TEST_F(CircuitLines, TextForms) {
  LineArguments remark;
  remark.name = "a remark, with\tseparators";
  LineArguments call;
  call.name = "X1";
  // Argument pins count from 0 and written pins from 1: indices 0 and 2 come out as p1 and p3, and
  // the empty pin between them leaves no field.
  call.pins[0] = "in";
  call.pins[2] = "out";
  call.modelText = "AMP";
  call.temperature = 37;
  call.comment = "c";
  LineArguments inlineCall;
  inlineCall.name = "X2";
  inlineCall.kind = "K";
  inlineCall.modelText = "(AMP)";
  // Only 0.004 away from the reference of 27, so it counts as unset and no Te= field is expected.
  // The parenthesised model text is likewise written bare, without Mo=.
  inlineCall.temperature = 27.004L;
  LineArguments library;
  library.name = "L1";
  library.kind = "FILTER";
  library.pins[0] = "a";
  library.libraryPins[0] = "in";
  library.pins[1] = "b";  // no library pin name: not written
  library.libraryPins[2] = "gnd";  // no node: not written
  library.pins[3] = "0";
  library.libraryPins[3] = "ref";
  library.modelText = "MOD";
  // Zero is a real temperature and not a mark for unset, so this call must write Te=0.0000.
  library.temperature = 0;
  library.comment = "lib";

  struct Case {
    std::uint16_t type;
    LineArguments arguments;
    std::string tab;
  };
  // A library call uses the library's pin name as the tag, as in in:a, and writes a pin only when
  // both the name and the node are there. The tab inside the remark's name is passed through
  // unchanged, and a remark without a name is just its keyword and one separator.
  const Case cases[] = {
      {115, remark, "Rem\ta remark, with\tseparators\t"},
      {115, LineArguments{}, "Rem\t"},
      {130, call, "X\tX1\tp1:in\tp3:out\tMo=AMP\tTe=37.000\t;c\t"},
      {130, inlineCall, "X\tX2\tK\t(AMP)\t"},
      {112, library, "Library\tL1\tFILTER\tin:a\tref:0\tMo=MOD\tTe=0.0000\t;lib\t"},
  };
  for (const Case& c : cases) {
    NetLine& line = Add(f.Create(c.type, c.arguments));
    EXPECT_EQ(Text(line, '\t'), c.tab);
  }
  LineArguments plain;
  plain.name = "X3";
  plain.pins[0] = "a";
  // The indent is made of the separator itself: with a comma and an indent of 1 the text starts
  // with one comma, not with a tab.
  EXPECT_EQ(Text(Add(f.Create(130, plain)), ',', 1), ",X,X3,p1:a,");
}

TEST_F(CircuitLines, SubcircuitTextCarriesItsIndentedBody) {
  LineArguments header;
  header.name = "AMP";
  header.pins[0] = "a";
  // Index 1 stays empty. Formal pins are written without a number, so the gap can't be seen in the
  // text, which reads a, b.
  header.pins[2] = "b";
  header.comment = "amp";
  auto definition = std::make_unique<SubcircuitDefinition>(header);
  auto body = std::make_unique<Netlist>(&f.context);
  LineArguments r;
  r.name = "R1";
  r.pins = {"a", "b"};
  r.value = 1000;
  body->Insert(f.Create(100, r));
  LineArguments innerHeader;
  innerHeader.name = "IN";
  auto inner = std::make_unique<SubcircuitDefinition>(innerHeader);
  auto innerBody = std::make_unique<Netlist>(&f.context);
  LineArguments rem;
  rem.name = "deep";
  innerBody->Insert(f.Create(115, rem));
  // Bodies are filled from the inside out, since each one is moved into its definition and the
  // local pointer is null after that.
  inner->SetBody(std::move(innerBody));
  body->Insert(std::move(inner));
  definition->SetBody(std::move(body));
  NetLine& line = Add(std::move(definition));

  // Each nesting level adds one tab, including in front of the inner .SUBCKT and .ENDS. The header
  // and the body lines end in CR LF in place of their last separator, while the closing .ENDS of
  // the outer definition keeps its separator and has no line end.
  EXPECT_EQ(Text(line, '\t'),
            ".SUBCKT\tAMP\ta\tb\t;amp\r\n"
            "\tResistor\tR1\tp1:a\tp2:b\tv=1.000k\r\n"
            "\t.SUBCKT\tIN\r\n"
            "\t\tRem\tdeep\r\n"
            "\t.ENDS\tIN\r\n"
            ".ENDS\tAMP\t");

  // With neither name nor body there is still a complete .SUBCKT and .ENDS pair, and asking for
  // the text doesn't create a body.
  auto& header2 = static_cast<SubcircuitDefinition&>(Add(std::make_unique<SubcircuitDefinition>()));
  EXPECT_EQ(Text(header2, '\t'), ".SUBCKT\r\n.ENDS\t");
  EXPECT_EQ(header2.GetBody(), nullptr);
}

TEST_F(CircuitLines, CallTemperaturesFollowTheComponentRule) {
  auto& call = Add(f.Create(130, LineArguments{}));
  auto& library = Add(f.Create(112, LineArguments{}));
  for (NetLine* line : {&call, &library}) {
    EXPECT_EQ(line->GetTemperature(), 27);
    // The difference of 0.009 is below a hundredth of a degree, so the line stays unset. Moving
    // the reference to 50 below proves it: a stored 27 or 27.009 would not follow.
    line->SetTemperature(27.009L);
    EXPECT_EQ(line->GetTemperature(), 27);
    f.config.numbers.Set(config::NumericKey::kReferenceTemperature, 50);
    EXPECT_EQ(line->GetTemperature(), 50);
    line->SetTemperature(20);
    EXPECT_EQ(line->GetTemperature(), 20);
    // Both lines read the same configuration, so the reference goes back to 27 before the second
    // pass, which starts by expecting 27.
    f.config.numbers.Set(config::NumericKey::kReferenceTemperature, 27);
  }
  EXPECT_EQ(static_cast<SubcircuitCall&>(call).GetStoredTemperature(), 20);
}

// What a line lacks is reached through an accessor that answers null; what is declared for every line but
// held only by components and calls stops the program on the others, in every build.
TEST_F(CircuitLines, OperationsALineLacksAreNullOrStopTheProgram) {
  auto& remark = Add(f.Create(line_type::kRemark, LineArguments{}));
  auto& sub = Add(f.Create(line_type::kSubcircuit, LineArguments{}));
  auto& call = Add(f.Create(line_type::kSubcircuitCall, LineArguments{}));
  for (NetLine* line : {&remark, &sub, &call}) {
    EXPECT_EQ(line->AsComponent(), nullptr);
    EXPECT_EQ(line->AsGenerator(), nullptr);
    EXPECT_EQ(line->AsDelayed(), nullptr);
  }
  EXPECT_EQ(remark.AsCall(), nullptr);
  EXPECT_EQ(sub.AsCall(), nullptr);
  EXPECT_EQ(call.AsCall(), &static_cast<CallLine&>(call));

  // EXPECT_DEATH runs its statement in a child process and matches the second argument against
  // what that process writes to stderr. The lines here survive, so one after another can be tried
  // on the same object.
  for (NetLine* line : {&remark, &sub}) {
    EXPECT_DEATH((void)line->GetTemperature(), "GetTemperature called on a line of type");
    EXPECT_DEATH(line->SetTemperature(50), "SetTemperature");
    EXPECT_DEATH((void)line->GetModelName(), "GetModelName");
    EXPECT_DEATH(line->SetModelName("M"), "SetModelName");
  }
}

TEST_F(CircuitLines, SubcircuitBodyParentFollowsTheOwner) {
  auto definition = std::make_unique<SubcircuitDefinition>();
  definition->SetBody(std::make_unique<Netlist>(&f.context));
  // Needed because the pointer is moved into the netlist below while the checks go on using the
  // definition.
  SubcircuitDefinition& ref = *definition;
  EXPECT_EQ(ref.GetBody()->Parent(), nullptr);
  // Inserting the definition also sets the parent of the body it already has; until then that
  // parent is null.
  netlist.Insert(std::move(definition));
  EXPECT_EQ(ref.GetBody()->Parent(), &netlist);
  // The other order: the definition already has an owner, so a body set now gets its parent at
  // once.
  ref.SetBody(std::make_unique<Netlist>());
  EXPECT_EQ(ref.GetBody()->Parent(), &netlist);
  // A body that is taken out loses its parent, so it keeps no pointer to a netlist it no longer
  // belongs to.
  auto taken = ref.TakeBody();
  EXPECT_EQ(taken->Parent(), nullptr);
  EXPECT_EQ(ref.GetBody(), nullptr);
}

TEST_F(CircuitLines, RoundTripsKeepEveryStoredField) {
  LineArguments call;
  call.name = "X1";
  call.kind = "kind";
  call.comment = "comment";
  for (int i = 0; i < kMaxPins; ++i) call.pins[i] = "n" + std::to_string(i + 1);
  call.modelText = "SUB";
  call.temperature = 60;
  auto& x = Add(f.Create(130, call));
  // String 1 is left out on purpose: it must come back as no value, and string 2 must not move
  // into its place.
  x.SetReservedString(0, "r0");
  x.SetReservedString(2, "r2");
  // Two different words show that low and high are not swapped, and 0xBEEF has its top bit set, so
  // it would change if it were read as a signed number.
  x.SetPinAux(10, 0xBEEF, 0x1234);
  auto readX = f.RoundTrip<SubcircuitCall>(x);
  ASSERT_TRUE(readX);
  EXPECT_EQ(readX->GetName(), "X1");
  EXPECT_EQ(readX->GetKind(), "kind");
  EXPECT_EQ(readX->GetComment(), "comment");
  EXPECT_EQ(readX->GetReservedString(0), "r0");
  EXPECT_FALSE(readX->GetReservedString(1).has_value());
  EXPECT_EQ(readX->GetReservedString(2), "r2");
  for (int pin = 1; pin <= kMaxPins; ++pin) {
    EXPECT_EQ(readX->GetPinName(pin), "n" + std::to_string(pin));
    EXPECT_EQ(readX->GetNode(pin), -1);
  }
  EXPECT_EQ(readX->GetPinAuxLow(10), 0xBEEF);
  EXPECT_EQ(readX->GetPinAuxHigh(10), 0x1234);
  EXPECT_EQ(readX->GetModelName(), "SUB");
  EXPECT_EQ(readX->GetStoredTemperature(), 60);
  EXPECT_EQ(readX->RecordVersion(), kFormatVersion);

  // Copies the name, kind, comment, pins and temperature of the call above, so only the library
  // pins and the model text have to be set.
  LineArguments library = call;
  for (int i = 0; i < kMaxPins; ++i) library.libraryPins[i] = "l" + std::to_string(i + 1);
  library.modelText = "(m)";
  auto& lib = Add(f.Create(112, library));
  auto readLib = f.RoundTrip<LibraryCall>(lib);
  ASSERT_TRUE(readLib);
  for (int pin = 1; pin <= kMaxPins; ++pin) {
    EXPECT_EQ(readLib->GetPinName(pin), "n" + std::to_string(pin));
    EXPECT_EQ(readLib->GetLibPinName(pin), "l" + std::to_string(pin));
  }
  EXPECT_EQ(readLib->GetModelName(), "(m)");
  EXPECT_EQ(readLib->GetStoredTemperature(), 60);
  // Comparing the texts also covers the name, kind and comment, which are not checked one by one
  // for this line.
  EXPECT_EQ(Text(*readLib, '\t'), Text(lib, '\t'));

  LineArguments header;
  header.name = "S";
  for (int i = 0; i < kMaxPins; ++i) header.pins[i] = "f" + std::to_string(i + 1);
  auto& definition = static_cast<SubcircuitDefinition&>(Add(f.Create(129, header)));
  // A definition keeps its header pins as formal pins, so the ordinary pin names stay without a
  // value.
  for (int pin = 1; pin <= kMaxPins; ++pin) EXPECT_FALSE(definition.GetPinName(pin).has_value());
  auto readDefinition = f.RoundTrip<SubcircuitDefinition>(definition);
  ASSERT_TRUE(readDefinition);
  for (int pin = 1; pin <= kMaxPins; ++pin) EXPECT_EQ(readDefinition->GetFormalPin(pin), "f" + std::to_string(pin));
  EXPECT_EQ(readDefinition->GetBody(), nullptr);
}

TEST_F(CircuitLines, ASubcircuitWithoutBodyWritesTypeZero) {
  SubcircuitDefinition definition;
  ObjectStream out(&f.context);
  out.WriteObject(definition);
  const auto& bytes = out.Bytes();
  // 129, version, 6 empty strings of the line record, 10 empty formal pins, object type 0.
  std::vector<std::uint8_t> expected;
  Word(expected, 129);
  Word(expected, 259);
  for (int i = 0; i < 6 + 10; ++i) Word(expected, 0);
  // A missing body is stored as object type 0 and read back as null. The record is then 19 words:
  // type, version, 16 empty strings and this one.
  Word(expected, 0);
  EXPECT_EQ(bytes, expected);
}

TEST_F(CircuitLines, UnversionedRecordsReadAsVersion256) {
  // A remark written before the version word: the first word is the length of the name.
  std::vector<std::uint8_t> remark;
  Word(remark, 115);
  // The word after the type is 10, the length of the name, where the versioned records in these
  // tests have 257 or 259.
  Str(remark, "old remark");
  Word(remark, 0);  // kind
  ObjectStream in(remark, &f.context);
  auto line = in.ReadObjectAs<NetLine>();
  ASSERT_TRUE(line);
  // No byte may be left over, nor may the reader ask for more: it has to know that this age has no
  // comment after the kind.
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(line->RecordVersion(), kUnversionedRecord);
  EXPECT_EQ(line->GetName(), "old remark");
  EXPECT_FALSE(line->GetComment().has_value());

  // A two-pin component of that age: no comment, reserved strings, sweeps or reserved fields.
  std::vector<std::uint8_t> component;
  Word(component, 100);
  Str(component, "R1");
  Word(component, 0);
  Str(component, "in");
  Str(component, "out");
  Word(component, 1);  // aux pair of pin 1
  Word(component, 2);
  Word(component, 3);  // aux pair of pin 2
  Word(component, 4);
  Raw(component, kR48Thousand);  // value
  Raw(component, kR48Half);      // tolerance
  Raw(component, kR48Minus273);  // temperature: unset
  Raw(component, kR48Two);       // Tc1
  Str(component, "(1 2)");
  ObjectStream in2(component, &f.context);
  auto resistor = in2.ReadObjectAs<Component>();
  ASSERT_TRUE(resistor);
  EXPECT_EQ(in2.Remaining(), 0u);
  EXPECT_EQ(resistor->RecordVersion(), 256);
  EXPECT_EQ(resistor->GetName(), "R1");
  EXPECT_FALSE(resistor->GetKind().has_value());
  EXPECT_FALSE(resistor->GetComment().has_value());
  EXPECT_EQ(resistor->GetPinName(1), "in");
  EXPECT_EQ(resistor->GetPinName(2), "out");
  EXPECT_EQ(resistor->GetPinAuxLow(1), 1);
  EXPECT_EQ(resistor->GetPinAuxHigh(2), 4);
  EXPECT_EQ(resistor->GetValue(), 1000);
  // The actual value isn't in the record; after reading it equals the nominal value.
  EXPECT_EQ(resistor->GetActualValue(), 1000);
  EXPECT_EQ(resistor->GetTolerance(), 0.5L);
  EXPECT_EQ(resistor->GetStoredTemperature(), -273);
  EXPECT_EQ(resistor->GetTc1(), 2);
  // Fields that the old record lacks get their defaults: 0 for both sweep ends here, and 10000 and
  // -10000 for the limits below.
  EXPECT_EQ(resistor->GetSweepStart(), 0);
  EXPECT_EQ(resistor->GetSweepEnd(), 0);
  EXPECT_EQ(resistor->GetModelName(), "(1 2)");
  EXPECT_EQ(resistor->GetUpperLimit(), 10000);
  EXPECT_EQ(resistor->GetLowerLimit(), -10000);
}

TEST_F(CircuitLines, Version257ComponentAndLibraryRecords) {
  std::vector<std::uint8_t> component;
  Word(component, 108);  // four pins
  Word(component, 257);
  Str(component, "G1");
  Str(component, "kind");
  Str(component, "note");
  // The three reserved strings follow the comment. Only the middle one has text, so a reader that
  // is off by one string would fail.
  Word(component, 0);
  Str(component, "reserved");
  Word(component, 0);
  for (const char* pin : {"a", "b", "c", "d"}) Str(component, pin);
  // Two words per pin, low before high: pin 1 has 0 and 1, and pin 4 has 6 and 7, hence the 7
  // expected below.
  for (int i = 0; i < 8; ++i) Word(component, static_cast<std::uint16_t>(i));
  Raw(component, kR48Ten);      // value
  Raw(component, kR48Zero);     // tolerance
  Raw(component, kR48Fifty);    // temperature
  Raw(component, kR48Zero);     // Tc1
  Raw(component, kR48Two);      // sweep start
  Raw(component, kR48Three);    // sweep end
  Raw(component, kR48Quarter);  // reserved reals
  Raw(component, kR48Half);
  for (std::uint16_t w : {11, 12, 13, 14}) Word(component, w);
  Word(component, 0);  // model text
  ObjectStream in(component, &f.context);
  auto line = in.ReadObjectAs<Component>();
  ASSERT_TRUE(line);
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(line->RecordVersion(), 257);
  EXPECT_EQ(line->GetComment(), "note");
  EXPECT_EQ(line->GetReservedString(1), "reserved");
  EXPECT_EQ(line->GetPinName(4), "d");
  EXPECT_EQ(line->GetPinAuxHigh(4), 7);
  EXPECT_EQ(line->GetValue(), 10);
  EXPECT_EQ(line->GetTemperature(), 50);
  EXPECT_EQ(line->GetSweepStart(), 2);
  EXPECT_EQ(line->GetSweepEnd(), 3);
  EXPECT_EQ(line->GetReservedReal(0), 0.25L);
  EXPECT_EQ(line->GetReservedReal(1), 0.5L);
  EXPECT_EQ(line->GetReservedWord(3), 14);
  EXPECT_FALSE(line->GetModelName().has_value());

  // A library call of version 256 has no model text after its temperature.
  std::vector<std::uint8_t> library;
  Word(library, 112);
  Str(library, "L1");
  Str(library, "FILTER");
  Str(library, "in");
  for (int i = 1; i < 10; ++i) Word(library, 0);
  // Two auxiliary words for each of the ten pins; they stand between the pin names and the library
  // pin names.
  for (int i = 0; i < 20; ++i) Word(library, 0);
  Str(library, "p1");
  for (int i = 1; i < 10; ++i) Word(library, 0);
  Raw(library, kR48Minus273);
  ObjectStream in2(library, &f.context);
  auto call = in2.ReadObjectAs<LibraryCall>();
  ASSERT_TRUE(call);
  EXPECT_EQ(in2.Remaining(), 0u);
  EXPECT_EQ(call->GetKind(), "FILTER");
  EXPECT_EQ(call->GetPinName(1), "in");
  EXPECT_EQ(call->GetLibPinName(1), "p1");
  EXPECT_FALSE(call->GetModelName().has_value());
  // The stored -273 means unset, so the reference of 27 is reported.
  EXPECT_EQ(call->GetTemperature(), 27);
}

}  // namespace
}  // namespace voltrace::circuit
