// What an analysis takes from the document when it is created: copies of the settings (probes, frequencies,
// times, sweep settings, options) and of the node-name table, and its own flattened netlist. The analysis owns
// all of it, so later edits of the document do not disturb a running analysis; only the circuit context (the
// configuration, keywords and type registry the flat netlist's lines reach) stays shared with the document,
// which must therefore outlive the analysis.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "circuit/netlist.h"
#include "circuit/network.h"

namespace voltrace::analyses {

struct AnalysisSetup {
  // The network's settings. Probes that read a component point into `flat` (none when it has no such line).
  circuit::NetworkSettings settings;
  // The network's node-name table up to its first empty entry; index 0 is the reference (ground) node.
  std::vector<std::string> nodeNames;
  // The circuit flattened to full depth, with numbered nodes.
  std::unique_ptr<circuit::Netlist> flat;
  // The highest node number of `flat` (the order of its equations).
  int nodeCount = 0;
  // The name of every node of `flat` by node number, internal nodes of expanded calls included.
  std::vector<std::string> flatNodeNames;
};

}  // namespace voltrace::analyses
