#pragma once
// The model behind the permissions onboarding: the last known state of every permission, and the
// persisted flag "onboarding.hasCompletedOnce". Screen recording is the one required permission:
// the onboarding completes, for good, at the first refresh that finds it granted. Camera and
// microphone are optional; accessibility is read but not asked for here.
//
// Main thread. refresh() asks the permissions on a worker thread (the probes talk to the X
// server, the sound server and the session bus) and publishes their states when all have
// answered; a refresh asked for while one runs is run again after it.

#include "BrivelApp/AppCore/PermissionsChecking.h"

#include <QMap>
#include <QObject>
#include <QQmlEngine>
#include <QSettings>
#include <QVariantMap>

#include <array>
#include <memory>

namespace brivel {

class OnboardingViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Raw kind -> raw state ("screen" -> "granted"); empty until the first refresh has answered.
    Q_PROPERTY(QVariantMap states READ statesValue NOTIFY statesChanged)
    Q_PROPERTY(bool hasCompletedOnce READ hasCompletedOnce NOTIFY hasCompletedOnceChanged)
    Q_PROPERTY(bool shouldShowOnboarding READ shouldShowOnboarding NOTIFY hasCompletedOnceChanged)
    Q_PROPERTY(bool requiredGranted READ requiredGranted NOTIFY statesChanged)
    Q_PROPERTY(bool allOnboardingGranted READ allOnboardingGranted NOTIFY statesChanged)
public:
    static constexpr std::array<PermissionKind, 3> onboardingKinds = {PermissionKind::camera, PermissionKind::microphone,
                                                                     PermissionKind::screen};

    // Over the live permissions service and the default settings scope (what QML makes).
    explicit OnboardingViewModel(QObject* parent = nullptr);
    OnboardingViewModel(std::shared_ptr<PermissionsChecking> permissions, std::shared_ptr<QSettings> defaults,
                        QObject* parent = nullptr);
    ~OnboardingViewModel() override;

    const QMap<PermissionKind, PermissionStatus>& states() const { return known; }
    QVariantMap statesValue() const;
    bool hasCompletedOnce() const { return completed; }
    bool shouldShowOnboarding() const { return !completed; }
    bool requiredGranted() const;
    bool allOnboardingGranted() const;

    Q_INVOKABLE void refresh();
    // Asks for one permission and records the answer under its kind alone.
    void request(PermissionKind kind);
    void openSettings(PermissionKind kind);
    // The same for QML, by raw kind ("camera"); an unknown kind does nothing.
    Q_INVOKABLE void request(const QString& kind);
    Q_INVOKABLE void openSettings(const QString& kind);
    // The key of the text that says why a kind is not granted; empty when granted or unknown.
    Q_INVOKABLE QString reasonKey(const QString& kind) const;

signals:
    void statesChanged();
    void hasCompletedOnceChanged();
    // After each refresh has been published (tests and the launcher's polling).
    void refreshed();

private:
    void publish(const QMap<PermissionKind, PermissionStatus>& fresh);

    std::shared_ptr<PermissionsChecking> permissions;
    std::shared_ptr<QSettings> defaults;
    QMap<PermissionKind, PermissionStatus> known;
    bool completed = false;
    bool refreshRunning = false;
    bool refreshAgain = false;
};

}  // namespace brivel
