// voltrace-batch: the headless runner over the simulator core.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "analyses/analysis.h"
#include "circuit/string_table.h"
#include "cli/batch_analyses.h"
#include "cli/standard_output.h"
#include "cli/circuit_commands.h"
#include "cli/merge_command.h"
#include "cli/remote_command.h"
#include "cli/run_command.h"
#include "cli/run_options.h"
#include "cli/spice_commands.h"

int main(int argc, char** argv) {
  using namespace voltrace::cli;
  const LineFeedStandardOutput lineFeeds;

  CLI::App app{"Voltrace headless runner: checks, converts and runs circuits from a terminal or a script.",
               "voltrace-batch"};
  app.set_version_flag("--version", "voltrace-batch 0.1.0");
  app.require_subcommand(0, 1);
  const CommandStreams io{std::cout, std::cerr};
  int status = 0;

  std::string file;
  CLI::App* list = app.add_subcommand("list", "Print a circuit (network file or netlist text) in list form");
  list->add_option("FILE", file, "network file (.cmp) or netlist text")->required();
  list->callback([&] { status = RunList(file, io); });

  std::string input, output;
  CLI::App* convert =
      app.add_subcommand("convert", "Convert netlist text to a network file or back, by OUT's extension");
  convert->add_option("IN", input, "network file (.cmp) or netlist text")->required();
  convert->add_option("OUT", output, "a .cmp or .lib file to write a network file, any other name for the list form")
      ->required();
  convert->callback([&] { status = RunConvert(input, output, io); });

  CLI::App* nodes = app.add_subcommand("nodes", "Print the node count of the flattened circuit");
  nodes->add_option("FILE", file, "network file (.cmp) or netlist text")->required();
  nodes->callback([&] { status = RunNodes(file, io); });

  int depth = 1;
  CLI::App* explode = app.add_subcommand("explode", "Print the circuit with its calls expanded, in list form");
  explode->add_option("FILE", file, "network file (.cmp) or netlist text")->required();
  explode->add_option("--depth", depth, "levels of calls to expand")->check(CLI::Range(1, 7));
  explode->callback([&] { status = RunExplode(file, depth, io); });

  bool lenient = false;
  CLI::App* importSpice =
      app.add_subcommand("import-spice", "Translate a SPICE deck into netlist text (a network file for a .cmp OUT)");
  importSpice->add_option("DECK", input, "the SPICE deck")->required();
  importSpice->add_option("OUT", output,
                          "the netlist text to write, or a .cmp or .lib network file; the ArbGen waveform files of "
                          "EXP, SFFM and PWL sources are written beside it")
      ->required();
  importSpice->add_flag("--lenient", lenient, "leave out what the import does not support, with a warning per line");
  importSpice->callback([&] { status = RunImportSpice(input, output, lenient, io); });

  CLI::App* exportSpice =
      app.add_subcommand("export-spice", "Write a circuit as a SPICE deck that ngspice runs with the same equations");
  exportSpice->add_option("FILE", file, "network file (.cmp) or netlist text")->required();
  exportSpice->add_option("OUT", output, "the SPICE deck to write")->required();
  exportSpice->callback([&] { status = RunExportSpice(file, output, io); });

  RunRequest request;
  std::string format = "log";
  std::string logPath, configDir, svgPath, wmfPath, pngPath;
  std::string analysisNames, availableNames;
  for (const BatchAnalysis& analysis : BatchAnalyses()) {
    analysisNames.append(analysisNames.empty() ? "" : ", ").append(analysis.name);
    if (analysis.create) availableNames.append(availableNames.empty() ? "" : ", ").append(analysis.name);
  }
  CLI::App* run = app.add_subcommand("run", "Run an analysis of a circuit and print its results");
  run->add_option("ANALYSIS", request.analysis,
                  "the analysis: " + analysisNames + " (available now: " + availableNames + ")")
      ->required();
  run->add_option("FILE", request.file, "network file (.cmp) or netlist text (fourier --data: optional)");
  run->add_option_function<std::string>(
      "--data", [&request](const std::string& value) { request.dataPath = value; },
      "fourier: transform the data set of this text file (a log) instead of a transient of FILE");
  run->add_option("--format", format, "log (the analysis' log text, the default), csv or json")
      ->check(CLI::IsMember({"log", "csv", "json"}));
  std::string values = "log";
  run->add_option("--values", values,
                  "log (the quantities of the log, the default) or plot (as the plot shows them: dB magnitudes, "
                  "AC-coupled probes centred on their mean) for csv and json")
      ->check(CLI::IsMember({"log", "plot"}));
  run->add_option("--log", logPath, "also write the log text to this file");
  run->add_option("--config", configDir, "the configuration folder");
  run->add_option("--svg", svgPath, "write the analysis' final plot to this SVG file");
  run->add_option("--wmf", wmfPath, "write the analysis' final plot to this metafile (with the placeable header)");
  run->add_option("--png", pngPath, "write the analysis' final plot to this PNG image (1584 x 1080 pixels)");
  bool quiet = false;
  run->add_flag("--quiet", quiet, "no progress lines on the error stream");
  run->add_flag("--allow-long", request.allowLong,
                "run a transient of more than 1e9 time steps instead of refusing it");
  request.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  run->add_option("--jobs,-j", request.jobs,
                  "threads for the runs of a sweep or the points of one long frequency run (default: the core count); "
                  "the output is the same for any N")
      ->check(CLI::Range(1, 1024));
  run->add_option_function<std::string>(
      "--run-range", [&request](const std::string& value) { request.runRange = value; },
      "FIRST:LAST, only these runs of the sweep (1-based), for joining with merge");
  run->add_option_function<std::int64_t>(
         "--points", [&request](std::int64_t count) { request.points = count; },
         "N: the transient's CSV and JSON rows are N evenly spaced time points per run in place of the about "
         "2048 stored (the log and pictures keep those)")
      ->type_name("N");
  run->add_flag_callback(
      "--every-step", [&request] { request.points = 0; },
      "the transient's CSV and JSON rows are every time step (as --points without a bound)");
  RunOptions& settings = request.settings;
  const auto text = [run](const char* name, std::optional<std::string>& target, const char* help) {
    run->add_option_function<std::string>(name, [&target](const std::string& value) { target = value; }, help);
  };
  text("--sweep", settings.sweep, "nominal, max, min, monte-carlo, linear, log or antilog");
  text("--runs", settings.runs, "N, the number of runs of the monte-carlo, linear, log and antilog sweeps (1 to 500)");
  const auto flag = [run](const char* names, std::optional<bool>& target, const char* help) {
    run->add_flag_function(names, [&target](std::int64_t count) { target = count > 0; }, help);
  };
  flag("--tolerance,!--no-tolerance", settings.tolerance, "apply the tolerances (%=) in the sweep runs");
  flag("--value-sweep,!--no-value-sweep", settings.valueSweep, "sweep the values between vs= and vf=");
  flag("--jitter,!--no-jitter", settings.jitter, "jitter the delays (Ji=)");
  text("--temperature", settings.temperature, "T, or START:STOP:STEPS for a temperature sweep, or off (degrees C)");
  text("--freq", settings.freq, "START:STOP[:SPOT[:STEPS]] in Hz");
  text("--time", settings.time, "START:STOP:STEP in seconds");
  run->add_option("--probe", settings.probes,
                  "N=v(OUT,REF), N=i(KEYWORD NAME) or N=p(KEYWORD NAME), then :scale=S, :offset=O, :ac; "
                  "the probes given replace the circuit's")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  text("--xy", settings.xy, "probe 1 as the X axis of an X-Y display: v(OUT,REF), i(...) or p(...) and modifiers");
  text("--db-ref", settings.dbRef, "unity, max, min, mid-band, 1mW-50, 1mW-600, user=VALUE or nodes=PLUS,MINUS");
  std::string optionNames;
  for (const NamedNetworkOption& option : NetworkOptionNames()) {
    optionNames.append(optionNames.empty() ? "" : ", ").append(option.name);
  }
  run->add_option("--option", settings.options, "NAME=on|off for " + optionNames)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  run->callback([&] {
    request.format = format == "csv" ? OutputFormat::kCsv : format == "json" ? OutputFormat::kJson : OutputFormat::kLog;
    request.plotValues = values == "plot";
    if (!logPath.empty()) request.logPath = logPath;
    if (!configDir.empty()) request.configDir = configDir;
    if (!svgPath.empty()) request.svgPath = svgPath;
    if (!wmfPath.empty()) request.wmfPath = wmfPath;
    if (!pngPath.empty()) request.pngPath = pngPath;
#ifndef VOLTRACE_FREE_AT_EXIT
    request.leaveMemoryAtExit = true;
    voltrace::analyses::Analysis::SetKeepCircuitsUntilDestroyed(true);
#endif
    request.progress = quiet                           ? ProgressMode::kOff
                       : isatty(STDERR_FILENO) != 0 ? ProgressMode::kTerminal
                                                    : ProgressMode::kPlain;
    status = RunAnalysis(request, io);
  });

  std::string mergeOut;
  std::vector<std::string> mergeInputs;
  CLI::App* merge = app.add_subcommand(
      "merge", "Join the JSON results of one sweep run in pieces (run --run-range ... --format json), in run order");
  merge->add_option("OUT", mergeOut, "the JSON file to write")->required();
  merge->add_option("IN", mergeInputs, "the pieces' JSON files")->required()->expected(1, -1);
  merge->callback([&] {
    status = RunMerge(mergeOut, std::vector<std::filesystem::path>(mergeInputs.begin(), mergeInputs.end()), io);
  });

  RemoteRequest remote;
  std::string remoteSocket, pokeFile;
  CLI::App* remoteCommand = app.add_subcommand(
      "remote", "Drive a running voltrace through its automation socket: poke a netlist, send the bracketed commands "
      "given (such as \"[Load(amp)]\" \"[DCQuiescent]\") in order, read the netlist");
  // The commands are the arguments left over, taken as they stand: as an option's values CLI11 would read
  // "[a,b]" as a list.
  remoteCommand->allow_extras();
  remoteCommand->add_option("--poke", pokeFile, "insert this file's text (- for standard input) into the editor");
  remoteCommand->add_flag("--request", remote.request, "print the NetList item (editor text, settings lines) at the end");
  remoteCommand->add_option("--socket", remoteSocket, "the program's socket (default: the rule of docs/automation.md)");
  remoteCommand->add_option("--busy-timeout", remote.busySeconds, "seconds to retry a command answered busy (default 60)")
      ->check(CLI::NonNegativeNumber);
  remoteCommand->callback([&] {
    remote.commands = remoteCommand->remaining();
    if (!remoteSocket.empty()) remote.socket = remoteSocket;
    if (!pokeFile.empty()) remote.pokeFile = pokeFile;
    status = RunRemote(remote, io);
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version exit 0; every other parse error is bad input.
    return CheckStandardOutput(app.exit(error) == 0 ? 0 : 1, std::cerr);
  } catch (const std::bad_alloc&) {
    // A circuit too large for the memory is a failed run, not a crash.
    std::cerr << "voltrace-batch: " << voltrace::circuit::Text(voltrace::circuit::StringId<1280>()) << '\n';
    return 2;
  }
  if (app.get_subcommands().empty()) std::cout << app.help();
  return CheckStandardOutput(status, std::cerr);
}
