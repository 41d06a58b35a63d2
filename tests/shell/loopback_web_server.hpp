#pragma once
// A small HTTP(S) server on 127.0.0.1 for the web view tests: fixed pages by path, and the Cookie header
// of each request remembered.
#include <QByteArray>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <memory>

namespace lv::testing {

class LoopbackWebServer : public QObject {
 public:
  struct Page {
    QByteArray body;
    QByteArray extra_headers;  // e.g. "Set-Cookie: a=b; Path=/\r\n"
  };

  // Plain HTTP, or HTTPS with the given certificate and key.
  LoopbackWebServer();
  LoopbackWebServer(const QSslCertificate& certificate, const QSslKey& key);

  void add(const QString& path, Page page) { pages_[path] = std::move(page); }
  QString url(const QString& path) const;
  // The Cookie header of the last request for `path` ("" when none came or it had no cookies).
  QByteArray cookies_sent(const QString& path) const { return cookies_.value(path); }
  int requests(const QString& path) const { return counts_.value(path); }

 private:
  void serve(QTcpSocket* socket);

  std::unique_ptr<QTcpServer> server_;
  bool tls_ = false;
  QMap<QString, Page> pages_;
  QMap<QString, QByteArray> cookies_;
  QMap<QString, int> counts_;
};

}  // namespace lv::testing
