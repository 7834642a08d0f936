#include "platform/help_viewer.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace voltrace::platform {

namespace {

constexpr HelpTopic kTopics[] = {
    {101, "New", "<p>Starts a new, untitled circuit. A modified circuit is offered for saving first. The open "
                 "network file is released.</p>"},
    {102, "Open", "<p>Opens a network file (<tt>.CMP</tt>): its netlist and its settings. The editor is rewritten "
                  "from the circuit read. A file another program holds for writing is offered as a copy.</p>"},
    {103, "Save", "<p>Compiles the editor text and writes the circuit to its network file. An untitled circuit "
                  "asks for a name (Save as). The file is written beside the old one and renamed over it, so a "
                  "failed save keeps the old file.</p>"},
    {104, "Save as", "<p>Writes the circuit under a new name; an existing file is replaced only after you "
                     "confirm.</p>"},
    {105, "Paths", "<p>The directories and default extensions for networks, libraries, logs, lists, generators "
                   "and metafiles.</p>"},
    {106, "Save config", "<p>Writes the paths, presentation settings and model constants to the initialisation "
                         "file.</p>"},
    {107, "Delete file", "<p>Erases a network file after two confirmations. A file in use cannot be erased; New "
                         "releases the file this program holds.</p>"},
    {108, "Import", "<p>Inserts a text file into the editor at the caret. With <b>Ctrl</b> held, the editor text "
                    "and settings are restored from the dump file instead.</p>"},
    {109, "Tidy editor", "<p>Compiles the editor text and writes it again from the circuit, one line per element "
                         "with tabs between the words.</p>"},
    {204, "Explode", "<p>Replaces every subcircuit and library call by the lines it stands for, one level at a "
                     "time. Implode takes the step back.</p>"},
    {205, "Export", "<p>Writes the netlist as a text listing (<tt>.LST</tt>) with the frequency, time and probe "
                    "settings. With <b>Ctrl</b> held, the dump file is written instead.</p>"},
    {206, "Nodes used", "<p>Compiles the circuit, flattens it fully and shows how many nodes it uses.</p>"},
    {209, "Implode", "<p>Returns to the netlist before the last Explode.</p>"},
    {305, "DC quiescent", "<p>Compiles the circuit and finds its operating point by Newton iteration. The node "
                          "voltages are shown as a table. The analysis runs in steps; the editor stays usable "
                          "meanwhile.</p>"},
    {601, "Graph grid", "<p>Draws a dotted grid across new graphs.</p>"},
    {603, "Logfile", "<p>Analyses write their results to a log file.</p>"},
    {607, "Open browser", "<p>Opens an empty graph window into which graphs can be pasted.</p>"},
    {609, "Thick trace", "<p>Draws traces with a thick pen.</p>"},
    {610, "Trace ids", "<p>Writes run numbers along the traces of new graphs.</p>"},
    {611, "Close all", "<p>Closes every analysis window. The netlist editor stays.</p>"},
    {612, "Iconise all", "<p>Minimises every child window.</p>"},
    {613, "Restore all", "<p>Restores every minimised child window.</p>"},
    {701, "Help index", "<p>The list of all help topics.</p>"},
    {702, "Using help", "<p>How to use this help viewer.</p>"},
    {703, "Help mode", "<p>In help mode the next command chosen shows its topic instead of running. A right "
                       "click, or Ctrl+F1, leaves help mode.</p>"},
    {705, "About", "<p>The program's name and version.</p>"},
    {23000, "Graph window", "<p>An analysis draws its results here. Pause (P) and Resume (U) stop and continue "
                            "a running analysis.</p>"},
    {23006, "Pause analysis", "<p>Stops the analysis at its next step boundary. Its results so far stay.</p>"},
    {23007, "Resume analysis", "<p>Continues a paused analysis where it stopped.</p>"},
    {24000, "Netlist editor", "<p>Write the circuit here, one element per line: the type keyword, the name, the "
                              "nodes and the values, separated by tabs or blanks. The buttons below insert a "
                              "type keyword at the caret. A line that does not compile places the caret at the "
                              "word in error.</p>"},
    {24340, "Exit", "<p>Ends the program. A modified circuit is offered for saving; the editor text is kept in the "
                    "dump file for the next start.</p>"},
    {25000, "Keyword buttons", "<p>Each button inserts the keyword of one element type and a tab at the caret. "
                               ".SUBCKT also inserts .ENDS on the next line.</p>"},
};

constexpr const char* kHelpOnHelp =
    "<p>Topics are found three ways:</p><ul>"
    "<li><b>Help index</b> (F1) lists every topic; click one to read it.</li>"
    "<li><b>Help mode</b> (Shift+F1): the next menu command, keyword button or click in the editor shows its "
    "topic instead of acting. Ctrl+F1 or a right click leaves help mode.</li>"
    "<li>The Help button of a dialog shows the topic of that dialog.</li></ul>"
    "<p>Links in a topic lead to other topics; <b>Index</b> returns to the list.</p>";

}  // namespace

std::span<const HelpTopic> HelpTopics() { return kTopics; }

const HelpTopic* FindHelpTopic(int context) {
  const auto it = std::lower_bound(std::begin(kTopics), std::end(kTopics), context,
                                   [](const HelpTopic& topic, int c) { return topic.context < c; });
  return (it != std::end(kTopics) && it->context == context) ? &*it : nullptr;
}

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window), m_browser(new QTextBrowser(this)) {
  m_browser->setOpenLinks(false);
  connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpViewer::FollowLink);
  auto* index = new QPushButton(tr("Index"), this);
  auto* usingHelp = new QPushButton(tr("Using help"), this);
  connect(index, &QPushButton::clicked, this, &HelpViewer::ShowIndex);
  connect(usingHelp, &QPushButton::clicked, this, &HelpViewer::ShowHelpOnHelp);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(index);
  buttons->addWidget(usingHelp);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(m_browser);
  resize(520, 420);
}

void HelpViewer::Present(int context, const QString& title, const QString& html) {
  m_current = context;
  setWindowTitle(title);
  m_browser->setHtml(QStringLiteral("<h2>%1</h2>%2").arg(title.toHtmlEscaped(), html));
  show();
  raise();
}

bool HelpViewer::ShowTopic(int context) {
  const HelpTopic* topic = FindHelpTopic(context);
  if (!topic) {
    ShowIndex();
    return false;
  }
  Present(context, QString::fromLatin1(topic->title),
          QString::fromLatin1(topic->html) + QStringLiteral("<p><a href=\"topic:index\">Index</a></p>"));
  return true;
}

void HelpViewer::ShowIndex() {
  QString list = QStringLiteral("<ul>");
  for (const HelpTopic& topic : kTopics) {
    list += QStringLiteral("<li><a href=\"topic:%1\">%2</a></li>").arg(topic.context).arg(QString::fromLatin1(topic.title));
  }
  list += QStringLiteral("</ul>");
  Present(kIndexPage, tr("Help index"), list);
}

void HelpViewer::ShowHelpOnHelp() { Present(kHelpOnHelpPage, tr("Using help"), QString::fromLatin1(kHelpOnHelp)); }

void HelpViewer::CloseHelp() { hide(); }

QString HelpViewer::CurrentHtml() const { return m_browser->toPlainText(); }

void HelpViewer::FollowLink(const QUrl& url) {
  const QString target = url.toString().section(QLatin1Char(':'), 1);
  bool isNumber = false;
  const int context = target.toInt(&isNumber);
  if (isNumber) {
    ShowTopic(context);
  } else {
    ShowIndex();
  }
}

}  // namespace voltrace::platform
