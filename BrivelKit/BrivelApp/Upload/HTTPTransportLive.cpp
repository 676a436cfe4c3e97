/*
 * Sends HTTP requests over Qt Network from a worker thread. Each call builds a QNetworkRequest
 * from the HTTPRequest, starts it on a manager of its own and blocks in finish() until the reply
 * ends or the stop token fires. finish() turns the result into an HTTPReply, or into an
 * HTTPTransportError whose kind kindOf derives from Qt's error code. sendFile streams an opened
 * file as the body and forwards upload progress.
 */
#include "HTTPTransportLive.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

namespace brivel {
namespace {

HTTPTransportError::Kind kindOf(QNetworkReply::NetworkError error) {
    using K = HTTPTransportError::Kind;
    // Every Qt code not listed here becomes other.
    switch (error) {
    case QNetworkReply::TimeoutError: return K::timedOut;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError: return K::networkConnectionLost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError: return K::cannotConnectToHost;
    case QNetworkReply::UnknownNetworkError: return K::notConnectedToInternet;
    case QNetworkReply::OperationCanceledError: return K::cancelled;
    default: return K::other;
    }
}

QNetworkRequest networkRequest(const HTTPRequest& request, const QList<QSslCertificate>& extraAuthorities) {
    QNetworkRequest result(request.url);
    for (const auto& [name, value] : request.headers) result.setRawHeader(name, value);
    // Qt's transfer timeout aborts the request after this many milliseconds pass with no data
    // moving; the value is narrowed to int.
    result.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(request.timeout).count()));
    // Redirects and cookies are left to the caller: a 3xx reply comes back as it is, and no cookie
    // jar is read or written.
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    // With no extra authorities the request keeps Qt's default TLS configuration; otherwise it
    // trusts the default set plus the extra ones.
    if (!extraAuthorities.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(extraAuthorities);
        result.setSslConfiguration(ssl);
    }
    return result;
}

// Waits for `reply` in a local event loop, aborting it when a stop is requested.
HTTPResult finish(QNetworkReply* reply, const std::stop_token& stop) {
    bool stopped = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer stopPoll;
    // Qt cannot wait on a std::stop_token, so a timer polls it every 50 ms inside the loop;
    // aborting the reply makes finished fire, which ends the loop.
    QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
        if (stop.stop_requested()) {
            stopped = true;
            reply->abort();
        }
    });
    stopPoll.start(50);
    // A reply that has already finished will not emit finished again, so the loop runs only while
    // it is still open.
    if (!reply->isFinished()) loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A requested stop wins over whatever the aborted reply reports, so the caller sees cancelled.
    if (stopped) return HTTPTransportError{HTTPTransportError::Kind::cancelled, QStringLiteral("cancelled")};
    // Connection-level errors (codes below 200) lose the reply even when a status arrived;
    // HTTP error statuses are replies like any other.
    const auto error = reply->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && error < 200)) {
        const auto kind = error == QNetworkReply::NoError ? HTTPTransportError::Kind::badServerResponse : kindOf(error);
        return HTTPTransportError{kind, reply->errorString()};
    }
    HTTPReply result;
    result.status = status.toInt();
    result.body = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        result.headers.append({QString::fromLatin1(name), QString::fromUtf8(value)});
    }
    return result;
}

}  // namespace

HTTPTransportLive::HTTPTransportLive(QList<QSslCertificate> extraAuthorities)
    : extraAuthorities(std::move(extraAuthorities)) {}

HTTPResult HTTPTransportLive::send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop) {
    if (stop.stop_requested()) return HTTPTransportError{HTTPTransportError::Kind::cancelled, QStringLiteral("cancelled")};
    QNetworkAccessManager manager;
    // An explicit body wins over the request's own; with neither, an empty body is sent.
    const QByteArray payload = body ? *body : request.body.value_or(QByteArray());
    // The reply is declared after the manager, so it is deleted before the manager is destroyed.
    std::unique_ptr<QNetworkReply> reply(
        manager.sendCustomRequest(networkRequest(request, extraAuthorities), request.method, payload));
    return finish(reply.get(), stop);
}

HTTPResult HTTPTransportLive::sendFile(const HTTPRequest& request, const QString& path, const Progress& progress,
                                       std::stop_token stop) {
    if (stop.stop_requested()) return HTTPTransportError{HTTPTransportError::Kind::cancelled, QStringLiteral("cancelled")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened fails as other before any network traffic.
        return HTTPTransportError{HTTPTransportError::Kind::other, QStringLiteral("cannot read the file: ") + file.errorString()};
    }
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.sendCustomRequest(networkRequest(request, extraAuthorities), request.method, &file));
    if (progress) {
        // A total below 1 means Qt does not know the size yet, so those reports are dropped.
        // Capturing progress by reference is valid because finish returns before this frame ends.
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, [&progress](qint64 sent, qint64 total) {
            if (total >= 1) progress(sent, total);
        });
    }
    return finish(reply.get(), stop);
}

}  // namespace brivel
