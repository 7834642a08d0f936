#include "platform/picture_printer.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include <algorithm>

#include "circuit/string_table.h"
#include "platform/qt_host.h"
#include "platform/test_hooks.h"

namespace voltrace::platform {

namespace {

constexpr double kTwipsPerMillimetre = 56.6929;
constexpr double kMargin = 0.05;
constexpr double kGraphWidthInches = 11.0;
constexpr double kGraphHeightInches = 7.5;

}  // namespace

QRectF PrintTarget(QSizeF pageMillimetres, QSizeF pageDevice, double dpiX, double dpiY) {
  if (pageMillimetres.width() * kTwipsPerMillimetre > graph::kPictureWidth) {
    return {0, 0, kGraphWidthInches * dpiX, kGraphHeightInches * dpiY};
  }
  const QPointF origin(pageDevice.width() * kMargin, pageDevice.height() * kMargin);
  const QSizeF extent(pageDevice.width() * (1 - 2 * kMargin), pageDevice.height() * (1 - 2 * kMargin));
  if (pageDevice.width() > pageDevice.height()) return {origin, extent};
  // Isotropic: one logical unit is as long across as it is up, the larger scale shrunk to the smaller.
  const double perUnit = std::min(extent.width() / graph::kPictureWidth / dpiX,
                                  extent.height() / graph::kPictureHeight / dpiY);
  return {origin, QSizeF(graph::kPictureWidth * perUnit * dpiX, graph::kPictureHeight * perUnit * dpiY)};
}

PicturePrinter::PicturePrinter() : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

PicturePrinter::~PicturePrinter() = default;

bool PicturePrinter::ChoosePrinter(QWidget* window, bool& failed) {
  failed = false;
  if (TestHooks* hooks = ActiveTestHooks()) {
    if (!hooks->choosePrintFile) return false;
    const std::optional<std::string> file = hooks->choosePrintFile();
    if (!file) return false;
    if (file->empty()) {
      failed = true;
      return false;
    }
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(QString::fromStdString(*file));
    return true;
  }
  QPrintDialog dialog(m_printer.get(), window);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (!m_printer->isValid()) {
    failed = true;
    return false;
  }
  return true;
}

void PicturePrinter::ShowAbortDialog(QWidget* window) {
  if (!m_abortDialog) {
    // One dialog for the program, made at the first print and reused.
    m_abortDialog = std::make_unique<QDialog>(nullptr, Qt::Dialog);
    m_abortDialog->setWindowTitle(ToDisplayText(circuit::Text(circuit::StringId<1008>())));
    auto* layout = new QVBoxLayout(m_abortDialog.get());
    layout->addWidget(new QLabel(ToDisplayText(circuit::Text(circuit::StringId<1008>())), m_abortDialog.get()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, m_abortDialog.get());
    QObject::connect(buttons, &QDialogButtonBox::rejected, m_abortDialog.get(), [this] { m_aborted = true; });
    layout->addWidget(buttons);
  }
  if (window) m_abortDialog->move(window->mapToGlobal(window->rect().center()) - m_abortDialog->rect().center());
  m_abortDialog->show();
}

GraphPrintOutcome PicturePrinter::Print(const graph::Picture& picture, const PictureStyle& style, QWidget* window,
                                        const std::string& documentName) {
  bool dialogFailed = false;
  if (!ChoosePrinter(window, dialogFailed)) {
    return dialogFailed ? GraphPrintOutcome::kDialogFailed : GraphPrintOutcome::kCancelled;
  }

  m_aborted = false;
  ShowAbortDialog(window);
  if (window) window->setEnabled(false);
  TestHooks* hooks = ActiveTestHooks();
  if (hooks && hooks->pressPrintAbort) m_aborted = true;
  // The user's chance to press the abort button before the document starts.
  QCoreApplication::processEvents();

  GraphPrintOutcome outcome = GraphPrintOutcome::kPrinted;
  m_printer->setDocName(QString::fromStdString(documentName));
  if (m_aborted) {
    outcome = GraphPrintOutcome::kAbortedByApplication;
  } else {
    QPainter painter;
    if (!painter.begin(m_printer.get())) {
      outcome = GraphPrintOutcome::kError;
    } else {
      const QRectF page = m_printer->pageRect(QPrinter::DevicePixel);
      const QRectF target = PrintTarget(m_printer->pageRect(QPrinter::Millimeter).size(), page.size(),
                                        m_printer->logicalDpiX(), m_printer->logicalDpiY());
      PictureStyle printStyle = style;
      printStyle.skipText = false;
      PlayPicture(picture, painter, target, printStyle);
      QCoreApplication::processEvents();
      if (m_aborted) {
        m_printer->abort();
        outcome = GraphPrintOutcome::kAbortedByUser;
      }
      if (!painter.end() && outcome == GraphPrintOutcome::kPrinted) outcome = GraphPrintOutcome::kError;
    }
  }

  if (window) window->setEnabled(true);
  m_abortDialog->hide();
  return outcome;
}

void ReportGraphPrintOutcome(GraphPrintOutcome outcome, circuit::Host& host) {
  using circuit::box::kIconExclamation;
  switch (outcome) {
    case GraphPrintOutcome::kPrinted:
    case GraphPrintOutcome::kCancelled: break;
    case GraphPrintOutcome::kDialogFailed:
      circuit::ShowMessage(host, circuit::StringId<309>(), kIconExclamation);
      break;
    case GraphPrintOutcome::kError: circuit::ShowMessage(host, circuit::StringId<304>(), kIconExclamation); break;
    case GraphPrintOutcome::kAbortedByApplication:
      circuit::ShowTimedNotice(host, circuit::StringId<305>(), 1000);
      break;
    case GraphPrintOutcome::kAbortedByUser: circuit::ShowTimedNotice(host, circuit::StringId<306>(), 1000); break;
  }
}

}  // namespace voltrace::platform
