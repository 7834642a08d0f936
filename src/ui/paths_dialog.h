// The Paths dialog: the six document paths of the configuration in one edit each (networks, libraries,
// generators, lists, metafiles, log files). OK is refused while an automation client holds the program; the
// texts are checked in order (a bad one takes the focus, with a beep) and only then handed back. Help shows
// the dialog's topic. The dialog works on copies: the caller stores Texts() after an accepted Run().
#pragma once

#include <QDialog>
#include <QLineEdit>

#include <array>
#include <functional>
#include <string>

#include "circuit/host.h"
#include "config/config_paths.h"
#include "config/configuration.h"
#include "ui/command_numbers.h"
#include "ui/netlist_editor.h"

namespace voltrace::ui {

inline constexpr int kPathsHelpContext = command::kPaths;

class PathsDialog : public QDialog {
  Q_OBJECT

 public:
  PathsDialog(const config::Configuration& configuration, circuit::Host& host, std::function<bool()> remote,
              QWidget* parent = nullptr);

  // Shows the dialog modally (the test hooks drive it instead when installed); true on an accepted OK.
  bool Run();

  // The edits' texts, in config::PathKind order.
  [[nodiscard]] std::array<std::string, config::kPathKindCount> Texts() const;
  [[nodiscard]] QLineEdit* Edit(config::PathKind kind) const { return m_edits[static_cast<std::size_t>(kind)]; }

  void accept() override;

 signals:
  void HelpRequested(voltrace::ui::HelpRequest request, int context);

 private:
  circuit::Host& m_host;
  std::function<bool()> m_remote;
  std::array<QLineEdit*, config::kPathKindCount> m_edits{};
};

}  // namespace voltrace::ui
