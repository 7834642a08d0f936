/*
 * Checks that a netlist's index gives the same answers as a plain walk over its lines. The first
 * test changes one indexed netlist step by step and compares the queries with Scan, the reference,
 * after each step. The second compares path look-ups from a child netlist and its parent, first
 * without and then with the index. Results are compared as line pointers, so among lines of the
 * same name the first one has to be found.
 */
#include "circuit/line_index.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "circuit/line_types.h"
#include "circuit/netlist_lookup.h"
#include "circuit/no_case.h"
#include "circuit_fixture.h"

namespace voltrace::circuit {
namespace {

using test::Fixture;

constexpr std::uint16_t kTypes[] = {line_type::kResistor, line_type::kModel, line_type::kSubcircuit};
const std::vector<std::string> kQueries = {"amp", "AMP", "aMp", "R1", "r1", "X1.X2.SUB", "x1.x2.sub", "X1.SUB",
                                           "SUB", "sub", "Sub", "B", "A.B", "a.b", "NEW.ONE", "missing", "",
                                           "Q.X1.X2.SUB", "Q.A.B", "x1.X2.Amp", "Z.Y.X.new.one"};

// The look-up without an index: the first line of this netlist with the type's keyword and the name.
const NetLine* Scan(const Netlist& netlist, int type, std::string_view name) {
  const std::string_view keyword = netlist.Context().keywords.Keyword(type);
  for (const auto& line : netlist.Lines()) {
    const OptionalString& lineName = line->GetName();
    // Case is ignored for both name and keyword, and unnamed lines are skipped.
    if (lineName && EqualNoCase(*lineName, name) && EqualNoCase(line->TypeKeyword(), keyword)) return line.get();
  }
  return nullptr;
}

class LineIndexTest : public ::testing::Test {
 protected:
  std::unique_ptr<NetLine> Line(std::uint16_t type, std::string name) {
    LineArguments arguments;
    arguments.name = std::move(name);
    return fixture.Create(type, arguments);
  }

  void Fill(Netlist& netlist, const std::vector<std::pair<std::uint16_t, std::string>>& lines) {
    for (const auto& [type, name] : lines) ASSERT_TRUE(netlist.Insert(Line(type, name)));
  }

  // Every query of every type answers as the scan does, with the index still on.
  void ExpectScanResults(const Netlist& netlist, std::string_view step) {
    ASSERT_TRUE(netlist.LookupIndexed()) << step;
    for (const std::uint16_t type : kTypes) {
      for (const std::string& name : kQueries) {
        EXPECT_EQ(FindInNetlist(type, name, &netlist), Scan(netlist, type, name))
            << step << ": type " << type << " name \"" << name << '"';
      }
    }
  }

  NetLine* FirstNamed(const Netlist& netlist, std::string_view name) {
    for (const auto& line : netlist.Lines()) {
      // Unlike the look-up this comparison heeds case, so a test can pick one of several lines
      // that the look-up treats as having the same name.
      if (line->GetName() == name) return line.get();
    }
    return nullptr;
  }

  Fixture fixture;
};

TEST_F(LineIndexTest, FindsWhatAScanFindsAsLinesAreAppendedInsertedRemovedAndRenamed) {
  Netlist netlist(&fixture.context);
  Fill(netlist, {{line_type::kModel, "AMP"},
                 {line_type::kModel, "amp"},
                 {line_type::kSubcircuit, "Amp"},
                 {line_type::kResistor, "R1"},
                 {line_type::kModel, "X1.X2.SUB"},
                 {line_type::kModel, "x1.sub"},
                 {line_type::kModel, "SUB"},
                 {line_type::kResistor, ""},
                 {line_type::kSubcircuit, "A.B"},
                 {line_type::kModel, "A.B"}});
  netlist.SetLookupIndexed(true);
  ExpectScanResults(netlist, "built");

  // A later line of a known key must not take the place of the first; a new key is found.
  Fill(netlist, {{line_type::kModel, "Amp"}, {line_type::kModel, "NEW.ONE"}, {line_type::kSubcircuit, "new.one"}});
  ExpectScanResults(netlist, "appended");

  ASSERT_TRUE(netlist.InsertAt(0, Line(line_type::kModel, "aMP")));
  ExpectScanResults(netlist, "inserted first");

  // The look-up ignores case, so this removes the aMP just put in front, and the older AMP has to
  // become the first match again.
  netlist.Erase(FindInNetlist(line_type::kModel, "AMP", &netlist));
  // The first line spelled A.B is the subcircuit; the model of that name stays and must still be
  // found under its own type.
  netlist.Erase(FirstNamed(netlist, "A.B"));
  ExpectScanResults(netlist, "erased");

  (void)netlist.ExtractIf([](const NetLine& line) { return line.GetName() && line.GetName()->starts_with("x1."); });
  ExpectScanResults(netlist, "extracted");

  netlist.SetLookupIndexed(false);
  // The names change while the index is off, so switching it on again has to take in the new ones:
  // r1, for example, now belongs to a subcircuit and no longer finds a resistor.
  FirstNamed(netlist, "R1")->SetName("Sub");
  FirstNamed(netlist, "SUB")->SetName("OLD");
  FirstNamed(netlist, "Amp")->SetName("r1");
  netlist.SetLookupIndexed(true);
  ExpectScanResults(netlist, "renamed");

  netlist.Clear();
  ExpectScanResults(netlist, "cleared");
  Fill(netlist, {{line_type::kModel, "sub"}});
  ExpectScanResults(netlist, "refilled");
}

TEST_F(LineIndexTest, PathLookUpsThroughIndexedScopesAnswerAsWithoutTheIndex) {
  Netlist top(&fixture.context);
  Netlist body(&fixture.context);
  body.SetParent(&top);
  Fill(top, {{line_type::kModel, "SUB"}, {line_type::kModel, "X1.SUB"}, {line_type::kSubcircuit, "amp"},
             {line_type::kModel, "a.b"}});
  Fill(body, {{line_type::kResistor, "R1"}, {line_type::kModel, "x2.sub"}, {line_type::kSubcircuit, "X1.X2.AMP"},
              {line_type::kModel, "Q.B"}});

  using Answers = std::vector<const NetLine*>;
  // Each type and query adds three answers in a fixed order, 3 * 21 * 3 = 189 in all: the search
  // that includes the parent, the search of the body's own lines, and the search asked through the
  // body's first line. The loop over scanned relies on this order.
  const auto answers = [&] {
    Answers found;
    for (const std::uint16_t type : kTypes) {
      for (const std::string& name : kQueries) {
        found.push_back(FindInNetlistByPath(type, name, &body));
        found.push_back(FindInOwnLinesByPath(type, name, body));
        found.push_back(body.LineAt(0)->FindLineByPath(type, name));
      }
    }
    return found;
  };
  const Answers scanned = answers();
  // The own-lines search is NetLine::FindLineByPath's.
  for (std::size_t i = 0; i < scanned.size(); i += 3) EXPECT_EQ(scanned[i + 1], scanned[i + 2]) << i;
  top.SetLookupIndexed(true);
  body.SetLookupIndexed(true);
  EXPECT_EQ(answers(), scanned);
  // Neither netlist holds the full name. The match is the parent's X1.SUB, ahead of the body's
  // x2.sub and the parent's plain SUB.
  EXPECT_EQ(FindInNetlistByPath(line_type::kModel, "X1.X2.SUB", &body), top.LineAt(1));
}

}  // namespace
}  // namespace voltrace::circuit
