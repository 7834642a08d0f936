// voltrace-batch: the headless runner over the simulator core.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/circuit_commands.h"

int main(int argc, char** argv) {
  using namespace voltrace::cli;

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

  CLI11_PARSE(app, argc, argv);
  if (app.get_subcommands().empty()) std::cout << app.help();
  return status;
}
