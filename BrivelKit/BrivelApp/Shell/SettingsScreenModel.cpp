/*
 * Mirrors the stored settings in fields that the settings page reads, and writes each change
 * through to AppSettings before emitting changed. Folder changes also emit
 * recordingsDirectoryChanged, with the chosen path or an empty string for the default. Exclusion
 * toggles emit capturePrivacyPolicyChanged. The privacy list merges the running applications,
 * loaded by a background job or set directly, with the stored excluded identifiers.
 */
#include "SettingsScreenModel.h"

#include "BrivelApp/AppCore/AppLanguage.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

#include "Platform/ScreenCapture.h"
#include "Recorder/CaptureSourceCatalog.h"
#include "Foundation/FileLog.h"

#include <QCollator>
#include <QFileDialog>

#include <algorithm>
#include <map>

namespace brivel {

SettingsScreenModel::SettingsScreenModel(QObject* parent) : SettingsScreenModel(AppSettings(), parent) {}

SettingsScreenModel::SettingsScreenModel(AppSettings store, QObject* parent)
    : QObject(parent), settings(std::move(store)) {
    // An empty directory means no folder was chosen; effectiveDirectoryPath then substitutes the
    // default folder.
    if (const auto chosen = settings.recordingsDirectory()) directory = QString::fromStdString(chosen->string());
    countdown = settings.countdownSeconds();
    language = rawValue(settings.appLanguage());
    focusReminder = settings.focusReminderEnabled();
    for (const std::string& id : settings.capturePrivacyPolicy().excludedApplicationBundleIdentifiers) {
        excluded.insert(QString::fromStdString(id));
    }
}

QString SettingsScreenModel::effectiveDirectoryPath() const {
    return directory.isEmpty() ? QString::fromStdString(AppSettings::defaultRecordingsDirectory().string()) : directory;
}

void SettingsScreenModel::setCountdownSeconds(int seconds) {
    // There is no range check here: the value is stored and shown exactly as given.
    countdown = seconds;
    settings.setCountdownSeconds(seconds);
    emit changed();
}

void SettingsScreenModel::setAppLanguage(const QString& value) {
    // An unknown raw value falls back to system, so the field then holds system's raw value rather
    // than the unknown text.
    const AppLanguage chosen = appLanguageFromRawValue(value).value_or(AppLanguage::system);
    language = rawValue(chosen);
    emit changed();
    // Stores it and tells every view to look its texts up again.
    BrivelL10n::chooseLanguage(settings, chosen);
}

void SettingsScreenModel::setFocusReminderEnabled(bool enabled) {
    focusReminder = enabled;
    settings.setFocusReminderEnabled(enabled);
    emit changed();
}

void SettingsScreenModel::chooseDirectory(const QString& path) {
    // An empty path is ignored; going back to the default folder is done with resetDirectory.
    if (path.isEmpty()) return;
    directory = path;
    settings.setRecordingsDirectory(std::filesystem::path(path.toStdString()));
    emit changed();
    emit recordingsDirectoryChanged(path);
}

void SettingsScreenModel::resetDirectory() {
    directory.clear();
    settings.setRecordingsDirectory(std::nullopt);
    emit changed();
    emit recordingsDirectoryChanged(QString());
}

void SettingsScreenModel::browseForDirectory() {
    // The dialog has no parent, is deleted when it closes, and opens without blocking at the
    // current effective folder. Cancelling emits nothing; a chosen folder reaches chooseDirectory.
    auto* dialog = new QFileDialog(nullptr, BrivelL10n::tr(QStringLiteral("settings.recordingsFolder")),
                                   effectiveDirectoryPath());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &SettingsScreenModel::chooseDirectory);
    dialog->open();
}

QVariantList SettingsScreenModel::privacyApplications() const {
    std::map<QString, QString> byIdentifier;
    // A running application's name wins over the identifier-as-name that try_emplace gives an
    // excluded one.
    for (const auto& [id, name] : running) byIdentifier[id] = name;
    // An excluded application that is not running stays listed, named by its identifier.
    for (const QString& id : excluded) byIdentifier.try_emplace(id, id);
    // This application's own identifier is removed, so it is never offered for exclusion.
    byIdentifier.erase(QString::fromLatin1(FileLog::applicationId));
    // The map orders entries by identifier, and stable_sort keeps that order among equal names,
    // e.g. two apps both named Terminal. The case-insensitive collator puts "zoom" after "Alpha".
    std::vector<std::pair<QString, QString>> sorted(byIdentifier.begin(), byIdentifier.end());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.second, b.second) < 0; });
    QVariantList list;
    for (const auto& [id, name] : sorted) {
        list.append(QVariantMap{{QStringLiteral("bundleIdentifier"), id},
                                {QStringLiteral("applicationName"), name},
                                {QStringLiteral("excluded"), excluded.contains(id)}});
    }
    return list;
}

void SettingsScreenModel::toggleExcludedApplication(const QString& bundleIdentifier) {
    // remove returns false when the identifier is absent, and the identifier is then inserted, so
    // each call flips its state.
    if (!excluded.remove(bundleIdentifier)) excluded.insert(bundleIdentifier);
    // The window exclusions are carried over untouched; this page never edits them.
    const CapturePrivacyPolicy stored = settings.capturePrivacyPolicy();
    std::set<std::string> applications;
    for (const QString& id : excluded) applications.insert(id.toStdString());
    settings.setCapturePrivacyPolicy(CapturePrivacyPolicy(applications, stored.excludedWindowIDs));
    emit changed();
    emit capturePrivacyPolicyChanged();
}

void SettingsScreenModel::loadCaptureApplications() {
    // Each reading takes a new number. If reading 1 finishes after reading 2, its result fails the
    // check below and is dropped.
    const quint64 reading = ++catalogueReading;
    BackgroundJobs::run(this, [] {
        std::vector<std::pair<QString, QString>> applications;
        // On an error the job logs it and returns what was gathered before the failure, possibly
        // nothing, which still replaces the running list.
        try {
            ScreenContentSourceLive source;
            for (const CaptureApplicationSource& app : CaptureSourceCatalog::loadFromSystem(source).applications) {
                applications.emplace_back(QString::fromStdString(app.bundleIdentifier),
                                          QString::fromStdString(app.applicationName));
            }
        } catch (const std::exception& error) {
            FileLog::log(std::string("SettingsScreenModel.loadCaptureApplications: ") + error.what());
        }
        return applications;
    }, [this, reading](std::vector<std::pair<QString, QString>> applications) {
        if (reading != catalogueReading) return;  // a later reading is under way
        running = std::move(applications);
        emit changed();
    });
}

void SettingsScreenModel::setCaptureApplications(std::vector<std::pair<QString, QString>> identifierAndName) {
    // This does not bump catalogueReading, so a reading still under way overwrites this list when
    // it finishes.
    running = std::move(identifierAndName);
    emit changed();
}

}  // namespace brivel
