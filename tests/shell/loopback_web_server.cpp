/*
 * Serves fixed pages on the loopback address, over plain HTTP or TLS, with one reply per
 * connection. Each accepted socket goes to serve, which buffers input until the blank line that
 * ends the headers. It then records the request's Cookie header and a per-path count, writes a
 * complete reply and disconnects. Tests read those records back through cookies_sent and requests.
 */
#include "loopback_web_server.hpp"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

namespace lv::testing {

LoopbackWebServer::LoopbackWebServer() : server_(std::make_unique<QTcpServer>()) {
  connect(server_.get(), &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = server_->nextPendingConnection()) serve(s);
  });
  // Port 0 takes any free port, and url reads the chosen one back through serverPort.
  server_->listen(QHostAddress::LocalHost, 0);
}

LoopbackWebServer::LoopbackWebServer(const QSslCertificate& certificate, const QSslKey& key) : tls_(true) {
  auto server = std::make_unique<QSslServer>();
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(certificate);
  config.setPrivateKey(key);
  server->setSslConfiguration(config);
  connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* s = server_->nextPendingConnection()) serve(s);
  });
  // The lambda reads server_ only when a connection arrives, so connecting before this move works:
  // nothing can arrive before listen.
  server_ = std::move(server);
  server_->listen(QHostAddress::LocalHost, 0);
}

QString LoopbackWebServer::url(const QString& path) const {
  return QStringLiteral("%1://127.0.0.1:%2%3").arg(tls_ ? "https" : "http").arg(server_->serverPort()).arg(path);
}

void LoopbackWebServer::serve(QTcpSocket* socket) {
  socket->setParent(this);
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
    buffer->append(socket->readAll());
    const qsizetype end = buffer->indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer->left(end).split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    // The query is dropped, so "GET /a?x=1 HTTP/1.1" is recorded and looked up as "/a".
    const QString path = QString::fromLatin1(request.value(1)).section('?', 0, 0);
    QByteArray cookie;
    for (const QByteArray& line : lines)
      if (line.toLower().startsWith("cookie:")) cookie = line.mid(7).trimmed();
    // This is overwritten on every request for the path, and left empty when no Cookie line came.
    // Requests for unknown paths are counted too and answered 404 with the body "not here".
    cookies_[path] = cookie;
    ++counts_[path];
    const bool found = pages_.contains(path);
    const Page page = pages_.value(path, Page{"not here", {}});
    QByteArray reply = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    reply += "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\n";
    reply += page.extra_headers;
    reply += "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n\r\n" + page.body;
    socket->write(reply);
    socket->disconnectFromHost();
  });
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

}  // namespace lv::testing
