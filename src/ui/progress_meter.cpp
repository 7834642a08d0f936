#include "ui/progress_meter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "circuit/string_table.h"
#include "platform/qt_host.h"

namespace voltrace::ui {

ProgressMeter::ProgressMeter(std::string_view text, QWidget* parent, Placement placement)
    : QDialog(parent, placement == Placement::kEmbedded ? Qt::Widget : Qt::Tool),
      m_bar(new QProgressBar(this)),
      m_text(new QLabel(this)) {
  setWindowTitle(platform::ToDisplayText(circuit::Text(circuit::StringId<1009>())));
  m_bar->setRange(0, 100);
  m_bar->setValue(0);
  if (placement == Placement::kEmbedded) {
    // QDialog makes itself a window whatever the flags it was given; embedded it is a plain child widget, a
    // strip holding the text, then the bar.
    setWindowFlags(Qt::Widget);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    m_bar->setMaximumHeight(fontMetrics().height() + 4);
    m_bar->setTextVisible(true);
    layout->addWidget(m_text);
    layout->addWidget(m_bar, 1);
    setAutoFillBackground(true);
  } else {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
  }
  SetText(text);
  setModal(false);
}

void ProgressMeter::SetPosition(int percent) { m_bar->setValue(std::clamp(percent, 0, 100)); }

void ProgressMeter::SetText(std::string_view text) { m_text->setText(platform::ToDisplayText(text)); }

}  // namespace voltrace::ui
