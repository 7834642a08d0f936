#include "ui/table_window.h"
#include <algorithm>

#include "circuit/string_table.h"
#include "numeric/eng_notation.h"

namespace voltrace::ui {

namespace {

constexpr int kCharacterWidth = 141;
constexpr int kNameWidth = 17;
constexpr int kFirstValueX = kNameWidth * kCharacterWidth;          // 2397
constexpr int kSecondValueX = (7 + kNameWidth + 3) * kCharacterWidth;  // 3807
constexpr int kTop = graph::kPictureHeight - 1;                      // 10799
constexpr int kRight = 15769;
constexpr int kMargin = 70;

}  // namespace

void TableWindow::AddRow(std::string name, numeric::Extended value1, numeric::Extended value2) {
  m_rows.push_back({std::move(name), value1, value2});
}

void TableWindow::DrawTable(unsigned options, std::string_view heading1, std::string_view heading2,
                            std::string_view caption, bool dropRows, circuit::Host& host) {
  const bool twoValues = (options & kTableTwoValues) != 0;
  const int h = std::max(1, TextHeight());
  graph::Picture& picture = Recorder();
  picture.SelectFont(graph::FontKind::kNormal);
  picture.SetTextOpaque(false);
  picture.SelectPen(9);

  const int headingY = kTop - 3 * h / 2;
  const int bottom = h / 4;
  for (int g = 0; g < 3; ++g) {
    const int x = g * (graph::kPictureWidth - 1) / 3;
    // The headings hang from the frame's top edge, inside the heading band.
    picture.Text({x + kCharacterWidth, headingY}, graph::kAlignLeft | graph::kAlignTop,
                 circuit::Text(circuit::StringId<77>()));
    picture.Text({x + kFirstValueX + kCharacterWidth, headingY}, graph::kAlignLeft | graph::kAlignTop, heading1);
    if (twoValues) {
      picture.Text({x + kSecondValueX + kCharacterWidth, headingY}, graph::kAlignLeft | graph::kAlignTop, heading2);
    }
    if (g > 0) picture.Line({x + kMargin, headingY}, {x + kMargin, bottom});
    picture.Line({x + kFirstValueX + kMargin, headingY}, {x + kFirstValueX + kMargin, bottom});
    if (twoValues) picture.Line({x + kSecondValueX + kMargin, headingY}, {x + kSecondValueX + kMargin, bottom});
  }
  picture.Polyline({{kMargin, headingY}, {kRight, headingY}, {kRight, bottom}, {kMargin, bottom}, {kMargin, headingY}});
  picture.Line({kMargin, kTop - 3 * h}, {kRight, kTop - 3 * h});

  const int lineCount = graph::kPictureHeight / h - 4;
  const std::size_t fitting = static_cast<std::size_t>(std::max(0, lineCount)) * 3;
  for (std::size_t r = 0; r < m_rows.size() && r < fitting; ++r) {
    const TableRow& row = m_rows[r];
    const int k = static_cast<int>(r / 3);
    const int x = static_cast<int>(r % 3) * (graph::kPictureWidth - 1) / 3;
    const int y = kTop - h * (k + 3) - h / 2;
    picture.Text({x + kCharacterWidth, y}, graph::kAlignLeft | graph::kAlignBaseline,
                 row.name.substr(0, kNameWidth));
    picture.Text({x + kFirstValueX + kCharacterWidth, y}, graph::kAlignLeft | graph::kAlignBaseline,
                 numeric::FormatEng(row.value1, twoValues ? 7 : 9));
    if (twoValues) {
      const std::string second = (options & kTableSecondFixed) != 0 ? numeric::FormatFixed(row.value2, 7, 2)
                                                                     : numeric::FormatEng(row.value2, 7);
      picture.Text({x + kSecondValueX + kCharacterWidth, y}, graph::kAlignLeft | graph::kAlignBaseline, second);
    }
  }
  if (!caption.empty()) {
    picture.Text({kCharacterWidth, kTop}, graph::kAlignLeft | graph::kAlignTop, caption);
    SetLabel(1, std::string(caption));
  }
  if (m_rows.size() > fitting) circuit::ShowTimedNotice(host, circuit::StringId<43>(), 5000);
  if (dropRows) m_rows.clear();
  FinishPicture();
}

}  // namespace voltrace::ui
