/*
 * Reads and writes each preference straight through the shared QSettings object and turns absent
 * or unreadable values into defaults. Structured values pass through storedJson and storeJson as
 * JSON text. A failed read goes through logFallback, which remembers the key in loggedFallbacks so
 * repeated reads log only once. Setters of such keys call forgetFallback first, so a bad value
 * stored after a write is logged again. setAppLanguage also clears BrivelL10n's resolved locale.
 */
#include "BrivelApp/AppCore/AppSettings.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/SettingsKeys.h"
#include "Foundation/FileLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace brivel {
namespace {

QString keyText(const char* key) { return QString::fromLatin1(key); }

std::filesystem::path toPath(const QString& text) { return std::filesystem::path(QFile::encodeName(text).toStdString()); }

QString fromPath(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

// The stored text of a value that may have been written as a string or as bytes.
QByteArray storedBytes(const QVariant& value) {
    // A value stored as bytes is used as is; any other type is taken as its string and encoded as
    // UTF-8, so the parser sees the same bytes either way.
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
    return value.toString().toUtf8();
}

}  // namespace

AppSettings::AppSettings() : AppSettings(std::make_shared<QSettings>()) {}

AppSettings::AppSettings(std::shared_ptr<QSettings> defaults) : store(std::move(defaults)) {}

void AppSettings::logFallback(const char* key, const QString& why) const {
    const QString name = keyText(key);
    // Once a key is in the set, later failures under it stay silent until forgetFallback removes
    // it.
    if (loggedFallbacks.contains(name)) return;
    loggedFallbacks.insert(name);
    FileLog::log(QStringLiteral("AppSettings.read: the value under %1 is not readable (%2); using the default")
                     .arg(name, why)
                     .toStdString());
}

void AppSettings::forgetFallback(const char* key) const { loggedFallbacks.remove(keyText(key)); }

std::optional<Json> AppSettings::storedJson(const char* key) const {
    const QVariant value = store->value(keyText(key));
    // An absent key is not an error and is not logged; only a present value that fails to parse
    // is.
    if (!value.isValid()) return std::nullopt;
    const QByteArray bytes = storedBytes(value);
    try {
        return JsonReader::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const std::exception& error) {
        logFallback(key, QString::fromStdString(error.what()));
        return std::nullopt;
    }
}

bool AppSettings::storeJson(QSettings& settings, const QString& key, const Json& value) {
    std::string text;
    try {
        // When encoding throws, setValue is never reached, so the value stored earlier stays as it
        // was.
        text = JsonWriter::encode(value);
    } catch (const std::exception& error) {
        FileLog::log(QStringLiteral("AppSettings.write: %1 not stored, the value cannot be encoded (%2); the "
                                    "earlier value stays")
                         .arg(key, QString::fromStdString(error.what()))
                         .toStdString());
        return false;
    }
    // Stored as a string rather than bytes; storedBytes reads back either form.
    settings.setValue(key, QString::fromStdString(text));
    return true;
}

std::optional<std::filesystem::path> AppSettings::recordingsDirectory() const {
    const QVariant value = store->value(keyText(SettingsKeys::recordingsDirectory));
    if (!value.isValid()) return std::nullopt;
    const QString path = value.toString();
    // An empty string is present but unusable, so it is logged and gives none, which sends
    // effectiveRecordingsDirectory to the default folder.
    if (path.isEmpty()) {
        logFallback(SettingsKeys::recordingsDirectory, QStringLiteral("an empty path"));
        return std::nullopt;
    }
    return toPath(path);
}

void AppSettings::setRecordingsDirectory(const std::optional<std::filesystem::path>& folder) {
    forgetFallback(SettingsKeys::recordingsDirectory);
    if (!folder) {
        store->remove(keyText(SettingsKeys::recordingsDirectory));
        return;
    }
    store->setValue(keyText(SettingsKeys::recordingsDirectory), fromPath(*folder));
}

int AppSettings::countdownSeconds() const {
    const QVariant value = store->value(keyText(SettingsKeys::countdownSeconds));
    // An absent key gives 0 without a log entry.
    if (!value.isValid()) return 0;
    bool isNumber = false;
    const int seconds = value.toInt(&isNumber);
    if (!isNumber) {
        logFallback(SettingsKeys::countdownSeconds, QStringLiteral("not an integer"));
        return 0;
    }
    // A valid integer outside the list, such as 10, gives 0 without a log entry, unlike text that
    // is not an integer.
    const bool allowed = std::find(allowedCountdownSeconds.begin(), allowedCountdownSeconds.end(), seconds) !=
                         allowedCountdownSeconds.end();
    return allowed ? seconds : 0;
}

void AppSettings::setCountdownSeconds(int seconds) {
    forgetFallback(SettingsKeys::countdownSeconds);
    // No range check here: storing 10 succeeds, and countdownSeconds() then reads 0.
    store->setValue(keyText(SettingsKeys::countdownSeconds), seconds);
}

std::optional<CaptureTarget> AppSettings::captureTarget() const {
    const std::optional<Json> json = storedJson(SettingsKeys::captureTarget);
    // Both an absent key and text that failed to parse end here; only the latter was logged, in
    // storedJson.
    if (!json) return std::nullopt;
    try {
        // JSON that parses but has the wrong shape throws from fromJson and is logged under the
        // same key.
        return CaptureTarget::fromJson(*json);
    } catch (const std::exception& error) {
        logFallback(SettingsKeys::captureTarget, QString::fromStdString(error.what()));
        return std::nullopt;
    }
}

void AppSettings::setCaptureTarget(const std::optional<CaptureTarget>& target) {
    forgetFallback(SettingsKeys::captureTarget);
    if (!target) {
        store->remove(keyText(SettingsKeys::captureTarget));
        return;
    }
    (void)storeJson(*store, keyText(SettingsKeys::captureTarget), target->toJson());
}

CapturePrivacyPolicy AppSettings::capturePrivacyPolicy() const {
    const std::optional<Json> json = storedJson(SettingsKeys::capturePrivacyPolicy);
    // An absent or unreadable value gives a default-constructed policy.
    if (!json) return {};
    try {
        return CapturePrivacyPolicy::fromJson(*json);
    } catch (const std::exception& error) {
        logFallback(SettingsKeys::capturePrivacyPolicy, QString::fromStdString(error.what()));
        return {};
    }
}

void AppSettings::setCapturePrivacyPolicy(const CapturePrivacyPolicy& policy) {
    forgetFallback(SettingsKeys::capturePrivacyPolicy);
    (void)storeJson(*store, keyText(SettingsKeys::capturePrivacyPolicy), policy.toJson());
}

AppLanguage AppSettings::appLanguage() const {
    const QVariant value = store->value(keyText(SettingsKeys::appLanguage));
    if (!value.isValid()) return AppLanguage::system;
    // Matching is exact: "English" or " english" fails and is logged with the text found.
    if (const auto language = appLanguageFromRawValue(value.toString())) return *language;
    logFallback(SettingsKeys::appLanguage, QStringLiteral("unknown language \"%1\"").arg(value.toString()));
    return AppLanguage::system;
}

void AppSettings::setAppLanguage(AppLanguage language) {
    forgetFallback(SettingsKeys::appLanguage);
    store->setValue(keyText(SettingsKeys::appLanguage), rawValue(language));
    // Clears the cached locale so the next lookup reads the new value. Posting languageDidChange
    // is left to the caller, as chooseLanguage does.
    BrivelL10n::languageSettingChanged();
}

bool AppSettings::focusReminderEnabled() const {
    const QVariant value = store->value(keyText(SettingsKeys::focusReminderEnabled));
    // An absent key means enabled; any present value goes through toBool, and nothing here logs.
    return value.isValid() ? value.toBool() : true;
}

void AppSettings::setFocusReminderEnabled(bool enabled) {
    store->setValue(keyText(SettingsKeys::focusReminderEnabled), enabled);
}

namespace {

// Returns the stored text only when it equals one of `allowed` exactly. An absent value converts
// to an empty string and so also gets `fallback`.
QString oneOf(const QVariant& value, std::initializer_list<const char*> allowed, const char* fallback) {
    const QString text = value.toString();
    for (const char* candidate : allowed) {
        if (text == QLatin1String(candidate)) return text;
    }
    return QString::fromLatin1(fallback);
}

}  // namespace

QString AppSettings::launcherSelfViewShape() const {
    return oneOf(store->value(keyText(SettingsKeys::launcherSelfViewShape)), {"circle", "square", "rectangle"},
                 "rectangle");
}

// Not checked here: an unknown shape is stored and reads back as "rectangle".
void AppSettings::setLauncherSelfViewShape(const QString& rawValue) {
    store->setValue(keyText(SettingsKeys::launcherSelfViewShape), rawValue);
}

QString AppSettings::launcherSelfViewSize() const {
    return oneOf(store->value(keyText(SettingsKeys::launcherSelfViewSize)), {"small", "medium", "large"}, "medium");
}

void AppSettings::setLauncherSelfViewSize(const QString& rawValue) {
    store->setValue(keyText(SettingsKeys::launcherSelfViewSize), rawValue);
}

std::filesystem::path AppSettings::defaultRecordingsDirectory() {
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // When the platform reports no movies location, a Videos folder under the home directory is
    // used instead.
    if (videos.isEmpty()) videos = QDir::home().filePath(QStringLiteral("Videos"));
    return toPath(QDir(videos).filePath(QStringLiteral("Brivel")));
}

std::filesystem::path AppSettings::effectiveRecordingsDirectory() const {
    // A stored but empty path already gave none, so it also lands on the default.
    if (auto chosen = recordingsDirectory()) return *chosen;
    return defaultRecordingsDirectory();
}

}  // namespace brivel
