#include "LoopbackServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace brivel {
namespace {

constexpr int pollMs = 50;
constexpr qint64 maxRequestBytes = 65'536;

// The bytes a connection sends within a short while, up to the first line's end or the cap.
QByteArray readRequest(QTcpSocket& socket) {
    QByteArray bytes;
    QElapsedTimer elapsed;
    elapsed.start();
    // Ends after 2 s, at 64 KiB, or once a CRLF arrives; a peer that disconnects ends it sooner.
    while (elapsed.elapsed() < 2000 && bytes.size() < maxRequestBytes && !bytes.contains("\r\n")) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100)) {
            if (socket.state() != QAbstractSocket::ConnectedState) break;
            continue;
        }
        bytes += socket.read(maxRequestBytes - bytes.size());
    }
    return bytes;
}

}  // namespace

LoopbackServer::LoopbackServer(QString pageText) : pageText(std::move(pageText)) {}

LoopbackServer::~LoopbackServer() { stop(); }

std::optional<quint16> LoopbackServer::start(QString* error) {
    server = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose a free port, which start returns for the redirect address.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        if (error) *error = server->errorString();
        server.reset();
        return std::nullopt;
    }
    return server->serverPort();
}

std::optional<QString> LoopbackServer::awaitRedirect(std::chrono::milliseconds timeout, const LineFilter& accept,
                                                     std::stop_token stop) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (server && !stop.stop_requested() && elapsed.elapsed() < timeout.count()) {
        if (!server->hasPendingConnections() &&
            !server->waitForNewConnection(static_cast<int>(std::min<qint64>(pollMs, timeout.count() - elapsed.elapsed())))) {
            continue;
        }
        std::unique_ptr<QTcpSocket> socket(server->nextPendingConnection());
        if (!socket) continue;
        const QByteArray bytes = readRequest(*socket);
        if (bytes.isEmpty()) continue;  // nothing sent: no reply, no hand-over
        const QString text = QString::fromUtf8(bytes);
        // A round trip through UTF-8 that changes the bytes means they were not valid UTF-8.
        if (text.toUtf8() != bytes) continue;  // not UTF-8
        const qsizetype lineEnd = text.indexOf(QStringLiteral("\r\n"));
        const QString line = lineEnd < 0 ? text : text.left(lineEnd);

        socket->write(replyFor(pageText));
        socket->flush();
        socket->waitForBytesWritten(1000);
        socket->disconnectFromHost();
        // The page is written before the filter runs, so a rejected request also gets it, and
        // waiting continues.
        if (accept(line)) return line;
    }
    this->stop();
    return std::nullopt;
}

void LoopbackServer::stop() {
    if (server) {
        server->close();
        server.reset();
    }
}

QByteArray LoopbackServer::replyFor(const QString& pageText) {
    const QByteArray body = "<html><body><p>" + pageText.toUtf8() + "</p></body></html>";
    // Content-Length is the body's UTF-8 byte count, and "Connection: close" matches the
    // disconnect that follows.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
           "Connection: close\r\n\r\n" + body;
}

}  // namespace brivel
