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
    {105, "Paths", "<p>The folders in which networks, libraries, generator files, lists, metafiles and log files "
                   "are looked for and written. Each path is kept with one <tt>/</tt> at its end. After OK you are "
                   "asked whether to save the configuration at once (Save config). While an automation client "
                   "is connected, OK is refused.</p>"},
    {106, "Save config", "<p>Writes the paths, presentation settings and model constants to the initialisation "
                         "file, with the place and size of the main window, where it opens next time.</p>"},
    {107, "Delete file", "<p>Erases a network file after two confirmations. A file in use cannot be erased; New "
                         "releases the file this program holds.</p>"},
    {108, "Import", "<p>Inserts a text file into the editor at the caret. With <b>Ctrl</b> held, the editor text "
                    "and settings are restored from the dump file instead.</p>"},
    {109, "Tidy editor", "<p>Compiles the editor text and writes it again from the circuit, one line per element "
                         "with tabs between the words.</p>"},
    {120, "Copy link", "<p>Puts the automation link on the clipboard in the <tt>Link</tt> format: the service "
                       "<tt>Voltrace</tt>, the topic <tt>Simulation</tt> and the item <tt>NetList</tt>. Another "
                       "program uses it to connect to this one; <tt>voltrace-batch remote</tt> does the same from a "
                       "script. While a client is connected, your own menu choices, typing and file dialogs are "
                       "locked: the client is in control until it disconnects. Greyed when the automation socket "
                       "could not be opened.</p>"},
    {204, "Explode", "<p>Replaces every subcircuit and library call by the lines it stands for, one level at a "
                     "time. Implode takes the step back.</p>"},
    {205, "Export", "<p>Writes the netlist as a text listing (<tt>.LST</tt>) with the frequency, time and probe "
                    "settings. With <b>Ctrl</b> held, the dump file is written instead.</p>"},
    {206, "Nodes used", "<p>Compiles the circuit, flattens it fully and shows how many nodes it uses.</p>"},
    {209, "Implode", "<p>Returns to the netlist before the last Explode.</p>"},
    {210, "Print", "<p>Prints the netlist editor's text as one document titled Netlist editor, with the editor's "
                   "tab stops. The printer and its settings chosen in the print dialog are kept for the next "
                   "print. Greyed while the editor is empty.</p>"},
    {301, "Frequency response", "<p>Compiles the circuit, finds its operating point and solves the small-signal "
                                "circuit from the start to the stop frequency (<tt>.FREQ</tt>), driven by the sine "
                                "generators. The probes are plotted run by run as magnitude, dB, phase, real and "
                                "imaginary parts, group delay or in the complex plane, as the Frequency menu sets. "
                                "Move the mouse over the graph to read values; a left click sets the reference "
                                "point.</p>"},
    {302, "Impedance response", "<p>As Frequency response, but a 1 A test current is injected between each "
                                "probe's nodes and the voltage read is plotted as the impedance in ohms.</p>"},
    {305, "DC quiescent", "<p>Compiles the circuit and finds its operating point by Newton iteration. The node "
                          "voltages are shown as a table. The analysis runs in steps; the editor stays usable "
                          "meanwhile.</p>"},
    {306, "Transient", "<p>Compiles the circuit and computes its response in time from the start to the stop "
                       "time (<tt>.TIME</tt>), from the operating point when Precharge is on, else from rest. The "
                       "traces are drawn like an oscilloscope while it runs; Oscilloscope settings (key O) change "
                       "the step and stop times. The first probe's waveform is kept for the Fourier analysis.</p>"},
    {310, "Phasor sweep", "<p>Solves the circuit at the spot frequency once per tolerance or temperature run and "
                          "plots the spread against the run. Needs tolerance runs to sweep.</p>"},
    {311, "Impedance sweep", "<p>As Phasor sweep, for the impedance seen at each probe.</p>"},
    {601, "Graph grid", "<p>Draws a dotted grid across new graphs.</p>"},
    {603, "Logfile", "<p>Analyses write their results to a log file.</p>"},
    {605, "Fonts", "<p>Chooses the font, size (4 to 24 points), style, underline, strike-out and colour of the text "
                   "in graphs. Graph windows opened afterwards use it; Cancel keeps the font as it was. The font "
                   "lasts until the program ends.</p>"},
    {607, "Open browser", "<p>Opens an empty graph window titled Browser. Paste graph (Shift+Insert) brings "
                          "a copied graph into it whole, texts included; further pastes add their lines only, so "
                          "graphs can be laid over one another and then printed, copied or saved together.</p>"},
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
    {908, "Import SPICE netlist", "<p>Translates a SPICE deck into a new, untitled circuit in the editor, as "
                                  "<tt>voltrace-batch import-spice</tt> does. When the deck holds what the "
                                  "translation does not support, each such line is listed and you are asked "
                                  "whether to leave them out and import the rest; the warnings of an import are "
                                  "listed after it. A modified circuit is offered for saving first.</p>"},
    {1001, "Maximise button", "<p>Enlarges the window to fill the frame; on a maximised window the same button "
                              "restores its size.</p>"},
    {1002, "Minimise button", "<p>Reduces the window to an icon at the bottom of the frame.</p>"},
    {1003, "System menu", "<p>The window's menu of Restore, Move, Size, Minimise, Maximise and Close.</p>"},
    {1004, "Caption", "<p>The window's title. Drag it to move the window; a double click maximises it.</p>"},
    {1005, "Borders and scroll bars", "<p>Drag a border or corner to size the window. The scroll bars of the "
                                      "frame bring windows outside its area into view.</p>"},
    {23000, "Graph window", "<p>An analysis draws its results here. Pause (P) and Resume (U) stop and continue "
                            "a running analysis. The box at the top right reads the values under the mouse; "
                            "a left click (or Space) makes that point the reference, and the values are then "
                            "shown relative to it, marked &#916;. A double click hides or shows the box; the "
                            "arrow keys move the mouse by a pixel, by ten with Shift.</p>"
                            "<p>Drag a rectangle to zoom into it, turn the wheel to zoom about the mouse, drag with "
                            "Shift to pan; Home fits all, Backspace undoes a zoom, + and - zoom about the mouse. "
                            "The stored points are drawn again at the new limits; nothing runs again.</p>"
                            "<p>Trace cursors: A or Ctrl+click puts cursor A, B or Ctrl+Shift+click cursor B, on the "
                            "stored point of the chosen trace nearest the mouse; T chooses the next trace and Esc "
                            "clears them. Their values and B-A show below the box with twelve digits. Ctrl+right "
                            "click or the menu key offers these as a menu.</p>"},
    {23001, "Print graph", "<p>Prints the graph (key G) on one page. A page wider than 11 inches takes it at its "
                           "true size of 11 x 7.5 inches; a smaller one takes it inside a 5% margin, stretched on "
                           "a landscape page and in proportion on a portrait one. The printer chosen is kept for "
                           "the next print. Cancel in the Printing box stops the print.</p>"},
    {23002, "Copy graph", "<p>Puts the graph on the clipboard (Ctrl+Insert) as a metafile, as SVG and as a "
                          "bitmap of the window's size.</p>"},
    {23003, "Paste graph", "<p>Adds the graph on the clipboard to this window (Shift+Insert). Into a window that "
                           "already holds a graph only its lines come, without its texts; into an empty one, such "
                           "as the Browser, it comes whole.</p>"},
    {23004, "Save metafile", "<p>Writes the graph to a metafile (key F), optionally with the placeable header "
                             "that lets other programs know its size (11 x 7.5 inches). An existing file is "
                             "replaced only when you agree.</p>"},
    {23005, "Label graph", "<p>Writes a text into the graph (key L). When the graph has labels, choose the one to "
                           "change or &lt;New&gt;; then type the text and click where its bottom-left corner "
                           "goes. A label placed again moves; an empty text removes it. Labels print, copy and "
                           "save with the graph.</p>"},
    {23006, "Pause analysis", "<p>Stops the analysis at its next step boundary. Its results so far stay.</p>"},
    {23007, "Resume analysis", "<p>Continues a paused analysis where it stopped.</p>"},
    {23008, "Oscilloscope settings", "<p>Pauses the transient analysis and shows its display settings: the "
                                     "start-time hold, the graticule, and the start, stop and step times. OK "
                                     "applies them and resumes the analysis.</p>"},
    {23009, "Save picture", "<p>Writes the graph as a picture file: PNG (1584 x 1080 pixels), SVG, PDF (one "
                            "11 x 7.5 inch page) or WMF, chosen by the extension of the name you give. An "
                            "existing file is replaced only when you agree.</p>"},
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
