// The graph commands that take the active graph window's picture out or bring one in: Print graph, Copy
// graph, Paste graph, Save metafile; and Label graph, which the window carries out itself.
#include <QApplication>

#include <filesystem>
#include <system_error>

#include "app/main_window.h"
#include "circuit/string_table.h"
#include "circuit/write_failure_message.h"
#include "config/configuration.h"
#include "graph/wmf_writer.h"
#include "platform/clipboard_picture.h"

namespace voltrace::app {

namespace {

using circuit::box::kIconExclamation;
using circuit::box::kIconQuestion;
using circuit::box::kPressedYes;
using circuit::box::kYesNo;

// The chosen name remembered as a metafile: its folder, its name and its extension.
void RememberMetafile(config::Configuration& configuration, const std::filesystem::path& chosen) {
  if (!chosen.has_filename()) return;
  if (chosen.has_parent_path()) configuration.metafilesPath = config::NormalizePath(chosen.parent_path().string());
  configuration.lastMetafile = chosen.filename().string();
  if (chosen.has_extension()) configuration.metafileExtension = chosen.extension().string();
}

}  // namespace

void MainWindow::CmdPrintGraph() {
  ui::GraphWindow* graph = ActiveGraph();
  if (!graph || !graph->Picture()) return;
  if (!m_printer) m_printer = std::make_unique<platform::PicturePrinter>();
  const platform::GraphPrintOutcome outcome =
      m_printer->Print(*graph->Picture(), graph->PlayStyle(), graph, ShortName());
  platform::ReportGraphPrintOutcome(outcome, m_host);
}

void MainWindow::CmdCopyGraph() {
  ui::GraphWindow* graph = ActiveGraph();
  if (!graph || !graph->Picture()) return;
  if (!platform::CopyPictureToClipboard(*graph->Picture(), graph->FileStyle(), graph->PlayStyle(), graph->size())) {
    m_host.Beep();
  }
}

void MainWindow::CmdPasteGraph() {
  ui::GraphWindow* graph = ActiveGraph();
  if (!graph) return;
  const std::optional<graph::Picture> pasted = platform::PictureFromClipboard();
  if (!pasted) {
    m_host.Beep();
    return;
  }
  graph->MergePicture(*pasted);
}

void MainWindow::CmdSaveMetafile() {
  ui::GraphWindow* graph = ActiveGraph();
  if (!graph || !graph->Picture()) return;
  config::Configuration& configuration = m_workspace->MutableConfiguration();
  const std::string name =
      configuration.lastMetafile.empty() ? "*" + configuration.metafileExtension : configuration.lastMetafile;
  const std::optional<std::string> chosen =
      ChooseFile(circuit::StringId<340>(), configuration.metafilesPath + name, true);
  if (!chosen) return;
  std::error_code error;
  if (std::filesystem::exists(*chosen, error) &&
      circuit::ShowMessage(m_host, circuit::StringId<4>(), kYesNo | kIconExclamation) != kPressedYes) {
    return;
  }
  const bool placeable = circuit::ShowMessage(m_host, circuit::StringId<61>(), kYesNo | kIconQuestion) == kPressedYes;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const config::WriteResult saved = graph::SaveWmfFile(*chosen, *graph->Picture(), graph->FileStyle(), placeable);
  QApplication::restoreOverrideCursor();
  if (!saved) {
    circuit::ShowWriteFailure(m_host, circuit::StringId<11>(), *saved.failure);
    return;
  }
  RememberMetafile(configuration, *chosen);
}

void MainWindow::CmdLabelGraph() {
  ui::GraphWindow* graph = ActiveGraph();
  if (!graph) return;
  // The click that places the label comes later, outside any command: Label graph is enabled again then.
  connect(graph, &ui::GraphWindow::CommandStatesChanged, this, &MainWindow::UpdateCommandStates,
          Qt::UniqueConnection);
  graph->LabelGraph();
}

}  // namespace voltrace::app
