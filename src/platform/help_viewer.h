// The help viewer: a window over HTML topics compiled into the program, each keyed by its context number (a
// command's number is its topic), with an index of every topic and a page on using help.
#pragma once

#include <QTextBrowser>
#include <QWidget>

#include <span>

namespace voltrace::platform {

struct HelpTopic {
  int context;
  const char* title;
  const char* html;
};

// Every topic, in ascending context order.
[[nodiscard]] std::span<const HelpTopic> HelpTopics();
[[nodiscard]] const HelpTopic* FindHelpTopic(int context);

class HelpViewer : public QWidget {
  Q_OBJECT

 public:
  explicit HelpViewer(QWidget* parent = nullptr);

  // Shows the topic of `context`, or the index with a note when there is none; false then.
  bool ShowTopic(int context);
  void ShowIndex();
  void ShowHelpOnHelp();
  void CloseHelp();

  // The context on show: a topic's number, kIndexPage or kHelpOnHelpPage.
  [[nodiscard]] int CurrentContext() const { return m_current; }
  [[nodiscard]] QString CurrentHtml() const;

  static constexpr int kIndexPage = -1;
  static constexpr int kHelpOnHelpPage = -2;

 private:
  void Present(int context, const QString& title, const QString& html);
  void FollowLink(const QUrl& url);

  QTextBrowser* m_browser;
  int m_current = kIndexPage;
};

}  // namespace voltrace::platform
