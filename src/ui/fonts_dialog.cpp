#include "ui/fonts_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "circuit/string_table.h"
#include "platform/qt_host.h"

namespace voltrace::ui {

namespace {

// 4 and 24 points in the dialog's units, as the dialog rounds them (5.33 and 32).
constexpr int kSmallestUnits = 5;
constexpr int kLargestUnits = 32;

unsigned Rgb(const config::PenColour& colour) {
  return (static_cast<unsigned>(colour.red) << 16) | (static_cast<unsigned>(colour.green) << 8) | colour.blue;
}

QColor ToQColor(unsigned rgb) { return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)); }

unsigned FromQColor(const QColor& colour) {
  return (static_cast<unsigned>(colour.red()) << 16) | (static_cast<unsigned>(colour.green()) << 8) |
         static_cast<unsigned>(colour.blue());
}

void PaintSwatch(QPushButton* button, const QColor& colour) {
  QPixmap swatch(16, 16);
  swatch.fill(colour);
  button->setIcon(QIcon(swatch));
}

// The real dialog: Qt's own (not the desktop's), so the Help and Colour buttons can join its button box.
// Sizes cross as points: a dialog unit is 3/4 of a point.
platform::FontDialogAnswer RunFontDialog(const platform::FontDialogFont& initial, QWidget* parent,
                                         const std::function<void()>& help) {
  QFont start(QString::fromLatin1(initial.face.c_str()));
  start.setPointSizeF(std::max(1, std::abs(initial.height)) * 0.75);
  start.setWeight(static_cast<QFont::Weight>(std::clamp(initial.weight, 1, 1000)));
  start.setItalic(initial.italic);
  start.setUnderline(initial.underline);
  start.setStrikeOut(initial.strikeOut);

  QFontDialog dialog(parent);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  dialog.setWindowTitle(platform::ToDisplayText(circuit::Text(circuit::StringId<1108>())));
  dialog.setCurrentFont(start);
  QColor colour = ToQColor(initial.colour);
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
    QPushButton* colourButton =
        buttons->addButton(platform::ToDisplayText(circuit::Text(circuit::StringId<1107>())), QDialogButtonBox::ActionRole);
    PaintSwatch(colourButton, colour);
    QObject::connect(colourButton, &QPushButton::clicked, &dialog, [&dialog, &colour, colourButton] {
      const QColor picked = QColorDialog::getColor(colour, &dialog, QString(), QColorDialog::DontUseNativeDialog);
      if (!picked.isValid()) return;
      colour = picked;
      PaintSwatch(colourButton, colour);
    });
    buttons->addButton(QDialogButtonBox::Help);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog, [&help] {
      if (help) help();
    });
  }

  platform::FontDialogAnswer answer;
  if (dialog.exec() != QDialog::Accepted) return answer;
  const QFont chosen = dialog.selectedFont();
  if (chosen.family().isEmpty()) {
    answer.outcome = platform::FontDialogAnswer::Outcome::kFailed;
    return answer;
  }
  answer.outcome = platform::FontDialogAnswer::Outcome::kChosen;
  const QByteArray face = chosen.family().toLatin1();
  answer.font.face = std::string(face.constData(), static_cast<std::size_t>(face.size()));
  const double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : std::abs(initial.height) * 0.75;
  answer.font.height = -static_cast<int>(std::lround(points * 4.0 / 3.0));
  answer.font.width = initial.width;
  answer.font.weight = chosen.weight();
  answer.font.italic = chosen.italic();
  answer.font.underline = chosen.underline();
  answer.font.strikeOut = chosen.strikeOut();
  answer.font.colour = FromQColor(colour);
  return answer;
}

}  // namespace

int DialogUnitsFromTwentieths(int twentieths) { return static_cast<int>(std::lround(twentieths * 4.0 / 60.0)); }

std::int16_t TwentiethsFromDialogUnits(int units) {
  const long value = std::lround(units * 60.0 / 4.0);
  return static_cast<std::int16_t>(std::clamp<long>(value, std::numeric_limits<std::int16_t>::min(),
                                                    std::numeric_limits<std::int16_t>::max()));
}

int LimitDialogHeight(int units) {
  if (units == 0) return 0;
  const int size = std::clamp(std::abs(units), kSmallestUnits, kLargestUnits);
  return units < 0 ? -size : size;
}

platform::FontDialogFont DialogFontFrom(const config::LogicalFont& font, const config::PenColour& colour) {
  platform::FontDialogFont shown;
  shown.face = font.faceName;
  shown.height = DialogUnitsFromTwentieths(font.height);
  shown.width = DialogUnitsFromTwentieths(font.width);
  shown.weight = font.weight;
  shown.italic = font.italic;
  shown.underline = font.underline;
  shown.strikeOut = font.strikeOut;
  shown.colour = Rgb(colour);
  return shown;
}

config::LogicalFont FontFromDialog(const platform::FontDialogFont& chosen, const config::LogicalFont& original) {
  config::LogicalFont font = original;
  font.faceName = chosen.face;
  font.height = TwentiethsFromDialogUnits(LimitDialogHeight(chosen.height));
  font.width = TwentiethsFromDialogUnits(chosen.width);
  font.weight = static_cast<std::int16_t>(std::clamp(chosen.weight, 0, 1000));
  font.italic = chosen.italic;
  font.underline = chosen.underline;
  font.strikeOut = chosen.strikeOut;
  return font;
}

config::PenColour ColourFromDialog(const platform::FontDialogFont& chosen) {
  return config::PenColour{static_cast<std::uint8_t>((chosen.colour >> 16) & 0xFF),
                           static_cast<std::uint8_t>((chosen.colour >> 8) & 0xFF),
                           static_cast<std::uint8_t>(chosen.colour & 0xFF)};
}

FontsResult ChooseGraphFont(const config::LogicalFont& font, const config::PenColour& colour, QWidget* parent,
                            const std::function<void()>& help) {
  const platform::FontDialogFont initial = DialogFontFrom(font, colour);
  platform::FontDialogAnswer answer;
  if (platform::TestHooks* hooks = platform::ActiveTestHooks()) {
    if (hooks->chooseFont) answer = hooks->chooseFont(initial);
  } else {
    answer = RunFontDialog(initial, parent, help);
  }
  FontsResult result;
  result.font = font;
  result.colour = colour;
  switch (answer.outcome) {
    case platform::FontDialogAnswer::Outcome::kCancelled: result.outcome = FontsOutcome::kCancelled; break;
    case platform::FontDialogAnswer::Outcome::kFailed: result.outcome = FontsOutcome::kFailed; break;
    case platform::FontDialogAnswer::Outcome::kChosen:
      if (answer.font.face.empty()) {
        result.outcome = FontsOutcome::kFailed;
        break;
      }
      result.outcome = FontsOutcome::kChosen;
      result.font = FontFromDialog(answer.font, font);
      result.colour = ColourFromDialog(answer.font);
      break;
  }
  return result;
}

}  // namespace voltrace::ui
