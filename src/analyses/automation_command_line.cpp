#include "analyses/automation_command_line.h"

#include <algorithm>
#include <array>

#include "circuit/no_case.h"

namespace voltrace::analyses {

namespace {

struct Switch {
  char letter;
  int post;
};

// In the order their commands are posted.
constexpr std::array<Switch, 9> kAnalysisSwitches{{
    {'T', 306}, {'F', 301}, {'D', 305}, {'I', 302}, {'P', 303}, {'H', 310}, {'C', 304}, {'E', 311}, {'Q', 309},
}};
constexpr int kTransientCommand = 306;

bool IsSwitch(const std::string& argument) { return argument.size() == 2 && argument[0] == '/'; }

bool HasSwitch(std::span<const std::string> arguments, char letter) {
  return std::any_of(arguments.begin(), arguments.end(), [letter](const std::string& argument) {
    return IsSwitch(argument) && circuit::FoldCase(argument[1]) == letter;
  });
}

}  // namespace

StartCommandLine ParseStartCommandLine(std::span<const std::string> arguments) {
  StartCommandLine line;
  line.empty = std::all_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return argument.find_first_not_of(" \t") == std::string::npos;
  });
  if (line.empty) return line;
  for (const std::string& argument : arguments) {
    if (IsSwitch(argument)) break;
    if (!line.fileName.empty()) line.fileName += ' ';
    line.fileName += argument;
  }
  while (!line.fileName.empty() && (line.fileName.back() == ' ' || line.fileName.back() == '\t')) {
    line.fileName.pop_back();
  }
  line.importText = HasSwitch(arguments, 'A');
  for (const Switch& analysis : kAnalysisSwitches) {
    if (HasSwitch(arguments, analysis.letter)) line.posts.push_back(analysis.post);
  }
  if (HasSwitch(arguments, 'R')) {
    line.fourierPending = true;
    if (!HasSwitch(arguments, 'T')) line.posts.push_back(kTransientCommand);
  }
  return line;
}

}  // namespace voltrace::analyses
