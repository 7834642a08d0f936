// The oscilloscope settings of a transient window (dialog 9140): the display modes and the times of the
// sweep, edited in engineering notation and checked against their bounds on OK (a failing field takes the
// focus and beeps). The dialog works on a copy; the window applies it when OK is pressed.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <optional>

#include "circuit/host.h"
#include "numeric/extended.h"

namespace voltrace::ui {

struct OscilloscopeSettings {
  bool roll = false;
  bool hold = false;
  bool extendible = false;
  bool hideGraticule = false;
  // The rolling display's width and how far each extension reaches (roll mode only).
  numeric::Extended span = 0;
  numeric::Extended rollTime = 0;
  numeric::Extended start = 0;
  numeric::Extended stop = 0;
  numeric::Extended step = 0;
};

// Control numbers of the dialog; each control's object name is "control" followed by its number.
namespace oscilloscope_control {
inline constexpr int kSpan = 100;
inline constexpr int kRollTime = 101;
inline constexpr int kRoll = 102;
inline constexpr int kHold = 103;
inline constexpr int kStart = 104;
inline constexpr int kExtendible = 105;
inline constexpr int kStop = 106;
inline constexpr int kStep = 107;
inline constexpr int kHideGraticule = 108;
inline constexpr int kGens = 109;
inline constexpr int kRescale = 110;
}  // namespace oscilloscope_control

class OscilloscopeDialog : public QDialog {
  Q_OBJECT

 public:
  // `modesFixed`: roll mode and extendible are shown but cannot be changed (the running analysis keeps them).
  // `hasGenerators` enables Gens; `rescale` is called by the Rescale button.
  OscilloscopeDialog(const OscilloscopeSettings& settings, bool modesFixed, bool hasGenerators,
                     circuit::Host& messages, std::function<void()> rescale, QWidget* parent = nullptr);

  // Runs the dialog (handed to the test hooks' driveDialog when hooks are installed); the settings on OK,
  // nullopt on Cancel.
  [[nodiscard]] std::optional<OscilloscopeSettings> Ask();

  // OK: the fields are checked first.
  void accept() override;

 signals:
  void GeneratorsRequested();

 private:
  // Reads and checks every field in order; false (focus on the field, a beep) at the first bad one.
  [[nodiscard]] bool Validate();
  void UpdateEnabling();

  OscilloscopeSettings m_settings;
  circuit::Host& m_messages;
  QCheckBox* m_roll;
  QCheckBox* m_hold;
  QCheckBox* m_extendible;
  QCheckBox* m_hideGraticule;
  QLineEdit* m_span;
  QLineEdit* m_rollTime;
  QLineEdit* m_start;
  QLineEdit* m_stop;
  QLineEdit* m_step;
  QPushButton* m_gens;
  QPushButton* m_rescale;
};

}  // namespace voltrace::ui
