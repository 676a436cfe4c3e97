/*
 * Tests AppSettings over an INI-format QSettings kept in a temporary folder. The tests cover what
 * an empty scope reads as, how each stored text reads back and when it falls back to a default,
 * and round trips of every setter. They also check that absent values remove their key and that
 * JSON which cannot be encoded is refused. The fixture's AppSettings writes through one shared
 * QSettings, while checks open a second QSettings on the same file. That file must therefore be
 * synced before a reopened instance can see the writes.
 */
#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/SettingsKeys.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    // Each call opens a new QSettings on the same settings.ini, which reads only what another
    // instance has synced to disk; this is how the tests see what a later run would read.
    std::shared_ptr<QSettings> scope() {
        return std::make_shared<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    }
    // Declared before defaults and settings, so the folder exists when they are initialised in
    // member order.
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = scope();
    // Shares the QSettings held by defaults, so a test can inspect the raw keys the setters write.
    AppSettings settings{defaults};
};

TEST_F(AppSettingsTest, AnEmptyScopeGivesEveryDefault) {
    EXPECT_EQ(settings.recordingsDirectory(), std::nullopt);
    EXPECT_EQ(settings.countdownSeconds(), 0);
    EXPECT_EQ(settings.captureTarget(), std::nullopt);
    EXPECT_EQ(settings.capturePrivacyPolicy(), CapturePrivacyPolicy());
    EXPECT_EQ(settings.appLanguage(), AppLanguage::system);
    EXPECT_TRUE(settings.focusReminderEnabled());
    EXPECT_EQ(settings.launcherSelfViewShape(), QStringLiteral("rectangle"));
    EXPECT_EQ(settings.launcherSelfViewSize(), QStringLiteral("medium"));
    // With no stored directory, the effective folder is Brivel under the platform's Movies
    // location.
    const std::filesystem::path videos =
        QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)).filePath(QStringLiteral("Brivel")).toStdString();
    EXPECT_EQ(settings.effectiveRecordingsDirectory(), videos);
    // Getters must not write their defaults back, so the scope stays without keys after all the
    // reads above.
    EXPECT_TRUE(defaults->allKeys().isEmpty()) << "reading wrote something";
}

// What each stored text reads as: unreadable or out-of-range values fall back to the default and
// stay stored until the next write.
TEST_F(AppSettingsTest, StoredValuesAndTheirFallbacks) {
    // One row: the raw value put under key, a reader that renders the getter's result as text, and
    // the text expected.
    struct Case {
        const char* key;
        QVariant stored;
        std::function<QString(const AppSettings&)> read;
        QString expected;
    };
    // Per the rows below, only 3 and 5 are accepted; 4, -1, 10 and non-numeric text all read as 0.
    const auto countdown = [](const AppSettings& s) { return QString::number(s.countdownSeconds()); };
    const auto language = [](const AppSettings& s) { return rawValue(s.appLanguage()); };
    const auto target = [](const AppSettings& s) {
        const auto value = s.captureTarget();
        // An absent or undecodable target renders as none; a decoded one is re-encoded, so the
        // row's input comes back with its keys in sorted order, kind last.
        return value ? QString::fromStdString(JsonWriter::encode(value->toJson())) : QStringLiteral("none");
    };
    const auto policy = [](const AppSettings& s) {
        return QString::fromStdString(JsonWriter::encode(s.capturePrivacyPolicy().toJson()));
    };
    const auto reminder = [](const AppSettings& s) { return QVariant(s.focusReminderEnabled()).toString(); };
    const auto folder = [](const AppSettings& s) {
        const auto value = s.recordingsDirectory();
        return value ? QString::fromStdString(value->string()) : QStringLiteral("none");
    };
    const auto shape = [](const AppSettings& s) { return s.launcherSelfViewShape(); };
    const auto size = [](const AppSettings& s) { return s.launcherSelfViewSize(); };
    // What a policy text that is not the expected object reads as: both lists empty.
    const QString emptyPolicy = QStringLiteral(R"({"excludedApplicationBundleIdentifiers":[],"excludedWindowIDs":[]})");
    // Language names match case-sensitively, so English falls back to system; an empty directory
    // string reads as no directory.
    const Case cases[] = {
        {SettingsKeys::countdownSeconds, 5, countdown, "5"},
        {SettingsKeys::countdownSeconds, 3, countdown, "3"},
        {SettingsKeys::countdownSeconds, 4, countdown, "0"},
        {SettingsKeys::countdownSeconds, -1, countdown, "0"},
        {SettingsKeys::countdownSeconds, 10, countdown, "0"},
        {SettingsKeys::countdownSeconds, "three", countdown, "0"},
        {SettingsKeys::appLanguage, "russian", language, "russian"},
        {SettingsKeys::appLanguage, "english", language, "english"},
        {SettingsKeys::appLanguage, "English", language, "system"},
        {SettingsKeys::appLanguage, "klingon", language, "system"},
        {SettingsKeys::captureTarget, R"({"kind":"display","display":{"displayID":7}})", target,
         R"({"display":{"displayID":7},"kind":"display"})"},
        {SettingsKeys::captureTarget, R"({"kind":"teleport","teleport":{}})", target, "none"},
        {SettingsKeys::captureTarget, "{not json", target, "none"},
        {SettingsKeys::capturePrivacyPolicy, R"({"excludedApplicationBundleIdentifiers":["org.gimp"],"excludedWindowIDs":[5]})",
         policy, R"({"excludedApplicationBundleIdentifiers":["org.gimp"],"excludedWindowIDs":[5]})"},
        {SettingsKeys::capturePrivacyPolicy, "[]", policy, emptyPolicy},
        {SettingsKeys::focusReminderEnabled, false, reminder, "false"},
        {SettingsKeys::focusReminderEnabled, true, reminder, "true"},
        {SettingsKeys::recordingsDirectory, "/srv/takes", folder, "/srv/takes"},
        {SettingsKeys::recordingsDirectory, "", folder, "none"},
        {SettingsKeys::launcherSelfViewShape, "circle", shape, "circle"},
        {SettingsKeys::launcherSelfViewShape, "triangle", shape, "rectangle"},
        {SettingsKeys::launcherSelfViewSize, "large", size, "large"},
        {SettingsKeys::launcherSelfViewSize, "huge", size, "medium"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        // Cleared first so each row is the only key in the file.
        defaults->clear();
        defaults->setValue(QString::fromLatin1(c.key), c.stored);
        // Flushed so the QSettings opened below reads the value from disk.
        defaults->sync();
        AppSettings reopened(scope());  // what a later run reads from the file
        EXPECT_EQ(c.read(reopened), c.expected);
        // A fallback is only how the value reads; the raw value under the key must be left as it
        // was.
        EXPECT_EQ(reopened.defaults().value(QString::fromLatin1(c.key)), c.stored) << "the stored value changed";
    }
}

TEST_F(AppSettingsTest, EveryValueRoundTripsThroughTheScopeUnderItsKey) {
    const CaptureTarget target = CaptureTarget::area(3, CaptureAreaPreset::leftHalf);
    // One identifier is blank, and after reopening only one of the two remains, as the size check
    // below shows.
    const CapturePrivacyPolicy policy({"org.keepassxc.KeePassXC", "  "}, {42});
    // A path with letters outside ASCII must come back from the INI file unchanged.
    settings.setRecordingsDirectory(std::filesystem::path("/home/ann/Видео/Записи"));
    settings.setCountdownSeconds(5);
    settings.setCaptureTarget(target);
    settings.setCapturePrivacyPolicy(policy);
    settings.setAppLanguage(AppLanguage::russian);
    settings.setFocusReminderEnabled(false);
    settings.setLauncherSelfViewShape(QStringLiteral("square"));
    settings.setLauncherSelfViewSize(QStringLiteral("small"));
    // Flushes the fixture's writes so the reopened scope reads them.
    defaults->sync();

    const AppSettings reopened(scope());
    EXPECT_EQ(reopened.recordingsDirectory(), std::filesystem::path("/home/ann/Видео/Записи"));
    EXPECT_EQ(reopened.effectiveRecordingsDirectory(), std::filesystem::path("/home/ann/Видео/Записи"));
    EXPECT_EQ(reopened.countdownSeconds(), 5);
    EXPECT_EQ(reopened.captureTarget(), target);
    EXPECT_EQ(reopened.capturePrivacyPolicy(), policy);
    EXPECT_EQ(reopened.capturePrivacyPolicy().excludedApplicationBundleIdentifiers.size(), 1u);
    EXPECT_EQ(reopened.appLanguage(), AppLanguage::russian);
    EXPECT_FALSE(reopened.focusReminderEnabled());
    EXPECT_EQ(reopened.launcherSelfViewShape(), QStringLiteral("square"));
    EXPECT_EQ(reopened.launcherSelfViewSize(), QStringLiteral("small"));

    // Sorted so the comparison does not depend on QSettings' key order. The list also pins each
    // key name, including the versioned suffixes and the two keys without a settings prefix.
    QStringList keys = reopened.defaults().allKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"launcherSelfViewShape", "launcherSelfViewSize", "settings.appLanguage.v1",
                                 "settings.capturePrivacyPolicy.v1", "settings.captureTarget.v1",
                                 "settings.countdownSeconds", "settings.focusReminderEnabled.v1",
                                 "settings.recordingsDirectory"}));
    // Structured values are compact JSON text.
    EXPECT_EQ(reopened.defaults().value("settings.capturePrivacyPolicy.v1").toString(),
              QStringLiteral(R"({"excludedApplicationBundleIdentifiers":["org.keepassxc.KeePassXC"],"excludedWindowIDs":[42]})"));
}

TEST_F(AppSettingsTest, WritingNoneRemovesTheKeyAndOutOfRangeCountdownsAreStoredAsGiven) {
    settings.setRecordingsDirectory(std::filesystem::path("/tmp/takes"));
    settings.setCaptureTarget(CaptureTarget{CaptureDisplayTarget{1, "HDMI-1"}});
    // Writing nullopt removes the key rather than storing an empty value.
    settings.setRecordingsDirectory(std::nullopt);
    settings.setCaptureTarget(std::nullopt);
    EXPECT_FALSE(defaults->contains(SettingsKeys::recordingsDirectory));
    EXPECT_FALSE(defaults->contains(SettingsKeys::captureTarget));
    EXPECT_EQ(settings.effectiveRecordingsDirectory(), AppSettings::defaultRecordingsDirectory());
    EXPECT_EQ(settings.effectiveRecordingsDirectory().filename(), "Brivel");

    // The out-of-range 4 is written as given, yet reads back as 0 by the same fallback as in the
    // table above.
    settings.setCountdownSeconds(4);
    EXPECT_EQ(defaults->value(SettingsKeys::countdownSeconds).toInt(), 4);
    EXPECT_EQ(settings.countdownSeconds(), 0);

    // Writing the empty policy stores it: the key is then present.
    settings.setCapturePrivacyPolicy(CapturePrivacyPolicy());
    EXPECT_TRUE(defaults->contains(SettingsKeys::capturePrivacyPolicy));
}

TEST_F(AppSettingsTest, AValueThatCannotBeEncodedLeavesTheEarlierValue) {
    settings.setCaptureTarget(CaptureTarget{CaptureDisplayTarget{9, std::nullopt}});
    const QVariant before = defaults->value(SettingsKeys::captureTarget);
    // NaN has no JSON form, so storeJson returns false and leaves the earlier text under the key.
    Json broken = Json::object();
    broken["x"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(AppSettings::storeJson(*defaults, QString::fromLatin1(SettingsKeys::captureTarget), broken));
    EXPECT_EQ(defaults->value(SettingsKeys::captureTarget), before);
    // The getter still decodes the earlier display target.
    EXPECT_EQ(settings.captureTarget(), (CaptureTarget{CaptureDisplayTarget{9, std::nullopt}}));
}

}  // namespace
}  // namespace brivel
