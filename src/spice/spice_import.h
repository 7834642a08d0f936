// SPICE deck import: a deck of the supported subset (R, C, L, V, I, E, F, G, H, D, Q, J, X lines, .model D,
// NPN, PNP, NJF and PJF, .subckt, .include, .lib, .op, .ac, .tran, .temp, .print/.plot/.probe voltages)
// translated into this program's netlist text. What the subset lacks is refused at its FILE:LINE, or with
// `lenient` left out with a warning; imperfect mappings are warnings.
//
// The translation keeps the circuit's equations apart from the known differences of the element models:
// voltage sources become Norton sources of conductance Batcond, a current-controlled source senses through
// a short of its own in series with the voltage source SPICE names (a 0 V source that only senses is left
// out), node 0 (and GND) is the reference: the first element line starts on it, and a subcircuit whose body
// reaches node 0 gets it as one more pin.
//
// EXP and SFFM sources, and PWL sources of more than one ramp, become ArbGen lines whose waveform files come
// with the result (PWL's points, the others sampled over the transient); a value other than 0 at time 0 is a
// constant source beside the ArbGen, which gives 0 in DC.
//
// Usage (the desktop program's import and voltrace-batch import-spice):
//   ImportResult result = ImportSpiceFile(path, {.lenient = false});
//   for (const Diagnostic& d : result.diagnostics) ... FormatDiagnostic(d) ...
//   if (result.Ok()) ... result.netlist ... and each of result.waveforms written beside it
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "spice/spice_diagnostic.h"

namespace voltrace::spice {

struct ImportOptions {
  bool lenient = false;
};

// An ArbGen waveform file the netlist names: `name` is the line's kind, the file the caller writes beside the
// netlist (ArbGen finds it in the generators folder).
struct GeneratedFile {
  std::string name;
  std::string text;
};

struct ImportResult {
  std::string netlist;  // empty when refused
  std::vector<Diagnostic> diagnostics;
  std::vector<GeneratedFile> waveforms;

  [[nodiscard]] bool Ok() const { return !HasRefusal(diagnostics); }
};

// The deck `text`, read as the file `path` (include files are found from its folder; messages name it).
[[nodiscard]] ImportResult ImportSpiceText(std::string_view text, const std::filesystem::path& path,
                                           const ImportOptions& options);

// The deck in the file `path`; a file that cannot be read is a refusal.
[[nodiscard]] ImportResult ImportSpiceFile(const std::filesystem::path& path, const ImportOptions& options);

}  // namespace voltrace::spice
