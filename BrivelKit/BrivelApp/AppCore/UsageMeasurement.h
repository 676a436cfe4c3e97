#pragma once
// The three one-time usage milestones of an installation, reported to the events endpoint only
// while the user allows it.
//
// A milestone is recorded once per installation (kept across restarts under
// "measurement.milestones.v1") and its event waits in a queue on disk until the endpoint has
// answered it with 204; a failed attempt is retried after 60 s, then 120, 240, 480 and every
// 900 s while the process runs. Declining drops the waiting events (their milestones may be
// recorded again after a later allowance); delivered milestones stay recorded.
//
// One instance, made by the application's start-up (makeLiveUsageMeasurementOptions) and published
// by the main window's model. Main thread: every member, the sender's answers and the retry timer.

#include "BrivelApp/AppCore/RetryTimer.h"
#include "BrivelApp/AppCore/UsageEventSending.h"
#include "Foundation/Json.h"

#include <QObject>
#include <QQmlEngine>
#include <QSettings>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brivel {

class UsageMeasurement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the application")
    // undefined while undecided, else true (allowed) or false (declined).
    Q_PROPERTY(QVariant consent READ consentValue NOTIFY consentChanged)
public:
    enum class Milestone { firstOpen, firstRecording, firstExport };
    Q_ENUM(Milestone)

    // The body of one event; JSON keys as the field names.
    struct Payload {
        std::int64_t schema = 1;
        QUuid installationId;  // "installation_id", upper-case hyphenated
        QString event;         // the milestone's raw value
        QString installationKind;  // "new" or "existing"
        QString appVersion;
        std::int64_t osMajor = 0;
        bool isTest = false;

        bool operator==(const Payload&) const = default;
        static Payload fromJson(const Json& j);  // all seven keys required
        Json toJson() const;
    };

    struct Options {
        std::shared_ptr<QSettings> defaults;
        std::optional<bool> existingInstallation;  // none: looked for (earlierInstallationFound)
        QString version = bundleVersion();
        std::int64_t osMajor = systemMajorVersion();
        bool isTest = testBuild();
        std::unique_ptr<UsageEventSending> sender;  // required
        std::unique_ptr<RetryTimer> retryTimer;     // required
    };

    static constexpr std::chrono::seconds firstRetryDelay{60};
    static constexpr std::chrono::seconds longestRetryDelay{900};

    explicit UsageMeasurement(Options options);
    ~UsageMeasurement() override;

    std::optional<bool> consent() const { return state.consent; }
    QVariant consentValue() const { return state.consent ? QVariant(*state.consent) : QVariant(); }

    // Records the milestone once, if consent is given; otherwise nothing changes.
    void record(Milestone milestone);
    // Stores the user's answer and acts on it (see above); allowing records the first opening.
    Q_INVOKABLE void setConsent(bool allowed);
    // Starts sending when something waits and no attempt is under way (also at launch).
    void scheduleFlush();

    // What waits for the endpoint, oldest first.
    const std::vector<Payload>& pending() const { return state.pending; }
    const std::set<Milestone>& seen() const { return state.seen; }
    std::optional<QUuid> installationId() const { return state.installationId; }
    QString installationKind() const { return state.kind; }
    bool isFlushing() const { return loop != nullptr; }

    static QString rawValue(Milestone milestone);  // "app_first_open", ...
    static std::optional<Milestone> milestoneFromRawValue(const QString& text);
    // "BRIVEL_MEASUREMENT_TEST" is exactly "1".
    static bool testBuild();
    // The application's version, "0.0.0" when it has none.
    static QString bundleVersion();
    static std::int64_t systemMajorVersion();
    // Whether this machine shows signs of an earlier run: settings already stored in `defaults`
    // or the default recordings folder exists.
    static bool earlierInstallationFound(QSettings& defaults);

signals:
    void consentChanged();
    // After every change of the queue (tests and diagnostics).
    void pendingChanged();

private:
    struct State {
        std::optional<bool> consent;
        std::optional<QUuid> installationId;
        QString kind;
        std::set<Milestone> seen;
        std::vector<Payload> pending;

        static State fromJson(const Json& j);
        Json toJson() const;
    };
    struct FlushLoop {
        QUuid generation;
        std::chrono::seconds delay = firstRetryDelay;
    };

    void persist();
    void runPass(const std::shared_ptr<FlushLoop>& pass);
    // Sends the queue's head, then the next, while each is delivered; `done(true)` when nothing
    // more can be done now, `done(false)` when stopped early.
    void flushPending(QUuid generation, std::function<void(bool)> done);

    std::shared_ptr<QSettings> defaults;
    QString version;
    std::int64_t osMajor;
    bool isTest;
    std::unique_ptr<UsageEventSending> sender;
    std::unique_ptr<RetryTimer> retryTimer;
    State state;
    QUuid generation = QUuid::createUuid();
    std::shared_ptr<FlushLoop> loop;  // the running flush loop of the current epoch
};

}  // namespace brivel
