/*
 * Looks up numbered strings and passes them to the host, cut to a length limit that differs by one
 * between boxes and notices; a number without text never reaches the host.
 */
#include "circuit/host.h"

#include "circuit/string_table.h"

namespace voltrace::circuit {

namespace {
constexpr std::size_t kMaxMessageLength = 255;
constexpr std::size_t kMaxNoticeLength = 256;
}  // namespace

int ShowMessage(Host& host, int stringNumber, unsigned flags) {
  const std::optional<std::string_view> text = LoadString(stringNumber);
  if (!text) return box::kNone;
  return host.MessageBox(stringNumber, text->substr(0, kMaxMessageLength), flags);
}

void ShowTimedNotice(Host& host, int stringNumber, int milliseconds) {
  const std::optional<std::string_view> text = LoadString(stringNumber);
  if (!text) return;
  host.TimedNotice(stringNumber, text->substr(0, kMaxNoticeLength), milliseconds);
}

}  // namespace voltrace::circuit
