/*
 * Carries out two conversions: a SPICE deck into a circuit file, and a circuit into a SPICE deck.
 * Both print the converter's diagnostics, refuse an output that is in use and write only after the
 * conversion has succeeded. The import also compiles its translation before writing. The exit code
 * is 0 on success, 1 when the input cannot be loaded, converted or compiled, and 2 when the output
 * is in use or cannot be written.
 */
#include "cli/spice_commands.h"

#include "analyses/workspace.h"
#include "circuit/netlist_compiler.h"
#include "circuit/string_table.h"
#include "circuit/write_failure_message.h"
#include "cli/batch_host.h"
#include "cli/circuit_loader.h"
#include "config/atomic_file.h"
#include "config/file_lock.h"
#include "spice/spice_export.h"
#include "spice/spice_import.h"

namespace voltrace::cli {

namespace {

// Called before the result is checked, so diagnostics of a successful conversion are shown too.
void Report(const std::vector<spice::Diagnostic>& diagnostics, std::ostream& err) {
  for (const spice::Diagnostic& diagnostic : diagnostics) err << spice::FormatDiagnostic(diagnostic) << '\n';
}

// Refuses an output the desktop program holds open (replacing it behind its back would lose its next save).
bool OutputInUse(const std::filesystem::path& output, BatchHost& host) {
  if (!config::InUse(output, config::FileAccess::kReadWrite)) return false;
  // During an import the host still names the deck here, so the source is switched before the
  // message is shown.
  host.SetSource(output.string());
  circuit::ShowMessage(host, circuit::StringId<180>(), circuit::box::kOk | circuit::box::kIconExclamation);
  return true;
}

}  // namespace

int RunImportSpice(const std::filesystem::path& deck, const std::filesystem::path& output, bool lenient,
                   const CommandStreams& io) {
  const spice::ImportResult result = spice::ImportSpiceFile(deck, {.lenient = lenient});
  Report(result.diagnostics, io.err);
  if (!result.Ok()) {
    io.err << deck.string() << ": " << circuit::Text(circuit::StringId<1459>()) << '\n';
    return 1;
  }
  // The translation is compiled before it is written: a netlist this program cannot read is no import.
  BatchHost host(io.err);
  host.SetSource(deck.string());
  analyses::Workspace workspace;
  workspace.ImportText(result.netlist);
  const circuit::CompileResult compiled = workspace.CompileFirst(host);
  if (!compiled.Ok()) {
    // A failed trial flattening (two calls of one name) has shown its own message.
    io.err << deck.string() << ": " << circuit::Text(circuit::StringId<1468>());
    if (compiled.outcome == circuit::CompileResult::Outcome::kSyntaxError) {
      io.err << ": line " << compiled.errorPlace.line + 1 << ", column " << compiled.errorPlace.column + 1 << ": "
             << circuit::SyntaxErrorText(compiled, result.netlist);
    }
    io.err << '\n';
    return 1;
  }
  // Checked before the first write, so a refusal leaves no generator files behind.
  if (OutputInUse(output, host)) return 2;
  // The generator files first: a netlist whose ArbGen files are missing would play 0 V.
  for (const spice::GeneratedFile& waveform : result.waveforms) {
    // Puts each file beside the output; for a bare output name the parent path is empty and the
    // waveform's name stands alone.
    const std::filesystem::path file = output.parent_path() / waveform.name;
    if (const config::WriteResult written = config::WriteWholeFile(file, waveform.text); !written) {
      host.SetSource(file.string());
      circuit::ShowWriteFailure(host, circuit::StringId<10>(), *written.failure);
      return 2;
    }
  }
  host.SetSource(output.string());
  // The output name decides the form: a network file is saved from the compiled workspace,
  // anything else receives the translated text.
  if (IsNetworkFileName(output, workspace.Configuration())) return workspace.SaveNetworkFile(output, host) ? 0 : 2;
  if (const config::WriteResult written = config::WriteWholeFile(output, result.netlist); !written) {
    circuit::ShowWriteFailure(host, circuit::StringId<10>(), *written.failure);
    return 2;
  }
  return 0;
}

int RunExportSpice(const std::filesystem::path& file, const std::filesystem::path& output, const CommandStreams& io) {
  BatchHost host(io.err);
  analyses::Workspace workspace;
  if (!LoadCircuit(workspace, file, host, io.err)) return 1;
  const spice::ExportResult result =
      spice::ExportSpice(*workspace.Netlist(), workspace.Network(), workspace.Configuration(), host, file);
  Report(result.diagnostics, io.err);
  if (!result.Ok()) return 1;
  // Comes after the export, so a failed export returns 1 even when the output is in use.
  if (OutputInUse(output, host)) return 2;
  if (const config::WriteResult written = config::WriteWholeFile(output, result.deck); !written) {
    host.SetSource(output.string());
    circuit::ShowWriteFailure(host, circuit::StringId<1467>(), *written.failure);
    return 2;
  }
  return 0;
}

}  // namespace voltrace::cli
