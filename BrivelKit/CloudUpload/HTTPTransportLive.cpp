#include "HTTPTransportLive.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <memory>

namespace brivel {
namespace {

using Kind = HTTPTransportError::Kind;

HTTPTransportError cancelled() { return {Kind::cancelled, QStringLiteral("cancelled")}; }

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

Kind kindOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::TimeoutError: return Kind::timedOut;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError: return Kind::networkConnectionLost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError: return Kind::cannotConnectToHost;
    case QNetworkReply::UnknownNetworkError: return Kind::notConnectedToInternet;
    case QNetworkReply::OperationCanceledError: return Kind::cancelled;
    default: return Kind::other;
    }
}

Kind kindOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::SocketTimeoutError: return Kind::timedOut;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError: return Kind::networkConnectionLost;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError: return Kind::cannotConnectToHost;
    default: return Kind::other;
    }
}

QSslConfiguration tlsFor(const QUrl& url, const QList<QSslCertificate>& loopbackAuthorities) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!loopbackAuthorities.isEmpty() && isLoopbackHost(url.host())) ssl.addCaCertificates(loopbackAuthorities);
    return ssl;
}

QNetworkRequest networkRequest(const HTTPRequest& request, const QList<QSslCertificate>& loopbackAuthorities,
                               std::chrono::milliseconds timeout) {
    QNetworkRequest result(request.url);
    for (const auto& [name, value] : request.headers) result.setRawHeader(name, value);
    result.setTransferTimeout(static_cast<int>(timeout.count()));
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    result.setSslConfiguration(tlsFor(request.url, loopbackAuthorities));
    return result;
}

// Waits for `reply` in a local event loop, aborting it when a stop is requested.
HTTPResult finish(QNetworkReply* reply, const HTTPRequest& request, const std::stop_token& stop) {
    bool stopped = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
        if (stop.stop_requested()) {
            stopped = true;
            reply->abort();
        }
    });
    stopPoll.start(50);
    if (!reply->isFinished()) loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (stopped) return cancelled();
    // Connection-level errors (codes below 200) lose the reply even when a status arrived;
    // HTTP error statuses are replies like any other.
    const auto error = reply->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && error < 200)) {
        auto kind = error == QNetworkReply::NoError ? Kind::badServerResponse : kindOf(error);
        // Only a stop cancels; Qt aborts a request whose transfer time-out elapsed the same way.
        if (kind == Kind::cancelled) kind = Kind::timedOut;
        return HTTPTransportError{kind, HTTPTransportLive::withoutCredentials(reply->errorString(), request.url)};
    }
    HTTPReply result;
    result.status = status.toInt();
    result.body = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        result.headers.append({QString::fromLatin1(name), QString::fromUtf8(value)});
    }
    return result;
}

// An HTTP/1.1 reply read from a connection, complete or not yet.
struct ReplyReader {
    QByteArray buffer;
    std::optional<HTTPReply> head;  // status and headers once they arrived
    qsizetype bodyStart = 0;
    qint64 contentLength = -1;
    bool chunked = false;
    bool complete = false;

    // Parses what arrived; `closed` says the server closed the connection.
    void parse(bool closed) {
        if (!head) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
            bool numeric = false;
            const int status = statusLine.value(1).toInt(&numeric);
            if (!statusLine.value(0).startsWith("HTTP/1.") || !numeric) {
                complete = true;  // not HTTP: the caller sees no head
                return;
            }
            if (status >= 100 && status < 200) {  // an interim reply: the real one follows
                buffer.remove(0, end + 4);
                parse(closed);
                return;
            }
            HTTPReply reply;
            reply.status = status;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                reply.headers.append({QString::fromLatin1(name), QString::fromUtf8(value)});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
                if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 && value.toLower().contains("chunked")) {
                    chunked = true;
                }
            }
            head = std::move(reply);
            bodyStart = end + 4;
            if (status == 204 || status == 304) contentLength = 0;
        }
        const QByteArray body = buffer.mid(bodyStart);
        if (chunked) {
            QByteArray decoded;
            qsizetype at = 0;
            while (true) {
                const qsizetype lineEnd = body.indexOf("\r\n", at);
                if (lineEnd < 0) break;
                bool ok = false;
                const qint64 size = body.mid(at, lineEnd - at).split(';').front().trimmed().toLongLong(&ok, 16);
                if (!ok) break;
                if (size == 0) {
                    head->body = decoded;
                    complete = true;
                    return;
                }
                if (body.size() < lineEnd + 2 + size + 2) break;
                decoded += body.mid(lineEnd + 2, size);
                at = lineEnd + 2 + size + 2;
            }
            if (closed) complete = true;
            head->body = decoded;
        } else if (contentLength >= 0) {
            head->body = body.left(contentLength);
            complete = body.size() >= contentLength;
        } else {
            head->body = body;
            complete = closed;
        }
    }
};

// Body bytes that this machine still holds: in the socket's buffers and in the kernel's send
// queue, unacknowledged by the peer. Encrypted counts stand for plain ones, which they exceed.
qint64 bytesStillHere(QSslSocket& socket) {
    qint64 pending = socket.bytesToWrite() + socket.encryptedBytesToWrite();
    int unacknowledged = 0;
    const auto descriptor = socket.socketDescriptor();
    if (descriptor >= 0 && ioctl(static_cast<int>(descriptor), SIOCOUTQ, &unacknowledged) == 0) {
        pending += unacknowledged;
    }
    return pending;
}

}  // namespace

QList<QSslCertificate> HTTPTransportLive::testAuthoritiesFromEnvironment() {
    const QString path = qEnvironmentVariable("BRIVEL_TEST_AUTHORITY");
    if (path.isEmpty()) return {};
    return QSslCertificate::fromPath(path, QSsl::Pem);
}

HTTPTransportLive::HTTPTransportLive() = default;

HTTPTransportLive::HTTPTransportLive(Options options) : options(std::move(options)) {}

QString HTTPTransportLive::withoutCredentials(QString message, const QUrl& url) {
    const QString bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
    for (const auto format : {QUrl::FullyEncoded, QUrl::PrettyDecoded, QUrl::FullyDecoded}) {
        const QString spelled = url.toString(format);
        if (!spelled.isEmpty()) message.replace(spelled, bare);
    }
    if (url.hasQuery()) message.replace(url.query(QUrl::FullyEncoded), QStringLiteral("…"));
    return message;
}

std::chrono::milliseconds HTTPTransportLive::timeoutOf(const HTTPRequest& request) const {
    return options.timeout.value_or(std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout));
}

HTTPResult HTTPTransportLive::send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop) {
    if (stop.stop_requested()) return cancelled();
    QNetworkAccessManager manager;
    const QByteArray payload = body ? *body : request.body.value_or(QByteArray());
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(
        networkRequest(request, options.loopbackAuthorities, timeoutOf(request)), request.method, payload));
    return finish(reply.get(), request, stop);
}

// The body is streamed over a socket of our own, so that progress can count what the server
// acknowledged: Qt's own upload progress counts bytes handed to the kernel, which for a stalled
// server runs megabytes ahead.
HTTPResult HTTPTransportLive::sendFile(const HTTPRequest& request, const QString& path, const Progress& progress,
                                       std::stop_token stop) {
    if (stop.stop_requested()) return cancelled();
    const QUrl& url = request.url;
    const bool tls = url.scheme() == QLatin1String("https");
    if (!tls && url.scheme() != QLatin1String("http")) {
        return HTTPTransportError{Kind::other, QStringLiteral("unsupported scheme: ") + url.scheme()};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return HTTPTransportError{Kind::other, QStringLiteral("cannot read the file: ") + file.errorString()};
    }
    const qint64 total = file.size();

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const int defaultPort = tls ? 443 : 80;
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1();
    if (url.port(defaultPort) != defaultPort) head += ':' + QByteArray::number(url.port());
    head += "\r\n";
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Host", Qt::CaseInsensitive) == 0 || name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Connection", Qt::CaseInsensitive) == 0) {
            continue;
        }
        head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(total) + "\r\nConnection: close\r\n\r\n";

    constexpr qint64 piece = 64 * 1024;
    constexpr qint64 inFlightLimit = 256 * 1024;  // bytes kept in the socket's buffers
    const qint64 timeout = timeoutOf(request).count();

    QSslSocket socket;
    QEventLoop loop;
    ReplyReader reader;
    std::optional<HTTPTransportError> failure;
    bool ready = false;
    qint64 written = 0;       // body bytes handed to the socket
    qint64 acknowledged = 0;  // body bytes the server took
    QElapsedTimer sinceActivity;
    sinceActivity.start();

    const auto end = [&](std::optional<HTTPTransportError> error) {
        if (!failure && error) failure = std::move(error);
        loop.quit();
    };
    const auto pump = [&] {
        if (!ready || reader.complete) return;
        while (written < total && socket.bytesToWrite() + socket.encryptedBytesToWrite() < inFlightLimit) {
            const QByteArray bytes = file.read(std::min(piece, total - written));
            if (bytes.isEmpty()) {
                end(HTTPTransportError{Kind::other, QStringLiteral("cannot read the file: ") + file.errorString()});
                return;
            }
            socket.write(bytes);
            written += bytes.size();
        }
    };
    const auto measure = [&] {
        if (!ready) return;
        // The head went out first, so whatever is still here belongs to the body's end.
        const qint64 taken = std::clamp<qint64>(written - bytesStillHere(socket), 0, written);
        if (taken > acknowledged) {
            acknowledged = taken;
            sinceActivity.restart();
            if (progress) progress(acknowledged, total);
        }
    };
    const auto start = [&] {
        ready = true;
        sinceActivity.restart();
        socket.write(head);
        pump();
    };

    if (tls) {
        QSslConfiguration ssl = tlsFor(url, options.loopbackAuthorities);
        ssl.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        socket.setSslConfiguration(ssl);
        QObject::connect(&socket, &QSslSocket::encrypted, &loop, start);
    } else {
        QObject::connect(&socket, &QSslSocket::connected, &loop, start);
    }
    QObject::connect(&socket, &QSslSocket::bytesWritten, &loop, [&] { pump(); });
    QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &loop, [&] { pump(); });
    QObject::connect(&socket, &QSslSocket::readyRead, &loop, [&] {
        reader.buffer += socket.readAll();
        sinceActivity.restart();
        reader.parse(false);
        if (reader.complete) end(std::nullopt);
    });
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        reader.buffer += socket.readAll();
        reader.parse(true);
        if (error == QAbstractSocket::RemoteHostClosedError && reader.head && reader.complete) {
            end(std::nullopt);
            return;
        }
        end(HTTPTransportError{kindOf(error), withoutCredentials(socket.errorString(), url)});
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stop.stop_requested()) {
            end(cancelled());
            return;
        }
        measure();
        pump();
        if (sinceActivity.elapsed() > timeout) {
            end(HTTPTransportError{Kind::timedOut, QStringLiteral("no progress for %1 ms").arg(timeout)});
        }
    });
    poll.start(50);

    if (tls) {
        socket.connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(defaultPort)));
    } else {
        socket.connectToHost(url.host(), static_cast<quint16>(url.port(defaultPort)));
    }
    loop.exec();
    socket.abort();

    if (failure) return *failure;
    if (!reader.head) return HTTPTransportError{Kind::badServerResponse, QStringLiteral("no HTTP reply")};
    // A success that arrived once the whole body had gone out means the server read all of it.
    const int status = reader.head->status;
    if (status >= 200 && status <= 299 && written == total && acknowledged < total && progress) progress(total, total);
    return *reader.head;
}

}  // namespace brivel
