#include "platform/text_printer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <cmath>

#include "platform/test_hooks.h"

namespace voltrace::platform {

TextPrinter::TextPrinter() : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

TextPrinter::~TextPrinter() = default;

bool TextPrinter::Ready() const { return m_printer->isValid(); }

PrintOutcome TextPrinter::Print(const QString& text, const QString& title, const QFont& font,
                                const QTextOption& option, qreal shownDpi, QWidget* parent) {
  QPrinter& printer = *m_printer;
  printer.setDocName(title);
  if (TestHooks* hooks = ActiveTestHooks()) {
    const auto file = hooks->choosePrintFile ? hooks->choosePrintFile() : std::nullopt;
    if (!file) return PrintOutcome::kCancelled;
    if (file->empty()) return PrintOutcome::kDialogFailed;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(*file));
  } else {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) return PrintOutcome::kCancelled;
  }

  QPainter painter;
  if (!painter.begin(&printer)) return PrintOutcome::kFailed;
  QTextDocument document;
  document.documentLayout()->setPaintDevice(&printer);
  document.setDefaultFont(font);
  QTextOption printed = option;
  const qreal scale = shownDpi > 0 ? printer.logicalDpiX() / shownDpi : 1.0;
  QList<QTextOption::Tab> tabs;
  for (QTextOption::Tab tab : option.tabs()) {
    tab.position *= scale;
    tabs.append(tab);
  }
  printed.setTabs(tabs);
  printed.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document.setDefaultTextOption(printed);
  document.setDocumentMargin(0);
  document.setPlainText(text);
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  document.setPageSize(page.size());
  const int pages = document.pageCount();
  for (int p = 0; p < pages; ++p) {
    if (p > 0 && !printer.newPage()) {
      painter.end();
      return PrintOutcome::kFailed;
    }
    const QRectF band(0, p * page.height(), page.width(), page.height());
    painter.save();
    painter.translate(0, -band.top());
    document.drawContents(&painter, band);
    painter.restore();
  }
  const bool ended = painter.end();
  return ended && printer.printerState() != QPrinter::Error ? PrintOutcome::kPrinted : PrintOutcome::kFailed;
}

}  // namespace voltrace::platform
