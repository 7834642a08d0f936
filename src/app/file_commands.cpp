// The file commands of the frame: New, Open, Save, Save as, Delete file, Import, Export, the dump file, and
// the lock on the open network file.
#include <QApplication>
#include <QFileInfo>

#include <fstream>
#include <sstream>
#include <system_error>

#include "app/main_window.h"
#include "circuit/string_table.h"
#include "circuit/write_failure_message.h"
#include "config/atomic_file.h"
#include "config/configuration.h"
#include "spice/spice_import.h"

namespace voltrace::app {

namespace {

using circuit::box::kIconExclamation;
using circuit::box::kIconInformation;
using circuit::box::kIconQuestion;
using circuit::box::kPressedCancel;
using circuit::box::kPressedYes;
using circuit::box::kYesNo;
using circuit::box::kYesNoCancel;

constexpr std::size_t kImportChunk = 4096;
// How many of a SPICE deck's diagnostics a box lists before it stops with "...".
constexpr std::size_t kListedDiagnostics = 20;

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The import's waveform files, written into the generators folder where its ArbGen lines look for them. A file
// of that name holding something else is replaced only when the user says so. False when one was not written
// (the message shown) or the user kept an existing one: the import then stops before the editor changes.
bool WriteImportedWaveforms(circuit::Host& host, const std::filesystem::path& folder,
                            const std::vector<spice::GeneratedFile>& waveforms) {
  for (const spice::GeneratedFile& waveform : waveforms) {
    const std::filesystem::path file = folder / waveform.name;
    if (Exists(file)) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream held;
      held << in.rdbuf();
      if (held.str() == waveform.text) continue;
      const std::string question = std::string(circuit::Text(circuit::StringId<1538>())) + file.string() +
                                   std::string(circuit::Text(circuit::StringId<1539>()));
      if (host.MessageBox(0, question, kYesNo | kIconQuestion) != kPressedYes) return false;
    }
    if (const config::WriteResult written = config::WriteWholeFile(file, waveform.text); !written) {
      circuit::ShowWriteFailure(host, circuit::StringId<10>(), *written.failure);
      return false;
    }
  }
  return true;
}

// The heading (string `headingString`) and the deck's diagnostics, one a line; refusals only when `refusals`.
std::string DiagnosticList(int headingString, const std::vector<spice::Diagnostic>& diagnostics, bool refusals) {
  std::string text(circuit::Text(headingString));
  std::size_t listed = 0;
  for (const spice::Diagnostic& diagnostic : diagnostics) {
    if (refusals && diagnostic.warning) continue;
    if (listed++ == kListedDiagnostics) {
      text.append("\r...");
      break;
    }
    text.append("\r").append(spice::FormatDiagnostic(diagnostic));
  }
  return text;
}

}  // namespace

std::optional<std::string> MainWindow::ChooseFile(int captionString, const std::string& pattern, bool forSaving) {
  if (m_remoteConversation) return std::nullopt;
  return m_host.ChooseFile(captionString, pattern, forSaving);
}

std::filesystem::path MainWindow::DumpFilePath() const {
  return m_configFiles.DumpFile(m_workspace->Configuration().networksPath);
}

bool MainWindow::SaveIfModified() {
  if (!m_modified) return true;
  const int answer = circuit::ShowMessage(m_host, circuit::StringId<0>(), kYesNoCancel | kIconExclamation);
  if (answer == kPressedCancel) return false;
  if (answer == kPressedYes) {
    CmdSave();
    return !m_modified;
  }
  return true;
}

void MainWindow::Remember(FileKind kind, const std::filesystem::path& chosen) {
  m_workspace->MutableConfiguration().RememberFile(
      kind == FileKind::kNetwork ? config::RememberedKind::kNetwork : config::RememberedKind::kList, chosen.string());
}

std::string MainWindow::NetworkPathOf(const std::string& name) const {
  return m_workspace->Configuration().networksPath + name;
}

void MainWindow::CmdNew() {
  if (!SaveIfModified()) return;
  ResetDocument();
}

void MainWindow::ResetDocument() {
  m_lock.Unlock();
  m_workspace->New();
  m_workspace->MutableConfiguration().ResetForNew(circuit::Text(circuit::StringId<31>()));
  m_modified = false;
  m_untitled = true;
  m_editorHasText = false;
  QMetaObject::invokeMethod(this, &MainWindow::UpdateCaption, Qt::QueuedConnection);
  RefreshEditor();
  m_modified = false;
}

void MainWindow::CmdOpen() {
  if (!SaveIfModified()) return;
  const config::Configuration& configuration = m_workspace->Configuration();
  const auto chosen = ChooseFile(circuit::StringId<344>(), configuration.networksPath + "*.*", false);
  if (!chosen) return;
  std::string name = *chosen;
  if (std::filesystem::path(name).filename().string().find('.') == std::string::npos) {
    name += configuration.networkExtension;
  }
  OpenNetworkFile(name);
}

bool MainWindow::MayOpenNetworkFile(const std::filesystem::path& path) {
  if (m_lock.InUseByOthers(path, config::FileAccess::kRead)) {
    circuit::ShowMessage(m_host, circuit::StringId<180>(), kIconInformation);
    return false;
  }
  return !m_lock.InUseByOthers(path, config::FileAccess::kReadWrite) ||
         circuit::ShowMessage(m_host, circuit::StringId<181>(), kYesNo | kIconQuestion) == kPressedYes;
}

void MainWindow::AdoptLoadedNetwork(const std::filesystem::path& path, bool lock) {
  m_untitled = false;
  m_editor->RefreshFromState();
  m_modified = false;
  // The file the user had open stays locked until this one is taken.
  if (!lock || !m_lock.Lock(path)) m_lock.Unlock();
  Remember(FileKind::kNetwork, path);
}

bool MainWindow::OpenNetworkFile(const std::filesystem::path& path) {
  if (!MayOpenNetworkFile(path)) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const circuit::LoadResult result = m_workspace->LoadNetworkFile(path, m_host);
  QApplication::restoreOverrideCursor();
  circuit::ShowLoadResult(result, m_host);
  if (result != circuit::LoadResult::kLoaded && result != circuit::LoadResult::kSettingsKept) {
    if (result != circuit::LoadResult::kUnreadable && result != circuit::LoadResult::kNotFound) m_host.Beep();
    return false;
  }
  AdoptLoadedNetwork(path, true);
  QMetaObject::invokeMethod(this, &MainWindow::UpdateCaption, Qt::QueuedConnection);
  return true;
}

bool MainWindow::SaveTo(const std::filesystem::path& path) {
  if (m_workspace->IsExploded() &&
      circuit::ShowMessage(m_host, circuit::StringId<212>(), kYesNo | kIconQuestion) != kPressedYes) {
    return false;
  }
  if (m_lock.InUseByOthers(path, config::FileAccess::kReadWrite)) {
    circuit::ShowMessage(m_host, circuit::StringId<180>(), kIconInformation);
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool saved = m_workspace->SaveNetworkFile(path, m_host);
  QApplication::restoreOverrideCursor();
  if (!saved) return false;
  m_untitled = false;
  m_modified = false;
  // The save wrote a new file and renamed it over the old one: the lock belongs on the new file.
  if (!m_lock.Lock(path)) m_lock.Unlock();
  return true;
}

void MainWindow::CmdSave() {
  if (!CompileFirst()) return;
  if (!m_workspace->Netlist()) {
    circuit::ShowMessage(m_host, circuit::StringId<3>(), kIconExclamation);
    return;
  }
  if (m_untitled) {
    CmdSaveAs();
    return;
  }
  SaveTo(NetworkPathOf(m_workspace->Configuration().networkFile));
}

void MainWindow::CmdSaveAs() {
  if (!CompileFirst()) return;
  if (!m_workspace->Netlist()) {
    circuit::ShowMessage(m_host, circuit::StringId<3>(), kIconExclamation);
    return;
  }
  const config::Configuration& configuration = m_workspace->Configuration();
  const std::string pattern =
      configuration.networksPath + (m_untitled ? "*" + configuration.networkExtension : configuration.networkFile);
  const auto chosen = ChooseFile(circuit::StringId<341>(), pattern, true);
  if (!chosen) return;
  if (Exists(*chosen) &&
      circuit::ShowMessage(m_host, circuit::StringId<4>(), kYesNo | kIconExclamation) != kPressedYes) {
    return;
  }
  if (!SaveTo(*chosen)) return;
  Remember(FileKind::kNetwork, *chosen);
  QMetaObject::invokeMethod(this, &MainWindow::UpdateCaption, Qt::QueuedConnection);
}

void MainWindow::CmdDeleteFile() {
  const config::Configuration& configuration = m_workspace->Configuration();
  const auto chosen =
      ChooseFile(circuit::StringId<339>(), configuration.networksPath + "*" + configuration.networkExtension, false);
  if (!chosen || !Exists(*chosen)) return;
  if (circuit::ShowMessage(m_host, circuit::StringId<336>(), kYesNo | kIconQuestion) != kPressedYes) return;
  if (config::InUse(*chosen, config::FileAccess::kReadWrite)) {
    circuit::ShowMessage(m_host, circuit::StringId<338>(), kIconExclamation);
    return;
  }
  if (circuit::ShowMessage(m_host, circuit::StringId<337>(), kYesNo | kIconQuestion) != kPressedYes) return;
  std::error_code error;
  std::filesystem::remove(*chosen, error);
  m_host.Beep();
}

void MainWindow::CmdImport() {
  if (ControlHeld()) {
    RestoreDump();
    return;
  }
  const config::Configuration& configuration = m_workspace->Configuration();
  const std::string pattern = configuration.listsPath + (configuration.lastListFile.empty()
                                                          ? "*" + configuration.listExtension
                                                          : configuration.lastListFile);
  const auto chosen = ChooseFile(circuit::StringId<343>(), pattern, false);
  if (!chosen) return;
  if (ImportTextFile(*chosen)) {
    Remember(FileKind::kList, *chosen);
  } else {
    circuit::ShowMessage(m_host, circuit::StringId<2>(), kIconInformation);
  }
}

void MainWindow::CmdImportFourierData() {
  const config::Configuration& configuration = m_workspace->Configuration();
  const std::string pattern = !configuration.lastFourierFile.empty() ? configuration.lastFourierFile
                              : configuration.logsPath + (configuration.lastLogFile.empty()
                                                              ? "*" + configuration.logExtension
                                                              : configuration.lastLogFile);
  const auto chosen = ChooseFile(circuit::StringId<348>(), pattern, false);
  if (!chosen) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool loaded = m_workspace->ImportFourierData(*chosen);
  QApplication::restoreOverrideCursor();
  if (loaded) {
    m_workspace->MutableConfiguration().RememberFile(config::RememberedKind::kFourierData, *chosen);
  } else {
    circuit::ShowMessage(m_host, circuit::StringId<2>(), kIconExclamation);
  }
  UpdateCommandStates();
}

void MainWindow::CmdImportSpice() {
  if (!SaveIfModified()) return;
  const std::string pattern = m_workspace->Configuration().listsPath + "*.cir";
  const auto chosen = ChooseFile(circuit::StringId<1533>(), pattern, false);
  if (!chosen) return;
  m_workspace->RaiseBusy();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  spice::ImportResult result = spice::ImportSpiceFile(*chosen, {.lenient = false});
  QApplication::restoreOverrideCursor();
  m_workspace->LowerBusy();
  if (!result.Ok()) {
    const std::string question = DiagnosticList(circuit::StringId<1534>(), result.diagnostics, true) + "\r\r" +
                                 std::string(circuit::Text(circuit::StringId<1535>()));
    if (m_host.MessageBox(0, question, kYesNo | kIconExclamation) != kPressedYes) return;
    result = spice::ImportSpiceFile(*chosen, {.lenient = true});
    // What cannot be left out (a file that cannot be read) is refused all the same.
    if (!result.Ok()) {
      m_host.MessageBox(0, DiagnosticList(circuit::StringId<1534>(), result.diagnostics, true),
                        circuit::box::kOk | kIconExclamation);
      return;
    }
  }
  if (result.netlist.empty()) {
    circuit::ShowMessage(m_host, circuit::StringId<1537>(), kIconExclamation);
    return;
  }
  if (result.netlist.size() > ui::NetlistEditor::kCapacity) {
    circuit::ShowMessage(m_host, circuit::StringId<163>(), kIconExclamation);
    return;
  }
  if (!WriteImportedWaveforms(m_host, m_workspace->Configuration().generatorsPath, result.waveforms)) return;
  // A new circuit: saving it must not overwrite the file that was open before.
  ResetDocument();
  m_workspace->ImportText(result.netlist);
  m_editor->RefreshFromState();
  m_editor->setFocus();
  if (!result.diagnostics.empty()) {
    m_host.MessageBox(0, DiagnosticList(circuit::StringId<1536>(), result.diagnostics, false), kIconInformation);
  }
}

bool MainWindow::ImportTextFile(const std::filesystem::path& path) {
  if (!m_editor) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  m_workspace->RaiseBusy();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string chunk(kImportChunk, '\0');
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(kImportChunk));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (!m_editor->InsertWithinCapacity(std::string_view(chunk.data(), got))) {
      circuit::ShowTimedNotice(m_host, circuit::StringId<163>(), 5000);
      break;
    }
  }
  QApplication::restoreOverrideCursor();
  m_editor->setFocus();
  m_workspace->LowerBusy();
  return true;
}

void MainWindow::CmdExport() {
  if (ControlHeld()) {
    WriteDump();
    return;
  }
  if (!CompileFirst()) return;
  if (!m_workspace->Netlist()) {
    circuit::ShowMessage(m_host, circuit::StringId<7>(), kIconExclamation);
    return;
  }
  const config::Configuration& configuration = m_workspace->Configuration();
  const std::string pattern = configuration.listsPath + (configuration.lastListFile.empty()
                                                          ? "*" + configuration.listExtension
                                                          : configuration.lastListFile);
  const auto chosen = ChooseFile(circuit::StringId<342>(), pattern, true);
  if (!chosen) return;
  if (Exists(*chosen) &&
      circuit::ShowMessage(m_host, circuit::StringId<4>(), kYesNo | kIconExclamation) != kPressedYes) {
    return;
  }
  std::ostringstream list;
  m_workspace->WriteList(list);
  if (const config::WriteResult result = config::WriteWholeFile(*chosen, list.str()); !result) {
    circuit::ShowWriteFailure(m_host, circuit::StringId<10>(), *result.failure);
    return;
  }
  Remember(FileKind::kList, *chosen);
}

void MainWindow::WriteDump() {
  if (!m_editor) return;
  m_workspace->RaiseBusy();
  const config::WriteResult result =
      circuit::WriteDumpFile(DumpFilePath(), m_workspace->Editor(), m_workspace->Network(), m_workspace->Context());
  m_workspace->LowerBusy();
  if (!result) circuit::ShowWriteFailure(m_host, circuit::StringId<1206>(), *result.failure);
}

void MainWindow::RestoreDump() {
  if (!m_editor) return;
  m_workspace->RaiseBusy();
  if (circuit::RestoreDumpFile(DumpFilePath(), m_workspace->Editor(), m_workspace->Network(),
                               m_workspace->Context())) {
    m_editor->RefreshFromState();
    m_modified = false;
  }
  m_workspace->LowerBusy();
}

}  // namespace voltrace::app
