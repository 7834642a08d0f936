// Keeps a gap before every tab of the text as shown: a word that ends on a tab stop, or closer to it than the
// gap, is followed by the next stop, not by the one it touches (so an eight-letter keyword and the name after
// it do not run together at the default stops). Only the display changes: the gap is letter spacing given to
// the last character before each tab, which neither the document's text nor its undo history holds.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextDocument>

namespace voltrace::ui {

class TabGapHighlighter : public QSyntaxHighlighter {
 public:
  explicit TabGapHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

  // The least gap in pixels; the text is laid out again with it.
  void SetGap(double pixels);
  [[nodiscard]] double Gap() const { return m_gap; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  double m_gap = 0;
};

}  // namespace voltrace::ui
