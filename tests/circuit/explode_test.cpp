/*
 * Exercises the flattening of a netlist: calls of subcircuits and library files are replaced by
 * the lines of their bodies, names get the call's designation as a prefix, and node names are
 * numbered across the result. A test builds its input through the fixture's helpers, runs the
 * flattening, and compares short descriptions of the flat lines, the highest node number and the
 * messages the host collected. Library tests first write their netlists to a temporary folder. The
 * last tests cover look-up across enclosing netlists, queries about calls and generators, and the
 * resetting of node numbers.
 */
#include "circuit/explode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "circuit/generator_fields.h"
#include "circuit/library_call.h"
#include "circuit/line_types.h"
#include "circuit/netlist_lookup.h"
#include "circuit/network.h"
#include "circuit/remark_line.h"
#include "circuit/subcircuit_call.h"
#include "circuit/subcircuit_definition.h"
#include "circuit_fixture.h"

namespace voltrace::circuit {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::Fixture;

// Temperature in °C that a body line without one of its own is expected to have after flattening,
// as long as its call does not shift it.
constexpr Extended kReference = 27;

std::string Indexed(std::string_view stem, int index) {
  std::string text(stem);
  text += std::to_string(index);
  return text;
}

// Builds netlists line by line and describes flattened ones compactly: "name pin=node ...".
class ExplodeTest : public ::testing::Test {
 protected:
  // Insert takes over the line, so it is fetched again as the last one. The reference holds only
  // as long as the netlist keeps the line.
  NetLine& Add(Netlist& netlist, std::uint16_t type, const LineArguments& arguments) {
    netlist.Insert(fixture.Create(type, arguments));
    return *netlist.LineAt(netlist.Count() - 1);
  }

  // The line has two pins and the value 1000; without a model and a temperature both stay unset,
  // which lets the line follow its call's temperature.
  NetLine& R(Netlist& netlist, std::string name, std::string a, std::string b,
             std::optional<std::string> model = std::nullopt, Extended temperature = kUnsetTemperature) {
    LineArguments arguments;
    arguments.name = std::move(name);
    arguments.pins[0] = std::move(a);
    arguments.pins[1] = std::move(b);
    arguments.modelText = std::move(model);
    arguments.value = 1000;
    arguments.temperature = temperature;
    return Add(netlist, line_type::kResistor, arguments);
  }

  // The name of the called subcircuit travels in the model text. Pins are matched by position with
  // the formal pins of the definition, and their number is not checked against the room in the
  // arguments.
  NetLine& X(Netlist& netlist, std::string name, std::string subcircuit, std::vector<std::string> pins,
             Extended temperature = kUnsetTemperature) {
    LineArguments arguments;
    arguments.name = std::move(name);
    arguments.modelText = std::move(subcircuit);
    for (std::size_t i = 0; i < pins.size(); ++i) arguments.pins[i] = pins[i];
    arguments.temperature = temperature;
    return Add(netlist, line_type::kSubcircuitCall, arguments);
  }

  // pairs: {library pin, node}.
  NetLine& Library(Netlist& netlist, std::string name, std::string kind,
                   std::vector<std::pair<std::string, std::string>> pairs) {
    LineArguments arguments;
    arguments.name = std::move(name);
    arguments.kind = std::move(kind);
    // A library pin and its node share one index. Here the names do the matching, not the position
    // as in a subcircuit call.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      arguments.libraryPins[i] = pairs[i].first;
      arguments.pins[i] = pairs[i].second;
    }
    return Add(netlist, line_type::kLibrary, arguments);
  }

  // The tests use the kind as a tag that tells which of several models with the same name was
  // found.
  NetLine& Model(Netlist& netlist, std::string name, std::string kind) {
    LineArguments arguments;
    arguments.name = std::move(name);
    arguments.kind = std::move(kind);
    return Add(netlist, line_type::kModel, arguments);
  }

  // A ".SUBCKT" line with an empty body, returned for filling.
  Netlist& Subckt(Netlist& netlist, std::string name, std::vector<std::string> formalPins) {
    LineArguments arguments;
    arguments.name = std::move(name);
    for (std::size_t i = 0; i < formalPins.size(); ++i) arguments.pins[i] = formalPins[i];
    // The cast relies on the fixture creating a SubcircuitDefinition for this type number. The
    // definition owns the body, so the returned reference ends with the definition's line in the
    // netlist.
    auto& definition = static_cast<SubcircuitDefinition&>(Add(netlist, line_type::kSubcircuit, arguments));
    definition.SetBody(std::make_unique<Netlist>(&fixture.context));
    return *definition.GetBody();
  }

  // Flattens top in place of a copy, so its pins are numbered afterwards; several tests look at
  // those numbers too.
  ExplodeResult Run(int depth = kTrialExplodeDepth) { return Explode(*top, depth, fixture.host); }

  // Gives for example "R1 a=0 Out=1". Pins count from 1 here, while the arguments count them from
  // 0. A pin without a name is left out, and one that is not numbered yet shows -1.
  static std::string Describe(const NetLine& line) {
    std::string text = line.GetName().value_or("");
    for (int pin = 1; pin <= kMaxPins; ++pin) {
      if (const OptionalString& name = line.GetPinName(pin)) {
        text.append(" ").append(*name).append("=").append(std::to_string(line.GetNode(pin)));
      }
    }
    return text;
  }

  static std::vector<std::string> Describe(const Netlist& netlist) {
    std::vector<std::string> lines;
    for (const auto& line : netlist.Lines()) lines.push_back(Describe(*line));
    return lines;
  }

  // Returns the first line whose name matches exactly, upper and lower case included, or null.
  // Tests that expect a line to be absent rely on the null.
  static const NetLine* Named(const Netlist& netlist, std::string_view name) {
    for (const auto& line : netlist.Lines()) {
      if (line->GetName() == name) return line.get();
    }
    return nullptr;
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& message : fixture.host.messages) texts.push_back(message.text);
    return texts;
  }

  // Has to come before top, whose netlist is built with a pointer to the fixture's context.
  Fixture fixture;
  std::unique_ptr<Netlist> top = std::make_unique<Netlist>(&fixture.context);
};

// "Out" and "OUT" share number 1, yet each line keeps its own spelling. The name "0" gets the next
// free number like any other. The node count is the highest number, 2 here, and not the number of
// names, which is 3.
TEST_F(ExplodeTest, NodesAreNumberedInOrderOfFirstAppearanceWithoutRegardToCase) {
  R(*top, "R1", "a", "Out");
  R(*top, "R2", "OUT", "0");
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_THAT(Describe(*result.flat), ElementsAre("R1 a=0 Out=1", "R2 OUT=1 0=2"));
  EXPECT_EQ(result.nodeCount, 2);
  // The edited netlist keeps the same numbers and shares no line with the result.
  EXPECT_THAT(Describe(*top), ElementsAre("R1 a=0 Out=1", "R2 OUT=1 0=2"));
  EXPECT_NE(result.flat->LineAt(0), top->LineAt(0));
  EXPECT_EQ(top->ScratchStream(), nullptr);
  EXPECT_TRUE(fixture.host.messages.empty());
}

TEST_F(ExplodeTest, AnEmptyNetlistHasNoNode) {
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_TRUE(result.flat->Empty());
  // The highest number of an empty set, one below the first number 0.
  EXPECT_EQ(result.nodeCount, -1);
}

// The call's pins are numbered first, in=0 and out=1. In the body a and b become those nodes,
// while m belongs to the body alone and becomes X1.m with the next number, 2. The definition stays
// in the result as a line of its own.
TEST_F(ExplodeTest, ACallIsReplacedByItsPrefixedBodyJoinedToTheCallNodes) {
  X(*top, "X1", "AMP", {"in", "out"});
  Netlist& body = Subckt(*top, "AMP", {"a", "b"});
  R(body, "R1", "a", "m");
  R(body, "R2", "m", "b");
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_THAT(Describe(*result.flat), ElementsAre("AMP", "X1.R1 in=0 X1.m=2", "X1.R2 X1.m=2 out=1"));
  EXPECT_EQ(result.nodeCount, 2);
  EXPECT_FALSE(HasCalls(*result.flat));
  // The definition that stays in the result keeps its own body untouched.
  EXPECT_THAT(Describe(*top), ElementsAre("X1 in=0 out=1", "AMP"));
  EXPECT_THAT(Describe(body), ElementsAre("R1 a=-1 m=-1", "R2 m=-1 b=-1"));
}

// Top's own lines are numbered before any body: in=0, mid=1, out=2, 0=3. X2 is expanded first, so
// its inner node gets 4 and that of X1 gets 5. A change in the order of expansion would change
// these numbers.
TEST_F(ExplodeTest, TheFlatOrderIsTheNonCallLinesThenTheCallsFromTheLast) {
  X(*top, "X1", "AMP", {"in", "mid"});
  X(*top, "X2", "AMP", {"mid", "out"});
  Netlist& body = Subckt(*top, "AMP", {"a", "b"});
  R(body, "R1", "a", "m");
  R(body, "R2", "m", "b");
  R(*top, "RL", "out", "0");
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_THAT(Describe(*result.flat),
              ElementsAre("AMP", "RL out=2 0=3", "X2.R1 mid=1 X2.m=4", "X2.R2 X2.m=4 out=2", "X1.R1 in=0 X1.m=5",
                          "X1.R2 X1.m=5 mid=1"));
  EXPECT_EQ(result.nodeCount, 5);
}

// INNER is defined beside OUTER, not inside it, so the inner call has to be resolved outside its
// own body. The formal pins pass through both levels: p is a of OUTER, which is "in", and only mid
// gets a prefixed name.
TEST_F(ExplodeTest, NestedCallsGiveNestedPrefixes) {
  X(*top, "X1", "OUTER", {"in", "out"});
  Netlist& outer = Subckt(*top, "OUTER", {"a", "b"});
  X(outer, "X2", "INNER", {"a", "b"});
  Netlist& inner = Subckt(*top, "INNER", {"p", "q"});
  R(inner, "R1", "p", "mid");
  R(inner, "R2", "mid", "q");
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_THAT(Describe(*result.flat),
              ElementsAre("OUTER", "INNER", "X1.X2.R1 in=0 X1.X2.mid=2", "X1.X2.R2 X1.X2.mid=2 out=1"));
}

// A chain of definitions SUB1 -> SUB2 -> ... -> SUBn, each calling the next: its last body sits n levels deep.
class NestingDepthTest : public ExplodeTest, public ::testing::WithParamInterface<int> {};

TEST_P(NestingDepthTest, SixLevelsExpandAndSevenFailWithMessage24) {
  const int levels = GetParam();
  X(*top, "X1", "SUB1", {"in"});
  // The top call opens SUB1, and the call in SUB1 opens SUB2. With six levels that makes six calls
  // before the resistor, hence six times "X1." in front of R1. The last body gets the resistor
  // instead of a call, so the chain ends by itself and only its length decides.
  for (int level = 1; level <= levels; ++level) {
    Netlist& body = Subckt(*top, Indexed("SUB", level), {"a"});
    if (level < levels) {
      X(body, "X1", Indexed("SUB", level + 1), {"a"});
    } else {
      R(body, "R1", "a", "0");
    }
  }
  const ExplodeResult result = Run();
  if (levels < kMaxNestingDepth) {
    ASSERT_NE(result.flat, nullptr);
    EXPECT_NE(Named(*result.flat, "X1.X1.X1.X1.X1.X1.R1"), nullptr);
    EXPECT_TRUE(fixture.host.messages.empty());
  } else {
    EXPECT_EQ(result.flat, nullptr);
    EXPECT_THAT(fixture.host.MessageNumbers(), ElementsAre(24));
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, NestingDepthTest, ::testing::Values(6, 7));

// Without a limit on the depth this would never end, as each expansion brings in a new call. The
// message has to come once, not again for each level that is given up.
TEST_F(ExplodeTest, ASubcircuitCallingItselfFailsWithMessage24Once) {
  X(*top, "X1", "LOOP", {"in"});
  Netlist& body = Subckt(*top, "LOOP", {"a"});
  R(body, "R1", "a", "0");
  X(body, "X1", "LOOP", {"a"});
  EXPECT_EQ(Run().flat, nullptr);
  EXPECT_THAT(fixture.host.MessageNumbers(), ElementsAre(24));
  EXPECT_EQ(fixture.host.messages[0].flags, box::kOk | box::kIconExclamation);
}

// The comparison of designations ignores case and takes library calls together with subcircuit
// calls. X2 is in no pair.
TEST_F(ExplodeTest, CallsWithTheSameDesignationGiveMessage26ForEachPair) {
  X(*top, "X1", "AMP", {"in"});
  X(*top, "x1", "AMP", {"in"});
  Library(*top, "X1", "nolib", {});
  X(*top, "X2", "AMP", {"in"});
  Subckt(*top, "AMP", {"a"});
  EXPECT_EQ(Run().flat, nullptr);
  // Three calls named X1 make three pairs; nothing is expanded, so the missing library is never looked for.
  EXPECT_THAT(fixture.host.MessageNumbers(), ElementsAre(26, 26, 26));
}

// One level turns the body of X1 into flat lines and leaves X2 a call. Its reference gets the
// prefix as well, so it becomes X1.SUB and matches the local definition that was carried along
// under that name. Left as plain SUB, the second run would find the definition at the top and
// bring in RGLOBAL.
TEST_F(ExplodeTest, DepthOneKeepsInnerCallsAndALaterExplodeResolvesThemInTheirScope) {
  X(*top, "X1", "OUTER", {"in", "out"});
  Netlist& outer = Subckt(*top, "OUTER", {"a", "b"});
  X(outer, "X2", "SUB", {"a", "b"});
  Netlist& localSub = Subckt(outer, "SUB", {"p", "q"});
  R(localSub, "RLOCAL", "p", "q");
  Netlist& globalSub = Subckt(*top, "SUB", {"p", "q"});
  R(globalSub, "RGLOBAL", "p", "q");

  ExplodeResult once = Run(1);
  ASSERT_NE(once.flat, nullptr);
  EXPECT_TRUE(HasCalls(*once.flat));
  const NetLine* kept = Named(*once.flat, "X1.X2");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->TypeNumber(), line_type::kSubcircuitCall);
  EXPECT_EQ(kept->GetModelName(), "X1.SUB");
  EXPECT_EQ(Describe(*kept), "X1.X2 in=0 out=1");
  EXPECT_NE(Named(*once.flat, "X1.SUB"), nullptr);

  // The result of the first run serves as input here, so the scope has to be readable from the
  // names alone: the bodies they came from are no longer nested around the call.
  const ExplodeResult twice = Explode(*once.flat, kTrialExplodeDepth, fixture.host);
  ASSERT_NE(twice.flat, nullptr);
  EXPECT_NE(Named(*twice.flat, "X1.X2.RLOCAL"), nullptr);
  EXPECT_EQ(Named(*twice.flat, "X1.X2.RGLOBAL"), nullptr);
  EXPECT_TRUE(fixture.host.messages.empty());
}

// The two definitions of SUB differ only in the name of their resistor, which shows in the result
// which one was taken. MID is defined next to the local SUB, so neither the calling body nor the
// top is the right place to look first.
TEST_F(ExplodeTest, ACallTwoLevelsDeepFindsTheDefinitionOfItsEnclosingBodyFirst) {
  X(*top, "X1", "OUTER", {"in"});
  Netlist& outer = Subckt(*top, "OUTER", {"a"});
  Netlist& localSub = Subckt(outer, "SUB", {"p"});
  R(localSub, "RLOCAL", "p", "0");
  Netlist& mid = Subckt(outer, "MID", {"p"});
  X(mid, "X3", "SUB", {"p"});
  X(outer, "X2", "MID", {"a"});
  Netlist& globalSub = Subckt(*top, "SUB", {"p"});
  R(globalSub, "RGLOBAL", "p", "0");

  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  // X1.X2.X3 calls X1.X2.SUB: not in its own body, so X1.SUB (the enclosing body's) before SUB.
  EXPECT_NE(Named(*result.flat, "X1.X2.X3.RLOCAL"), nullptr);
  EXPECT_EQ(Named(*result.flat, "X1.X2.X3.RGLOBAL"), nullptr);
}

// The reference "QMOD" in the body is prefixed and so meets the model that was prefixed with it. A
// text in parentheses is the model itself and no name, so a prefix would spoil it. R3 stands at
// the top and goes on finding the model there.
TEST_F(ExplodeTest, AModelReferenceInABodyFindsTheBodysModelAndInlineTextStaysAsWritten) {
  Model(*top, "QMOD", "TOP");
  X(*top, "X1", "AMP", {"in", "out"});
  Netlist& body = Subckt(*top, "AMP", {"a", "b"});
  Model(body, "QMOD", "BODY");
  R(body, "R1", "a", "b", "QMOD");
  R(body, "R2", "a", "b", "(1 0.2 Sym)");
  R(*top, "R3", "in", "out", "QMOD");

  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  const NetLine* r1 = Named(*result.flat, "X1.R1");
  const NetLine* r2 = Named(*result.flat, "X1.R2");
  const NetLine* r3 = Named(*result.flat, "R3");
  ASSERT_TRUE(r1 && r2 && r3);
  EXPECT_EQ(r1->GetModelName(), "X1.QMOD");
  EXPECT_EQ(r2->GetModelName(), "(1 0.2 Sym)");
  const NetLine* bodyModel = r1->FindLineByPath(line_type::kModel, r1->GetModelName());
  const NetLine* topModel = r3->FindLineByPath(line_type::kModel, r3->GetModelName());
  ASSERT_TRUE(bodyModel && topModel);
  EXPECT_EQ(bodyModel->GetKind(), "BODY");
  EXPECT_EQ(topModel->GetKind(), "TOP");
}

struct TemperatureCase {
  // Temperature given to the call X1; the other three are what the lines must have after
  // flattening.
  Extended callTemperature;
  Extended unsetLine;       // a body line that follows the reference
  Extended fiftyLine;       // a body line at 50 °C
  Extended nestedBodyLine;  // a line of a body called from the body at the reference temperature
};

class CallTemperatureTest : public ExplodeTest, public ::testing::WithParamInterface<TemperatureCase> {};

// The shift is the call's temperature less the reference. A call at 37 gives 10, so the line at 50
// comes out at 60 and a line without a temperature at 37. R3 sits two calls deep and must also end
// at 37: X2 has no temperature of its own, and adding the shift at both levels would give 47.
TEST_P(CallTemperatureTest, ShiftsEveryCalledLineByTheCallsDifferenceOnce) {
  const TemperatureCase& c = GetParam();
  X(*top, "X1", "AMP", {"in", "out"}, c.callTemperature);
  Netlist& body = Subckt(*top, "AMP", {"a", "b"});
  // A remark among the shifted lines must neither stop the expansion nor get lost.
  LineArguments remark;
  remark.name = "note";
  Add(body, line_type::kRemark, remark);
  R(body, "R1", "a", "b");
  R(body, "R2", "a", "b", std::nullopt, 50);
  X(body, "X2", "INNER", {"a", "b"});
  Netlist& inner = Subckt(*top, "INNER", {"p", "q"});
  R(inner, "R3", "p", "q");

  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_NEAR(static_cast<double>(Named(*result.flat, "X1.R1")->GetTemperature()), static_cast<double>(c.unsetLine),
              1e-6);
  EXPECT_NEAR(static_cast<double>(Named(*result.flat, "X1.R2")->GetTemperature()), static_cast<double>(c.fiftyLine),
              1e-6);
  EXPECT_NEAR(static_cast<double>(Named(*result.flat, "X1.X2.R3")->GetTemperature()),
              static_cast<double>(c.nestedBodyLine), 1e-6);
  EXPECT_NE(Named(*result.flat, "X1.note"), nullptr);
}

// The second case is 0.005 above the reference. The results are compared to within 1e-6, so such a
// small difference has to count as none and not as a small shift.
INSTANTIATE_TEST_SUITE_P(Cases, CallTemperatureTest,
                         ::testing::Values(TemperatureCase{kUnsetTemperature, kReference, 50, kReference},
                                           TemperatureCase{kReference + 0.005L, kReference, 50, kReference},
                                           TemperatureCase{kReference + 10, kReference + 10, 60, kReference + 10}));

// Formal pin c is given a node by the call, but no line of the body uses it. The message names the
// formal pin and the call, not the node, and is a warning only: the result is still there.
TEST_F(ExplodeTest, AnUnusedFormalPinIsReportedAndTheFlatteningGoesOn) {
  X(*top, "X1", "AMP", {"in", "out", "spare"});
  Netlist& body = Subckt(*top, "AMP", {"a", "b", "c"});
  R(body, "R1", "a", "b");
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_THAT(MessageTexts(), ElementsAre("Pin named 'c', of Library 'X1', does not exist."));
  EXPECT_EQ(fixture.host.messages[0].flags, box::kOk | box::kIconExclamation);
  EXPECT_THAT(Describe(*result.flat), ElementsAre("AMP", "X1.R1 in=0 out=1"));
  EXPECT_EQ(result.nodeCount, 2);  // "spare" is numbered but reaches nothing
}

// Nothing flat is returned, yet the message carries the information icon, unlike the warnings
// about pins and nesting.
TEST_F(ExplodeTest, AMissingSubcircuitCannotBeRetrieved) {
  X(*top, "X1", "NOWHERE", {"in"});
  EXPECT_EQ(Run().flat, nullptr);
  EXPECT_THAT(MessageTexts(), ElementsAre("Could not retrieve NOWHERE"));
  EXPECT_EQ(fixture.host.messages[0].flags, box::kOk | box::kIconInformation);
}

TEST_F(ExplodeTest, MoreThan32767NodeNamesFailWithAMessage) {
  // Four-pin lines, every pin its own node.
  const auto build = [this](int names) {
    top->Clear();
    for (int i = 0; i < names; i += 4) {
      LineArguments arguments;
      arguments.name = Indexed("G", i);
      // The minimum keeps the last line from going past the wanted number of names. For 32767
      // names the last line starts at n32764 and uses n32766 twice, so the highest number is
      // 32766. With one name more that line is full and the limit is passed by one.
      for (int pin = 0; pin < 4; ++pin) arguments.pins[pin] = Indexed("n", std::min(i + pin, names - 1));
      Add(*top, 108, arguments);
    }
  };
  build(static_cast<int>(kMaxNodeNames));
  ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_EQ(result.nodeCount, 32766);
  EXPECT_TRUE(fixture.host.messages.empty());

  // The second build starts from a cleared netlist, so the two runs differ by a single node name.
  build(static_cast<int>(kMaxNodeNames) + 1);
  result = Run();
  EXPECT_EQ(result.flat, nullptr);
  EXPECT_THAT(fixture.host.MessageNumbers(), ElementsAre(1014));
}

// The trial keeps no flat circuit, and skips the copy when there is no call: its verdict, node count, messages
// and numbering of the netlist must still be those of the whole flattening.
TEST_F(ExplodeTest, TheTrialTellsWhatTheFlatteningWould) {
  const auto fourPinLines = [this](Netlist& netlist, int names) {
    for (int i = 0; i < names; i += 4) {
      LineArguments arguments;
      arguments.name = Indexed("G", i);
      for (int pin = 0; pin < 4; ++pin) arguments.pins[pin] = Indexed("n", std::min(i + pin, names - 1));
      Add(netlist, 108, arguments);
    }
  };
  // The cases take the two ways through the trial, without and with calls, and two failures: one
  // while expanding, one while numbering.
  const std::vector<std::pair<std::string, std::function<void(Netlist&)>>> cases = {
      {"no call",
       [this](Netlist& netlist) {
         R(netlist, "R1", "in", "Mid");
         R(netlist, "R2", "mid", "0");
       }},
      {"calls",
       [this](Netlist& netlist) {
         X(netlist, "X1", "PAIR", {"in", "out"});
         R(netlist, "R1", "out", "0");
         Netlist& body = Subckt(netlist, "PAIR", {"a", "b"});
         R(body, "RA", "a", "m");
         R(body, "RB", "m", "b");
       }},
      {"missing subcircuit", [this](Netlist& netlist) { X(netlist, "X1", "NOWHERE", {"in"}); }},
      {"too many nodes", [&](Netlist& netlist) { fourPinLines(netlist, static_cast<int>(kMaxNodeNames) + 1); }},
  };
  // The netlist is built twice because a run numbers the pins of its input, and a shared one would
  // hide a trial that numbers nothing. The messages are cleared before each run, so each list
  // belongs to one run only.
  for (const auto& [name, build] : cases) {
    SCOPED_TRACE(name);
    Netlist flattened(&fixture.context);
    build(flattened);
    fixture.host.messages.clear();
    const ExplodeResult full = Explode(flattened, kTrialExplodeDepth, fixture.host);
    const std::vector<int> fullMessages = fixture.host.MessageNumbers();

    Netlist tried(&fixture.context);
    build(tried);
    fixture.host.messages.clear();
    const TrialResult trial = TrialExplode(tried, kTrialExplodeDepth, fixture.host);
    EXPECT_EQ(trial.flattened, full.flat != nullptr);
    EXPECT_EQ(trial.nodeCount, full.nodeCount);
    EXPECT_EQ(fixture.host.MessageNumbers(), fullMessages);
    // Compares the inputs and not the results, as the trial hands back no flat netlist.
    EXPECT_EQ(Describe(tried), Describe(flattened));
  }
}

// The 16000 resistors, the definition and the 500 lines from the body make 16501 lines. They use
// only a handful of node names, so the limit on nodes plays no part.
TEST_F(ExplodeTest, AFlatNetlistBeyondTheLineLimitFailsWithAMessage) {
  for (int i = 0; i < 16000; ++i) R(*top, Indexed("R", i), "a", "b");
  X(*top, "X1", "BIG", {"a"});
  Netlist& body = Subckt(*top, "BIG", {"p"});
  for (int i = 0; i < 500; ++i) R(body, Indexed("R", i), "p", "0");
  EXPECT_EQ(Run().flat, nullptr);
  EXPECT_THAT(fixture.host.MessageNumbers(), ElementsAre(1015));
}

TEST_F(ExplodeTest, ALargeCircuitFlattens) {
  constexpr int kChain = 15000;
  constexpr int kCalls = 500;
  for (int i = 0; i < kChain; ++i) R(*top, Indexed("R", i), Indexed("n", i), Indexed("n", i + 1));
  // Call i lies across resistor i and uses nodes the chain already has. It adds one node only, the
  // m inside its copy of PAIR.
  for (int i = 0; i < kCalls; ++i) X(*top, Indexed("X", i), "PAIR", {Indexed("n", i), Indexed("n", i + 1)});
  Netlist& body = Subckt(*top, "PAIR", {"a", "b"});
  R(body, "RA", "a", "m");
  R(body, "RB", "m", "b");

  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr) << ::testing::PrintToString(MessageTexts());
  // 15000 resistors, one definition and two lines for each of the 500 calls give 16001 lines.
  EXPECT_EQ(result.flat->Count(), static_cast<std::size_t>(kChain + 1 + 2 * kCalls));
  // The chain takes the numbers 0 to 15000, and the 500 inner nodes go on up to 15500. X0 is
  // expanded last and so holds that highest number.
  EXPECT_EQ(result.nodeCount, kChain + kCalls);
  // The last call expands first: its internal node is the first one after the chain.
  EXPECT_EQ(Describe(*result.flat->LineAt(kChain + 1)), "X499.RA n499=499 X499.m=15001");
  EXPECT_EQ(Describe(*result.flat->LineAt(result.flat->Count() - 1)), "X0.RB X0.m=15500 n1=1");
}

// Six levels of definitions S1..S6 at the top; each of S1..S5 is a chain of six calls of the next level (named
// in lower case), S6 one resistor: the top call expands to a chain of 6^5 resistors from "in" to "0".
TEST_F(ExplodeTest, SixNestedLevelsOfSixCallsFlattenToTheWholeChain) {
  constexpr int kCalls = 6;
  constexpr int kLevels = 6;
  int resistors = 1;
  // Five rounds, since the last level holds a resistor and no calls: 6 to the power of 5 is 7776.
  for (int level = 1; level < kLevels; ++level) resistors *= kCalls;
  X(*top, "X1", "S1", {"in", "0"});
  for (int level = 1; level <= kLevels; ++level) {
    Netlist& body = Subckt(*top, Indexed("S", level), {"a", "b"});
    if (level == kLevels) {
      R(body, "R1", "a", "b");
      continue;
    }
    for (int call = 1; call <= kCalls; ++call) {
      // The first call starts at a, the last ends at b, and between them call 2, for example, goes
      // from m1 to m2. The called name is "s2" where the definition is "S2", so the look-up has to
      // ignore case.
      X(body, Indexed("X", call), Indexed("s", level + 1),
        {call == 1 ? "a" : Indexed("m", call - 1), call == kCalls ? "b" : Indexed("m", call)});
    }
  }
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr) << ::testing::PrintToString(MessageTexts());
  EXPECT_TRUE(fixture.host.messages.empty());
  // The six definitions stay as lines beside the 7776 resistors, 7782 in all.
  EXPECT_EQ(result.flat->Count(), static_cast<std::size_t>(kLevels + resistors));
  // "in", "0" and the resistors - 1 nodes inside the chain, numbered from 0.
  EXPECT_EQ(result.nodeCount, resistors);
  const NetLine* first = Named(*result.flat, "X1.X1.X1.X1.X1.X1.R1");
  const NetLine* last = Named(*result.flat, "X1.X6.X6.X6.X6.X6.R1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  // The ends of the chain keep the names and numbers of the top call's pins, passed down through
  // six levels.
  EXPECT_EQ(first->GetPinName(1), "in");
  EXPECT_EQ(first->GetNode(1), 0);
  EXPECT_EQ(last->GetPinName(2), "0");
  EXPECT_EQ(last->GetNode(2), 1);
}

// --- library calls ---------------------------------------------------------------------------------------

class LibraryCallTest : public ExplodeTest {
 protected:
  // The folder carries the test's name, so tests of this class that run at the same time do not
  // share files. Removing it first clears what an aborted run left behind.
  LibraryCallTest() {
    directory = std::filesystem::temp_directory_path() /
                ("voltrace_explode_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    top->SetFileSettings(NetlistFileSettings{directory.string() + "/", ".LIB", "", ""});
  }
  ~LibraryCallTest() override { std::filesystem::remove_all(directory); }

  // A library file is a network file: the netlist, then the network the flattening never reads.
  void WriteLibrary(const std::string& fileName, Netlist& netlist) {
    // The netlist has to be written first, because it is what a library call reads from the start
    // of the file.
    ObjectStream out(&fixture.context);
    out.WriteObject(netlist);
    Network network(fixture.config);
    out.WriteObject(network);
    // A failed assertion leaves only this helper; the calling test goes on and then fails at its
    // own checks.
    ASSERT_TRUE(out.Ok());
    ASSERT_TRUE(out.SaveToFile(directory / fileName));
  }

  // The library has no list of formal pins. Its node names a and b serve as pins once a call names
  // them, and m stays inside.
  std::unique_ptr<Netlist> AmplifierLibrary() {
    auto library = std::make_unique<Netlist>(&fixture.context);
    R(*library, "R1", "a", "m");
    R(*library, "R2", "m", "b");
    return library;
  }

  std::filesystem::path directory;
};

// The file is "amp.lib" while the settings say ".LIB". The call L1 leaves no line behind, as there
// is no definition to keep, so RL comes first. Its pin "0" gets number 2 before the inner node
// L1.m gets 3.
TEST_F(LibraryCallTest, TheLibraryIsFoundInTheLibraryFolderWhateverTheCaseOfItsExtension) {
  WriteLibrary("amp.lib", *AmplifierLibrary());
  Library(*top, "L1", "amp", {{"a", "in"}, {"b", "out"}});
  R(*top, "RL", "out", "0");
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr) << ::testing::PrintToString(MessageTexts());
  EXPECT_THAT(Describe(*result.flat), ElementsAre("RL out=1 0=2", "L1.R1 in=0 L1.m=3", "L1.R2 L1.m=3 out=1"));
  EXPECT_TRUE(fixture.host.messages.empty());
}

TEST_F(LibraryCallTest, AKindWithADirectoryAndExtensionIsUsedAsItStands) {
  WriteLibrary("other.net", *AmplifierLibrary());
  // The folder in the settings does not exist, so the file can only be found through the path in
  // the kind.
  top->SetFileSettings(NetlistFileSettings{"/nonexistent/", ".LIB", "", ""});
  Library(*top, "L1", (directory / "other.net").string(), {{"a", "in"}, {"b", "out"}});
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_NE(Named(*result.flat, "L1.R2"), nullptr);
}

// The call joins b to x and says nothing of a, which therefore stays an inner node, L1.a. Pin zz
// is not in the library, so its node y takes number 1 and reaches no line; that is why the inner
// nodes start at 2.
TEST_F(LibraryCallTest, ALibraryUsesTheCallsLibraryPinNamesAndReportsUnusedOnes) {
  WriteLibrary("amp.LiB", *AmplifierLibrary());
  Library(*top, "L1", "amp", {{"b", "x"}, {"zz", "y"}});
  const ExplodeResult result = Run();
  ASSERT_NE(result.flat, nullptr);
  EXPECT_THAT(MessageTexts(), ElementsAre("Pin named 'zz', of Library 'L1', does not exist."));
  EXPECT_THAT(Describe(*result.flat), ElementsAre("L1.R1 L1.a=2 L1.m=3", "L1.R2 L1.m=3 x=0"));
}

TEST_F(LibraryCallTest, AMissingOrDamagedLibraryCannotBeRetrieved) {
  Library(*top, "L1", "nolib", {{"a", "in"}});
  EXPECT_EQ(Run().flat, nullptr);
  EXPECT_THAT(MessageTexts(), ElementsAre("Could not retrieve nolib"));
  EXPECT_EQ(fixture.host.messages[0].flags, box::kOk | box::kIconInformation);

  // A file cut inside the record of its first line.
  WriteLibrary("cut.lib", *AmplifierLibrary());
  // The file still exists and can be opened, so the failure has to come from reading the netlist
  // and not from finding the file.
  std::filesystem::resize_file(directory / "cut.lib", 20);
  top->Clear();
  fixture.host.messages.clear();
  Library(*top, "L1", "cut", {{"a", "in"}});
  EXPECT_EQ(Run().flat, nullptr);
  // Reading the damaged file may bring messages of its own, so this one only has to be among them.
  EXPECT_THAT(MessageTexts(), ::testing::Contains("Could not retrieve cut"));
}

// The same depth limit has to hold for files: the library's own call names the same file again,
// and a is passed on to a at each level.
TEST_F(LibraryCallTest, ALibraryCallingItselfFailsWithMessage24) {
  Netlist library(&fixture.context);
  R(library, "R1", "a", "0");
  Library(library, "L1", "loop", {{"a", "a"}});
  WriteLibrary("loop.lib", library);
  Library(*top, "L1", "loop", {{"a", "in"}});
  EXPECT_EQ(Run().flat, nullptr);
  EXPECT_THAT(fixture.host.MessageNumbers(), ElementsAre(24));
}

// --- look-ups and queries --------------------------------------------------------------------------------

TEST_F(ExplodeTest, FindInNetlistSearchesTheEnclosingNetlistsAndByPathDropsTheSecondToLastComponent) {
  Netlist& body = Subckt(*top, "BODY", {});
  Model(*top, "A.C", "outer A.C");
  Model(*top, "C", "outer C");
  Model(body, "B.C", "inner B.C");

  // Turns a missing line into "none", so that hits and misses are compared in the same way.
  const auto kindOf = [](const NetLine* line) { return line ? line->GetKind().value_or("") : "none"; };
  // The body has no such model, so the search goes on in the netlist around it, without regard to
  // case.
  EXPECT_EQ(kindOf(FindInNetlist(line_type::kModel, "c", &body)), "outer C");
  EXPECT_EQ(kindOf(FindInNetlist(line_type::kModel, "B.C", &body)), "inner B.C");
  EXPECT_EQ(kindOf(FindInNetlist(line_type::kResistor, "C", &body)), "none");
  EXPECT_EQ(kindOf(FindInNetlist(99, "C", &body)), "none");
  EXPECT_EQ(kindOf(FindInNetlist(line_type::kModel, std::nullopt, &body)), "none");

  // Neither netlist holds "A.B.C". Dropping B leaves "A.C", which the outer netlist has. A plain
  // "C" is there too, but would only be tried after that.
  EXPECT_EQ(kindOf(FindInNetlistByPath(line_type::kModel, "A.B.C", &body)), "outer A.C");
  EXPECT_EQ(kindOf(FindInNetlistByPath(line_type::kModel, "B.C", &body)), "inner B.C");
  // X.B.C, then X.C, then C: the leading component stays while the ones before the last go.
  EXPECT_EQ(kindOf(FindInNetlistByPath(line_type::kModel, "X.B.C", &body)), "outer C");
  EXPECT_EQ(kindOf(FindInNetlistByPath(line_type::kModel, "X.Y.D", &body)), "none");
  // Only the first 80 characters of the name count.
  EXPECT_EQ(kindOf(FindInNetlistByPath(line_type::kModel, std::string(78, 'Q') + ".C-and-more", &body)), "outer C");
}

// A generator of the given type whose only field is its waveshape; the queries read nothing else.
class Generator : public Component, public GeneratorFields {
 public:
  Generator(std::uint16_t type, std::uint16_t waveshape) : m_type(type), m_waveshape(waveshape) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return m_type; }
  // Gives whoever holds the line as a Component access to the generator fields, and with them the
  // waveshape.
  [[nodiscard]] GeneratorFields* AsGenerator() override { return this; }
  [[nodiscard]] std::uint16_t GetWaveshape() const override { return m_waveshape; }
  void SetWaveshape(std::uint16_t waveshape) override { m_waveshape = waveshape; }

  [[nodiscard]] const OptionalString& GetWaveshapeText() const override { return m_none; }
  void SetWaveshapeText(OptionalString) override {}
  [[nodiscard]] std::uint16_t GetModulation() const override { return 0; }
  [[nodiscard]] Extended GetModParameter() const override { return 0; }
  [[nodiscard]] Extended GetModDepth() const override { return 0; }
  void SetModulation(std::uint16_t) override {}
  void SetModParameter(Extended) override {}
  void SetModDepth(Extended) override {}
  void SetOffset(Extended) override {}
  void SetRiseTime(Extended) override {}
  void SetFallTime(Extended) override {}
  void SetDutyFactor(Extended) override {}
  void SetFrequency(Extended) override {}
  void SetPhase(Extended) override {}
  [[nodiscard]] Extended GetOffset() const override { return 0; }
  [[nodiscard]] Extended GetRiseTime() const override { return 0; }
  [[nodiscard]] Extended GetFallTime() const override { return 0; }
  [[nodiscard]] Extended GetDutyFactor() const override { return 0; }
  [[nodiscard]] Extended GetPhase() const override { return 0; }
  [[nodiscard]] Extended GetFrequency() const override { return 0; }
  void SetDelay(Extended) override {}
  void SetJitter(Extended) override {}
  void ApplyJitter(std::uint16_t, Extended) override {}
  [[nodiscard]] Extended GetDelay() const override { return 0; }
  [[nodiscard]] Extended GetJitter() const override { return 0; }
  [[nodiscard]] Extended GetEffectiveDelay() const override { return 0; }

 private:
  std::uint16_t m_type;
  std::uint16_t m_waveshape;
  // Stays empty; it exists because GetWaveshapeText returns a reference, which needs an object
  // that lives as long as the generator.
  OptionalString m_none;
};

// The body holds a call and a generator of waveshape 4, which counts as sine, while top holds only
// the definition. A query that went into bodies would answer yes for top.
TEST_F(ExplodeTest, QueriesLookAtTheNetlistsOwnLinesOnly) {
  Netlist& body = Subckt(*top, "BODY", {});
  X(body, "X1", "BODY", {});
  body.Insert(std::make_unique<Generator>(line_type::kVGen, 4));
  EXPECT_FALSE(HasCalls(*top));
  EXPECT_FALSE(HasGenerators(*top));
  EXPECT_FALSE(HasSineGenerator(*top));
  EXPECT_TRUE(HasCalls(body));
  EXPECT_TRUE(HasSineGenerator(body));

  Library(*top, "L1", "lib", {});
  // Waveshape 1 makes top a netlist with a generator but without a sine generator, and the sine
  // generator in the body must still not count.
  top->Insert(std::make_unique<Generator>(line_type::kIGen, 1));
  EXPECT_TRUE(HasCalls(*top));
  EXPECT_TRUE(HasGenerators(*top));
  EXPECT_FALSE(HasSineGenerator(*top));
}

TEST_F(ExplodeTest, ResetNodesUnnumbersEveryPin) {
  NetLine& line = R(*top, "R1", "a", "b");
  line.SetNode(1, 3);
  line.SetNode(2, 0);
  // Pin 10 has a number but no name. The reset must go by pin and not by name, or this number
  // would survive.
  line.SetNode(10, 7);
  ResetNodes(*top);
  for (int pin = 1; pin <= kMaxPins; ++pin) EXPECT_EQ(line.GetNode(pin), -1) << pin;
}

}  // namespace
}  // namespace voltrace::circuit
