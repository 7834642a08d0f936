// A Host for tests: records every message, notice and beep, and answers boxes from a queue the test fills.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "circuit/host.h"

namespace voltrace::testing {

class RecordingHost : public circuit::Host {
 public:
  struct Message {
    int stringNumber;
    std::string text;
    unsigned flags;
  };
  struct Notice {
    int stringNumber;
    std::string text;
    int milliseconds;
  };

  // Answers for the next boxes, in order; once used up, every box answers `defaultAnswer`.
  void QueueAnswer(int button) { m_answers.push_back(button); }
  int defaultAnswer = circuit::box::kPressedOk;

  int MessageBox(int stringNumber, std::string_view text, unsigned flags) override {
    messages.push_back({stringNumber, std::string(text), flags});
    if (m_answers.empty()) return defaultAnswer;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }
  void TimedNotice(int stringNumber, std::string_view text, int milliseconds) override {
    notices.push_back({stringNumber, std::string(text), milliseconds});
  }
  void Beep() override { ++beeps; }

  std::vector<int> MessageNumbers() const {
    std::vector<int> numbers;
    for (const Message& m : messages) numbers.push_back(m.stringNumber);
    return numbers;
  }

  std::vector<Message> messages;
  std::vector<Notice> notices;
  int beeps = 0;

 private:
  std::deque<int> m_answers;
};

}  // namespace voltrace::testing
