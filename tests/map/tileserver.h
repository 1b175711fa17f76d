// A tile server on 127.0.0.1 for the map tests: every tile is one flat colour. It keeps the
// User-Agent of every request it answers.
#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>
#include <vector>

// Answers every request with the same PNG whatever the path, and appends the request path and
// User-Agent to the public vectors in arrival order.
class TTileServer : public QObject {
 public:
  explicit TTileServer(QColor Colour) {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(Colour);
    QBuffer b(&png_);
    b.open(QIODevice::WriteOnly);
    tile.save(&b, "PNG");
    // Port 0 lets the system choose a free port, which Template reads back through serverPort.
    server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) Serve(s);
    });
  }

  bool Listening() const { return server_.isListening(); }
  // The template for TRACKMILL_TILE_URL.
  std::string Template() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/tiles/{z}/{x}/{y}.png";
  }

  std::vector<std::string> Paths, UserAgents;

 private:
  void Serve(QTcpSocket* S) {
    // The buffer is shared with the lambda so that bytes from several readyRead signals build up
    // until the blank line ending the headers arrives; any request body is never read.
    auto pending = std::make_shared<QByteArray>();
    connect(S, &QTcpSocket::disconnected, S, &QObject::deleteLater);
    connect(S, &QTcpSocket::readyRead, S, [this, S, pending] {
      pending->append(S->readAll());
      const qsizetype end = pending->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> lines = pending->left(end).split('\n');
      pending->clear();
      // The path is the second word of the request line; a missing word gives an empty string
      // through value().
      const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
      Paths.push_back(request.value(1).toStdString());
      std::string agent = "(none)";
      for (const QByteArray& l : lines)
        if (l.toLower().startsWith("user-agent:")) agent = l.mid(11).trimmed().toStdString();
      UserAgents.push_back(agent);
      QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=3600\r\n"
                          "Connection: close\r\nContent-Length: " +
                          QByteArray::number(png_.size()) + "\r\n\r\n" + png_;
      S->write(answer);
      // The reply says Connection: close, and the socket deletes itself once disconnected.
      S->disconnectFromHost();
    });
  }

  QTcpServer server_;
  QByteArray png_;
};
