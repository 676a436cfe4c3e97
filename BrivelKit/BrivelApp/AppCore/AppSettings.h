#pragma once
// The application's persistent preferences over one QSettings scope.
//
// Every property reads or writes the scope on each access: nothing is cached and nothing is
// announced (the language change has its own notification, see AppNotifications). A value that is
// absent or cannot be read gives the property's default; an unreadable value is logged once per
// key and stays stored until the next write.
//
//   property               key                                 default
//   recordingsDirectory    "settings.recordingsDirectory"      none (path text)
//   countdownSeconds       "settings.countdownSeconds"         0 (only 0, 3, 5 read back)
//   captureTarget          "settings.captureTarget.v1"         none (JSON)
//   capturePrivacyPolicy   "settings.capturePrivacyPolicy.v1"  the empty policy (JSON)
//   appLanguage            "settings.appLanguage.v1"           system ("system"/"english"/"russian")
//   focusReminderEnabled   "settings.focusReminderEnabled.v1"  true
//   launcherSelfViewShape  "launcherSelfViewShape"             "rectangle" ("circle"/"square"/"rectangle")
//   launcherSelfViewSize   "launcherSelfViewSize"              "medium" ("small"/"medium"/"large")
//
// Main thread. The language key is also read by BrivelL10n from the default QSettings scope on any
// thread, so the application's instance must be over that scope.

#include "BrivelApp/AppCore/AppLanguage.h"
#include "Foundation/Json.h"
#include "Recorder/CaptureTarget.h"

#include <QSet>
#include <QSettings>
#include <QString>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

namespace brivel {

class AppSettings {
public:
    static constexpr std::array<int, 3> allowedCountdownSeconds = {0, 3, 5};

    // Over the default scope (organization and application name of the process).
    AppSettings();
    explicit AppSettings(std::shared_ptr<QSettings> defaults);

    std::optional<std::filesystem::path> recordingsDirectory() const;
    void setRecordingsDirectory(const std::optional<std::filesystem::path>& folder);  // none removes the key

    // The stored integer when it is 0, 3 or 5, else 0. Writing stores the value as given.
    int countdownSeconds() const;
    void setCountdownSeconds(int seconds);

    std::optional<CaptureTarget> captureTarget() const;
    void setCaptureTarget(const std::optional<CaptureTarget>& target);  // none removes the key

    CapturePrivacyPolicy capturePrivacyPolicy() const;
    void setCapturePrivacyPolicy(const CapturePrivacyPolicy& policy);

    AppLanguage appLanguage() const;
    void setAppLanguage(AppLanguage language);

    bool focusReminderEnabled() const;
    void setFocusReminderEnabled(bool enabled);

    QString launcherSelfViewShape() const;
    void setLauncherSelfViewShape(const QString& rawValue);  // stored as given
    QString launcherSelfViewSize() const;
    void setLauncherSelfViewSize(const QString& rawValue);   // stored as given

    // recordingsDirectory, else the Brivel folder in the user's videos folder (~/Videos/Brivel
    // unless the desktop names another videos folder). Not created here.
    std::filesystem::path effectiveRecordingsDirectory() const;
    static std::filesystem::path defaultRecordingsDirectory();

    QSettings& defaults() const { return *store; }

    // Stores `value` as compact JSON text under `key`. When the value cannot be encoded, the earlier
    // value stays, the failure is logged and false comes back.
    static bool storeJson(QSettings& settings, const QString& key, const Json& value);

private:
    // The JSON under `key`, none when absent; an unreadable text is logged once and gives none.
    std::optional<Json> storedJson(const char* key) const;
    void logFallback(const char* key, const QString& why) const;
    void forgetFallback(const char* key) const;

    std::shared_ptr<QSettings> store;
    mutable QSet<QString> loggedFallbacks;  // keys whose unreadable value was logged
};

}  // namespace brivel
