/*
 * Checks the application's texts and how they follow the chosen language. The choice is a
 * QSettings value that BrivelL10n takes up when languageSettingChanged is called. From there the
 * tests cover the per-language JSON tables, the fallbacks for unknown settings and locales, Qt's
 * own dialog texts, printf-style filling with the language's separators, shown numbers and spans,
 * and the user-facing texts for capture-target and file errors. QML views retranslate only once
 * the posted language notification has been processed, which the last test checks against a live
 * view. The fixtures clear the stored language before and after each test, so every test starts
 * from the system's language.
 */
#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/ShownNumber.h"
#include "BrivelApp/AppCore/BrivelL10nSingleton.h"
#include "BrivelApp/AppCore/CaptureTargetErrorMessage.h"
#include "BrivelApp/AppCore/FileErrorMessage.h"
#include "BrivelApp/AppCore/StandardDialogTexts.h"
#include "BrivelApp/Library/LibraryFileError.h"
#include "EventLoopWait.h"
#include "QmlFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

namespace brivel {
namespace {

// The language setting lives in the persistent QSettings store shared by all tests. Clearing it on
// both sides keeps one test's choice from leaking into the next.
class L10n : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }
    void TearDown() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }
    // Writes the raw setting string, so values the application would never store (unknown, wrongly
    // cased, empty) can be tried. Like SetUp, it follows the write with languageSettingChanged.
    static void choose(const QString& language) {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), language);
        BrivelL10n::languageSettingChanged();
    }
};

// Only setAppLanguage is called here, yet the very next tr must already use the new language. That
// holds on this thread and on a thread that never ran before. Returning to English checks a switch
// back as well.
TEST_F(L10n, AStoredLanguageAppliesToTheVeryNextTextOnEveryThread) {
    AppSettings settings;
    const QString on = QStringLiteral("accessibility.on");
    const auto elsewhere = [&] {
        QString text;
        // A fresh thread per call, joined before text is returned, so the read is finished when it
        // is compared.
        std::thread([&] { text = BrivelL10n::tr(on); }).join();
        return text;
    };
    for (const auto& [language, text] : {std::pair{AppLanguage::english, "On"}, std::pair{AppLanguage::russian, "Включено"},
                                         std::pair{AppLanguage::english, "On"}}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        settings.setAppLanguage(language);
        EXPECT_EQ(BrivelL10n::tr(on), QString::fromUtf8(text));
        EXPECT_EQ(elsewhere(), QString::fromUtf8(text));
    }
}

// For every locale: each table parses, each value is a non-empty string that tr finds (tr
// returning the key means a miss), and no key appears in two files. Every later locale must have
// the same keys and the same file base names as the first one listed.
TEST_F(L10n, EveryLanguageHasATextForEveryKeyAndEachKeyLivesInOneFile) {
    QStringList englishKeys;
    QStringList englishFiles;
    for (const QString& locale : BrivelL10n::availableLocales()) {
        SCOPED_TRACE(locale.toStdString());
        QStringList files;
        QHash<QString, QString> fileOfKey;
        for (const QString& path : BrivelL10n::tableFiles(locale)) {
            SCOPED_TRACE(path.toStdString());
            // The base name up to the first dot, so "<Subsystem>.ru.json" gives "<Subsystem>".
            // Files compare across locales by subsystem.
            files << QFileInfo(path).fileName().section(u'.', 0, 0);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
            const QJsonObject table = document.object();
            for (auto it = table.begin(); it != table.end(); ++it) {
                EXPECT_TRUE(it.value().isString() && !it.value().toString().isEmpty()) << it.key().toStdString();
                EXPECT_NE(BrivelL10n::tr(it.key(), locale), it.key()) << it.key().toStdString();
                EXPECT_FALSE(fileOfKey.contains(it.key()))
                    << it.key().toStdString() << " is also in " << fileOfKey.value(it.key()).toStdString();
                fileOfKey.insert(it.key(), path);
            }
        }
        QStringList keys = fileOfKey.keys();
        keys.sort();
        ASSERT_FALSE(keys.isEmpty());
        if (englishKeys.isEmpty()) {
            englishKeys = keys;
            englishFiles = files;
        } else {
            EXPECT_EQ(keys, englishKeys);
            EXPECT_EQ(files, englishFiles);
        }
    }
    // Makes sure the tables compared are the application's, holding a key the QML test below
    // relies on.
    EXPECT_TRUE(englishKeys.contains(QStringLiteral("editor.closePanel")));
}

TEST_F(L10n, TheLanguageSettingChoosesTheTableAndAMissingKeyShowsTheKey) {
    struct Case {
        const char* setting;
        const char* locale;
        const char* onText;
    };
    const Case cases[] = {
        {"english", "en", "On"},
        {"russian", "ru", "Включено"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        choose(QString::fromLatin1(c.setting));
        EXPECT_EQ(BrivelL10n::currentLocale(), QLatin1String(c.locale));
        EXPECT_EQ(BrivelL10n::tr(QStringLiteral("accessibility.on")), QString::fromUtf8(c.onText));
        // A key no table holds comes back unchanged, in every language.
        EXPECT_EQ(BrivelL10n::tr(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    }
    // "system", unknown values and no value follow the system's languages, among those with a table.
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();
    const QString system = BrivelL10n::currentLocale();
    // These settings all fall back to the system choice. "Russian" counts as unknown, since only
    // the exact lower-case value "russian" selected Russian above.
    for (const char* setting : {"system", "klingon", "Russian", ""}) {
        choose(QString::fromLatin1(setting));
        EXPECT_EQ(BrivelL10n::currentLocale(), system) << setting;
    }
    EXPECT_TRUE(BrivelL10n::availableLocales().contains(system));
}

// Region parts after "_" or "-" are dropped, so "ru_RU" and "ru-UA" read the "ru" table. "pt_BR",
// "de" and "xx" have no table and read English.
TEST_F(L10n, ALocaleWithoutATableReadsEnglishAndRegionsShareTheirLanguage) {
    struct Case {
        const char* locale;
        const char* text;
    };
    const Case cases[] = {{"pt_BR", "Off"}, {"de", "Off"}, {"xx", "Off"}, {"ru_RU", "Выключено"}, {"ru-UA", "Выключено"}};
    for (const Case& c : cases) {
        EXPECT_EQ(BrivelL10n::tr(QStringLiteral("accessibility.off"), QLatin1String(c.locale)), QString::fromUtf8(c.text))
            << c.locale;
    }
    EXPECT_EQ(BrivelL10n::tr(QStringLiteral("no.such.key"), QStringLiteral("ru")), QStringLiteral("no.such.key"));
}

// While a StandardDialogTexts lives, Qt's own texts follow the language. When it is made after
// Russian is chosen, they are Russian at once. Later changes arrive by a posted notification, so
// waitFor runs the event loop until it is handled.
TEST_F(L10n, QtsOwnDialogTextsFollowTheApplicationsLanguage) {
    // The save dialog's buttons are Qt's texts: in Russian they must not stay English.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    choose(QStringLiteral("russian"));
    {
        StandardDialogTexts texts;
        EXPECT_EQ(cancel(), QStringLiteral("Отмена"));
        choose(QStringLiteral("english"));
        BrivelL10nSingleton::postLanguageDidChange();
        EXPECT_TRUE(waitFor([&] { return cancel() == QLatin1String("Cancel"); }));
        choose(QStringLiteral("russian"));
        BrivelL10nSingleton::postLanguageDidChange();
        EXPECT_TRUE(waitFor([&] { return cancel() == QStringLiteral("Отмена"); }));
    }
    EXPECT_EQ(cancel(), QLatin1String("Cancel"));  // gone with its owner
}

// fill handles printf forms: %.1f uses the locale's decimal separator, %2$@ picks arguments by
// position, %lld takes a length modifier, and %% gives one "%". A "%" that starts no placeholder
// stays as written. Integers get no digit grouping in either language (12345 stays 12345).
TEST_F(L10n, FormatFillsPrintfPlaceholdersWithTheLanguagesSeparators) {
    struct Case {
        const char* text;
        QVariantList arguments;
        const char* english;
        const char* russian;
    };
    const Case cases[] = {
        {"%.1f s", {2.5}, "2.5 s", "2,5 s"},
        {"%d of %d", {3, 12345}, "3 of 12345", "3 of 12345"},
        {"%2$@ then %1$@", {"a", "b"}, "b then a", "b then a"},
        {"%lld%%", {42}, "42%", "42%"},
        {"%d and %d", {1}, "1 and %d", "1 and %d"},  // a missing argument leaves its placeholder
        {"100% sure", {}, "100% sure", "100% sure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(BrivelL10n::fill(text, c.arguments, QLocale(QLocale::English)), QString::fromUtf8(c.english));
        EXPECT_EQ(BrivelL10n::fill(text, c.arguments, QLocale(QLocale::Russian)), QString::fromUtf8(c.russian));
    }
    // Numbers follow the interface language, whatever the desktop's locale: with "system" the
    // language the texts are shown in.
    choose(QStringLiteral("russian"));
    EXPECT_EQ(BrivelL10n::formattingLocale().language(), QLocale::Russian);
    EXPECT_EQ(ShownNumber::decimal(2.5, 1), QStringLiteral("2,5"));
    EXPECT_EQ(ShownNumber::shortDecimal(1.25), QStringLiteral("1,25"));
    EXPECT_EQ(BrivelL10n::format(QStringLiteral("%.2f"), {1234.5}), QStringLiteral("1234,50"));
    choose(QStringLiteral("english"));
    EXPECT_EQ(BrivelL10n::formattingLocale().language(), QLocale::English);
    EXPECT_EQ(ShownNumber::decimal(2.5, 1), QStringLiteral("2.5"));
    EXPECT_EQ(ShownNumber::decimal(12345.67, 1), QStringLiteral("12345.7"));  // no digit grouping
    EXPECT_EQ(ShownNumber::shortDecimal(2), QStringLiteral("2"));
    // A NaN is shown as an en dash, not as a number.
    EXPECT_EQ(ShownNumber::decimal(std::nan(""), 1), QStringLiteral("\u2013"));
    // With "system", formatting is Russian only when the texts came out Russian, and English
    // otherwise.
    choose(QStringLiteral("system"));
    EXPECT_EQ(BrivelL10n::formattingLocale().language(),
              BrivelL10n::currentLocale() == u"ru" ? QLocale::Russian : QLocale::English);
}

// Each lost part reads as "start–end" in minutes and seconds. Ends are read the way the clock
// shows them: 1.04 reads 0:01, 9.9999999 reads 0:10, and a 0.2 s part still ends at 0:01 rather
// than 0:00. After three parts the rest is shown as "…".
TEST(ShownNumberSpans, LostPartsReadAsThePlayersClockReadsAtTheirEnds) {
    struct Case { std::vector<TimeRange> parts; const char* shown; };
    const Case cases[] = {
        {{{5, 10}, {15, 20}}, "0:05\u20130:10, 0:15\u20130:20"},
        {{{0, 1.04}}, "0:00\u20130:01"},      // a one-second take whose chunk is gone
        {{{0, 0.2}}, "0:00\u20130:01"},       // shorter than a second
        {{{59.5, 60.0}}, "0:59\u20131:00"},
        {{{0, 9.9999999}}, "0:00\u20130:10"},  // a sum that missed a whole second
        {{{0, 5}, {5, 10}, {10, 15}, {20, 25}}, "0:00\u20130:05, 0:05\u20130:10, 0:10\u20130:15, \u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownNumber::spans(c.parts), QString::fromUtf8(c.shown));
}

// Each listed reason has its own key and a real text in English and Russian. None of the details
// passed in (77, "xcb…", 0.9) leaks into the text.
TEST_F(L10n, CaptureTargetErrorsHaveOneTextPerReasonWithoutTheirDetails) {
    using K = CaptureTargetKind;
    const CaptureTargetError errors[] = {
        CaptureTargetError::invalidNormalizedRect(0.5, 0.5, 0.9, 0.9),
        CaptureTargetError::invalidDisplayGeometry(77),
        CaptureTargetError::targetNotFound(K::display),
        CaptureTargetError::targetNotFound(K::window),
        CaptureTargetError::targetNotFound(K::application),
        CaptureTargetError::targetNotFound(K::area),
        CaptureTargetError::targetExcludedByPrivacy(K::window),
        CaptureTargetError::catalogUnavailable("xcb connection refused"),
        CaptureTargetError::invalidWindowIdentity(),
        CaptureTargetError::ownApplicationCannotBeCaptured(),
        CaptureTargetError::applicationHasNoCaptureCanvas(),
        CaptureTargetError::applicationSpansMultipleDisplays(),
    };
    QSet<QString> keys;
    for (const CaptureTargetError& error : errors) {
        const QString key = CaptureTargetErrorMessage::key(error);
        SCOPED_TRACE(key.toStdString());
        keys.insert(key);
        for (const QString locale : {"en", "ru"}) {
            const QString text = CaptureTargetErrorMessage::text(error, locale);
            EXPECT_NE(text, key);
            EXPECT_FALSE(text.contains(QStringLiteral("77")) || text.contains(QStringLiteral("xcb")) ||
                         text.contains(QStringLiteral("0.9")));
        }
    }
    // The count of distinct keys equals the count of errors, so no two listed errors share a key.
    // The two checks below pin the deliberate sharings: application identity with window identity,
    // and privacy exclusion for display with area.
    EXPECT_EQ(keys.size(), std::size(errors));
    EXPECT_EQ(CaptureTargetErrorMessage::key(CaptureTargetError::invalidApplicationIdentity()),
              CaptureTargetErrorMessage::key(CaptureTargetError::invalidWindowIdentity()));
    EXPECT_EQ(CaptureTargetErrorMessage::text(CaptureTargetError::targetExcludedByPrivacy(K::display), QStringLiteral("ru")),
              CaptureTargetErrorMessage::text(CaptureTargetError::targetExcludedByPrivacy(K::area), QStringLiteral("ru")));
}

// A file that could not be written is told in our words, never in the C library's (which speaks
// the desktop's language, not the interface's).
TEST_F(L10n, FileFailuresAreToldInTheInterfaceLanguage) {
    // A filesystem_error carrying an errno in the generic category, as a failed file replace would
    // throw.
    const auto refusal = [](int code) {
        return std::make_exception_ptr(std::filesystem::filesystem_error(
            "cannot replace the document", "/p/edit.json", std::error_code(code, std::generic_category())));
    };
    struct Case {
        std::exception_ptr error;
        const char* english;
        const char* russian;
    };
    // EACCES and EPERM share one text, as do ENOSPC and EDQUOT. An errno without a text of its own
    // is shown with its number. A system_error in the system category reads like the generic one.
    // A future_error's code is of another category, and it falls to the general text, as do a
    // runtime_error's message and a null pointer.
    const Case cases[] = {
        {refusal(EISDIR), "a folder stands where the file should be", "на месте файла находится папка"},
        {refusal(EACCES), "Brivel is not allowed to write there", "у Brivel нет прав на запись в эту папку"},
        {refusal(EPERM), "Brivel is not allowed to write there", "у Brivel нет прав на запись в эту папку"},
        {refusal(ENOSPC), "the disk is full", "на диске нет свободного места"},
        {refusal(EDQUOT), "the disk is full", "на диске нет свободного места"},
        {refusal(EROFS), "the disk is read-only", "диск доступен только для чтения"},
        {refusal(ENOENT), "the folder no longer exists", "папки больше нет"},
        {refusal(EIO), "the file system refused (error 5)", "файловая система отказала (ошибка 5)"},
        {std::make_exception_ptr(std::system_error(EIO, std::system_category())), "the file system refused (error 5)",
         "файловая система отказала (ошибка 5)"},
        // Not the file system's: a number of another kind must not pass for an errno.
        {std::make_exception_ptr(std::future_error(std::future_errc::broken_promise)), "an unexpected error occurred",
         "произошла непредвиденная ошибка"},
        {std::make_exception_ptr(std::runtime_error("ошибка кодировщика")), "an unexpected error occurred",
         "произошла непредвиденная ошибка"},
        {nullptr, "an unexpected error occurred", "произошла непредвиденная ошибка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        // Each case is checked in both languages, switching before each call, so the reason is
        // worded at call time.
        choose(QStringLiteral("english"));
        EXPECT_EQ(FileErrorMessage::reason(c.error), QString::fromUtf8(c.english));
        choose(QStringLiteral("russian"));
        EXPECT_EQ(FileErrorMessage::reason(c.error), QString::fromUtf8(c.russian));
    }
    // A library change the file system refused: its words go to the log, not into the sentence.
    const LibraryFileError refused{LibraryFileError::Kind::writeUnknown, QStringLiteral("Permission denied")};
    EXPECT_EQ(refused.localizedDescription(), QString::fromUtf8("Файловая система не позволила внести изменение."));
}

// Its TearDown clears the setting and also posts and settles the language notification, so
// bindings in a QML view drop the chosen language too.
class L10nInQml : public test::QmlFixture {
protected:
    void TearDown() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
        BrivelL10nSingleton::postLanguageDidChange();
        settle();
    }
};

TEST_F(L10nInQml, ChoosingALanguageRetranslatesALiveView) {
    AppSettings settings;
    BrivelL10n::chooseLanguage(settings, AppLanguage::english);
    settle();
    load(QStringLiteral("Column { property alias closeText: close.text; property alias formatted: seconds.text\n"
                        "  Text { id: close; text: BrivelL10n.tr(\"editor.closePanel\", BrivelL10n.language) }\n"
                        "  Text { id: seconds; text: BrivelL10n.format(\"test.none\", [1.5], BrivelL10n.language) }\n"
                        "  BrivelToggle { objectName: \"toggle\"; checked: true } }"));
    EXPECT_EQ(read<QString>(root, "closeText"), QStringLiteral("Close panel"));
    EXPECT_EQ(accessible(find("toggle"), "description"), QStringLiteral("On"));

    BrivelL10n::chooseLanguage(settings, AppLanguage::russian);
    EXPECT_EQ(read<QString>(root, "closeText"), QStringLiteral("Close panel")) << "changed before the notification";
    settle();
    EXPECT_EQ(read<QString>(root, "closeText"), QStringLiteral("Закрыть панель"));
    EXPECT_EQ(accessible(find("toggle"), "description"), QStringLiteral("Включено"));
    EXPECT_EQ(read<QString>(root, "formatted"), QStringLiteral("test.none")) << "a missing key shows the key";
}

}  // namespace
}  // namespace brivel
