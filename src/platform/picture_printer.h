// Printing a graph picture: the print dialog over one printer whose settings are kept between prints, the
// small "Printing" dialog with its abort button, the mapping of the drawing space onto the page, and the
// outcome as the message or timed notice the user sees.
//
// Usage:
//   PicturePrinter printer;                       // kept for the whole run
//   ReportGraphPrintOutcome(printer.Print(picture, style, window, "VOLTRACE"), host);
#pragma once

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <string>

#include "circuit/host.h"
#include "graph/picture.h"
#include "platform/picture_player.h"

class QDialog;
class QPrinter;
class QWidget;

namespace voltrace::platform {

enum class GraphPrintOutcome {
  kPrinted,
  kCancelled,
  kDialogFailed,          // message 309
  kError,                 // message 304
  kAbortedByApplication,  // notice 305
  kAbortedByUser,         // notice 306
};

// Where the drawing space lands on a page of `pageMillimetres` (its printable area) that is `pageDevice`
// device units large at `dpiX` x `dpiY`: at its true size of 11 x 7.5 inches from the page's corner when the
// page is wider than that; otherwise inside a 5% margin, stretched on a landscape page and keeping its
// proportions on a portrait one.
[[nodiscard]] QRectF PrintTarget(QSizeF pageMillimetres, QSizeF pageDevice, double dpiX, double dpiY);

class PicturePrinter {
 public:
  PicturePrinter();
  ~PicturePrinter();
  PicturePrinter(const PicturePrinter&) = delete;
  PicturePrinter& operator=(const PicturePrinter&) = delete;

  // Shows the print dialog (the test hook stands for it), then prints the picture as one page titled
  // `documentName`, with `window` disabled meanwhile.
  [[nodiscard]] GraphPrintOutcome Print(const graph::Picture& picture, const PictureStyle& style, QWidget* window,
                                        const std::string& documentName);

  [[nodiscard]] QPrinter& Printer() { return *m_printer; }

 private:
  [[nodiscard]] bool ChoosePrinter(QWidget* window, bool& failed);
  void ShowAbortDialog(QWidget* window);

  std::unique_ptr<QPrinter> m_printer;
  std::unique_ptr<QDialog> m_abortDialog;
  bool m_aborted = false;
};

// The message box or timed notice of an outcome; nothing for kPrinted and kCancelled.
void ReportGraphPrintOutcome(GraphPrintOutcome outcome, circuit::Host& host);

}  // namespace voltrace::platform
