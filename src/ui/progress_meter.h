// The progress meter: a small modeless window with a bar from 0 to 100 and a text (the analysis title while
// an analysis runs, the file being read while the configuration loads).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>

#include <string_view>

namespace voltrace::ui {

class ProgressMeter : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressMeter(std::string_view text, QWidget* parent = nullptr);

  void SetPosition(int percent);
  [[nodiscard]] int Position() const { return m_bar->value(); }
  void SetText(std::string_view text);

 private:
  QProgressBar* m_bar;
  QLabel* m_text;
};

}  // namespace voltrace::ui
