// The settings page's model: what it stores, what it announces, which applications it lists.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/Shell/SettingsScreenModel.h"

#include "Foundation/FileLog.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Each test gets its own settings file in a fresh temporary folder.
class SettingsScreenModelTest : public ::testing::Test {
protected:
    // A new AppSettings over the same store reads back what the model wrote, which is how the
    // tests tell that each change was stored at once.
    AppSettings settings() const { return AppSettings(store); }
    QStringList listedNames(const SettingsScreenModel& model) const {
        QStringList names;
        // Reads each entry's applicationName, in the order the model lists them.
        for (const QVariant& app : model.privacyApplications()) names << app.toMap().value("applicationName").toString();
        return names;
    }

    QTemporaryDir folder;
    std::shared_ptr<QSettings> store =
        std::make_shared<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
};

TEST_F(SettingsScreenModelTest, OpeningWritesNothingAndEachChangeIsStoredAtOnce) {
    SettingsScreenModel model(settings());
    // Building the model must not write defaults into the store.
    EXPECT_TRUE(store->allKeys().isEmpty());
    EXPECT_FALSE(model.hasChosenDirectory());
    // With no folder chosen, the effective path is the default recordings folder.
    EXPECT_EQ(model.effectiveDirectoryPath(), QString::fromStdString(AppSettings::defaultRecordingsDirectory().string()));

    QSignalSpy folderChanges(&model, &SettingsScreenModel::recordingsDirectoryChanged);
    model.chooseDirectory(QStringLiteral("/data/takes"));
    EXPECT_EQ(settings().recordingsDirectory(), std::optional<std::filesystem::path>("/data/takes"));
    EXPECT_TRUE(model.hasChosenDirectory());
    model.resetDirectory();
    EXPECT_FALSE(settings().recordingsDirectory());
    // One announcement for the choice and one for the reset.
    ASSERT_EQ(folderChanges.count(), 2);
    EXPECT_EQ(folderChanges.at(1).at(0).toString(), QString()) << "a reset announces no folder";

    model.setCountdownSeconds(5);
    EXPECT_EQ(settings().countdownSeconds(), 5);
    model.setFocusReminderEnabled(false);
    EXPECT_FALSE(settings().focusReminderEnabled());

    // The language change is announced on the shared AppNotifications instance and arrives later,
    // so the spy waits for it.
    QSignalSpy language(AppNotifications::instance(), &AppNotifications::languageDidChange);
    model.setAppLanguage(QStringLiteral("russian"));
    EXPECT_EQ(settings().appLanguage(), AppLanguage::russian);
    ASSERT_TRUE(language.wait(2000));
    EXPECT_EQ(language.count(), 1);
    // Removes the language key from the default QSettings and announces the change, so later tests
    // run with the default language.
    QSettings().remove(QStringLiteral("settings.appLanguage.v1"));
    BrivelL10n::languageSettingChanged();
}

TEST_F(SettingsScreenModelTest, ExcludedApplicationsStayListedAndKeepTheWindowExclusions) {
    AppSettings initial = settings();
    // Excludes an application that is not running and this application itself, and one window by
    // its id.
    initial.setCapturePrivacyPolicy(CapturePrivacyPolicy({"org.gone.Notes", FileLog::applicationId}, {42}));
    SettingsScreenModel model(settings());
    model.setCaptureApplications({{QStringLiteral("org.mozilla.firefox"), QStringLiteral("firefox")},
                                  {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")},
                                  {QString::fromLatin1(FileLog::applicationId), QStringLiteral("Brivel")}});
    // Case-insensitive by name; the excluded application that is not running shows its identifier;
    // this application never shows.
    EXPECT_EQ(listedNames(model), (QStringList{QStringLiteral("firefox"), QStringLiteral("org.gone.Notes"),
                                               QStringLiteral("Terminal")}));

    QSignalSpy policy(&model, &SettingsScreenModel::capturePrivacyPolicyChanged);
    // One toggle adds firefox to the exclusions, the other removes the application that is not
    // running; each stores and announces a new policy.
    model.toggleExcludedApplication(QStringLiteral("org.mozilla.firefox"));
    model.toggleExcludedApplication(QStringLiteral("org.gone.Notes"));
    EXPECT_EQ(policy.count(), 2);
    const CapturePrivacyPolicy stored = settings().capturePrivacyPolicy();
    EXPECT_TRUE(stored.excludedApplicationBundleIdentifiers.count("org.mozilla.firefox"));
    EXPECT_FALSE(stored.excludedApplicationBundleIdentifiers.count("org.gone.Notes"));
    // Toggling applications leaves the window exclusions as they were.
    EXPECT_EQ(stored.excludedWindowIDs, (std::set<std::uint32_t>{42}));
    EXPECT_EQ(listedNames(model), (QStringList{QStringLiteral("firefox"), QStringLiteral("Terminal")}))
        << "an application switched back that is not running leaves the list";
}

}  // namespace
}  // namespace brivel
