#include "platform/qt_host.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "circuit/string_table.h"
#include "platform/test_hooks.h"

namespace voltrace::platform {

namespace {

TestHooks* g_hooks = nullptr;

QMessageBox::StandardButtons ButtonsFor(unsigned flags) {
  switch (flags & circuit::box::kButtonMask) {
    case circuit::box::kOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case circuit::box::kAbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case circuit::box::kYesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case circuit::box::kYesNo: return QMessageBox::Yes | QMessageBox::No;
    case circuit::box::kRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

int FirstButton(unsigned flags) {
  switch (flags & circuit::box::kButtonMask) {
    case circuit::box::kAbortRetryIgnore: return circuit::box::kPressedAbort;
    case circuit::box::kYesNoCancel:
    case circuit::box::kYesNo: return circuit::box::kPressedYes;
    case circuit::box::kRetryCancel: return circuit::box::kPressedRetry;
    default: return circuit::box::kPressedOk;
  }
}

int Pressed(int button) {
  switch (button) {
    case QMessageBox::Ok: return circuit::box::kPressedOk;
    case QMessageBox::Cancel: return circuit::box::kPressedCancel;
    case QMessageBox::Abort: return circuit::box::kPressedAbort;
    case QMessageBox::Retry: return circuit::box::kPressedRetry;
    case QMessageBox::Ignore: return circuit::box::kPressedIgnore;
    case QMessageBox::Yes: return circuit::box::kPressedYes;
    case QMessageBox::No: return circuit::box::kPressedNo;
    default: return circuit::box::kPressedCancel;
  }
}

QMessageBox::Icon IconFor(unsigned flags) {
  switch (flags & circuit::box::kIconMask) {
    case circuit::box::kIconStop: return QMessageBox::Critical;
    case circuit::box::kIconQuestion: return QMessageBox::Question;
    case circuit::box::kIconExclamation: return QMessageBox::Warning;
    case circuit::box::kIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// A modal dialog with a text and OK that presses OK itself after `milliseconds`.
void ShowSelfClosing(QWidget* owner, const QString& caption, const QString& text, int milliseconds) {
  QDialog dialog(owner);
  dialog.setWindowTitle(caption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(text, &dialog);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  QTimer::singleShot(milliseconds, &dialog, &QDialog::accept);
  dialog.exec();
}

}  // namespace

void InstallTestHooks(TestHooks* hooks) { g_hooks = hooks; }
TestHooks* ActiveTestHooks() { return g_hooks; }

QString ToDisplayText(std::string_view text) {
  QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

QtHost::QtHost(std::string shortName, std::function<void()> raiseBusy, std::function<void()> lowerBusy)
    : m_shortName(std::move(shortName)), m_raiseBusy(std::move(raiseBusy)), m_lowerBusy(std::move(lowerBusy)) {}

int QtHost::MessageBox(int stringNumber, std::string_view text, unsigned flags) {
  return CaptionedBox(m_shortName, stringNumber, text, flags);
}

int QtHost::CaptionedBox(std::string_view caption, int stringNumber, std::string_view text, unsigned flags) {
  if (m_raiseBusy) m_raiseBusy();
  int pressed = circuit::box::kNone;
  if (g_hooks) {
    ShownBox shown{stringNumber, std::string(text), flags, std::string(caption)};
    pressed = g_hooks->answerBox ? g_hooks->answerBox(shown) : FirstButton(flags);
    g_hooks->boxes.push_back(std::move(shown));
  } else {
    QMessageBox box(IconFor(flags), ToDisplayText(caption), ToDisplayText(text), ButtonsFor(flags), m_owner);
    pressed = Pressed(box.exec());
  }
  if (m_lowerBusy) m_lowerBusy();
  return pressed;
}

void QtHost::TimedNotice(int stringNumber, std::string_view text, int milliseconds) {
  if (text.empty()) return;
  if (g_hooks) {
    g_hooks->notices.push_back(stringNumber);
    return;
  }
  ShowSelfClosing(m_owner, QString::fromStdString(m_shortName), ToDisplayText(text.substr(0, 256)), milliseconds);
}

void QtHost::Beep() {
  if (g_hooks) {
    ++g_hooks->beeps;
    return;
  }
  QApplication::beep();
}

std::optional<std::string> QtHost::ChooseFile(int captionString, std::string_view startPattern, bool forSaving) {
  const QFileInfo pattern(QString::fromStdString(std::string(startPattern)));
  const QString defaultSuffix = pattern.suffix().contains(QLatin1Char('*')) ? QString() : pattern.suffix();
  QString chosen;
  if (g_hooks) {
    if (!g_hooks->chooseFile) return std::nullopt;
    const auto answer = g_hooks->chooseFile(captionString, startPattern);
    if (!answer) return std::nullopt;
    chosen = QString::fromStdString(*answer);
  } else {
    const QString caption = ToDisplayText(circuit::Text(captionString));
    const QString filter = pattern.fileName().contains(QLatin1Char('*'))
                               ? pattern.fileName() + QStringLiteral(";;*")
                               : QStringLiteral("*");
    const QString start = pattern.fileName().contains(QLatin1Char('*')) ? pattern.path() : pattern.filePath();
    chosen = forSaving ? QFileDialog::getSaveFileName(m_owner, caption, start, filter, nullptr,
                                                      QFileDialog::DontConfirmOverwrite)
                       : QFileDialog::getOpenFileName(m_owner, caption, start, filter);
    if (chosen.isEmpty()) return std::nullopt;
  }
  QFileInfo info(chosen);
  QString full = info.absoluteFilePath();
  if (!info.fileName().contains(QLatin1Char('.')) && !defaultSuffix.isEmpty()) {
    full += QLatin1Char('.') + defaultSuffix;
  }
  return full.toStdString();
}

void QtHost::ShowStartupAbout(std::string_view versionLine, std::string_view makerLine, int milliseconds) {
  if (g_hooks) {
    ++g_hooks->aboutBoxes;
    return;
  }
  ShowSelfClosing(m_owner, QString::fromStdString(m_shortName),
                  ToDisplayText(versionLine) + QStringLiteral("\n\n") + ToDisplayText(makerLine), milliseconds);
}

}  // namespace voltrace::platform
