// Runs the transient analysis of one netlist file (its .TIME and .PROBE lines give the times and probes) through
// a Workspace as voltrace-batch does, and prints the time points stepped, the records stored, the last stored
// value of the first probe, the wall time of the analysis alone (creation to end, compilation excluded) and the
// operating-point iterations, with a checksum of the stored records' bits.
//
//   transient_benchmark FILE [--precharge] [--repeat N]
// With --repeat the analysis is created and run N times and the fastest time is printed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "analyses/transient_analysis.h"
#include "analyses/workspace.h"
#include "circuit/host.h"
#include "crlf_text.h"

namespace {

using voltrace::bench::WithCrLf;
using voltrace::analyses::ForwardingAnalysisHost;
using voltrace::analyses::StepCode;
using voltrace::analyses::TransientAnalysis;
using voltrace::analyses::Workspace;

class PrintingHost : public voltrace::circuit::Host {
 public:
  int MessageBox(int stringNumber, std::string_view text, unsigned /*flags*/) override {
    std::cerr << "message " << stringNumber << ": " << text << '\n';
    ++messages;
    return voltrace::circuit::box::kPressedOk;
  }
  void TimedNotice(int stringNumber, std::string_view text, int /*milliseconds*/) override {
    std::cerr << "notice " << stringNumber << ": " << text << '\n';
  }
  void Beep() override {}
  int messages = 0;
};

// FNV-1a over the value bits of every stored time and probe value: equal sums mean bit-identical records.
std::uint64_t Checksum(const voltrace::analyses::TransientResults& results) {
  std::uint64_t hash = 14695981039346656037ULL;
  const auto add = [&hash](voltrace::numeric::Extended value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof bytes);
    for (int i = 0; i < 10; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
  };
  for (const auto& record : results.records) {
    add(record.time);
    for (const auto value : record.values) add(value);
  }
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: transient_benchmark FILE [--precharge] [--repeat N]\n";
    return 2;
  }
  bool precharge = false;
  int repeat = 1;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--precharge") == 0) {
      precharge = true;
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    }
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
  if (!workspace.CompileFirst(messages).Ok() || !workspace.CheckProbes(messages)) return 1;
  workspace.Network().Settings().options.Set(voltrace::circuit::NetworkOption::kPrecharge, precharge);

  double best = 1e300;
  long steps = 0;
  long iterations = 0;
  std::size_t records = 0;
  double last = 0;
  std::uint64_t checksum = 0;
  for (int r = 0; r < repeat; ++r) {
    const auto start = std::chrono::steady_clock::now();
    auto tr = TransientAnalysis::Create(workspace, host);
    if (!tr || !tr->Start()) return 1;
    steps = 0;
    iterations = 0;
    while (tr->NextStep() != StepCode::kNone) {
      if (tr->NextStep() == StepCode::MSG_TIME_STEP) ++steps;
      if (tr->NextStep() == StepCode::MSG_ITERATE) ++iterations;
      tr->Step();
      if (tr->Paused()) break;
    }
    const auto stop = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(stop - start).count());
    records = tr->Results().records.size();
    if (records > 0) last = static_cast<double>(tr->Results().records.back().values[0]);
    checksum = Checksum(tr->Results());
    if (tr->Paused() || messages.messages > 0) {
      std::cerr << "the analysis paused or reported a message\n";
      return 1;
    }
  }
  std::printf("points %ld records %zu last %.9g seconds %.6f iterations %ld checksum %016llx\n", steps, records,
              last, best, iterations, static_cast<unsigned long long>(checksum));
  return 0;
}
