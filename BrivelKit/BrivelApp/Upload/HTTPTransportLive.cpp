#include "HTTPTransportLive.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace brivel {
namespace {

HTTPTransportError::Kind kindOf(QNetworkReply::NetworkError error) {
    using K = HTTPTransportError::Kind;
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

}  // namespace

HTTPResult HTTPTransportLive::send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop) {
    if (stop.stop_requested()) return HTTPTransportError{HTTPTransportError::Kind::cancelled, QStringLiteral("cancelled")};

    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(request.timeout).count()));
    const QByteArray payload = body ? *body : request.body.value_or(QByteArray());

    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(networkRequest, request.method, payload));
    bool stopped = false;
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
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

}  // namespace brivel
