// The interface through which core code shows the system's messages, timed notices and beeps. The desktop
// program answers with real boxes, voltrace-batch with stderr lines, tests with a recording host.
#pragma once

#include <string_view>

namespace voltrace::circuit {

// Box flags and answers. The flags combine one button set, one icon and at most one default button; each host
// maps them onto boxes of its own and answers with the pressed button.
namespace box {
inline constexpr unsigned kOk = 0x00;
inline constexpr unsigned kOkCancel = 0x01;
inline constexpr unsigned kAbortRetryIgnore = 0x02;
inline constexpr unsigned kYesNoCancel = 0x03;
inline constexpr unsigned kYesNo = 0x04;
inline constexpr unsigned kRetryCancel = 0x05;
inline constexpr unsigned kButtonMask = 0x0F;

inline constexpr unsigned kIconStop = 0x10;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconExclamation = 0x30;
inline constexpr unsigned kIconInformation = 0x40;
inline constexpr unsigned kIconMask = 0xF0;

inline constexpr unsigned kDefaultButton2 = 0x100;
inline constexpr unsigned kDefaultButton3 = 0x200;

// Pressed buttons; 0 means no box was shown.
inline constexpr int kNone = 0;
inline constexpr int kPressedOk = 1;
inline constexpr int kPressedCancel = 2;
inline constexpr int kPressedAbort = 3;
inline constexpr int kPressedRetry = 4;
inline constexpr int kPressedIgnore = 5;
inline constexpr int kPressedYes = 6;
inline constexpr int kPressedNo = 7;
}  // namespace box

class Host {
 public:
  virtual ~Host() = default;

  // Shows `text` (the text of string `stringNumber`, or a composed text with stringNumber 0) with the
  // program's short name as caption; returns the pressed button.
  virtual int MessageBox(int stringNumber, std::string_view text, unsigned flags) = 0;

  // A notice that closes itself after `milliseconds`.
  virtual void TimedNotice(int stringNumber, std::string_view text, int milliseconds) = 0;

  virtual void Beep() = 0;
};

// The message-box routine: loads string `stringNumber` (at most 255 characters) and shows it; returns the
// pressed button, or box::kNone without showing anything when the table has no such string.
int ShowMessage(Host& host, int stringNumber, unsigned flags);

// Shows the timed notice of string `stringNumber`; a number without text shows nothing.
void ShowTimedNotice(Host& host, int stringNumber, int milliseconds);

}  // namespace voltrace::circuit
