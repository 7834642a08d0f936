/*
 * Drives ShowMessage and ShowTimedNotice against a recording host, which plays back queued answers
 * and keeps what it was given, so text, flags, answers and durations can be compared.
 */
#include "circuit/host.h"

#include <gtest/gtest.h>

#include "circuit/string_table.h"
#include "support/recording_host.h"

namespace voltrace::circuit {
namespace {

TEST(MessageBoxRoutine, ShowsTheNumberedTextAndReturnsTheAnswer) {
  testing::RecordingHost host;
  // The flags ask for an OK box, yet the queued answer has to come back to the caller unchanged.
  host.QueueAnswer(box::kPressedNo);
  constexpr int kFloating = StringId<65>();
  EXPECT_EQ(ShowMessage(host, kFloating, box::kOk | box::kIconExclamation), box::kPressedNo);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].stringNumber, 65);
  EXPECT_EQ(host.messages[0].text, Text(65));
  EXPECT_EQ(host.messages[0].flags, box::kOk | box::kIconExclamation);
  // Once the queue is used up the default answer applies.
  EXPECT_EQ(ShowMessage(host, kFloating, box::kOk), box::kPressedOk);
}

TEST(MessageBoxRoutine, AMissingStringShowsNothing) {
  testing::RecordingHost host;
  // A number without a text gives kNone, so a caller cannot count on a pressed button from each
  // call.
  EXPECT_EQ(ShowMessage(host, 999999, box::kYesNo), box::kNone);
  ShowTimedNotice(host, 999999, 2000);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.notices.empty());
}

TEST(MessageBoxRoutine, TimedNoticeCarriesItsDuration) {
  testing::RecordingHost host;
  ShowTimedNotice(host, 65, 5000);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].milliseconds, 5000);
  EXPECT_EQ(host.notices[0].text, Text(65));
}

}  // namespace
}  // namespace voltrace::circuit
