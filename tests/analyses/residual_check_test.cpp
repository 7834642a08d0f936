// What an analysis accepts before it runs and what it accepts as a solution: the residual check of a converged
// operating point (on hand-made systems and on a diode too cold for its assembly), the refusal of circuits
// without elements or with elements not simulated yet, and the question before an absurdly long transient.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analyses/dc_quiescent_analysis.h"
#include "analyses/residual_check.h"
#include "analyses/transient_analysis.h"
#include "analyses/workspace.h"
#include "circuit/line_factories.h"
#include "config/configuration.h"
#include "devices/jfet.h"
#include "support/analysis_steps.h"
#include "support/recording_host.h"

namespace voltrace::analyses {
namespace {

using numeric::SparseMatrix;
using numeric::SparseRow;
using testing::WithCrLf;

// 1 V (a Norton source of 1e5 S) into node 1, 1k from node 1 to node 2, 1k from node 2 to ground.
struct Divider {
  SparseMatrix matrix;
  SparseRow rhs;
  SparseRow solution;

  Divider() {
    matrix.AddToMatrixEntry(1, 1, 1e5L + 1e-3L);
    matrix.AddToMatrixEntry(1, 2, -1e-3L);
    matrix.AddToMatrixEntry(2, 1, -1e-3L);
    matrix.AddToMatrixEntry(2, 2, 2e-3L);
    rhs.AddToEntry(1, 1e5L);
    const Extended v1 = 1e5L / (1e5L + 1e-3L - 1e-3L / 2);
    solution.AddToEntry(1, v1);
    solution.AddToEntry(2, v1 / 2);
  }
};

TEST(ResidualCheck, AcceptsTheSolutionAndRefusesAnotherOrAGarbledOne) {
  const config::Configuration configuration = config::BuiltInConfiguration();
  const config::NumericDefaults& numbers = configuration.numbers;
  {
    Divider d;
    ResidualCheck check;
    EXPECT_TRUE(check.Satisfied(d.matrix, d.rhs, d.solution, numbers));
    // Node 2 off by 10 mV: five times the 1/TolFractional of the largest voltage the convergence test allows.
    d.solution.AddToEntry(2, 1e-2L);
    EXPECT_FALSE(check.Satisfied(d.matrix, d.rhs, d.solution, numbers));
    // Within TolAbsolute it passes.
    d.solution.AddToEntry(2, -1e-2L + 5e-10L);
    EXPECT_TRUE(check.Satisfied(d.matrix, d.rhs, d.solution, numbers));
  }
  {
    // A value that is not finite fails, in the solution or in the equations.
    Divider d;
    ResidualCheck check;
    d.solution.SetEntry(2, std::numeric_limits<Extended>::quiet_NaN());
    EXPECT_FALSE(check.Satisfied(d.matrix, d.rhs, d.solution, numbers));
    Divider e;
    e.rhs.AddToEntry(2, std::numeric_limits<Extended>::infinity());
    EXPECT_FALSE(check.Satisfied(e.matrix, e.rhs, e.solution, numbers));
  }
  {
    // Node 2 once held a companion of 1e36 S and -1e36 A that was taken out again: its 2 mS went with it, and
    // whatever the row holds now is as likely rounding, so it cannot vouch for the solution even where M·X - B
    // comes out small (here the 2 mS is put back by hand).
    Divider d;
    ResidualCheck check;
    d.matrix.AddToMatrixEntry(2, 2, 1e36L);
    d.rhs.AddToEntry(2, -1e36L);
    check.Track(d.matrix, d.rhs);
    d.matrix.AddToMatrixEntry(2, 2, -1e36L);
    d.rhs.AddToEntry(2, 1e36L);
    EXPECT_FALSE(check.Satisfied(d.matrix, d.rhs, d.solution, numbers));
    d.matrix.AddToMatrixEntry(2, 2, 2e-3L);
    EXPECT_FALSE(check.Satisfied(d.matrix, d.rhs, d.solution, numbers));
    check.Clear();
    EXPECT_TRUE(check.Satisfied(d.matrix, d.rhs, d.solution, numbers));
  }
  // The peak is a magnitude whatever the sign and place (matrix row or right-hand side) of the value that set
  // it; a value near the row's own conductance, or a denormal, changes nothing. Each entry is put back by hand.
  struct Held {
    numeric::SparseIndex column;
    Extended value;
    bool satisfied;
  };
  const Extended denormal = std::numeric_limits<Extended>::denorm_min() * 3;
  for (const Held& held : {Held{2, -1e36L, false}, Held{1, -1e36L, false}, Held{1, 1e36L, false},
                           Held{0, -1e36L, false}, Held{2, 4e-3L, true}, Held{1, denormal, true},
                           Held{0, -denormal, true}}) {
    SCOPED_TRACE(static_cast<double>(held.value));
    Divider d;
    ResidualCheck check;
    const auto change = [&](Extended x) {
      if (held.column == 0) d.rhs.AddToEntry(2, x);
      else d.matrix.AddToMatrixEntry(2, held.column, x);
    };
    const auto entry = [&] { return held.column == 0 ? d.rhs.GetEntry(2) : d.matrix.GetMatrixEntry(2, held.column); };
    const Extended original = entry();
    change(held.value);
    check.Track(d.matrix, d.rhs);
    change(-held.value);
    change(original - entry());
    EXPECT_EQ(check.Satisfied(d.matrix, d.rhs, d.solution, numbers), held.satisfied);
  }
}

// 1 V through 1k into a Diode, the netlist's own temperatures `te` on every line.
std::string DiodeCircuit(const std::string& te = "") {
  return WithCrLf("CVSource V1 0 a 1" + te + "\nResistor R1 a b 1k" + te + "\nDiode D1 b 0 1" + te +
                  "\n.TIME 0 1m 10u\n.PROBE V(b,0)\n");
}

struct Fixture {
  Workspace workspace;
  testing::RecordingHost messages;
  ForwardingAnalysisHost host{messages};

  void Compile(const std::string& text) {
    workspace.ImportText(text);
    ASSERT_TRUE(workspace.CompileFirst(messages).Ok());
  }
};

TEST(ResidualCheck, AColdDiodeIsNoConvergenceAndAWarmOneSolves) {
  struct Case {
    const char* what;
    std::string text;
    Extended temperature;  // of the analysis; NaN: the netlist's
    bool solves;
  };
  const Extended none = std::numeric_limits<Extended>::quiet_NaN();
  const std::vector<Case> cases{
      {"27 degrees", DiodeCircuit(), 27, true},
      {"-150 degrees", DiodeCircuit(), -150, true},
      {"-200 degrees", DiodeCircuit(), -200, false},
      {"-210 degrees", DiodeCircuit(), -210, false},
      {"Te=-250 on the lines", DiodeCircuit(" Te=-250"), none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Compile(c.text);
    circuit::NetworkSettings& settings = f.workspace.Network().Settings();
    if (!std::isnan(c.temperature)) {
      settings.toleranceMode = circuit::tolerance_mode::kTemperatureSweep;
      settings.tempSteps = 1;
      settings.startTemp = c.temperature;
      settings.stopTemp = c.temperature;
    }
    auto dc = DcQuiescentAnalysis::Create(f.workspace, f.host);
    ASSERT_TRUE(dc);
    dc->Start();
    testing::StepToEnd(*dc, 5000);
    if (c.solves) {
      EXPECT_EQ(dc->Failure(), AnalysisFailure::kNone);
      EXPECT_TRUE(f.messages.messages.empty());
      ASSERT_EQ(dc->Results().runs.size(), 1u);
    } else {
      EXPECT_EQ(dc->Failure(), AnalysisFailure::kNoConvergence);
      EXPECT_EQ(f.messages.MessageNumbers(), std::vector<int>{66});
      EXPECT_TRUE(dc->Results().runs.empty());
    }
  }
}

TEST(Workspace, AnAnalysisNeedsElementsOfSimulatedTypes) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // "" when the circuit can be analysed
    // Every type is simulated: the JFET stands in for a type registered before its equations exist.
    bool jfetNotSimulated = false;
  };
  const std::string noElements =
      "The circuit has no elements (only remarks, models, subcircuit definitions or blank lines): there is nothing "
      "to analyse.";
  const std::string notSimulated = ": this element type is not simulated yet, so no analysis can include it.";
  const std::string divider = "CVSource V1 0 a 1\nResistor R1 a b 1k\nResistor R2 b 0 1k\n";
  const std::vector<Case> cases{
      {"a divider", divider, ""},
      {"a remark", "Rem nothing\n\n", noElements},
      {"a model and a subcircuit never called",
       ".Model DMOD D IS=1e-14\n.SUBCKT A a b\nResistor R a b 1k\n.ENDS A\n", noElements},
      {"a BJT", divider + ".Model QMOD NPN BF=100\nBJT Q2 a b 0 QMOD\n", ""},
      {"a JFET", divider + ".Model JMOD NJF VTO=-2\nJFET J1 a b 0 JMOD 2\n", ""},
      {"a Line", divider + "Line T1 a 0 b 0 50 1n\n", ""},
      {"an ArbGen", divider + "ArbGen A1 wave.gen a b 1\n", ""},
      {"a type registered as not simulated yet, two calls deep",
       divider + ".SUBCKT IN d g s\nJFET J d g s\n.ENDS IN\n.SUBCKT OUT d g s\nX X d g s Mo=IN\n.ENDS OUT\n"
                 "X X1 a b 0 Mo=OUT\n",
       "JFET X1.X.J" + notSimulated, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.jfetNotSimulated) {
      circuit::LineDescriptor jfet = *f.workspace.Registry().Descriptor(circuit::line_type::kJFET);
      jfet.simulated = false;
      f.workspace.Registry().Register(jfet, circuit::LoadLine<devices::JFET>, circuit::CreateLine<devices::JFET>);
    }
    f.Compile(WithCrLf(c.text));
    f.messages.messages.clear();
    const std::optional<AnalysisSetup> setup = f.workspace.PrepareAnalysis(f.messages);
    EXPECT_EQ(setup.has_value(), c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(f.messages.messages.empty());
      continue;
    }
    ASSERT_EQ(f.messages.messages.size(), 1u);
    EXPECT_EQ(f.messages.messages[0].text, c.message);
    EXPECT_EQ(f.messages.messages[0].flags, circuit::box::kOk | circuit::box::kIconExclamation);
    // No analysis is made of it.
    EXPECT_FALSE(DcQuiescentAnalysis::Create(f.workspace, f.host));
    EXPECT_FALSE(TransientAnalysis::Create(f.workspace, f.host));
  }
}

TEST(TransientAnalysis, AsksBeforeAnAbsurdNumberOfSteps) {
  // M is mega: 5e12 steps. Below the bound a run is made without a word.
  Fixture f;
  f.Compile(WithCrLf("CVSource V1 0 a 1\nResistor R1 a 0 1k\nCapacitor C1 a 0 1n\n.TIME 0 5M 1u\n.PROBE V(a,0)\n"));
  const std::string notice = "The transient asks for 5e+12 time steps: stop time 5M s, step 1u s.";
  EXPECT_EQ(LongTransientNotice(f.workspace.Network().Settings()), notice);

  f.messages.QueueAnswer(circuit::box::kPressedNo);
  EXPECT_FALSE(TransientAnalysis::Create(f.workspace, f.host));
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text, notice + "\rRun it anyway?");
  EXPECT_EQ(f.messages.messages[0].flags,
            circuit::box::kYesNo | circuit::box::kIconQuestion | circuit::box::kDefaultButton2);
  f.messages.QueueAnswer(circuit::box::kPressedYes);
  EXPECT_TRUE(TransientAnalysis::Create(f.workspace, f.host));
  EXPECT_EQ(f.messages.messages.size(), 2u);
  // Settled by the caller: no question.
  EXPECT_TRUE(TransientAnalysis::Create(f.workspace, f.host, LongTransient::kAllow));
  EXPECT_EQ(f.messages.messages.size(), 2u);

  circuit::NetworkSettings& settings = f.workspace.Network().Settings();
  settings.startTime = 0;
  settings.stepTime = 1e-6L;
  settings.stopTime = 999;  // just below 1e9 steps
  EXPECT_EQ(LongTransientNotice(settings), std::nullopt);
  EXPECT_TRUE(TransientAnalysis::Create(f.workspace, f.host));
  EXPECT_EQ(f.messages.messages.size(), 2u);
}

}  // namespace
}  // namespace voltrace::analyses
