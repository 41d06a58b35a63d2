#pragma once
#include <QWidget>

class QLineEdit;

namespace lv {

class WebView;
class WindowModel;

// "双击查看伪原创": the article selected in the waiting list, in the editor page beside the program. It
// shows the article as collected when the page is ready, and rewritten (with highlights) on a
// double-click; each time it reads the row selected at that moment. A viewer: edits are never read.
class ArticleWindow : public QWidget {
  Q_OBJECT
 public:
  ArticleWindow(const WindowModel& model, QWidget* parent = nullptr);

  WebView& view() const { return *view_; }
  QLineEdit& title_box() const { return *title_; }
  void fill(bool rewritten);

 private:
  const WindowModel& model_;
  QLineEdit* title_;
  WebView* view_;
};

ArticleWindow* open_article_window(const WindowModel& model);

}  // namespace lv
