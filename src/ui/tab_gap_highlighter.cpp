#include "ui/tab_gap_highlighter.h"

#include <QTextCharFormat>

namespace voltrace::ui {

void TabGapHighlighter::SetGap(double pixels) {
  if (pixels == m_gap) return;
  m_gap = pixels;
  rehighlight();
}

void TabGapHighlighter::highlightBlock(const QString& text) {
  if (m_gap <= 0) return;
  QTextCharFormat spaced;
  spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  spaced.setFontLetterSpacing(m_gap);
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('\t') && text[i - 1] != QLatin1Char('\t')) {
      setFormat(static_cast<int>(i - 1), 1, spaced);
    }
  }
}

}  // namespace voltrace::ui
