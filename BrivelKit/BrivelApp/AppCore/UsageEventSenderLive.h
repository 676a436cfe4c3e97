#pragma once
// Usage events over HTTP: POST <origin>/api/app/events with a JSON body, 10 s time-out, no
// cookies sent or kept, through the same HTTP stack as the uploads. The origin is
// $BRIVEL_CLOUD_ORIGIN when set (tests point it at a server on 127.0.0.1), else the Brivel
// Cloud service.

#include "BrivelApp/AppCore/UsageEventSending.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stop_token>

namespace brivel {

class HTTPTransport;

class UsageEventSenderLive : public UsageEventSending {
public:
    static constexpr const char* originVariable = "BRIVEL_CLOUD_ORIGIN";
    static constexpr const char* defaultOrigin = "https://cloud.brivel.app";
    static constexpr const char* eventsPath = "/api/app/events";
    static constexpr std::chrono::seconds timeout{10};

    // Made on the GUI thread; each event is sent on the application's worker pool and `done`
    // runs back on the GUI thread, unless the sender is gone by then. `transport`: the HTTPS
    // transport over libcurl when none is given.
    explicit UsageEventSenderLive(QUrl origin = configuredOrigin(), std::shared_ptr<HTTPTransport> transport = nullptr);
    // Ends the events under way without their answers.
    ~UsageEventSenderLive() override;

    void send(const Json& body, Done done) override;

    static QUrl configuredOrigin();
    QUrl endpoint() const { return eventsUrl; }

private:
    QUrl eventsUrl;
    std::shared_ptr<HTTPTransport> transport;
    std::stop_source stopping;
    QObject answers;  // the answers come back only while it stands
};

}  // namespace brivel
