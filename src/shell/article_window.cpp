#include "shell/article_window.hpp"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "core/program_dir.hpp"
#include "editor/article_html.hpp"
#include "shell/qt_text.hpp"
#include "shell/web_view.hpp"

namespace lv {

ArticleWindow::ArticleWindow(const WindowModel& model, QWidget* parent) : QWidget(parent, Qt::Window), model_(model) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("ArticleWindow"));
  setWindowTitle(QStringLiteral("双击查看伪原创"));
  resize(960, 760);
  title_ = new QLineEdit(this);
  title_->setObjectName(QStringLiteral("编辑框_标题"));
  view_ = new WebView(this);
  // The editor page is a local file; the article's pictures are on the web.
  view_->engine_view()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(title_);
  layout->addWidget(view_, 1);
  connect(view_, &WebView::document_ready, this, [this] { fill(false); });
  connect(view_, &WebView::left_double_clicked, this, [this] { fill(true); });
  view_->show_file(program_path("/wangeditor/index.html"));
}

void ArticleWindow::fill(bool rewritten) {
  const ArticleView article = article_view(model_, rewritten);
  title_->setText(to_qstring(article.title));
  view_->run_script(article.script);
}

ArticleWindow* open_article_window(const WindowModel& model, QWidget* parent) {
  auto* window = new ArticleWindow(model, parent);
  window->show();
  return window;
}

}  // namespace lv
