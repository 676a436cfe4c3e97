#pragma once
// The settings page: recordings folder, countdown, interface language, focus reminder and the
// applications kept out of screen recordings. Every change is stored at once through the settings
// store; a new folder and a new privacy policy are also announced (the main window's model lists
// the new folder, the recorder follows the policy). The page state is read from the stored values
// when the page is made. GUI thread; the list of running applications is read on a worker.

#include "BrivelApp/AppCore/AppSettings.h"

#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QVariantList>

#include <vector>

namespace brivel {

class SettingsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString effectiveDirectoryPath READ effectiveDirectoryPath NOTIFY changed)
    Q_PROPERTY(bool hasChosenDirectory READ hasChosenDirectory NOTIFY changed)
    Q_PROPERTY(int countdownSeconds READ countdownSeconds WRITE setCountdownSeconds NOTIFY changed)
    Q_PROPERTY(QString appLanguage READ appLanguage WRITE setAppLanguage NOTIFY changed)
    Q_PROPERTY(bool focusReminderEnabled READ focusReminderEnabled WRITE setFocusReminderEnabled NOTIFY changed)
    // [{bundleIdentifier, applicationName, excluded}], sorted by name, never this application.
    Q_PROPERTY(QVariantList privacyApplications READ privacyApplications NOTIFY changed)
public:
    explicit SettingsScreenModel(QObject* parent = nullptr);
    explicit SettingsScreenModel(AppSettings settings, QObject* parent = nullptr);

    QString effectiveDirectoryPath() const;
    bool hasChosenDirectory() const { return !directory.isEmpty(); }
    int countdownSeconds() const { return countdown; }
    void setCountdownSeconds(int seconds);
    QString appLanguage() const { return language; }  // "system", "english" or "russian"
    void setAppLanguage(const QString& language);
    bool focusReminderEnabled() const { return focusReminder; }
    void setFocusReminderEnabled(bool enabled);
    QVariantList privacyApplications() const;

    // The folder chooser's answer; an empty path changes nothing.
    Q_INVOKABLE void chooseDirectory(const QString& path);
    Q_INVOKABLE void resetDirectory();
    // Opens the folder chooser (non-blocking) starting at the effective folder.
    Q_INVOKABLE void browseForDirectory();
    Q_INVOKABLE void toggleExcludedApplication(const QString& bundleIdentifier);
    // Reads the applications that have windows on screen (on a worker).
    Q_INVOKABLE void loadCaptureApplications();

    // For tests: the applications the catalogue would list.
    void setCaptureApplications(std::vector<std::pair<QString, QString>> identifierAndName);

signals:
    void changed();
    // After the folder was chosen (its path) or reset (empty).
    void recordingsDirectoryChanged(const QString& path);
    // After the excluded applications changed.
    void capturePrivacyPolicyChanged();

private:
    AppSettings settings;
    QString directory;
    int countdown = 0;
    QString language;
    bool focusReminder = true;
    QSet<QString> excluded;
    std::vector<std::pair<QString, QString>> running;  // identifier, name
    quint64 catalogueReading = 0;  // the newest reading of the applications
};

}  // namespace brivel
