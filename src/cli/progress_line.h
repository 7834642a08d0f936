// The progress line of a long batch run: once a run has taken more than a second, the analysis' title, the
// run number (or its status) and its percentage are written to the terminal, rewritten in place at most four
// times a second, and wiped when the run ends. Only for a terminal: a pipe or file gets nothing.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace voltrace::analyses {
class Analysis;
}

namespace voltrace::cli {

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `enabled`: `out` is a terminal. The clock is the steady clock unless a test gives its own.
  ProgressLine(std::ostream& out, bool enabled, Clock clock = &std::chrono::steady_clock::now);

  // After each step.
  void Update(const analyses::Analysis& analysis);
  // Wipes the line when one was written.
  void Finish();

  // "Quiescent Analysis  run 3 of 6", "Frequency Response[Quie]", "Transient   45 %" ...
  [[nodiscard]] static std::string Text(const analyses::Analysis& analysis);

 private:
  std::ostream& m_out;
  bool m_enabled;
  Clock m_clock;
  std::chrono::steady_clock::time_point m_start;
  std::chrono::steady_clock::time_point m_lastWrite;
  std::size_t m_width = 0;  // of the line written last; 0: none written
};

}  // namespace voltrace::cli
