#include "ui/progress_meter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "circuit/string_table.h"
#include "platform/qt_host.h"

namespace voltrace::ui {

namespace {

ProgressMeter::State WithText(std::string_view text) {
  ProgressMeter::State state;
  state.text = std::string(text);
  return state;
}

}  // namespace

ProgressMeter::ProgressMeter(std::string_view text, QWidget* parent, Placement placement)
    : ProgressMeter(WithText(text), parent, placement) {}

ProgressMeter::ProgressMeter(const State& state, QWidget* parent, Placement placement)
    : QDialog(parent, placement == Placement::kEmbedded ? Qt::Widget : Qt::Tool),
      m_state(state),
      m_bar(new QProgressBar(this)),
      m_text(new QLabel(this)) {
  setWindowTitle(platform::ToDisplayText(circuit::Text(circuit::StringId<1009>())));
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
  SetText(m_state.text);
  ShowState();
  setModal(false);
}

void ProgressMeter::SetStart(int start) {
  m_state.start = start;
  ShowState();
}

void ProgressMeter::SetEnd(int end) {
  m_state.end = end;
  ShowState();
}

void ProgressMeter::SetPosition(int position) {
  m_state.position = position;
  ShowState();
}

void ProgressMeter::Step() { SetPosition(m_state.position + 1); }

void ProgressMeter::SetText(std::string_view text) {
  // `text` may be the state's own text, which the assignment replaces.
  m_state.text = std::string(text);
  m_text->setText(platform::ToDisplayText(m_state.text.empty() ? circuit::Text(circuit::StringId<1009>())
                                                               : std::string_view(m_state.text)));
}

void ProgressMeter::ShowState() {
  // An end below the start is an empty range at the start.
  m_state.end = std::max(m_state.end, m_state.start);
  m_state.position = std::clamp(m_state.position, m_state.start, m_state.end);
  m_bar->setRange(m_state.start, m_state.end);
  m_bar->setValue(m_state.position);
}

}  // namespace voltrace::ui
