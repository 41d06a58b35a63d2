/*
 * Wraps a QWebEngineView that has its own in-memory profile and a page subclass. It keeps two
 * local copies that callers read synchronously: the HTML source, refreshed by asynchronous toHtml
 * calls, and the cookie list, kept in step with the cookie store's added and removed signals.
 * Subframe readiness arrives as a token that an injected script writes to the console, so
 * document_ready fires for frames as well as for finished loads. Certificate errors are decided
 * from the service configuration. An event filter on the view's child widgets turns left
 * double-clicks into a signal.
 */
#include "shell/web_view.hpp"

#include <QDateTime>
#include <QEvent>
#include <QHostAddress>
#include <QMouseEvent>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <functional>

#include "net/service_config.hpp"
#include "shell/certificate_trust.hpp"
#include "shell/qt_text.hpp"

namespace lv {
namespace {

// Cookies are told apart by name, domain (with or without its leading dot) and path.
bool same_cookie(const QNetworkCookie& a, const QNetworkCookie& b) {
  // The leading dot is stripped before a case-insensitive compare, so ".host" and "HOST" count as
  // the same domain.
  const auto bare = [](QString d) { return d.startsWith(QLatin1Char('.')) ? d.mid(1) : d; };
  return a.name() == b.name() && bare(a.domain()).compare(bare(b.domain()), Qt::CaseInsensitive) == 0 &&
         a.path() == b.path();
}

// A dotted domain matches the bare host and any host ending in the dotted form: ".b.c" matches
// "b.c" and "a.b.c" but not "xb.c". An undotted domain matches only the same host, ignoring case.
bool domain_matches(const QString& host, const QString& domain) {
  if (domain.startsWith(QLatin1Char('.'))) {
    const QString d = domain.mid(1);
    return host.compare(d, Qt::CaseInsensitive) == 0 || host.endsWith(domain, Qt::CaseInsensitive);
  }
  return host.compare(domain, Qt::CaseInsensitive) == 0;
}

// Matches on segment boundaries: cookie path "/a" matches "/a" and "/a/x" but not "/ab", and an
// empty or "/" cookie path matches every path.
bool path_matches(const QString& path, const QString& cookie_path) {
  if (cookie_path.isEmpty() || cookie_path == QLatin1String("/")) return true;
  if (!path.startsWith(cookie_path)) return false;
  return path.size() == cookie_path.size() || cookie_path.endsWith(QLatin1Char('/')) ||
         path.at(cookie_path.size()) == QLatin1Char('/');
}

// Secure cookies go to HTTPS pages and, as the engine does, to the machine itself.
bool secure_origin(const QUrl& url) {
  // A host name parses to a null QHostAddress, which is not loopback, so apart from https only
  // "localhost" and literal loopback addresses pass.
  return url.scheme() == QLatin1String("https") || url.host() == QLatin1String("localhost") ||
         QHostAddress(url.host()).isLoopback();
}

// The engine tells the page about its main frame only. A script in every frame, in a world of its own
// that the page's scripts cannot see, writes a console line with the view's token when a frame's
// document is ready; the page hands such lines to the view.
class FramePage : public QWebEnginePage {
 public:
  // Each page gets a fresh random token, so the page's own console output is very unlikely to be
  // mistaken for a frame notice.
  FramePage(QWebEngineProfile* profile, QObject* parent, std::function<void()> frame_ready)
      : QWebEnginePage(profile, parent), token_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
        frame_ready_(std::move(frame_ready)) {
    QWebEngineScript script;
    script.setName(QStringLiteral("frame-ready"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(true);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    // Only subframes log, because window.top differs from window there; the main frame's
    // completion is reported by loadFinished instead.
    script.setSourceCode(QStringLiteral("if (window.top !== window) console.log('%1');").arg(token_));
    scripts().insert(script);
  }

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
    // Level, line and source are ignored; only a message equal to the token counts.
    if (message == token_) frame_ready_();
  }

 private:
  const QString token_;
  const std::function<void()> frame_ready_;
};

}  // namespace

WebView::WebView(QWidget* parent) : QWidget(parent) {
  profile_ = new QWebEngineProfile(this);  // no storage name: in memory only
  // Every frame-ready signal re-reads the source and announces it.
  page_ = new FramePage(profile_, this, [this] { refresh_source(true); });
  // Lets page scripts call window.open, which reaches the newWindowRequested handler below.
  page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  view_ = new QWebEngineView(this);
  view_->setPage(page_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  QWebEngineCookieStore* store = profile_->cookieStore();
  connect(store, &QWebEngineCookieStore::cookieAdded, this, &WebView::remember_cookie);
  connect(store, &QWebEngineCookieStore::cookieRemoved, this, &WebView::forget_cookie);
  // A failed load is a finished one too: its document (the engine's error page) is ready.
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) { refresh_source(true); });
  // The request is never turned into a second page: the signal is emitted, then the requested
  // address is loaded in this same view.
  connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    const QUrl url = request.requestedUrl();
    emit new_window_requested(url.toString());
    view_->setUrl(url);
  });
  connect(page_, &QWebEnginePage::certificateError, this, &WebView::decide_certificate);

  // The double-click lands on the engine's render widget, a child the view creates (and may replace).
  view_->installEventFilter(this);
  // Child widgets that exist now are filtered here; later ones are picked up by the ChildAdded
  // branch of eventFilter.
  for (QObject* child : view_->children())
    if (child->isWidgetType()) child->installEventFilter(this);
}

WebView::~WebView() {
  // Set before anything is deleted, so a toHtml callback that runs during teardown writes nothing.
  closing_ = true;
  // The page must go before its profile.
  delete view_;
  delete page_;
  delete profile_;
}

void WebView::set_user_agent(const Text& user_agent) { profile_->setHttpUserAgent(to_qstring(user_agent)); }

void WebView::show_address(const Text& url) { view_->setUrl(QUrl(to_qstring(url))); }

void WebView::show_file(const Text& path) { view_->setUrl(QUrl::fromLocalFile(to_qstring(path))); }

ByteBuffer WebView::page_source() {
  // Refreshes without announcing. The request is asynchronous, so this call returns the copy held
  // from before, and the new copy lands in time for the next call.
  refresh_source(false);
  return source_.toStdString();
}

void WebView::refresh_source(bool announce) {
  QPointer<WebView> self(this);
  // The QPointer lets the callback notice that the view has been destroyed before it ran.
  page_->toHtml([self, announce](const QString& html) {
    if (!self || self->closing_) return;
    self->source_ = html.toUtf8();
    if (announce) emit self->document_ready();
  });
}

Text WebView::cookie_text() const {
  const QUrl url = page_->url();
  const QString host = url.host();
  // An empty URL path is treated as "/" for path matching.
  const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
  const bool secure = secure_origin(url);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  Text out;
  for (const auto& c : cookies_) {
    // Each cookie must match the current page's domain and path, must not be secure-only on an
    // insecure origin, and must not be expired. A cookie without an expiry date is a session
    // cookie and is kept.
    if (!domain_matches(host, c.domain()) || !path_matches(path, c.path())) continue;
    if (c.isSecure() && !secure) continue;
    if (c.expirationDate().isValid() && c.expirationDate() < now) continue;
    if (!out.empty()) out += "; ";
    out += c.name().toStdString() + "=" + c.value().toStdString();
  }
  return out;
}

void WebView::set_cookie(const Text& domain, const Text& name_value) {
  // Text before the first '=' is the name and text after it is the value; without an '=' the whole
  // text becomes the name and the value is empty.
  const size_t eq = name_value.find('=');
  QNetworkCookie cookie(QByteArray::fromStdString(name_value.substr(0, eq)),
                        eq == Text::npos ? QByteArray() : QByteArray::fromStdString(name_value.substr(eq + 1)));
  QString d = to_qstring(domain);
  // A domain cookie covers the subdomains too (an address stays host-only).
  if (!d.startsWith(QLatin1Char('.')) && QHostAddress(d).isNull()) d.prepend(QLatin1Char('.'));
  cookie.setDomain(d);
  cookie.setPath(QStringLiteral("/"));
  // Always marked secure, so cookie_text leaves it out on pages that are neither https nor
  // loopback.
  cookie.setSecure(true);
  profile_->cookieStore()->setCookie(cookie);
  remember_cookie(cookie);  // readable at once; the engine's notice replaces it
}

void WebView::clear_cookies() {
  profile_->cookieStore()->deleteAllCookies();
  // The local copy is emptied at once instead of waiting for the store's removal notices.
  cookies_.clear();
}

void WebView::run_script(const Text& script) { page_->runJavaScript(to_qstring(script)); }

void WebView::remember_cookie(const QNetworkCookie& cookie) {
  // Any cookie with the same name, domain and path is dropped first, so an update replaces the old
  // entry and moves it to the end.
  forget_cookie(cookie);
  cookies_.push_back(cookie);
}

void WebView::forget_cookie(const QNetworkCookie& cookie) {
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [&](const QNetworkCookie& c) { return same_cookie(c, cookie); }),
                 cookies_.end());
}

void WebView::decide_certificate(const QWebEngineCertificateError& error) {
  // acceptCertificate and rejectCertificate are called on a non-const copy, because the handler
  // receives a const reference.
  QWebEngineCertificateError decision = error;
  const ServiceConfig& config = service_config();
  // With tls_verify off the certificate is accepted at once. Otherwise the chain is passed as DER
  // byte strings to chain_trusted_by, together with the page's host and the configured CA file.
  bool accept = !config.tls_verify;
  if (!accept) {
    std::vector<std::string> chain;
    for (const auto& cert : error.certificateChain()) chain.push_back(cert.toDer().toStdString());
    accept = chain_trusted_by(chain, error.url().host().toStdString(), config.ca_file);
  }
  if (accept) decision.acceptCertificate();
  else decision.rejectCertificate();
}

bool WebView::eventFilter(QObject* watched, QEvent* event) {
  // Widgets added to the view later, such as a replaced render widget, get the filter too.
  if (watched == view_ && event->type() == QEvent::ChildAdded) {
    QObject* child = static_cast<QChildEvent*>(event)->child();
    if (child->isWidgetType()) child->installEventFilter(this);
  } else if (watched != view_ && event->type() == QEvent::MouseButtonDblClick &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    emit left_double_clicked();
  }
  // Events are never consumed, so the engine still receives the double-click.
  return QWidget::eventFilter(watched, event);
}

}  // namespace lv
