#include "analyses/automation_command.h"

#include <array>
#include <charconv>

#include "analyses/workspace.h"
#include "circuit/no_case.h"
#include "circuit/string_table.h"

namespace voltrace::analyses {

namespace {

using circuit::NetworkOption;
using Kind = AutomationCommand::Kind;

constexpr int kFirstCommandString = 528;

// What each command of the string table does, in table order (entry kFirstCommandString + index).
struct CommandEffect {
  Kind kind;
  int post;
  std::optional<NetworkOption> flag;
  bool flagValue;
  std::optional<std::int16_t> traceLabelMode;
};

constexpr CommandEffect Post(int command) { return {Kind::kPost, command, std::nullopt, false, std::nullopt}; }
// The Set form leaves the flag off and the Clear form on, so that the posted toggle ends at the wanted value
// with the toggle's own side effects.
constexpr CommandEffect SetThenToggle(NetworkOption flag, int command) {
  return {Kind::kPost, command, flag, false, std::nullopt};
}
constexpr CommandEffect ClearThenToggle(NetworkOption flag, int command) {
  return {Kind::kPost, command, flag, true, std::nullopt};
}
constexpr CommandEffect Only(Kind kind) { return {kind, 0, std::nullopt, false, std::nullopt}; }

constexpr std::array kEffects{
    Post(301), Post(302), Post(306), Post(305), Post(309), Post(307), Post(303), Post(310), Post(304), Post(311),
    Post(611), Post(612), Post(613), Post(703), Post(704), Post(24336), Post(24337), Post(204), Post(209),
    CommandEffect{Kind::kPost, 610, std::nullopt, false, std::int16_t{0}},
    CommandEffect{Kind::kPost, 610, std::nullopt, false, std::int16_t{4}},
    SetThenToggle(NetworkOption::kLogFrequency, 408), ClearThenToggle(NetworkOption::kLogFrequency, 408),
    SetThenToggle(NetworkOption::kDbPlot, 406), ClearThenToggle(NetworkOption::kDbPlot, 406),
    SetThenToggle(NetworkOption::kPhasePlot, 409), ClearThenToggle(NetworkOption::kPhasePlot, 409),
    SetThenToggle(NetworkOption::kRealImaginary, 414), ClearThenToggle(NetworkOption::kRealImaginary, 414),
    SetThenToggle(NetworkOption::kGroupDelay, 416), ClearThenToggle(NetworkOption::kGroupDelay, 416),
    SetThenToggle(NetworkOption::kHanning, 410), ClearThenToggle(NetworkOption::kHanning, 410),
    SetThenToggle(NetworkOption::kNegativeFrequencies, 411), ClearThenToggle(NetworkOption::kNegativeFrequencies, 411),
    SetThenToggle(NetworkOption::kAutoDispersion, 412), ClearThenToggle(NetworkOption::kAutoDispersion, 412),
    SetThenToggle(NetworkOption::kPrecharge, 507), ClearThenToggle(NetworkOption::kPrecharge, 507),
    SetThenToggle(NetworkOption::kLinesToOrigin, 413), ClearThenToggle(NetworkOption::kLinesToOrigin, 413),
    SetThenToggle(NetworkOption::kGraphGrid, 601), ClearThenToggle(NetworkOption::kGraphGrid, 601),
    SetThenToggle(NetworkOption::kThickTrace, 609), ClearThenToggle(NetworkOption::kThickTrace, 609),
    SetThenToggle(NetworkOption::kComplexPlane, 415), ClearThenToggle(NetworkOption::kComplexPlane, 415),
    CommandEffect{Kind::kSetExtendible, 0, NetworkOption::kExtendible, true, std::nullopt},
    CommandEffect{Kind::kSetExtendible, 0, NetworkOption::kExtendible, false, std::nullopt},
    Post(109), Post(505), Post(504), Post(608), Post(308), Post(407), Post(501), Post(401), Post(102), Post(606),
    Only(Kind::kWait), Only(Kind::kLoad), Only(Kind::kImport), Only(Kind::kImportFourier), Only(Kind::kHelp),
    Only(Kind::kCloseHelp), Only(Kind::kNew),
};

// The text between the first "(" and the last ")"; none without a ")" after the "(".
std::optional<std::string_view> Parenthesised(std::string_view text) {
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

std::optional<int> HelpContext(std::string_view text) {
  const auto inside = Parenthesised(text);
  if (!inside) return std::nullopt;
  std::string_view digits = *inside;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  if (digits.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> AutomationFileArgument(std::string_view text) {
  const auto inside = Parenthesised(text);
  if (!inside) return std::nullopt;
  std::string_view argument = *inside;
  const std::size_t firstQuote = argument.find('"');
  const std::size_t lastQuote = argument.rfind('"');
  if (firstQuote != std::string_view::npos && lastQuote != firstQuote) {
    argument = argument.substr(firstQuote + 1, lastQuote - firstQuote - 1);
  }
  if (argument.empty()) return std::nullopt;
  return std::string(argument);
}

AutomationCommand ParseAutomationCommand(std::string_view data) {
  data = data.substr(0, std::min(data.size(), kAutomationExecuteLimit));
  data = data.substr(0, std::min(data.size(), data.find('\0')));
  AutomationCommand command;
  if (data.empty()) return command;
  for (std::size_t i = 0; i < kEffects.size(); ++i) {
    const auto name = circuit::LoadString(kFirstCommandString + static_cast<int>(i));
    if (!name || name->empty() || !circuit::StartsWithNoCase(data, *name)) continue;
    const CommandEffect& effect = kEffects[i];
    command.kind = effect.kind;
    command.post = effect.post;
    command.flag = effect.flag;
    command.flagValue = effect.flagValue;
    command.traceLabelMode = effect.traceLabelMode;
    switch (effect.kind) {
      case Kind::kLoad:
      case Kind::kImport:
      case Kind::kImportFourier: {
        auto argument = AutomationFileArgument(data);
        if (!argument) return AutomationCommand{};
        command.argument = std::move(*argument);
        break;
      }
      case Kind::kHelp: {
        const auto context = HelpContext(data);
        if (!context) return AutomationCommand{};
        command.helpContext = *context;
        break;
      }
      default: break;
    }
    return command;
  }
  return command;
}

std::string NetListItemData(const Workspace& workspace) {
  std::string data = workspace.Editor().text;
  if (!data.empty() && data.back() != '\n') data += "\r\n";
  const circuit::Network& network = workspace.Network();
  network.WriteFreqLine(data, ',');
  network.WriteTimeLine(data, ',');
  network.WriteProbeLine(data, ',', workspace.Keywords());
  return data;
}

}  // namespace voltrace::analyses
