#include "BrivelApp/AppCore/UsageEventSenderLive.h"

#include "CloudUpload/GoogleServices.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace brivel {

QUrl UsageEventSenderLive::configuredOrigin() {
    const QString configured = qEnvironmentVariable(originVariable);
    const auto accepted = configured.isEmpty() ? std::nullopt : acceptedServiceOrigin(configured);
    return QUrl(accepted.value_or(QString::fromLatin1(defaultOrigin)));
}

UsageEventSenderLive::UsageEventSenderLive(QUrl origin) {
    QString path = origin.path();
    while (path.endsWith(u'/')) path.chop(1);
    eventsUrl = origin;
    eventsUrl.setPath(path + QLatin1String(eventsPath));
    network.setCookieJar(nullptr);  // Qt's empty jar; requests below neither load nor save cookies
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // A server on this machine is reached directly, whatever proxy the environment names.
    if (const QHostAddress host(eventsUrl.host()); host.isLoopback() || eventsUrl.host() == u"localhost") {
        network.setProxy(QNetworkProxy::NoProxy);
    }
}

void UsageEventSenderLive::send(const Json& body, Done done) {
    QNetworkRequest request(eventsUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QByteArray bytes;
    try {
        bytes = QByteArray::fromStdString(JsonWriter::encode(body));
    } catch (const std::exception&) {
        // sent without a body; the endpoint refuses it and the event stays queued
    }
    QNetworkReply* reply = network.post(request, bytes);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool delivered = reply->error() == QNetworkReply::NoError && status == 204;
        reply->deleteLater();
        done(delivered);
    });
}

}  // namespace brivel
