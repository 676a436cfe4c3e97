/*
 * Sends usage events as HTTP POSTs to a URL built once from the origin. Each send runs on the
 * worker pool and reports back through `answers`. The stop source lets the destructor end
 * transfers that are under way.
 */
#include "BrivelApp/AppCore/UsageEventSenderLive.h"

#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "CloudUpload/GoogleServices.h"
#include "CloudUpload/HTTPTransportLive.h"

#include <variant>

namespace brivel {

QUrl UsageEventSenderLive::configuredOrigin() {
    const QString configured = qEnvironmentVariable(originVariable);
    // An empty variable, or a value that acceptedServiceOrigin refuses, falls back to the default
    // origin.
    const auto accepted = configured.isEmpty() ? std::nullopt : acceptedServiceOrigin(configured);
    return QUrl(accepted.value_or(QString::fromLatin1(defaultOrigin)));
}

UsageEventSenderLive::UsageEventSenderLive(QUrl origin, std::shared_ptr<HTTPTransport> transport)
    : transport(transport ? std::move(transport) : std::make_shared<HTTPTransportLive>()) {
    QString path = origin.path();
    while (path.endsWith(u'/')) path.chop(1);
    eventsUrl = origin;
    eventsUrl.setPath(path + QLatin1String(eventsPath));
}

UsageEventSenderLive::~UsageEventSenderLive() { stopping.request_stop(); }

void UsageEventSenderLive::send(const Json& body, Done done) {
    HTTPRequest request;
    request.url = eventsUrl;
    request.method = "POST";
    request.timeout = timeout;
    request.setHeader("Content-Type", "application/json");
    try {
        request.body = QByteArray::fromStdString(JsonWriter::encode(body));
    } catch (const std::exception&) {
        request.body = QByteArray();  // sent without a body; the endpoint refuses it and the event stays queued
    }
    BackgroundJobs::run(
        &answers,
        [transport = transport, request = std::move(request), stop = stopping.get_token()] {
            const HTTPResult result = transport->send(request, std::nullopt, stop);
            const auto* reply = std::get_if<HTTPReply>(&result);
            // Only a reply with status 204 counts; transport errors and every other status give
            // false.
            return reply && reply->status == 204;
        },
        std::move(done));
}

}  // namespace brivel
