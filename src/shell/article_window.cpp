#include "shell/article_window.hpp"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "core/files.hpp"
#include "core/gbk.hpp"
#include "core/program_dir.hpp"
#include "editor/article_html.hpp"
#include "shell/qt_text.hpp"
#include "shell/web_view.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// The editor page is supplied with the program. A program directory set apart from the executable's
// (--home, sandbox mode, an installed program) holds the user's files and may lack it: then the copy
// supplied with the program serves.
Text editor_page() {
  const Text page = program_path("/wangeditor/index.html");
  if (read_file(page)) return page;
  return supplied_files_dir() + from_utf8("/wangeditor/index.html");
}

}  // namespace

ArticleWindow::ArticleWindow(const WindowModel& model, QWidget* parent) : QWidget(parent, Qt::Window), model_(model) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("ArticleWindow"));
  setWindowTitle(QStringLiteral("双击查看伪原创"));
  resize(960, 760);
  title_ = new QLineEdit(this);
  title_->setObjectName(QString::fromUtf8(ctl::编辑框_标题));
  view_ = new WebView(this);
  // The editor page is a local file; the article's pictures are on the web.
  view_->engine_view()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(title_);
  layout->addWidget(view_, 1);
  connect(view_, &WebView::document_ready, this, [this] { fill(false); });
  connect(view_, &WebView::left_double_clicked, this, [this] { fill(true); });
  view_->show_file(editor_page());
}

void ArticleWindow::fill(bool rewritten) {
  const ArticleView article = article_view(model_, rewritten);
  title_->setText(to_qstring(article.title));
  view_->run_script(article.script);
}

ArticleWindow* open_article_window(const WindowModel& model) {
  auto* window = new ArticleWindow(model);
  window->show();
  return window;
}

}  // namespace lv
