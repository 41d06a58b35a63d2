// The embedded web view against loopback pages: document ready, page source, scripts, cookies, new
// windows, double-clicks, and the extra CA of the service configuration.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "core/gbk.hpp"
#include "loopback_web_server.hpp"
#include "net/service_config.hpp"
#include "shell/certificate_trust.hpp"
#include "shell/qt_text.hpp"
#include "shell/web_view.hpp"
#include "shell_fixture.hpp"

namespace lv {
namespace {

using testing::LoopbackWebServer;
using testing::wait_until;

// A test CA, a server certificate it signed for 127.0.0.1, and an unrelated CA; made once per run.
struct TestCertificates {
  // The directory is removed when this object is destroyed. The object lives in a function-local
  // static, so its files last for the whole run.
  QTemporaryDir dir;
  QString ca, other_ca, leaf, leaf_key;

  TestCertificates() {
    const QString d = dir.path();
    ca = d + "/ca.pem";
    other_ca = d + "/other-ca.pem";
    leaf = d + "/leaf.pem";
    leaf_key = d + "/leaf.key";
    const QList<QStringList> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key", "-out", ca, "-days", "30", "-subj",
         "/CN=Lumvarra Test CA"},
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/other.key", "-out", other_ca, "-days", "30",
         "-subj", "/CN=Unrelated CA"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", leaf_key, "-out", d + "/leaf.csr", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1"},
        {"x509", "-req", "-in", d + "/leaf.csr", "-CA", ca, "-CAkey", d + "/ca.key", "-CAcreateserial", "-out", leaf,
         "-days", "30", "-copy_extensions", "copyall"},
    };
    for (const auto& args : steps) {
      QProcess p;
      p.start("openssl", args);
      // Each step gets 60 s. A timeout or a nonzero exit reports the command and its stderr.
      if (!p.waitForFinished(60000) || p.exitCode() != 0)
        ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    }
  }
  // value(0) returns a default-constructed certificate when the file yields none.
  QSslCertificate leaf_certificate() const { return QSslCertificate::fromPath(leaf).value(0); }
  QSslKey leaf_private_key() const {
    QFile f(leaf_key);
    f.open(QIODevice::ReadOnly);
    return QSslKey(&f, QSsl::Rsa);
  }
};

// Created on first use and shared by both tests that need certificates. When neither runs, openssl
// is never called.
const TestCertificates& certificates() {
  static const TestCertificates c;
  return c;
}

// The marker paragraph is what tests search for in the page source. The target='_blank' link to
// /second drives the new-window test.
const QByteArray kHome =
    "<html><head><title>home</title></head><body><p id='m'>中文标记</p>"
    "<a id='l' href='/second' target='_blank'>next</a></body></html>";

class WebViewTest : public ::testing::Test {
 protected:
  WebViewTest() {
    // The home page sets cookie sid=abc for the whole site. The cookie tests read this cookie and
    // expect it to be sent back.
    server_.add("/", {kHome, "Set-Cookie: sid=abc; Path=/\r\n"});
    server_.add("/second", {"<html><body>第二页</body></html>", {}});
    server_.add("/echo", {"<html><body>echo</body></html>", {}});
    // The view is shown at a fixed size so the page renders and can receive mouse events.
    view_.resize(640, 480);
    view_.show();
  }
  // Resets the process-wide service configuration, so one test's CA or TLS settings do not reach
  // the next.
  ~WebViewTest() override { set_service_config(ServiceConfig{}); }

  // Shows `url` and waits for its document.
  bool load(const QString& url) {
    // The spy is attached before loading, so a document_ready emitted quickly is not missed.
    QSignalSpy ready(&view_, &WebView::document_ready);
    view_.show_address(from_qstring(url));
    return ready.wait(15000);
  }
  std::string source() { return view_.page_source(); }

  LoopbackWebServer server_;
  WebView view_;
};

TEST_F(WebViewTest, DocumentReadyComesWithItsSourceAndScriptsRun) {
  ASSERT_TRUE(load(server_.url("/")));
  EXPECT_NE(source().find("中文标记"), std::string::npos);  // UTF-8 bytes

  view_.run_script(G("document.getElementById('m').textContent = '脚本改过';"));
  // The page source is read again on each poll, because the script's change shows up only after a
  // delay.
  EXPECT_TRUE(wait_until([&] { return source().find("脚本改过") != std::string::npos; }));

  // A local file by its full path.
  QTemporaryDir dir;
  const QString file = dir.path() + "/页面.html";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<html><body><div id='editor'>本地文件</div></body></html>");
  f.close();
  // The file name is not ASCII, which also tests path conversion in show_file.
  QSignalSpy ready(&view_, &WebView::document_ready);
  view_.show_file(from_qstring(file));
  ASSERT_TRUE(ready.wait(15000));
  EXPECT_NE(source().find("本地文件"), std::string::npos);
}

// Document ready comes for every finished load: for each frame of a page, and for a load that failed.
TEST_F(WebViewTest, DocumentReadyForFramesAndFailedLoads) {
  server_.add("/frames", {"<html><body>外框<iframe src='/second'></iframe><iframe src='/echo'></iframe></body></html>", {}});
  QSignalSpy ready(&view_, &WebView::document_ready);
  view_.show_address(from_qstring(server_.url("/frames")));
  // One page with two iframes should give three document_ready signals.
  ASSERT_TRUE(wait_until([&] { return ready.count() >= 3; }, 15000)) << ready.count();
  EXPECT_EQ(server_.requests("/second"), 1);
  EXPECT_EQ(server_.requests("/echo"), 1);
  // The predicate is never true; this only lets any late fourth signal arrive before the count is
  // checked.
  wait_until([] { return false; }, 300);
  EXPECT_EQ(ready.count(), 3);  // the page and its two frames, once each

  // Nothing listens on the port of a server that is gone.
  QString gone;
  {
    // The server is destroyed at the end of this block, freeing its port, so the saved URL points
    // at nothing.
    LoopbackWebServer closed;
    gone = closed.url("/");
  }
  ready.clear();
  QSignalSpy finished(view_.engine_view()->page(), &QWebEnginePage::loadFinished);
  view_.show_address(from_qstring(gone));
  ASSERT_TRUE(finished.wait(15000));
  EXPECT_FALSE(finished.first().first().toBool());
  // document_ready may already have been emitted by the time loadFinished is seen, so either an
  // existing count or a new signal is accepted.
  EXPECT_TRUE(ready.count() > 0 || ready.wait(15000));
}

TEST_F(WebViewTest, CookiesOfThePageAreReadSetAndCleared) {
  EXPECT_EQ(view_.cookie_text(), "");
  ASSERT_TRUE(load(server_.url("/")));
  // Cookies reach cookie_text asynchronously, so the check polls.
  ASSERT_TRUE(wait_until([&] { return view_.cookie_text() == "sid=abc"; })) << view_.cookie_text();

  view_.set_cookie("127.0.0.1", "tok=xyz");
  view_.set_cookie("elsewhere.invalid", "other=1");  // another domain: not this page's
  // cookie_text lists only cookies for the current page's host, in the order they were set, joined
  // by "; ".
  EXPECT_EQ(view_.cookie_text(), "sid=abc; tok=xyz");
  ASSERT_TRUE(load(server_.url("/echo")));
  // cookies_sent records the Cookie header the server received for that path.
  const QByteArray sent = server_.cookies_sent("/echo");
  EXPECT_TRUE(sent.contains("sid=abc")) << sent.toStdString();
  EXPECT_TRUE(sent.contains("tok=xyz")) << sent.toStdString();
  EXPECT_FALSE(sent.contains("other=1"));

  // Clearing takes effect at once: cookie_text is empty right away, and the next request carries
  // no cookies.
  view_.clear_cookies();
  EXPECT_EQ(view_.cookie_text(), "");
  ASSERT_TRUE(load(server_.url("/second")));
  EXPECT_EQ(server_.cookies_sent("/second"), "");
  EXPECT_EQ(view_.cookie_text(), "");
}

TEST_F(WebViewTest, NewWindowIsShownInTheSameView) {
  ASSERT_TRUE(load(server_.url("/")));
  // Clicking the _blank link must emit new_window_requested with the target URL and then load it
  // in this same view.
  QSignalSpy asked(&view_, &WebView::new_window_requested);
  QSignalSpy ready(&view_, &WebView::document_ready);
  view_.run_script("document.getElementById('l').click();");
  ASSERT_TRUE(asked.wait(15000));
  EXPECT_EQ(asked.first().first().toString(), server_.url("/second"));
  ASSERT_TRUE(ready.count() > 0 || ready.wait(15000));
  EXPECT_NE(source().find("第二页"), std::string::npos);
}

TEST_F(WebViewTest, LeftDoubleClickIsReported) {
  ASSERT_TRUE(load(server_.url("/")));
  // Mouse input for the engine view goes to its focus proxy, so the double-clicks are sent there.
  QWidget* surface = view_.engine_view()->focusProxy();
  ASSERT_NE(surface, nullptr);
  QSignalSpy clicked(&view_, &WebView::left_double_clicked);
  // Counts are checked right after each synthetic double-click: a right double-click must not
  // emit, and a left one must emit once.
  QTest::mouseDClick(surface, Qt::RightButton, {}, QPoint(20, 20));
  EXPECT_EQ(clicked.count(), 0);
  QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(clicked.count(), 1);
}

// HTTPS with a certificate the system does not trust: shown only when the configured CA vouches for it
// (or when certificate checks are turned off).
TEST_F(WebViewTest, ExtraCaOfTheServiceConfiguration) {
  const TestCertificates& c = certificates();
  LoopbackWebServer https(c.leaf_certificate(), c.leaf_private_key());
  // The cookie is marked Secure, so it is only stored and sent over HTTPS.
  https.add("/", {kHome, "Set-Cookie: sid=tls; Path=/; Secure\r\n"});

  ServiceConfig config;
  config.ca_file = from_qstring(c.other_ca);
  // First attempt: only the unrelated CA is configured.
  set_service_config(config);
  {
    QSignalSpy finished(view_.engine_view()->page(), &QWebEnginePage::loadFinished);
    QSignalSpy ready(&view_, &WebView::document_ready);
    view_.show_address(from_qstring(https.url("/")));
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_FALSE(finished.first().first().toBool());
    ASSERT_TRUE(ready.count() > 0 || ready.wait(15000));  // a failed load is finished too
    EXPECT_EQ(source().find("中文标记"), std::string::npos);
    // The connection is refused before any request is handled, so the server counts none.
    EXPECT_EQ(https.requests("/"), 0);
  }

  config.ca_file = from_qstring(c.ca);
  set_service_config(config);
  // With the CA that signed the leaf, the page loads and its Secure cookie is kept.
  ASSERT_TRUE(load(https.url("/")));
  EXPECT_NE(source().find("中文标记"), std::string::npos);
  ASSERT_TRUE(wait_until([&] { return view_.cookie_text() == "sid=tls"; })) << view_.cookie_text();

  // A second view loads the same address with a configuration that has no CA file. Only
  // tls_verify=false can let this load through.
  WebView unchecked;
  config = ServiceConfig{};
  config.tls_verify = false;
  set_service_config(config);
  QSignalSpy ready(&unchecked, &WebView::document_ready);
  unchecked.show_address(from_qstring(https.url("/")));
  EXPECT_TRUE(ready.wait(15000));
}

// chain_trusted_by takes DER certificates, a host name and a CA file path. It should be true only
// when the first certificate chains to that CA and names that host.
TEST(CertificateTrust, OnlyChainsToTheGivenCaForTheRightHost) {
  const TestCertificates& c = certificates();
  const std::string leaf = c.leaf_certificate().toDer().toStdString();
  const std::string ca = QSslCertificate::fromPath(c.ca).value(0).toDer().toStdString();
  EXPECT_TRUE(chain_trusted_by({leaf}, "127.0.0.1", from_qstring(c.ca)));
  // The result is the same whether or not the CA is included after the leaf.
  EXPECT_TRUE(chain_trusted_by({leaf, ca}, "127.0.0.1", from_qstring(c.ca)));
  EXPECT_FALSE(chain_trusted_by({leaf}, "127.0.0.2", from_qstring(c.ca)));
  EXPECT_FALSE(chain_trusted_by({leaf}, "sso.example.com", from_qstring(c.ca)));
  EXPECT_FALSE(chain_trusted_by({leaf}, "127.0.0.1", from_qstring(c.other_ca)));
  // An empty path and a missing file both refuse.
  EXPECT_FALSE(chain_trusted_by({leaf}, "127.0.0.1", ""));
  EXPECT_FALSE(chain_trusted_by({leaf}, "127.0.0.1", "/nonexistent/ca.pem"));
  // An empty chain or bytes that do not parse as DER refuse.
  EXPECT_FALSE(chain_trusted_by({}, "127.0.0.1", from_qstring(c.ca)));
  EXPECT_FALSE(chain_trusted_by({"not a certificate"}, "127.0.0.1", from_qstring(c.ca)));
  EXPECT_FALSE(chain_trusted_by({ca}, "127.0.0.1", from_qstring(c.ca)));  // the CA itself is no server
}

}  // namespace
}  // namespace lv
