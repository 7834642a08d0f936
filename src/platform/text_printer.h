// Prints plain text as one document through QPrinter: the print dialog first (the test hooks name a PDF file
// in its place), then the text paginated onto the pages. The printer and the set-up last chosen in the
// dialog are kept for the next print.
#pragma once

#include <QFont>
#include <QString>
#include <QTextOption>
#include <QWidget>

#include <memory>

class QPrinter;

namespace voltrace::platform {

enum class PrintOutcome { kPrinted, kCancelled, kDialogFailed, kFailed };

class TextPrinter {
 public:
  TextPrinter();
  ~TextPrinter();
  TextPrinter(const TextPrinter&) = delete;
  TextPrinter& operator=(const TextPrinter&) = delete;

  // There is a printer to print on (Qt's PDF output always is one).
  [[nodiscard]] bool Ready() const;

  // `option` carries the tab stops as the text is shown on a device of `shownDpi` dots per inch; they are
  // scaled to the printer's resolution.
  PrintOutcome Print(const QString& text, const QString& title, const QFont& font, const QTextOption& option,
                     qreal shownDpi, QWidget* parent);

 private:
  std::unique_ptr<QPrinter> m_printer;
};

}  // namespace voltrace::platform
