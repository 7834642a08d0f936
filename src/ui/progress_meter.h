// The progress meter: a bar over a range (0 to 100 unless set otherwise) and a text ("Progress" until one
// is set: the analysis title while an analysis runs, what is being read or written while the configuration
// loads or saves). It is a small modeless window of its own, or a strip embedded in an analysis window, so
// several running analyses each keep their meter with them. Its range, position and text are kept as a
// State, so a meter made again from it shows what the closed one showed.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>

#include <string>
#include <string_view>

namespace voltrace::ui {

class ProgressMeter : public QDialog {
  Q_OBJECT

 public:
  enum class Placement { kWindow, kEmbedded };

  struct State {
    int start = 0;
    int end = 100;
    int position = 0;
    std::string text;  // empty: "Progress"
  };

  explicit ProgressMeter(std::string_view text, QWidget* parent = nullptr, Placement placement = Placement::kWindow);
  explicit ProgressMeter(const State& state, QWidget* parent = nullptr, Placement placement = Placement::kWindow);

  // The range's ends; the position is kept within them.
  void SetStart(int start);
  void SetEnd(int end);
  void SetPosition(int position);
  // One position further, never beyond the end.
  void Step();
  void SetText(std::string_view text);

  [[nodiscard]] int Start() const { return m_state.start; }
  [[nodiscard]] int End() const { return m_state.end; }
  [[nodiscard]] int Position() const { return m_state.position; }
  [[nodiscard]] QString Text() const { return m_text->text(); }
  [[nodiscard]] const State& CurrentState() const { return m_state; }

 private:
  void ShowState();

  State m_state;
  QProgressBar* m_bar;
  QLabel* m_text;
};

}  // namespace voltrace::ui
