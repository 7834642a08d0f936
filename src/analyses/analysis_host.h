// What an analysis tells its driver besides messages: a changed progress percentage, new results, and the
// start and end of stepping (the busy/not-busy signals of the frame). Messages, notices and beeps go through
// the circuit::Host part. Every notification has an empty default, so a driver overrides only what it shows.
#pragma once

#include <string_view>

#include "circuit/host.h"

namespace voltrace::analyses {

class Analysis;

class AnalysisHost : public circuit::Host {
 public:
  // progressPercent changed (0..100).
  virtual void ProgressChanged(const Analysis& /*analysis*/, int /*percent*/) {}
  // Results were added to the analysis' store (a run recorded, a point stored, a table finished).
  virtual void ResultsAdded(const Analysis& /*analysis*/) {}
  // Stepping started or resumed (true), or finished, paused, failed or was closed while running (false).
  virtual void RunStateChanged(const Analysis& /*analysis*/, bool /*running*/) {}
};

// An AnalysisHost whose messages go to an existing circuit::Host (the batch runner's, a test's recording host).
class ForwardingAnalysisHost : public AnalysisHost {
 public:
  explicit ForwardingAnalysisHost(circuit::Host& messages) : m_messages(messages) {}

  int MessageBox(int stringNumber, std::string_view text, unsigned flags) override {
    return m_messages.MessageBox(stringNumber, text, flags);
  }
  void TimedNotice(int stringNumber, std::string_view text, int milliseconds) override {
    m_messages.TimedNotice(stringNumber, text, milliseconds);
  }
  void Beep() override { m_messages.Beep(); }

 private:
  circuit::Host& m_messages;
};

}  // namespace voltrace::analyses
