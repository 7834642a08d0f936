// The progress of a long batch run on the error stream: the analysis' title, the run number (or its status)
// and the percentage done. On a terminal, once a run has taken more than a second, the line is rewritten in place
// at most four times a second and wiped when the run ends. Elsewhere (a pipe, a file) a plain line is written
// every few seconds, so that a log shows the run is alive without carriage returns in it.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace voltrace::analyses {
class Analysis;
}

namespace voltrace::cli {

enum class ProgressMode { kOff, kTerminal, kPlain };

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kPlainInterval{5000};

  // The clock is the steady clock unless a test gives its own; `plainInterval` is the time between plain lines
  // (the first comes after one interval).
  ProgressLine(std::ostream& out, ProgressMode mode, Clock clock = &std::chrono::steady_clock::now,
               std::chrono::milliseconds plainInterval = kPlainInterval);

  // After each step.
  void Update(const analyses::Analysis& analysis);
  // As often as suits the caller; `text` is asked for only when a line is written.
  void Update(const std::function<std::string()>& text);
  // Wipes the terminal line when one was written.
  void Finish();

  // "Quiescent Analysis  run 3 of 6", "Frequency Response[Quie]", "Transient   45 %" ...
  [[nodiscard]] static std::string Text(const analyses::Analysis& analysis);
  // While runs are computed side by side: "Quiescent Analysis  runs done 37 of 200".
  [[nodiscard]] static std::string RunsText(const analyses::Analysis& analysis, int done, int total);
  // While the points of a run are computed side by side: "Frequency Response  points done 370 of 1001".
  [[nodiscard]] static std::string PointsText(const analyses::Analysis& analysis, int done, int total);

 private:
  void UpdateTerminal(const std::function<std::string()>& text, std::chrono::steady_clock::time_point now);

  std::ostream& m_out;
  ProgressMode m_mode;
  Clock m_clock;
  std::chrono::milliseconds m_plainInterval;
  std::chrono::steady_clock::time_point m_start;
  std::chrono::steady_clock::time_point m_lastWrite;
  std::size_t m_width = 0;  // of the terminal line written last; 0: none written
};

}  // namespace voltrace::cli
