// Netlist text into the compiler, then what a compiled netlist goes through: flattening for the node count
// and for an analysis, explode and implode to full depth, the list text compiled again, and the network
// objects written and read back. Library calls find a small library in the scratch folder.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "analyses/workspace.h"
#include "circuit/explode.h"
#include "circuit/network_file.h"
#include "circuit/object_stream.h"
#include "fuzz_host.h"

namespace {

using voltrace::analyses::Workspace;
using voltrace::fuzz::SilentHost;

voltrace::config::Configuration FuzzConfiguration() {
  voltrace::config::Configuration configuration = voltrace::config::BuiltInConfiguration();
  configuration.librariesPath = voltrace::fuzz::ScratchFolder().string();
  return configuration;
}

void MakeLibrary() {
  Workspace workspace(FuzzConfiguration());
  SilentHost host;
  workspace.ImportText("Resistor  R1  in  out  1k\nResistor  R2  out  0  1k\nCapacitor  C1  out  0  1u\n");
  if (!workspace.CompileFirst(host).Ok() ||
      !workspace.SaveNetworkFile(voltrace::fuzz::ScratchFolder() / "lib1.LIB", host)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SilentHost host;
  Workspace workspace(FuzzConfiguration());
  workspace.ImportText(text);
  if (!workspace.CompileFirst(host).Ok()) return 0;

  (void)workspace.NodesUsed(host);
  (void)workspace.PrepareAnalysis(host);
  int exploded = 0;
  while (exploded < voltrace::circuit::kMaxNestingDepth && workspace.Explode(host)) ++exploded;
  while (workspace.Implode(host)) {
  }

  std::ostringstream list;
  workspace.WriteList(list);
  voltrace::circuit::ObjectStream stream(&workspace.Context(), &host);
  voltrace::circuit::WriteNetworkObjects(stream, *workspace.Netlist(), workspace.Network());
  stream.Seek(0);
  (void)voltrace::circuit::ReadNetworkObjects(stream);

  Workspace relisted(FuzzConfiguration());
  relisted.ImportText(list.str());
  (void)relisted.CompileFirst(host);
  return 0;
}
