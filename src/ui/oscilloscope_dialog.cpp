#include "ui/oscilloscope_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <string>

#include "circuit/string_table.h"
#include "numeric/eng_notation.h"
#include "platform/qt_host.h"
#include "platform/test_hooks.h"

namespace voltrace::ui {

namespace {

using circuit::StringId;
using circuit::Text;
namespace oc = oscilloscope_control;

constexpr numeric::Extended kTimeBound = 1e6L;
constexpr numeric::Extended kSmallestStep = 1e-15L;
constexpr int kTimeWidth = 6;

QString Shown(std::string_view text) { return platform::ToDisplayText(text); }

// A menu text without its mnemonic marker.
QString Caption(int menuString) {
  QString text = Shown(Text(menuString));
  text.remove(QLatin1Char('&'));
  return text.trimmed();
}

QString Time(numeric::Extended value) {
  return Shown(numeric::FormatEng(value, kTimeWidth)).trimmed();
}

std::optional<numeric::Extended> ReadTime(const QLineEdit* edit, numeric::Extended lower, numeric::Extended upper) {
  const QByteArray bytes = edit->text().trimmed().toLatin1();
  return numeric::ParseEng(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), lower, upper);
}

template <typename Widget>
Widget* Named(Widget* widget, int control) {
  widget->setObjectName(QStringLiteral("control%1").arg(control));
  return widget;
}

}  // namespace

OscilloscopeDialog::OscilloscopeDialog(const OscilloscopeSettings& settings, bool modesFixed, bool hasGenerators,
                                       circuit::Host& messages, std::function<void()> rescale, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_messages(messages),
      m_roll(Named(new QCheckBox(Shown(Text(StringId<1055>())), this), oc::kRoll)),
      m_hold(Named(new QCheckBox(Shown(Text(StringId<1056>())), this), oc::kHold)),
      m_extendible(Named(new QCheckBox(Shown(Text(StringId<1057>())), this), oc::kExtendible)),
      m_hideGraticule(Named(new QCheckBox(Shown(Text(StringId<1058>())), this), oc::kHideGraticule)),
      m_span(Named(new QLineEdit(Time(settings.span), this), oc::kSpan)),
      m_rollTime(Named(new QLineEdit(Time(settings.rollTime), this), oc::kRollTime)),
      m_start(Named(new QLineEdit(Time(settings.start), this), oc::kStart)),
      m_stop(Named(new QLineEdit(Time(settings.stop), this), oc::kStop)),
      m_step(Named(new QLineEdit(Time(settings.step), this), oc::kStep)),
      m_gens(Named(new QPushButton(Shown(Text(StringId<152>())), this), oc::kGens)),
      m_rescale(Named(new QPushButton(Shown(Text(StringId<1059>())), this), oc::kRescale)) {
  setObjectName(QStringLiteral("oscilloscopeDialog"));
  setWindowTitle(Caption(123008));
  m_roll->setChecked(settings.roll);
  m_hold->setChecked(settings.hold);
  m_extendible->setChecked(settings.extendible || settings.roll);
  m_hideGraticule->setChecked(settings.hideGraticule);
  m_roll->setEnabled(!modesFixed);
  m_extendible->setEnabled(!modesFixed);
  m_gens->setEnabled(hasGenerators);

  auto* modes = new QVBoxLayout;
  for (QCheckBox* box : {m_roll, m_hold, m_extendible, m_hideGraticule}) modes->addWidget(box);
  auto* times = new QFormLayout;
  times->addRow(Shown(Text(StringId<1019>())), m_span);
  times->addRow(Shown(Text(StringId<1020>())), m_rollTime);
  times->addRow(Shown(Text(StringId<201>())), m_start);
  times->addRow(Shown(Text(StringId<202>())), m_stop);
  times->addRow(Shown(Text(StringId<203>())), m_step);
  auto* top = new QHBoxLayout;
  top->addLayout(modes);
  top->addLayout(times);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->addButton(m_gens, QDialogButtonBox::ActionRole);
  buttons->addButton(m_rescale, QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &OscilloscopeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OscilloscopeDialog::reject);
  connect(m_gens, &QPushButton::clicked, this, &OscilloscopeDialog::GeneratorsRequested);
  connect(m_rescale, &QPushButton::clicked, this, [rescale = std::move(rescale)] {
    if (rescale) rescale();
  });
  // Roll mode implies the extendible sweep, whose stop time then moves on by itself.
  connect(m_roll, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  connect(m_hold, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  UpdateEnabling();
}

void OscilloscopeDialog::UpdateEnabling() {
  const bool roll = m_roll->isChecked();
  if (roll) m_extendible->setChecked(true);
  m_stop->setEnabled(!roll);
  m_span->setEnabled(roll);
  m_rollTime->setEnabled(roll);
  m_start->setEnabled(!roll || m_hold->isChecked());
}

bool OscilloscopeDialog::Validate() {
  OscilloscopeSettings read = m_settings;
  read.roll = m_roll->isChecked();
  read.hold = m_hold->isChecked();
  read.extendible = m_extendible->isChecked();
  read.hideGraticule = m_hideGraticule->isChecked();
  auto fail = [this](QLineEdit* edit) {
    edit->setFocus();
    edit->selectAll();
    m_messages.Beep();
    return false;
  };
  if (read.roll) {
    const std::optional<numeric::Extended> span = ReadTime(m_span, kSmallestStep, kTimeBound);
    if (!span) return fail(m_span);
    read.span = *span;
    const std::optional<numeric::Extended> rollTime = ReadTime(m_rollTime, kSmallestStep, kTimeBound);
    if (!rollTime) return fail(m_rollTime);
    read.rollTime = *rollTime;
  }
  const std::optional<numeric::Extended> start = ReadTime(m_start, -kTimeBound, kTimeBound);
  if (!start) return fail(m_start);
  read.start = *start;
  const std::optional<numeric::Extended> stop = ReadTime(m_stop, -kTimeBound, kTimeBound);
  if (!stop || (!read.roll && *stop <= read.start)) return fail(m_stop);
  read.stop = *stop;
  const std::optional<numeric::Extended> step = ReadTime(m_step, kSmallestStep, kTimeBound);
  if (!step) return fail(m_step);
  read.step = *step;
  m_settings = read;
  return true;
}

void OscilloscopeDialog::accept() {
  if (!Validate()) return;
  QDialog::accept();
}

std::optional<OscilloscopeSettings> OscilloscopeDialog::Ask() {
  if (platform::TestHooks* hooks = platform::ActiveTestHooks()) {
    show();
    if (hooks->driveDialog) hooks->driveDialog(*this);
    if (isVisible()) reject();
  } else {
    exec();
  }
  if (result() != QDialog::Accepted) return std::nullopt;
  return m_settings;
}

}  // namespace voltrace::ui
