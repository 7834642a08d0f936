/*
 * Builds progress text for an analysis and decides when it reaches the stream. The time checks
 * come before the text is built, so frequent calls cost little more than a clock reading. Both
 * output modes share m_lastWrite, while m_width records how much of a terminal line must be
 * overwritten or wiped. Finish has to follow the last update, or the terminal line stays on
 * screen.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "analyses/analysis.h"

namespace voltrace::cli {

namespace {

constexpr std::chrono::milliseconds kQuietTime{1000};
constexpr std::chrono::milliseconds kRewriteInterval{250};

}  // namespace

// The class declares m_clock before m_start and m_lastWrite, and members are initialised in that
// order, so the clock is in place when it is first read.
ProgressLine::ProgressLine(std::ostream& out, ProgressMode mode, Clock clock, std::chrono::milliseconds plainInterval)
    : m_out(out),
      m_mode(mode),
      m_clock(std::move(clock)),
      m_plainInterval(plainInterval),
      m_start(m_clock()),
      m_lastWrite(m_start) {}

namespace {

std::string TrimmedTitle(const analyses::Analysis& analysis) {
  std::string text = analysis.Title();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string ProgressLine::RunsText(const analyses::Analysis& analysis, int done, int total) {
  return TrimmedTitle(analysis) + "  runs done " + std::to_string(done) + " of " + std::to_string(total);
}

std::string ProgressLine::PointsText(const analyses::Analysis& analysis, int done, int total) {
  return TrimmedTitle(analysis) + "  points done " + std::to_string(done) + " of " + std::to_string(total);
}

std::string ProgressLine::Text(const analyses::Analysis& analysis) {
  std::string text = TrimmedTitle(analysis);
  const analyses::SweepCounter& sweep = analysis.Sweep();
  // With several runs the run number and count (the status " :mc N" says less); otherwise the status.
  if (sweep.TotalRuns() > 1) {
    text.append("  run ").append(std::to_string(sweep.RunNumber())).append(" of ").append(
        std::to_string(sweep.TotalRuns()));
  } else if (analysis.StatusSuffix() != analyses::ProgressStatusSuffix(analysis.ProgressPercent())) {
    // A status that is the percentage left would read as the percentage done.
    text.append(analysis.StatusSuffix());
  }
  // The analysis counts what is left, as the desktop shows it on a minimised window; a terminal counts up.
  if (analysis.ProgressPercent() < 100) {
    // The number is 1 to 100 while 99 to 0 percent is left, so the text takes 7 characters: with
    // 55 left it is "   45 %".
    char percent[16];
    std::snprintf(percent, sizeof percent, "  %3d %%", 100 - analysis.ProgressPercent());
    text.append(percent);
  }
  return text;
}

void ProgressLine::Update(const analyses::Analysis& analysis) {
  Update([&analysis] { return Text(analysis); });
}

void ProgressLine::Update(const std::function<std::string()>& text) {
  if (m_mode == ProgressMode::kOff) return;
  const auto now = m_clock();
  if (m_mode == ProgressMode::kTerminal) {
    UpdateTerminal(text, now);
    return;
  }
  if (now - m_lastWrite < m_plainInterval) return;
  m_lastWrite = now;
  m_out << text() << '\n';
  m_out.flush();
}

void ProgressLine::UpdateTerminal(const std::function<std::string()>& lineText,
                                  std::chrono::steady_clock::time_point now) {
  if (now - m_start < kQuietTime) return;
  // After Finish the width is 0 again, so the next update writes at once instead of waiting out
  // the interval.
  if (m_width != 0 && now - m_lastWrite < kRewriteInterval) return;
  m_lastWrite = now;
  const std::string text = lineText();
  m_out << '\r' << text;
  // Blanks the tail of a longer earlier line: with a width of 30 and a text of 27, three spaces
  // follow.
  if (text.size() < m_width) m_out << std::string(m_width - text.size(), ' ');
  m_out.flush();
  m_width = std::max(m_width, text.size());
}

void ProgressLine::Finish() {
  if (m_width == 0) return;
  m_out << '\r' << std::string(m_width, ' ') << '\r';
  m_out.flush();
  m_width = 0;
}

}  // namespace voltrace::cli
