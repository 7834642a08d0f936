// voltrace-batch: the headless runner over the simulator core.
#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
  CLI::App app{"Voltrace headless runner: checks, converts and runs circuits from a terminal or a script.",
               "voltrace-batch"};
  app.set_version_flag("--version", "voltrace-batch 0.1.0");
  app.require_subcommand(0, 1);
  CLI11_PARSE(app, argc, argv);
  if (app.get_subcommands().empty()) {
    std::cout << app.help();
  }
  return 0;
}
