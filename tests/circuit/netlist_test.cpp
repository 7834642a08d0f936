/*
 * Checks how a netlist owns its lines, how it is written to and read from an object stream, and
 * how single lines are cloned into another netlist. Sample builds the nested netlist that the
 * round-trip, damage and clone tests share, and TextOf turns a netlist into one string for
 * comparison. The tests of bad input either write the stream word by word or damage the bytes of a
 * written sample; in both cases a failed read must give a null object and leave the stream marked
 * as failed.
 */
#include "circuit/netlist.h"

#include <gtest/gtest.h>

#include "circuit/library_call.h"
#include "circuit/remark_line.h"
#include "circuit/subcircuit_call.h"
#include "circuit/subcircuit_definition.h"
#include "circuit_fixture.h"
#include "numeric/random_uniform.h"

namespace voltrace::circuit {
namespace {

using test::Fixture;
using test::Str;
using test::Word;

// A remark line keeps its text in the name field.
std::unique_ptr<NetLine> Remark(std::string_view text) {
  auto remark = std::make_unique<RemarkLine>();
  remark->SetName(std::string(text));
  return remark;
}

// A netlist with every circuit-level type, a component and a subcircuit body that holds another subcircuit.
std::unique_ptr<Netlist> Sample(Fixture& f) {
  auto netlist = std::make_unique<Netlist>(&f.context);
  netlist->Insert(Remark("first line"));

  LineArguments r;
  r.name = "R1";
  r.pins[0] = "in";
  r.pins[1] = "out";
  r.value = 1000;
  r.tolerance = 0.05L;
  r.modelText = "(1 2)";
  r.comment = "load";
  netlist->Insert(f.Create(100, r));

  LineArguments sub;
  sub.name = "AMP";
  sub.pins[0] = "a";
  sub.pins[1] = "b";
  auto definition = std::make_unique<SubcircuitDefinition>(sub);
  auto body = std::make_unique<Netlist>(&f.context);
  LineArguments inner = r;
  inner.pins = {"a", "b"};
  body->Insert(f.Create(100, inner));
  auto nested = std::make_unique<SubcircuitDefinition>(sub);
  nested->SetName("INNER");
  auto nestedBody = std::make_unique<Netlist>(&f.context);
  nestedBody->Insert(Remark("deep"));
  nested->SetBody(std::move(nestedBody));
  body->Insert(std::move(nested));
  // The body is filled before it is handed over, because the move leaves the local pointer null.
  definition->SetBody(std::move(body));
  netlist->Insert(std::move(definition));

  LineArguments call;
  call.name = "X1";
  call.pins[0] = "in";
  call.pins[1] = "out";
  call.modelText = "AMP";
  call.temperature = 40;
  netlist->Insert(f.Create(130, call));

  LineArguments library;
  library.name = "L1";
  library.kind = "FILTER";
  library.pins[0] = "in";
  library.libraryPins[0] = "p1";
  library.modelText = "(x)";
  netlist->Insert(f.Create(112, library));
  return netlist;
}

std::string TextOf(Netlist& netlist) {
  std::string text;
  for (const auto& line : netlist.Lines()) {
    line->BuildText(text, '\t', 0);
    // The bar marks where each line ends, so text that moves from one line to the next shows up as
    // a difference.
    text.push_back('|');
  }
  return text;
}

TEST(Netlist, InsertOwnsAndGrowsTheLimitByDelta) {
  Fixture f;
  Netlist netlist(&f.context);
  EXPECT_EQ(netlist.Limit(), 20);
  EXPECT_EQ(netlist.Delta(), 20);
  // The first 20 lines fill the starting limit; the 21st raises it by one delta, 20 + 20 = 40.
  for (int i = 0; i < 21; ++i) ASSERT_TRUE(netlist.Insert(Remark(std::to_string(i))));
  EXPECT_EQ(netlist.Limit(), 40);
  EXPECT_EQ(netlist.LineAt(20)->GetOwner(), &netlist);
  EXPECT_EQ(netlist.LineAt(0)->GetName(), "0");

  NetLine* fifth = netlist.LineAt(5);
  // Detach hands the ownership to the caller, so the raw pointer stays valid here. The count drops
  // from 21 to 20, and IndexOf answers with the count for a line the netlist does not hold.
  std::unique_ptr<NetLine> detached = netlist.Detach(fifth);
  EXPECT_EQ(detached.get(), fifth);
  EXPECT_EQ(detached->GetOwner(), nullptr);
  EXPECT_EQ(netlist.Count(), 20u);
  EXPECT_EQ(netlist.IndexOf(fifth), netlist.Count());
  ASSERT_TRUE(netlist.InsertAt(0, std::move(detached)));
  EXPECT_EQ(netlist.LineAt(0)->GetName(), "5");
  netlist.Erase(netlist.LineAt(0));
  EXPECT_EQ(netlist.LineAt(0)->GetName(), "0");
}

TEST(Netlist, HoldsAtMostTheCollectionLimit) {
  Fixture f;
  Netlist netlist(&f.context);
  for (std::size_t i = 0; i < Netlist::kMaxLines; ++i) ASSERT_TRUE(netlist.Insert(std::make_unique<RemarkLine>()));
  EXPECT_FALSE(netlist.Insert(std::make_unique<RemarkLine>()));
  // The growth by delta stops at kMaxLines, and the refused line does not raise the limit further.
  EXPECT_EQ(netlist.Limit(), Netlist::kMaxLines);
}

TEST(Netlist, ContextFallsBackToTheParentAndThenTheBuiltInOne) {
  Fixture f;
  Netlist top(&f.context);
  Netlist child;
  EXPECT_EQ(&child.Context(), &BuiltInContext());
  child.SetParent(&top);
  EXPECT_EQ(&child.Context(), &f.context);
  // The setting changes after both netlists exist, so the child has to read it through the
  // parent's context when asked; a value copied at construction would miss the 35.
  f.config.numbers.Set(config::NumericKey::kReferenceTemperature, 35);
  EXPECT_EQ(child.ReferenceTemperature(), 35);
  EXPECT_EQ(FileSettingsFrom(f.config).libraryExtension, ".LIB");
}

TEST(Netlist, RoundTripKeepsEveryLineAndTheBodies) {
  Fixture f;
  auto netlist = Sample(f);
  const std::string before = TextOf(*netlist);
  ObjectStream out(&f.context);
  out.WriteObject(*netlist);
  ASSERT_TRUE(out.Ok());

  ObjectStream in(out.Bytes(), &f.context, &f.host);
  auto read = in.ReadObjectAs<Netlist>();
  ASSERT_TRUE(read);
  EXPECT_TRUE(in.Ok());
  // Nothing may be left over: a reader that stops short of the last field would still give a
  // plausible object.
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(read->Count(), netlist->Count());
  EXPECT_EQ(TextOf(*read), before);
  // Owner and parent links have to point at the newly read objects, here and in the bodies below.
  for (const auto& line : read->Lines()) EXPECT_EQ(line->GetOwner(), read.get());
  EXPECT_EQ(read->OwnContext(), &f.context);
  EXPECT_EQ(read->Depth(), 0);
  EXPECT_EQ(read->ScratchStream(), nullptr);

  auto* definition = dynamic_cast<SubcircuitDefinition*>(read->LineAt(2));
  ASSERT_NE(definition, nullptr);
  ASSERT_NE(definition->GetBody(), nullptr);
  EXPECT_EQ(definition->GetBody()->Parent(), read.get());
  auto* nested = dynamic_cast<SubcircuitDefinition*>(definition->GetBody()->LineAt(1));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GetBody()->Parent(), definition->GetBody());

  // Writing what was read gives the same bytes.
  ObjectStream again(&f.context);
  // Comparing bytes also covers stored fields that the built text might not show.
  again.WriteObject(*read);
  EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(Netlist, CollectionHeaderIsChecked) {
  Fixture f;
  struct Case {
    const char* label;
    std::uint16_t count;
    std::uint16_t limit;
  };
  // Each case breaks one rule of the header: 3 items do not fit a limit of 2, and 16381 is one
  // above the highest limit.
  for (const Case c : {Case{"count above limit", 3, 2}, Case{"limit above 16380", 1, 16381}}) {
    std::vector<std::uint8_t> bytes;
    Word(bytes, 300);
    Word(bytes, c.count);
    Word(bytes, c.limit);
    Word(bytes, 20);
    // As many items follow as the count announces, so the refusal comes from the header and not
    // from missing bytes. The six zero words are the same leading string fields as in the
    // definition records below: name, kind, comment and three reserved.
    for (int i = 0; i < c.count; ++i) {
      Word(bytes, 115);
      Word(bytes, 259);
      for (int s = 0; s < 6; ++s) Word(bytes, 0);
    }
    ObjectStream in(bytes, &f.context, &f.host);
    EXPECT_EQ(in.ReadObjectAs<Netlist>(), nullptr) << c.label;
    EXPECT_TRUE(in.Failed()) << c.label;
  }
  // A huge count with a matching limit and no bytes behind it fails without reserving for the count.
  std::vector<std::uint8_t> bytes;
  Word(bytes, 300);
  Word(bytes, 16380);
  Word(bytes, 16380);
  Word(bytes, 20);
  ObjectStream in(bytes, &f.context, &f.host);
  EXPECT_EQ(in.ReadObjectAs<Netlist>(), nullptr);
}

TEST(Netlist, ABadItemShowsMessage182Once) {
  Fixture f;
  // A netlist holding a .SUBCKT whose body holds an unregistered type: both collections fail.
  std::vector<std::uint8_t> bytes;
  Word(bytes, 300);
  Word(bytes, 1);
  Word(bytes, 20);
  Word(bytes, 20);
  Word(bytes, 129);
  Word(bytes, 259);
  Str(bytes, "SUB");
  for (int s = 0; s < 5 + 10; ++s) Word(bytes, 0);  // kind, comment, 3 reserved, 10 formal pins
  Word(bytes, 300);
  Word(bytes, 1);
  Word(bytes, 20);
  Word(bytes, 20);
  Word(bytes, 99);  // no such type
  ObjectStream in(bytes, &f.context, &f.host);
  EXPECT_EQ(in.ReadObjectAs<Netlist>(), nullptr);
  EXPECT_TRUE(in.Failed());
  // Comparing the whole list checks both the number and that the outer netlist does not report the
  // failure a second time.
  EXPECT_EQ(f.host.MessageNumbers(), std::vector<int>{182});
  EXPECT_EQ(f.host.messages[0].flags, box::kOk | box::kIconExclamation);

  // A collection item of type 0 is no object either.
  std::vector<std::uint8_t> empty;
  Word(empty, 300);
  Word(empty, 1);
  Word(empty, 20);
  Word(empty, 20);
  Word(empty, 0);
  ObjectStream in2(empty, &f.context);
  EXPECT_EQ(in2.ReadObjectAs<Netlist>(), nullptr);
}

TEST(Netlist, EveryTruncationFailsCleanly) {
  Fixture f;
  auto netlist = Sample(f);
  ObjectStream out(&f.context);
  out.WriteObject(*netlist);
  const std::vector<std::uint8_t>& bytes = out.Bytes();
  // The loop runs from the empty stream up to one byte short of the full length, which is left out
  // because it reads successfully.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ObjectStream in(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)),
                    &f.context, &f.host);
    EXPECT_EQ(in.ReadObject(), nullptr) << n;
    EXPECT_TRUE(in.Failed()) << n;
  }
}

TEST(Netlist, CorruptBytesNeverCrash) {
  Fixture f;
  auto netlist = Sample(f);
  ObjectStream out(&f.context);
  out.WriteObject(*netlist);
  // A fixed seed makes the 2000 trials repeat exactly, so a failing one can be reproduced.
  numeric::ResetRandomSequence(12345);
  int read = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<std::uint8_t> bytes = out.Bytes();
    // The cast cuts off the fraction, so a draw of 0.8 gives 1 + 3 = 4 changes. The index below
    // also needs draws under 1, or it would reach past the last byte.
    const int changes = 1 + static_cast<int>(numeric::RandomUniform() * 4);
    for (int c = 0; c < changes; ++c) {
      const auto at = static_cast<std::size_t>(numeric::RandomUniform() * static_cast<Extended>(bytes.size()));
      bytes[at] = static_cast<std::uint8_t>(numeric::RandomUniform() * 256);
    }
    ObjectStream in(std::move(bytes), &f.context);
    auto object = in.ReadObject();
    // A damaged stream may still read, but the object and the stream's state must agree: an object
    // exactly when the stream is Ok.
    EXPECT_EQ(object != nullptr, in.Ok());
    read += object != nullptr;
  }
  // Ends the seeded sequence so that later draws do not continue from it.
  numeric::ResetRandomSequence();
  // Most single-byte changes land in text or reals and still read.
  EXPECT_GT(read, 0);
}

TEST(Netlist, DeeplyNestedBodiesAreRefused) {
  Fixture f;
  std::vector<std::uint8_t> bytes;
  // Each level is a netlist with a single definition, whose body is the next level. The counts and
  // limits are valid, which leaves the depth as the thing under test.
  for (int level = 0; level < 100; ++level) {
    Word(bytes, 300);
    Word(bytes, 1);
    Word(bytes, 20);
    Word(bytes, 20);
    Word(bytes, 129);
    Word(bytes, 259);
    for (int s = 0; s < 16; ++s) Word(bytes, 0);  // name, kind, comment, 3 reserved, 10 formal pins
  }
  Word(bytes, 0);
  ObjectStream in(bytes, &f.context);
  EXPECT_EQ(in.ReadObject(), nullptr);
  EXPECT_TRUE(in.Failed());
}

TEST(CloneInto, CopiesEveryStoredFieldAndTheNodeNumbers) {
  Fixture f;
  auto source = Sample(f);
  // CloneInto needs this stream on the source's owner; the next test shows the failure without it.
  source->CreateScratchStream();
  Netlist target(&f.context);
  NetLine* resistor = source->LineAt(1);
  // These values differ from those of a fresh line, so the checks below can tell a copied field
  // from a default. Node 3 is left alone and has to stay -1 in the copy.
  resistor->SetNode(1, 4);
  resistor->SetNode(2, 0);
  resistor->SetPinAux(1, 7, 8);
  resistor->SetReservedString(2, "carried");
  static_cast<Component*>(resistor)->SetCompanionConductance(3);

  for (const auto& line : source->Lines()) ASSERT_TRUE(line->CloneInto(target, f.host));
  EXPECT_TRUE(f.host.messages.empty());
  ASSERT_EQ(target.Count(), source->Count());
  EXPECT_EQ(TextOf(target), TextOf(*source));
  const NetLine* copy = target.LineAt(1);
  EXPECT_NE(copy, resistor);
  EXPECT_EQ(copy->GetOwner(), &target);
  EXPECT_EQ(copy->GetNode(1), 4);
  EXPECT_EQ(copy->GetNode(2), 0);
  EXPECT_EQ(copy->GetNode(3), -1);
  EXPECT_EQ(copy->GetPinAuxLow(1), 7);
  EXPECT_EQ(copy->GetPinAuxHigh(1), 8);
  EXPECT_EQ(copy->GetReservedString(2), "carried");
  EXPECT_EQ(copy->GetComment(), "load");
  // Unstored state starts from its loaded defaults.
  ASSERT_NE(copy->AsComponent(), nullptr);
  EXPECT_EQ(copy->AsComponent()->GetCompanionConductance(), 0);
  // Position 0 after five clones shows that the stream is rewound and ready for the next line.
  EXPECT_EQ(source->ScratchStream()->Position(), 0u);
  auto* body = dynamic_cast<const SubcircuitDefinition*>(target.LineAt(2))->GetBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Parent(), &target);
}

TEST(CloneInto, WithoutOwnerOrScratchStreamShowsMessage25) {
  Fixture f;
  Netlist source(&f.context);
  source.Insert(Remark("a"));
  Netlist target(&f.context);
  // Here the line has an owner without a scratch stream; the loose remark after it has no owner at
  // all. Both end in the same message.
  EXPECT_FALSE(source.LineAt(0)->CloneInto(target, f.host));
  RemarkLine loose;
  EXPECT_FALSE(loose.CloneInto(target, f.host));
  EXPECT_EQ(f.host.MessageNumbers(), (std::vector<int>{25, 25}));
  EXPECT_EQ(f.host.messages[0].flags, box::kOk | box::kIconStop);
  EXPECT_TRUE(target.Empty());

  // A scratch stream whose context cannot make the type fails the same way.
  source.SetScratchStream(std::make_shared<ObjectStream>());
  EXPECT_FALSE(source.LineAt(0)->CloneInto(target, f.host));
  EXPECT_EQ(f.host.messages.size(), 3u);
  // The target stays empty because a failed clone must not leave a partial line behind.
  EXPECT_TRUE(target.Empty());
}

}  // namespace
}  // namespace voltrace::circuit
