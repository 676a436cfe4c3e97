/*
 * Keeps the model's map of known permission states in step with the permissions service, and
 * latches the persisted onboarding flag. refresh() reads every kind on a worker and hands the
 * whole map to publish(). publish() replaces the map, emits statesChanged, sets the flag the first
 * time screen is granted, then emits refreshed. request() updates a single kind from the service's
 * callback and never touches the flag.
 */
#include "BrivelApp/AppCore/OnboardingViewModel.h"

#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/PermissionsServiceLive.h"
#include "BrivelApp/AppCore/SettingsKeys.h"

#include <QPointer>

namespace brivel {
namespace {

// Turns a state into the raw text QML sees; the empty fallback covers values outside the enum.
QString rawState(PermissionState state) {
    switch (state) {
    case PermissionState::granted: return QStringLiteral("granted");
    case PermissionState::denied: return QStringLiteral("denied");
    case PermissionState::notDetermined: return QStringLiteral("notDetermined");
    }
    return {};
}

}  // namespace

OnboardingViewModel::OnboardingViewModel(QObject* parent)
    : OnboardingViewModel(std::make_shared<PermissionsServiceLive>(), std::make_shared<QSettings>(), parent) {}

OnboardingViewModel::OnboardingViewModel(std::shared_ptr<PermissionsChecking> permissions,
                                         std::shared_ptr<QSettings> defaults, QObject* parent)
    : QObject(parent), permissions(std::move(permissions)), defaults(std::move(defaults)) {
    // Read only here; after construction the flag changes only through publish().
    completed = this->defaults->value(QString::fromLatin1(SettingsKeys::onboardingHasCompletedOnce), false).toBool();
}

OnboardingViewModel::~OnboardingViewModel() = default;

QVariantMap OnboardingViewModel::statesValue() const {
    QVariantMap map;
    for (auto it = known.begin(); it != known.end(); ++it) map.insert(rawValue(it.key()), rawState(it.value().state));
    return map;
}

bool OnboardingViewModel::requiredGranted() const {
    // A kind missing from the map yields a default status, which is notDetermined, so before the
    // first refresh this is false.
    return known.value(PermissionKind::screen).state == PermissionState::granted && known.contains(PermissionKind::screen);
}

bool OnboardingViewModel::allOnboardingGranted() const {
    for (PermissionKind kind : onboardingKinds) {
        // Camera, microphone and screen must all be present and granted; accessibility is not
        // consulted.
        if (!known.contains(kind) || known.value(kind).state != PermissionState::granted) return false;
    }
    return true;
}

void OnboardingViewModel::refresh() {
    // Requests arriving while a read runs collapse into one: three calls during a run set
    // refreshAgain once and cause exactly one more read after it.
    if (refreshRunning) {
        refreshAgain = true;
        return;
    }
    refreshRunning = true;
    // The model is the context: a reading that ends after it has gone is dropped.
    BackgroundJobs::run(
        this,
        [service = permissions] {
            QMap<PermissionKind, PermissionStatus> fresh;
            for (PermissionKind kind : allPermissionKinds) fresh.insert(kind, service->status(kind));
            return fresh;
        },
        [this](const QMap<PermissionKind, PermissionStatus>& fresh) {
            // Cleared before publish, so a refresh() called from a statesChanged handler starts a
            // new read instead of only marking refreshAgain.
            refreshRunning = false;
            publish(fresh);
            if (refreshAgain) {
                refreshAgain = false;
                refresh();
            }
        });
}

void OnboardingViewModel::publish(const QMap<PermissionKind, PermissionStatus>& fresh) {
    // The whole map is replaced, so an answer that request() recorded earlier is overwritten by
    // this reading.
    known = fresh;
    emit statesChanged();
    // completed only goes from false to true here, so the setting is written and
    // hasCompletedOnceChanged emitted at most once per model.
    if (!completed && fresh.value(PermissionKind::screen).state == PermissionState::granted &&
        fresh.contains(PermissionKind::screen)) {
        completed = true;
        defaults->setValue(QString::fromLatin1(SettingsKeys::onboardingHasCompletedOnce), true);
        emit hasCompletedOnceChanged();
    }
    emit refreshed();
}

void OnboardingViewModel::request(PermissionKind kind) {
    // The answer comes on the GUI thread.
    permissions->request(kind, [this, watch = QPointer<OnboardingViewModel>(this), kind](const PermissionStatus& status) {
        // The QPointer turns null when the model is destroyed, so an answer arriving afterwards is
        // dropped before this is used.
        if (!watch) return;
        known.insert(kind, status);
        emit statesChanged();
    });
}

void OnboardingViewModel::openSettings(PermissionKind kind) { permissions->openSettings(kind); }

void OnboardingViewModel::request(const QString& kind) {
    if (const auto parsed = permissionKindFromRawValue(kind)) request(*parsed);
}

void OnboardingViewModel::openSettings(const QString& kind) {
    if (const auto parsed = permissionKindFromRawValue(kind)) openSettings(*parsed);
}

QString OnboardingViewModel::reasonKey(const QString& kind) const {
    const auto parsed = permissionKindFromRawValue(kind);
    return parsed && known.contains(*parsed) ? known.value(*parsed).reasonKey : QString();
}

}  // namespace brivel
