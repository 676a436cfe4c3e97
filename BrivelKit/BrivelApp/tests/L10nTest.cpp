#include "BrivelApp/Shell/BrivelL10n.h"
#include "BrivelApp/Shell/BrivelL10nSingleton.h"
#include "QmlFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

namespace brivel {
namespace {

class L10n : public ::testing::Test {
protected:
    void SetUp() override { QSettings().remove(BrivelL10n::languageSettingsKey()); }
    void TearDown() override { QSettings().remove(BrivelL10n::languageSettingsKey()); }
    static void choose(const QString& language) {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), language);
    }
};

TEST_F(L10n, EveryLanguageHasATextForEveryKey) {
    QStringList englishKeys;
    for (const QString& locale : BrivelL10n::availableLocales()) {
        SCOPED_TRACE(locale.toStdString());
        QFile file(QStringLiteral(":/Brivel/translations/Localizable.%1.json").arg(locale));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonObject table = document.object();
        for (auto it = table.begin(); it != table.end(); ++it) {
            EXPECT_TRUE(it.value().isString() && !it.value().toString().isEmpty()) << it.key().toStdString();
            EXPECT_NE(BrivelL10n::tr(it.key(), locale), it.key()) << it.key().toStdString();
        }
        if (englishKeys.isEmpty()) englishKeys = table.keys();
        else EXPECT_EQ(table.keys(), englishKeys);
    }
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
        EXPECT_EQ(BrivelL10n::tr(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    }
    // "system", unknown values and no value follow the system's languages, among those with a table.
    QSettings().remove(BrivelL10n::languageSettingsKey());
    const QString system = BrivelL10n::currentLocale();
    for (const char* setting : {"system", "klingon", ""}) {
        choose(QString::fromLatin1(setting));
        EXPECT_EQ(BrivelL10n::currentLocale(), system) << setting;
    }
    EXPECT_TRUE(BrivelL10n::availableLocales().contains(system));
    // An unknown locale reads the development language.
    EXPECT_EQ(BrivelL10n::tr(QStringLiteral("accessibility.off"), QStringLiteral("xx")), QStringLiteral("Off"));
}

class L10nInQml : public test::QmlFixture {
protected:
    void TearDown() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10nSingleton::postLanguageDidChange();
    }
};

TEST_F(L10nInQml, ABindingFollowsALanguageChangeWhenItIsPosted) {
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
    load(QStringLiteral("Text { text: BrivelL10n.tr(\"editor.closePanel\", BrivelL10n.language) }"));
    EXPECT_EQ(read<QString>(root, "text"), QStringLiteral("Close panel"));

    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10nSingleton::postLanguageDidChange();
    EXPECT_EQ(read<QString>(root, "text"), QStringLiteral("Закрыть панель"));
}

}  // namespace
}  // namespace brivel
