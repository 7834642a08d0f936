// The netlist editor: a view over the Workspace's editor state. The text control shows the state's text
// (tabs between words, "\r\n" kept in the state, line breaks on screen); every change is written back to the
// state at once and reported with the text length. Below it a strip of keyword buttons inserts type keywords.
// Right clicks and help mode behave as in the frame.
#pragma once

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>

#include "circuit/editor_state.h"
#include "circuit/host.h"
#include "circuit/line_registry.h"
#include "circuit/netlist_compiler.h"
#include "circuit/type_keyword_table.h"
#include "config/configuration.h"
#include "platform/text_printer.h"
#include "ui/tab_gap_highlighter.h"

namespace voltrace::ui {

// The help requests of the editor, as the frame's help message takes them.
enum class HelpRequest { kLeaveMode = 0, kEnterMode = 1, kShowTopic = 2 };

inline constexpr int kEditorHelpContext = 24000;
inline constexpr int kPaletteHelpContext = 25000;

class NetlistEditor : public QWidget {
  Q_OBJECT

 public:
  // The palette shows the registry's palette groups.
  NetlistEditor(circuit::EditorState& state, const circuit::TypeKeywordTable& keywords,
                const circuit::LineRegistry& registry, QWidget* parent = nullptr);

  // Points the view at another document's state (the frame replaces its Workspace at start-up) and shows it.
  void Rebind(circuit::EditorState& state, const circuit::TypeKeywordTable& keywords);

  // Shows the state's text (after a rewrite from the objects, a dump restore or an import).
  void RefreshFromState();
  // The most text the editor takes, as the dump record can carry it.
  static constexpr std::size_t kCapacity = 65535;

  // Inserts at the caret, as typed.
  void InsertText(std::string_view text);
  // Inserts at the caret as much of `text` as the capacity leaves room for; false when some was left out.
  bool InsertWithinCapacity(std::string_view text);
  // The caret to a physical line and character (both from 0), clamped to the text.
  void PlaceCaret(int line, int column);
  // After a failed compile of the text: on a syntax error the caret goes to where the state's error place,
  // or else the compiler's, says reading stopped.
  void ShowErrorPlace(const circuit::CompileResult& result);
  // Sum of the line lengths, plus 2 per line when asked.
  [[nodiscard]] int TextLength(bool withLineEnds) const;
  // Ten stops at the running sums of the configuration's tab widths, in dialog units (a quarter of the
  // average character width). A word is shown at least one dialog unit before the stop its tab goes to.
  void SetTabStops(const config::PresentationDefaults& presentation);

  void SetHelpMode(bool on) { m_helpMode = on; }
  // Asked before a typed character, a keyword button, a middle-click paste or a drop changes the text; true
  // refuses it.
  void SetRemoteQuery(std::function<bool()> remote) { m_remote = std::move(remote); }

  // Print (210): enabled when the printer is ready and there is text; prints the text as one document
  // titled "Netlist editor", with the editor's tab stops.
  [[nodiscard]] bool CanPrint() const;
  platform::PrintOutcome Print();

  // The editor's own commands, Undo, Cut, Copy, Paste, Delete, Clear all and Print, as the frame routes them
  // here: whether this editor enables one now, and carrying it out (the Clear all question and the print
  // failures through `messages`).
  [[nodiscard]] bool CommandEnabled(int command) const;
  void RunCommand(int command, circuit::Host& messages);

  [[nodiscard]] QPlainTextEdit* TextControl() const { return m_text; }
  [[nodiscard]] QWidget* Palette() const { return m_palette; }
  // The keyword button for line type `type`, or null when the strip has none for it.
  [[nodiscard]] QWidget* KeywordButton(int type) const;

 signals:
  void EditorChanged(int length);
  void HelpRequested(voltrace::ui::HelpRequest request, int context);
  // What CommandEnabled answers may have changed: the selection, or whether there is something to undo.
  void CommandStatesChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildPalette(const circuit::LineRegistry& registry);
  void KeywordClicked(int buttonNumber, bool opensBody);
  void TextChanged();
  [[nodiscard]] bool Remote() const { return m_remote && m_remote(); }

  circuit::EditorState* m_state;
  const circuit::TypeKeywordTable* m_keywords;
  QPlainTextEdit* m_text;
  QScrollArea* m_paletteArea;
  QWidget* m_palette;
  TabGapHighlighter* m_tabGap;
  std::unique_ptr<platform::TextPrinter> m_printer;
  bool m_helpMode = false;
  bool m_refreshing = false;
  std::function<bool()> m_remote;
};

// The editor state's text as the text control shows it, and back.
[[nodiscard]] QString StateTextToDisplay(std::string_view text);
[[nodiscard]] std::string DisplayTextToState(const QString& text);

}  // namespace voltrace::ui
