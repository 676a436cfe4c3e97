/*
 * Keeps one record per installation in settings as JSON: its consent, id, kind, milestones seen
 * and the queue of events still to deliver. record() queues an event only under consent. Delivery
 * runs as one FlushLoop at a time: runPass asks flushPending to send the queue's head and then
 * each following event, and when a send fails it arms the retry timer with a doubling delay.
 * setConsent starts a new epoch (`generation`), and answers or loops of an older epoch are
 * ignored. Each change of state is persisted before its signal is emitted.
 */
#include "BrivelApp/AppCore/UsageMeasurement.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/SettingsKeys.h"
#include "BrivelApp/AppCore/Wired.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>

namespace brivel {
namespace {

// The lookup order for milestoneFromRawValue; it holds each enum value once.
constexpr std::array<UsageMeasurement::Milestone, 3> allMilestones = {
    UsageMeasurement::Milestone::firstOpen, UsageMeasurement::Milestone::firstRecording,
    UsageMeasurement::Milestone::firstExport};

// Upper case without braces, the form the record stores and the events send.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QUuid uuidFrom(const Json& j) {
    const QUuid id = QUuid::fromString(QString::fromStdString(json::decode<std::string>(j)));
    // Text that is not a UUID gives a null QUuid, so the whole record or payload is refused.
    if (id.isNull()) json::fail("not a UUID");
    return id;
}

QString text(const Json& object, std::string_view key) {
    return QString::fromStdString(json::required<std::string>(object, key));
}

// "14.2.1" gives 14; an empty or non-numeric first part gives 0.
int majorOf(const QString& version) {
    bool ok = false;
    const int major = version.section(u'.', 0, 0).toInt(&ok);
    return ok ? major : 0;
}

}  // namespace

// ---- coding ----

UsageMeasurement::Payload UsageMeasurement::Payload::fromJson(const Json& j) {
    json::expectObject(j, "event");
    Payload payload;
    payload.schema = json::required<std::int64_t>(j, "schema");
    const Json* id = json::present(j, "installation_id");
    // Checked by hand because the id is decoded through uuidFrom rather than read as plain text.
    if (!id) json::fail("missing required key \"installation_id\"");
    payload.installationId = uuidFrom(*id);
    payload.event = text(j, "event");
    payload.installationKind = text(j, "installation_kind");
    payload.appVersion = text(j, "app_version");
    payload.osMajor = json::required<std::int64_t>(j, "os_major");
    payload.isTest = json::required<bool>(j, "is_test");
    return payload;
}

Json UsageMeasurement::Payload::toJson() const {
    Json j = Json::object();
    j["schema"] = schema;
    j["installation_id"] = uuidText(installationId).toStdString();
    j["event"] = event.toStdString();
    j["installation_kind"] = installationKind.toStdString();
    j["app_version"] = appVersion.toStdString();
    j["os_major"] = osMajor;
    j["is_test"] = isTest;
    return j;
}

// consent and installationID may be absent; kind, seen and pending are required, and one unknown
// milestone name refuses the whole record.
UsageMeasurement::State UsageMeasurement::State::fromJson(const Json& j) {
    json::expectObject(j, "measurement state");
    State state;
    state.consent = json::optional<bool>(j, "consent");
    if (const Json* id = json::present(j, "installationID")) state.installationId = uuidFrom(*id);
    state.kind = text(j, "kind");
    const Json* seen = json::present(j, "seen");
    if (!seen || !seen->is_array()) json::fail("\"seen\": expected an array");
    for (const Json& name : *seen) {
        const auto milestone = milestoneFromRawValue(QString::fromStdString(json::decode<std::string>(name)));
        if (!milestone) json::fail("\"seen\": unknown milestone");
        state.seen.insert(*milestone);
    }
    const Json* pending = json::present(j, "pending");
    if (!pending || !pending->is_array()) json::fail("\"pending\": expected an array");
    for (const Json& payload : *pending) state.pending.push_back(Payload::fromJson(payload));
    return state;
}

Json UsageMeasurement::State::toJson() const {
    Json j = Json::object();
    // An absent consent or id is left out rather than written, matching the optional reads in
    // fromJson.
    if (consent) j["consent"] = *consent;
    if (installationId) j["installationID"] = uuidText(*installationId).toStdString();
    j["kind"] = kind.toStdString();
    Json seenNames = Json::array();
    for (Milestone milestone : seen) seenNames.push_back(rawValue(milestone).toStdString());
    j["seen"] = seenNames;
    Json queue = Json::array();
    for (const Payload& payload : pending) queue.push_back(payload.toJson());
    j["pending"] = queue;
    return j;
}

// These names are both the events sent and the names stored in "seen"; changing one leaves stored
// records unreadable. A value outside the enum gives an empty string.
QString UsageMeasurement::rawValue(Milestone milestone) {
    switch (milestone) {
    case Milestone::firstOpen: return QStringLiteral("app_first_open");
    case Milestone::firstRecording: return QStringLiteral("first_recording_completed");
    case Milestone::firstExport: return QStringLiteral("first_export_completed");
    }
    return {};
}

std::optional<UsageMeasurement::Milestone> UsageMeasurement::milestoneFromRawValue(const QString& text) {
    for (Milestone milestone : allMilestones) {
        if (rawValue(milestone) == text) return milestone;
    }
    return std::nullopt;
}

// ---- environment ----

bool UsageMeasurement::testBuild() { return qgetenv("BRIVEL_MEASUREMENT_TEST") == "1"; }

QString UsageMeasurement::bundleVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

std::int64_t UsageMeasurement::systemMajorVersion() {
    // The product's major version comes first ("22.04" gives 22); when that is not positive, the
    // kernel's major version is used ("6.5.0" gives 6).
    if (const int major = majorOf(QSysInfo::productVersion()); major > 0) return major;
    return majorOf(QSysInfo::kernelVersion());
}

bool UsageMeasurement::earlierInstallationFound(QSettings& defaults) {
    const QStringList keys = defaults.allKeys();
    // The measurement's own key is skipped, so a record written by an earlier start does not by
    // itself count as an earlier installation.
    const bool storedSettings = std::any_of(keys.begin(), keys.end(), [](const QString& key) {
        return key != QLatin1String(SettingsKeys::measurementMilestones);
    });
    return storedSettings || QFileInfo(QString::fromStdString(AppSettings::defaultRecordingsDirectory().string())).isDir();
}

// ---- model ----

UsageMeasurement::UsageMeasurement(Options options)
    : defaults(options.defaults ? std::move(options.defaults) : std::make_shared<QSettings>()),
      version(std::move(options.version)),
      osMajor(options.osMajor),
      isTest(options.isTest),
      sender(std::move(options.sender)),
      retryTimer(std::move(options.retryTimer)) {
    // Both are used without checks below, in the destructor and in every flush.
    requireWired("UsageMeasurement", unsetFields({{"sender", bool(sender)}, {"retryTimer", bool(retryTimer)}}));
    // A value given in the options (tests) overrides the search of the machine.
    const bool existing = options.existingInstallation ? *options.existingInstallation
                                                       : earlierInstallationFound(*defaults);
    bool restored = false;
    const QVariant stored = defaults->value(QString::fromLatin1(SettingsKeys::measurementMilestones));
    if (stored.isValid()) {
        const QByteArray bytes =
            stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8();
        try {
            state = State::fromJson(JsonReader::parse(std::string_view(bytes.constData(), size_t(bytes.size()))));
            restored = true;
        } catch (const std::exception&) {
            // an unreadable record is replaced by a fresh one below
        }
    }
    if (!restored) {
        // Written at once: a later start must not take an existing installation for a new one.
        // A restored record is already stored, and is not written again at each start.
        state = State{};
        // The kind is decided only when the record is made; a restored record keeps the kind it
        // has.
        state.kind = existing ? QStringLiteral("existing") : QStringLiteral("new");
        persist();
    }
}

UsageMeasurement::~UsageMeasurement() {
    sender.reset();  // first: no answer comes after it, so none finds this measurement going
    // The waiting shot captures `this`, so it must never fire after destruction.
    retryTimer->cancel();
}

void UsageMeasurement::persist() {
    (void)AppSettings::storeJson(*defaults, QString::fromLatin1(SettingsKeys::measurementMilestones), state.toJson());
}

void UsageMeasurement::record(Milestone milestone) {
    // Consent must be exactly true: both undecided and declined leave everything unchanged.
    if (state.consent != true) return;
    if (state.seen.count(milestone)) return;
    // The id is made on the first milestone recorded under consent, so no id exists before the
    // user has allowed it.
    if (!state.installationId) state.installationId = QUuid::createUuid();
    state.seen.insert(milestone);
    state.pending.push_back(Payload{.schema = 1,
                                    .installationId = *state.installationId,
                                    .event = rawValue(milestone),
                                    .installationKind = state.kind,
                                    .appVersion = version,
                                    .osMajor = osMajor,
                                    .isTest = isTest});
    persist();
    emit pendingChanged();
    scheduleFlush();
}

void UsageMeasurement::setConsent(bool allowed) {
    // Dropping the loop and the timer and changing the epoch makes any send in flight answer into
    // an old epoch, where flushPending and runPass ignore it.
    generation = QUuid::createUuid();  // answers of the earlier epoch no longer count
    loop.reset();
    retryTimer->cancel();
    state.consent = allowed;
    if (allowed) {
        persist();
        emit consentChanged();
        // Does nothing when the first opening was already seen; scheduleFlush below still starts
        // sending events that were queued before.
        record(Milestone::firstOpen);
        scheduleFlush();
        return;
    }
    // Waiting events are dropped and their milestones unseen, so a later allowance records them
    // again; delivered milestones are no longer in the queue and stay seen.
    for (const Payload& payload : state.pending) {
        if (const auto milestone = milestoneFromRawValue(payload.event)) state.seen.erase(*milestone);
    }
    state.pending.clear();
    persist();
    emit consentChanged();
    emit pendingChanged();
}

void UsageMeasurement::scheduleFlush() {
    // At most one loop runs at a time; with an empty queue no loop is made and isFlushing() stays
    // false.
    if (loop) return;
    if (state.pending.empty()) return;
    loop = std::make_shared<FlushLoop>(FlushLoop{generation});
    runPass(loop);
}

void UsageMeasurement::runPass(const std::shared_ptr<FlushLoop>& pass) {
    // A pass from a replaced loop or an older epoch stops here.
    if (pass != loop || pass->generation != generation) return;
    flushPending(pass->generation, [this, pass](bool done) {
        if (pass != loop) return;  // a newer epoch owns the loop now
        if (done) {
            loop.reset();
            return;
        }
        // The delay doubles when each shot fires, capped at 900 s: waits of 60, 120, 240, 480,
        // then 900 s from then on (480 × 2 = 960 is capped).
        retryTimer->start(pass->delay, [this, pass] {
            pass->delay = std::min(pass->delay * 2, longestRetryDelay);
            runPass(pass);
        });
    });
}

void UsageMeasurement::flushPending(QUuid epoch, std::function<void(bool)> done) {
    // Nothing can be sent now, so the pass reports done and runPass ends the loop.
    if (state.consent != true || epoch != generation || state.pending.empty()) {
        done(true);
        return;
    }
    // A copy, because the queue may change before the answer comes.
    const Payload head = state.pending.front();
    sender->send(head.toJson(), [this, epoch, head, done = std::move(done)](bool delivered) mutable {
        const bool current = epoch == generation && state.consent == true;
        // The head is removed only when the answer is current, delivered, and the queue's front is
        // still the very event that was sent; otherwise the loop waits and retries.
        if (!current || !delivered || state.pending.empty() || !(state.pending.front() == head)) {
            done(false);
            return;
        }
        state.pending.erase(state.pending.begin());
        // The record on disk matches the shortened queue before pendingChanged is emitted and the
        // next event is sent.
        persist();
        emit pendingChanged();
        flushPending(epoch, std::move(done));
    });
}

}  // namespace brivel
