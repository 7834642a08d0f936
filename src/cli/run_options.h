// The analysis settings of `voltrace-batch run` given on the command line, and how they override the settings
// the circuit brought (the network file's record, the embedded ".FREQ", ".TIME" and ".PROBE" lines) for one run.
// Every value is checked with the bounds of the settings dialog that edits it; the first bad one refuses the
// whole set, with a message naming the option.
//
// Usage:
//   RunOptions options;  options.freq = "10:100k";  options.probes = {"1=v(out,0)"};
//   if (std::optional<std::string> error = ApplyRunOptions(options, workspace)) { err << *error; return 1; }
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "circuit/network.h"

namespace voltrace::analyses {
class Workspace;
}

namespace voltrace::cli {

struct RunOptions {
  // Sweep settings (the tolerance dialog).
  std::optional<std::string> sweep;  // nominal|max|min|monte-carlo|linear|log|antilog
  std::optional<std::string> runs;   // N, an integer
  std::optional<bool> tolerance;     // the function checks: on, off or as the circuit has them
  std::optional<bool> valueSweep;
  std::optional<bool> jitter;
  std::optional<std::string> temperature;  // T, START:STOP:STEPS, or "off"
  // START:STOP[:SPOT[:STEPS]] (the frequency selector) and START:STOP:STEP (the time selector).
  std::optional<std::string> freq;
  std::optional<std::string> time;
  // "N=v(OUT,REF)", "N=i(KEYWORD NAME)" or "N=p(KEYWORD NAME)", each optionally followed by ":scale=S",
  // ":offset=O" and ":ac". Given probes replace the circuit's probe set, as a ".PROBE" line does.
  std::vector<std::string> probes;
  // Probe 1 as the horizontal axis of an X-Y display: the probe text without "N=".
  std::optional<std::string> xy;
  // MODE[=VALUE]: unity, max, min, mid-band, 1mW-50, 1mW-600, user=VALUE, nodes=PLUS,MINUS.
  std::optional<std::string> dbRef;
  // NAME=on|off for the network's option bytes.
  std::vector<std::string> options;
};

// The names `--option` accepts, in the order of the option bytes.
struct NamedNetworkOption {
  const char* name;
  circuit::NetworkOption option;
};
[[nodiscard]] const std::vector<NamedNetworkOption>& NetworkOptionNames();

// Applies `options` to the workspace's network settings (and the probe node names its editor caches). The
// workspace holds a compiled circuit: node and component names are looked up in it. None when every option
// passed; otherwise the message, and the settings may be partly changed.
[[nodiscard]] std::optional<std::string> ApplyRunOptions(const RunOptions& options, analyses::Workspace& workspace);

}  // namespace voltrace::cli
