// The base of every analysis window and of the Browser: a child window of the frame that shows a recorded
// graph::Picture scaled to its client area. Drawing goes into the recorder; FinishPicture closes it into the
// picture on show. Windows that run an analysis override the run-state queries and Pause/Resume; the frame
// asks CommandEnabled for the graph commands when its menus are recomputed.
#pragma once

#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include "config/configuration.h"
#include "graph/picture.h"
#include "platform/picture_player.h"
#include "ui/netlist_editor.h"

namespace voltrace::ui {

inline constexpr int kGraphHelpContext = 23000;
inline constexpr int kLabelCount = 10;

class GraphWindow : public QWidget {
  Q_OBJECT

 public:
  GraphWindow(std::string title, const config::PresentationDefaults& presentation, bool thickTrace,
              QWidget* parent = nullptr);

  [[nodiscard]] const std::string& Title() const { return m_title; }
  [[nodiscard]] graph::Picture& Recorder() { return m_recorder; }
  // The finished picture; null before the first drawing.
  [[nodiscard]] const graph::Picture* Picture() const { return m_picture ? &*m_picture : nullptr; }
  // Closes the recorder into the picture (replacing the old one), starts a new recorder and repaints.
  void FinishPicture();

  // n from 1 to 10; an empty text leaves none.
  void SetLabel(int n, std::string text);
  [[nodiscard]] const std::optional<std::string>& Label(int n) const;

  [[nodiscard]] virtual bool IsRunning() const { return false; }
  [[nodiscard]] virtual bool IsPaused() const { return false; }
  [[nodiscard]] virtual bool HasOscilloscope() const { return false; }
  virtual void Pause() {}
  virtual void Resume() {}
  // Asked by the frame's shut-down and Close all; a window may refuse.
  [[nodiscard]] virtual bool CanClose() { return true; }

  // The graph commands 23001..23008 as this window enables them (help mode enables every one).
  [[nodiscard]] bool CommandEnabled(int command) const;
  void SetHelpMode(bool on);

  // The caption: the title followed by the status suffix.
  void SetStatusSuffix(std::string suffix);
  [[nodiscard]] const std::string& StatusSuffix() const { return m_statusSuffix; }
  void RefreshCaption();

 signals:
  void HelpRequested(voltrace::ui::HelpRequest request, int context);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

  [[nodiscard]] const config::PresentationDefaults& Presentation() const { return m_presentation; }
  // Height of the graph font's text in the logical space, as the layouts measure it.
  [[nodiscard]] int TextHeight() const;

 private:
  std::string m_title;
  std::string m_statusSuffix;
  config::PresentationDefaults m_presentation;
  platform::PictureStyle m_style;
  graph::Picture m_recorder;
  std::optional<graph::Picture> m_picture;
  std::array<std::optional<std::string>, kLabelCount> m_labels{};
  bool m_helpMode = false;
};

}  // namespace voltrace::ui
