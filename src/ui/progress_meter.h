// The progress meter: a bar from 0 to 100 and a text (the analysis title while an analysis runs, the file
// being read while the configuration loads). It is a small modeless window of its own, or a strip embedded
// in an analysis window, so several running analyses each keep their meter with them.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>

#include <string_view>

namespace voltrace::ui {

class ProgressMeter : public QDialog {
  Q_OBJECT

 public:
  enum class Placement { kWindow, kEmbedded };

  explicit ProgressMeter(std::string_view text, QWidget* parent = nullptr, Placement placement = Placement::kWindow);

  void SetPosition(int percent);
  [[nodiscard]] int Position() const { return m_bar->value(); }
  void SetText(std::string_view text);
  [[nodiscard]] QString Text() const { return m_text->text(); }

 private:
  QProgressBar* m_bar;
  QLabel* m_text;
};

}  // namespace voltrace::ui
