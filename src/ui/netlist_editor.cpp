#include "ui/netlist_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QMimeData>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextOption>
#include <QVBoxLayout>
#include <QFrame>

#include <algorithm>

#include "circuit/string_table.h"
#include "platform/qt_host.h"
#include "ui/command_numbers.h"

namespace voltrace::ui {

namespace {

// Palette scrolling: one arrow click moves 10 pixels, a page 100. QScrollArea sets its own steps whenever it
// or its widget changes size, so they are set again after it.
constexpr int kPaletteArrowStep = 10;
constexpr int kPalettePageStep = 100;

class PaletteArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    SetSteps();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::Resize) SetSteps();
    return handled;
  }

 private:
  void SetSteps() {
    horizontalScrollBar()->setSingleStep(kPaletteArrowStep);
    horizontalScrollBar()->setPageStep(kPalettePageStep);
  }
};


// A keyword button's number (its help topic) is its line type's plus this.
constexpr int kKeywordButtonOffset = 701;

// The text's font, one that the program's packages install (scripts/packages.sh), at a size of its own: the
// platform's default font differs from one desktop to the next, and the printed pages with it.
constexpr const char* kTextFontFamily = "DejaVu Sans Mono";
constexpr int kTextPointSize = 10;

}  // namespace

QString StateTextToDisplay(std::string_view text) {
  QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return shown;
}

std::string DisplayTextToState(const QString& text) {
  QString converted = text;
  converted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  converted.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  const QByteArray bytes = converted.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

NetlistEditor::NetlistEditor(circuit::EditorState& state, const circuit::TypeKeywordTable& keywords,
                             const circuit::LineRegistry& registry, QWidget* parent)
    : QWidget(parent),
      m_state(&state),
      m_keywords(&keywords),
      m_text(new QPlainTextEdit(this)),
      m_paletteArea(new PaletteArea(this)),
      m_palette(new QWidget),
      m_tabGap(new TabGapHighlighter(m_text->document())),
      m_printer(std::make_unique<platform::TextPrinter>()) {
  m_text->setObjectName(QStringLiteral("netlistText"));
  m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QString::fromLatin1(kTextFontFamily), kTextPointSize);
  font.setStyleHint(QFont::TypeWriter);
  m_text->setFont(font);
  m_text->installEventFilter(this);
  m_text->viewport()->installEventFilter(this);
  connect(m_text, &QPlainTextEdit::textChanged, this, &NetlistEditor::TextChanged);
  connect(m_text, &QPlainTextEdit::selectionChanged, this, &NetlistEditor::CommandStatesChanged);
  connect(m_text, &QPlainTextEdit::undoAvailable, this, &NetlistEditor::CommandStatesChanged);
  setWindowTitle(platform::ToDisplayText(circuit::Text(circuit::StringId<72>())));

  BuildPalette(registry);
  m_paletteArea->setWidget(m_palette);
  m_paletteArea->setWidgetResizable(false);
  m_paletteArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_paletteArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_paletteArea->setFixedHeight(m_palette->sizeHint().height() + m_paletteArea->horizontalScrollBar()->sizeHint().height() + 4);
  m_paletteArea->viewport()->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_text, 1);
  layout->addWidget(m_paletteArea);
  setFocusProxy(m_text);
  RefreshFromState();
}

void NetlistEditor::BuildPalette(const circuit::LineRegistry& registry) {
  auto* row = new QHBoxLayout(m_palette);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(1);
  bool first = true;
  for (const std::vector<std::uint16_t>& group : registry.PaletteGroups()) {
    if (!first) {
      auto* bar = new QFrame(m_palette);
      bar->setFrameShape(QFrame::VLine);
      row->addWidget(bar);
    }
    first = false;
    for (const std::uint16_t type : group) {
      const int number = type + kKeywordButtonOffset;
      const bool opensBody = registry.Descriptor(type)->opensBody;
      auto* button = new QPushButton(QString::fromLatin1(std::string(m_keywords->Keyword(type)).c_str()), m_palette);
      button->setObjectName(QStringLiteral("keyword%1").arg(type));
      button->setFocusPolicy(Qt::NoFocus);
      button->setProperty("lineType", static_cast<int>(type));
      button->installEventFilter(this);
      connect(button, &QPushButton::clicked, this,
              [this, number, opensBody] { KeywordClicked(number, opensBody); });
      row->addWidget(button);
    }
  }
  m_palette->adjustSize();
}

QWidget* NetlistEditor::KeywordButton(int type) const {
  return m_palette->findChild<QWidget*>(QStringLiteral("keyword%1").arg(type));
}

void NetlistEditor::Rebind(circuit::EditorState& state, const circuit::TypeKeywordTable& keywords) {
  m_state = &state;
  m_keywords = &keywords;
  for (auto* button : m_palette->findChildren<QPushButton*>()) {
    const int type = button->property("lineType").toInt();
    button->setText(QString::fromLatin1(std::string(m_keywords->Keyword(type)).c_str()));
  }
  RefreshFromState();
}

void NetlistEditor::RefreshFromState() {
  m_refreshing = true;
  m_text->setPlainText(StateTextToDisplay(m_state->text));
  m_refreshing = false;
  emit EditorChanged(TextLength(false));
}

void NetlistEditor::InsertText(std::string_view text) { m_text->insertPlainText(StateTextToDisplay(text)); }

bool NetlistEditor::InsertWithinCapacity(std::string_view text) {
  const std::size_t room = kCapacity - std::min(kCapacity, m_state->text.size());
  InsertText(text.substr(0, std::min(text.size(), room)));
  return text.size() <= room;
}

void NetlistEditor::PlaceCaret(int line, int column) {
  QTextDocument* document = m_text->document();
  QTextBlock block = document->findBlockByNumber(std::clamp(line, 0, std::max(0, document->blockCount() - 1)));
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::clamp(column, 0, block.length() - 1));
  m_text->setTextCursor(cursor);
  m_text->setFocus();
}

void NetlistEditor::ShowErrorPlace(const circuit::CompileResult& result) {
  if (result.outcome != circuit::CompileResult::Outcome::kSyntaxError || m_state->text.empty()) return;
  PlaceCaret(m_state->errorLine >= 0 ? m_state->errorLine : result.errorPlace.line,
             m_state->errorColumn >= 0 ? m_state->errorColumn : result.errorPlace.column);
}

int NetlistEditor::TextLength(bool withLineEnds) const {
  int length = 0;
  int lines = 0;
  for (QTextBlock block = m_text->document()->begin(); block.isValid(); block = block.next()) {
    length += block.length() - 1;
    ++lines;
  }
  if (m_text->document()->isEmpty()) lines = 0;
  return length + (withLineEnds ? 2 * lines : 0);
}

void NetlistEditor::SetTabStops(const config::PresentationDefaults& presentation) {
  const double dialogUnit = QFontMetricsF(m_text->font()).averageCharWidth() / 4.0;
  QList<QTextOption::Tab> tabs;
  double stop = 0;
  for (std::int16_t width : presentation.tabWidths) {
    stop += width * dialogUnit;
    tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
  }
  QTextOption option = m_text->document()->defaultTextOption();
  option.setTabs(tabs);
  m_refreshing = true;
  m_text->document()->setDefaultTextOption(option);
  m_tabGap->SetGap(dialogUnit);
  m_refreshing = false;
}

bool NetlistEditor::CanPrint() const { return !m_text->document()->isEmpty() && m_printer->Ready(); }

platform::PrintOutcome NetlistEditor::Print() {
  if (!CanPrint()) return platform::PrintOutcome::kCancelled;
  const QString title = QString::fromLatin1(std::string(circuit::Text(circuit::StringId<72>())).c_str());
  return m_printer->Print(m_text->toPlainText(), title, m_text->font(), m_text->document()->defaultTextOption(),
                          m_text->logicalDpiX(), this);
}

bool NetlistEditor::CommandEnabled(int command) const {
  switch (command) {
    case command::kUndo: return m_text->document()->isUndoAvailable();
    case command::kCut:
    case command::kCopy:
    case command::kDelete: return m_text->textCursor().hasSelection();
    case command::kPaste: {
      const QMimeData* data = QApplication::clipboard()->mimeData();
      return data && data->hasText();
    }
    case command::kClearAll: return !m_text->document()->isEmpty();
    case command::kPrintEditor: return CanPrint();
    default: return false;
  }
}

void NetlistEditor::RunCommand(int command, circuit::Host& messages) {
  using namespace circuit::box;
  switch (command) {
    case command::kUndo: m_text->undo(); break;
    case command::kCut: m_text->cut(); break;
    case command::kCopy: m_text->copy(); break;
    case command::kPaste: m_text->paste(); break;
    case command::kDelete: m_text->textCursor().removeSelectedText(); break;
    case command::kClearAll:
      if (circuit::ShowMessage(messages, circuit::StringId<211>(), kYesNo | kIconQuestion) == kPressedYes) {
        m_text->clear();
      }
      break;
    case command::kPrintEditor:
      switch (Print()) {
        case platform::PrintOutcome::kDialogFailed:
          circuit::ShowMessage(messages, circuit::StringId<309>(), kIconExclamation);
          break;
        case platform::PrintOutcome::kFailed:
          circuit::ShowMessage(messages, circuit::StringId<304>(), kIconExclamation);
          break;
        case platform::PrintOutcome::kPrinted:
        case platform::PrintOutcome::kCancelled: break;
      }
      break;
    default: break;
  }
}

void NetlistEditor::TextChanged() {
  if (!m_refreshing) m_state->text = DisplayTextToState(m_text->toPlainText());
  if (!m_refreshing) emit EditorChanged(TextLength(false));
}

void NetlistEditor::KeywordClicked(int buttonNumber, bool opensBody) {
  if (m_helpMode) {
    emit HelpRequested(HelpRequest::kShowTopic, buttonNumber);
    return;
  }
  if (Remote()) return;
  m_text->setFocus();
  const int type = buttonNumber - kKeywordButtonOffset;
  QString inserted = QString::fromLatin1(std::string(m_keywords->Keyword(type)).c_str()) + QLatin1Char('\t');
  if (opensBody) inserted += QStringLiteral("\n.ENDS\t");
  m_text->insertPlainText(inserted);
}

bool NetlistEditor::eventFilter(QObject* watched, QEvent* event) {
  const bool onText = watched == m_text->viewport();
  const bool onPalette = watched == m_paletteArea->viewport() || qobject_cast<QPushButton*>(watched) != nullptr;
  if (event->type() == QEvent::KeyPress && watched == m_text && Remote()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!key->text().isEmpty()) return true;
  }
  // A middle-click paste of the selection and a drop change the text as typing does.
  if (onText) {
    const QEvent::Type type = event->type();
    const bool middle = (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) &&
                        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
    const bool drop = type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
    if ((middle || drop) && Remote()) return true;
  }
  if ((onText || onPalette) &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      if (m_helpMode) {
        emit HelpRequested(HelpRequest::kLeaveMode, 0);
        return true;
      }
      QMetaObject::invokeMethod(this, [this] { emit HelpRequested(HelpRequest::kEnterMode, 0); },
                                Qt::QueuedConnection);
      return false;
    }
    if (mouse->button() == Qt::LeftButton && m_helpMode) {
      if (onText) {
        emit HelpRequested(HelpRequest::kShowTopic, kEditorHelpContext);
        return true;
      }
      if (watched == m_paletteArea->viewport()) {
        emit HelpRequested(HelpRequest::kShowTopic, kPaletteHelpContext);
        return true;
      }
    }
  }
  if (event->type() == QEvent::ContextMenu && (onText || watched == m_text)) return true;
  return QWidget::eventFilter(watched, event);
}

void NetlistEditor::closeEvent(QCloseEvent* event) { event->ignore(); }

void NetlistEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The palette takes one and a half button heights (and its scroll bar); it shows only while the text keeps
  // more than that.
  const QList<QPushButton*> buttons = m_palette->findChildren<QPushButton*>();
  const int buttonHeight = buttons.isEmpty() ? 0 : buttons.front()->sizeHint().height();
  const int band = buttonHeight * 3 / 2;
  const int bar = m_paletteArea->horizontalScrollBar()->sizeHint().height();
  m_paletteArea->setVisible(band < height() - band - bar);
}

}  // namespace voltrace::ui
