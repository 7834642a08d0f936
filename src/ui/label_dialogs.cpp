#include "ui/label_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "circuit/string_table.h"
#include "platform/qt_host.h"
#include "platform/test_hooks.h"

namespace voltrace::ui {

namespace {

constexpr int kHintString = 1060;
constexpr int kTitleCaptionString = 1061;
constexpr int kSelectorCaptionString = 1062;

QDialogButtonBox* AddButtons(QDialog& dialog, const std::function<void()>& help) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help,
                                       &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog, [&dialog, help] {
    dialog.reject();
    if (help) help();
  });
  return buttons;
}

}  // namespace

std::optional<int> ChooseLabel(QWidget* parent, const std::vector<std::string>& items,
                               const std::function<void()>& help) {
  if (platform::TestHooks* hooks = platform::ActiveTestHooks()) {
    if (!hooks->chooseLabel) return std::nullopt;
    const std::optional<int> chosen = hooks->chooseLabel(items);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(items.size())) return std::nullopt;
    return chosen;
  }
  QDialog dialog(parent);
  dialog.setWindowTitle(platform::ToDisplayText(circuit::Text(kSelectorCaptionString)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  for (const std::string& item : items) list->addItem(platform::ToDisplayText(item));
  list->setCurrentRow(0);
  layout->addWidget(list);
  layout->addWidget(AddButtons(dialog, help));
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return list->currentRow();
}

std::optional<std::string> EditLabelText(QWidget* parent, std::string_view initial,
                                         const std::function<void()>& help) {
  if (platform::TestHooks* hooks = platform::ActiveTestHooks()) {
    if (!hooks->editLabel) return std::nullopt;
    std::optional<std::string> text = hooks->editLabel(initial);
    if (text && text->size() > static_cast<std::size_t>(kLabelTextLimit)) text->resize(kLabelTextLimit);
    return text;
  }
  QDialog dialog(parent);
  dialog.setWindowTitle(platform::ToDisplayText(circuit::Text(kTitleCaptionString)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new QLineEdit(platform::ToDisplayText(initial), &dialog);
  edit->setMaxLength(kLabelTextLimit);
  edit->setMinimumWidth(360);
  edit->selectAll();
  layout->addWidget(edit);
  layout->addWidget(new QLabel(platform::ToDisplayText(circuit::Text(kHintString)), &dialog));
  layout->addWidget(AddButtons(dialog, help));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The picture's texts are Latin-1, as the metafile carries them.
  return edit->text().toLatin1().toStdString();
}

}  // namespace voltrace::ui
