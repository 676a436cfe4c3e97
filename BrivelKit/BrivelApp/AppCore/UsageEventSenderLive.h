#pragma once
// Usage events over HTTP: POST <origin>/api/app/events with a JSON body, 10 s time-out, no
// cookies sent or kept. The origin is $BRIVEL_CLOUD_ORIGIN when set (tests point it at a server
// on 127.0.0.1), else the Brivel Cloud service.

#include "BrivelApp/AppCore/UsageEventSending.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace brivel {

class UsageEventSenderLive : public UsageEventSending {
public:
    static constexpr const char* originVariable = "BRIVEL_CLOUD_ORIGIN";
    static constexpr const char* defaultOrigin = "https://cloud.brivel.app";
    static constexpr const char* eventsPath = "/api/app/events";
    static constexpr int timeoutMs = 10'000;

    // Lives on the thread that makes it (the main thread); `done` runs there.
    explicit UsageEventSenderLive(QUrl origin = configuredOrigin());

    void send(const Json& body, Done done) override;

    static QUrl configuredOrigin();
    QUrl endpoint() const { return eventsUrl; }

private:
    QUrl eventsUrl;
    QNetworkAccessManager network;
};

}  // namespace brivel
