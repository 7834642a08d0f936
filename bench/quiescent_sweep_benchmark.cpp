// Runs the quiescent sweep of one netlist file over RUNS Monte Carlo runs (the tolerance bit set, so every
// element with a tolerance draws a new value each run) through a Workspace as the desktop program does, and
// prints the runs, the wall time of the whole process's work (reading and compiling the file included, as
// ngspice's time for the same deck includes its parsing) and of the sweep alone, and the first probe's value in
// the last run.
//
//   quiescent_sweep_benchmark FILE [--runs N]      (N from 2 to 500, default 100)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "analyses/quiescent_sweep_analysis.h"
#include "analyses/workspace.h"
#include "circuit/host.h"
#include "crlf_text.h"

namespace {

using voltrace::bench::WithCrLf;
using voltrace::analyses::ForwardingAnalysisHost;
using voltrace::analyses::QuiescentSweepAnalysis;
using voltrace::analyses::StepCode;
using voltrace::analyses::Workspace;
namespace tm = voltrace::circuit::tolerance_mode;

class PrintingHost : public voltrace::circuit::Host {
 public:
  int MessageBox(int stringNumber, std::string_view text, unsigned /*flags*/) override {
    std::cerr << "message " << stringNumber << ": " << text << '\n';
    ++messages;
    return voltrace::circuit::box::kPressedOk;
  }
  void TimedNotice(int, std::string_view, int) override {}
  void Beep() override {}
  int messages = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const auto begin = std::chrono::steady_clock::now();
  if (argc < 2) {
    std::cerr << "usage: quiescent_sweep_benchmark FILE [--runs N]\n";
    return 2;
  }
  int runs = 100;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::clamp(std::atoi(argv[++i]), 2, 500);
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot open " << argv[1] << '\n';
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();

  PrintingHost messages;
  ForwardingAnalysisHost host(messages);
  Workspace workspace;
  workspace.ImportText(WithCrLf(text.str()));
  if (!workspace.CompileFirst(messages).Ok()) return 1;
  voltrace::circuit::NetworkSettings& settings = workspace.Network().Settings();
  settings.toleranceMode = tm::kMonteCarlo | tm::kTolerance;
  settings.runCount = static_cast<std::uint16_t>(runs);

  const auto start = std::chrono::steady_clock::now();
  auto sweep = QuiescentSweepAnalysis::Create(workspace, host);
  if (!sweep || !sweep->Start()) return 1;
  while (sweep->NextStep() != StepCode::kNone) sweep->Step();
  const auto stop = std::chrono::steady_clock::now();
  if (messages.messages > 0 || sweep->Failure() != voltrace::analyses::AnalysisFailure::kNone) return 1;
  const double last = sweep->Points().empty() ? 0 : static_cast<double>(sweep->Points().back().values[0]);
  std::printf("runs %zu process %.6f s sweep %.6f s last %.9g\n", sweep->Points().size(),
              std::chrono::duration<double>(stop - begin).count(), std::chrono::duration<double>(stop - start).count(),
              last);
  return 0;
}
