#pragma once
#include <QByteArray>
#include <QNetworkCookie>
#include <QWidget>
#include <vector>

#include "core/text_types.hpp"

class QWebEngineCertificateError;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// The embedded browser of the login, phone-verification and article windows, on Qt WebEngine. Each view
// has a private, in-memory profile: its cookies are its own and gone with it. The page source and the
// cookie text are answered at once from copies kept current by the engine's notifications.
//
// TLS: certificates the system trusts load as usual. A certificate the engine rejects is accepted only
// when its whole chain verifies (for the page's host, now) against the extra CA file of the service
// configuration (ca_file); tls_verify=0 accepts every certificate, as it does for the request layer.
namespace lv {

class WebView : public QWidget {
  Q_OBJECT
 public:
  explicit WebView(QWidget* parent = nullptr);
  ~WebView() override;

  void set_user_agent(const Text& user_agent);

  // Loads an address (e.g. an HTTPS page).
  void show_address(const Text& url);
  // Loads a local HTML file given by its full path.
  void show_file(const Text& path);

  // The current page's HTML as UTF-8 bytes, as of the last document-ready or the previous call (each call
  // also asks the engine for a fresh copy, so a page changed by its scripts shows up at the next call).
  ByteBuffer page_source();
  // The cookies the view holds for the current page as "name=value" items joined by "; "; empty when none.
  Text cookie_text() const;
  // Stores one "name=value" cookie for `domain`, path "/", secure, so that later loads send it.
  void set_cookie(const Text& domain, const Text& name_value);
  // Removes every cookie of the view.
  void clear_cookies();
  // Runs a script in the page's main frame; its result is not used.
  void run_script(const Text& script);

  QWebEngineView* engine_view() const { return view_; }

 signals:
  // A page or one of its frames finished loading, successfully or not; the page source is already current.
  void document_ready();
  // The page asked for a new window; the address is shown in this view right after.
  void new_window_requested(const QString& url);
  void left_double_clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh_source(bool announce);
  void remember_cookie(const QNetworkCookie& cookie);
  void forget_cookie(const QNetworkCookie& cookie);
  void decide_certificate(const QWebEngineCertificateError& error);

  QWebEngineProfile* profile_;
  QWebEnginePage* page_;
  QWebEngineView* view_;
  QByteArray source_;
  std::vector<QNetworkCookie> cookies_;  // every cookie of the profile, oldest first
  bool closing_ = false;
};

}  // namespace lv
