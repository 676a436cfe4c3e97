// The accounts page and the cloud sheet as the user meets them, over a scripted cloud service and
// an in-memory Drive account.
#include "DriveTestDependencies.h"
#include "CloudUpload/tests/CloudFakes.h"
#include "QmlFixture.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Upload/BrivelCloudSheetModel.h"
#include "BrivelApp/Upload/GoogleDriveController.h"

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QClipboard>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace brivel {
namespace {

class NoTransport final : public HTTPTransport {
public:
    HTTPResult send(const HTTPRequest&, std::optional<QByteArray>, std::stop_token) override {
        return HTTPTransportError{HTTPTransportError::Kind::cannotConnectToHost, {}};
    }
};

class UploadScreensTest : public test::QmlFixture {
protected:
    UploadScreensTest() {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
        BrivelCloudSheetModel::setDefaultClientFactory([this] {
            return std::make_unique<BrivelCloud>(BrivelCloud::Dependencies{
                QUrl("https://cloud.example"), QStringLiteral(".storage.example"), service, service, store,
                [](const QString&) {}, &BrivelCloud::steadySeconds});
        });
    }
    ~UploadScreensTest() override {
        BrivelCloudSheetModel::setDefaultClientFactory({});
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }
    // Popups live in the window's overlay, outside the loaded item.
    QQuickItem* at(const char* name) { return find(name, window->contentItem()); }
    bool shown(const char* name) { return at(name)->isVisible(); }
    // The cloud sheet for a rendered video of 1000 bytes in `dir`, opened and signed in; its model.
    BrivelCloudSheetModel* openSheet(const QTemporaryDir& dir, QObject** dialog) {
        store->value = QStringLiteral("brivel_session=S");
        const QString file = dir.filePath("Brivel-20260101-1200.mp4");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(1000, 'v'));
        out.close();
        QQuickItem* host =
            load(QStringLiteral("Item { property alias dialog: d\n CloudUploadDialog { id: d; file: \"%1\" } }").arg(file),
                 QSize(700, 700));
        if (!host) return nullptr;
        *dialog = host->property("dialog").value<QObject*>();
        QMetaObject::invokeMethod(*dialog, "open");
        auto* model = (*dialog)->property("model").value<BrivelCloudSheetModel*>();
        return QTest::qWaitFor([&] { return model->signedIn(); }, 5000) ? model : nullptr;
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(window.get(), *c);
    }

    std::shared_ptr<FakeCloud> service = std::make_shared<FakeCloud>();
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
};

TEST_F(UploadScreensTest, AccountsPageSignsInToTheCloudAndDisconnectsDriveAfterAsking) {
    auto tokens = std::make_shared<MemoryTokenStore>();
    tokens->stored = StoredTokens{"A", "R", QDateTime::currentDateTimeUtc(), "me@example.com"};
    GoogleDriveController::Dependencies deps = quietDriveDependencies();
    deps.clientIDProvider = [] { return std::optional<QString>("client"); };
    deps.transport = std::make_shared<NoTransport>();
    deps.tokens = tokens;
    GoogleDriveController drive(std::move(deps));
    ASSERT_TRUE(QTest::qWaitFor([&] { return drive.isReady(); }, 5000));
    QQuickItem* page = load(QStringLiteral("AccountsScreen { width: 900; height: 900 }"), QSize(900, 900));
    ASSERT_TRUE(page);
    settle(300);
    page->setProperty("driveController", QVariant::fromValue(&drive));
    settle(300);

    // Brivel Cloud: the form until signed in, then the account view; the storage link always.
    EXPECT_TRUE(shown("signInForm"));
    EXPECT_TRUE(shown("storageLink"));
    EXPECT_FALSE(shown("closeButton"));
    EXPECT_FALSE(at("signInButton")->isEnabled());
    auto* email = at("emailField");
    auto* password = at("passwordField");
    email->forceActiveFocus();
    type("me@example.com");
    password->forceActiveFocus();
    type("secret");
    settle();
    EXPECT_EQ(accessible(password, "name"), QStringLiteral("Password"));
    ASSERT_TRUE(at("signInButton")->isEnabled());
    click(at("signInButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return at("connectedNote")->isVisible(); }, 5000));
    EXPECT_TRUE(shown("signOutButton"));
    EXPECT_FALSE(shown("signInForm"));
    EXPECT_FALSE(shown("uploadOffer"));
    EXPECT_TRUE(read<QString>(password, "text").isEmpty());
    EXPECT_EQ(store->value, QStringLiteral("brivel_session=S3CR3T"));

    // Google Drive: connected from the stored account; disconnect asks first.
    settle(500);
    EXPECT_TRUE(shown("driveConnected"));
    EXPECT_EQ(read<QString>(at("connectedAs"), "text"), QStringLiteral("Connected as me@example.com"));
    click(at("disconnectDriveButton"));
    settle();
    ASSERT_TRUE(page->property("model").value<QObject*>()->property("showDisconnectConfirm").toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return at("cancelDisconnectButton")->isVisible(); }, 2000));
    click(at("cancelDisconnectButton"));
    settle(300);
    EXPECT_TRUE(shown("driveConnected"));
    click(at("disconnectDriveButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return at("confirmDisconnectButton")->isVisible(); }, 2000));
    click(at("confirmDisconnectButton"));
    settle(300);
    EXPECT_TRUE(shown("driveDisconnected"));
    EXPECT_TRUE(shown("connectDriveButton"));
    EXPECT_FALSE(shown("driveConnected"));
}

TEST_F(UploadScreensTest, AfterAnExportTheSheetUploadsOnRequestAndCopiesTheLink) {
    QTemporaryDir dir;
    QObject* dialog = nullptr;
    ASSERT_TRUE(openSheet(dir, &dialog));
    const QString file = dir.filePath("Brivel-20260101-1200.mp4");
    settle(300);
    EXPECT_EQ(read<QString>(at("fileName"), "text"), QStringLiteral("Brivel-20260101-1200.mp4"));
    ASSERT_TRUE(shown("uploadShareButton"));
    EXPECT_TRUE(shown("closeButton"));
    EXPECT_TRUE(service->calls().empty()) << "nothing starts by itself";

    // The upload's bar has a name for a screen reader, though none shows beside it.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(at("uploadProgress"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), BrivelL10n::tr(QStringLiteral("cloud.status.uploading")));

    click(at("uploadShareButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return at("linkRows")->isVisible(); }, 5000));
    settle();
    const QString link = QStringLiteral("https://cloud.example/share/") + QString(48, 'a');
    EXPECT_EQ(read<QString>(at("shareLink"), "text"), link);
    EXPECT_EQ(read<QString>(at("statusLine"), "text"), QStringLiteral("Video uploaded. Anyone with the link can watch."));
    click(at("copyLinkButton"));
    settle();
    EXPECT_EQ(read<QString>(at("copyLinkButton"), "text"), BrivelL10n::tr(QStringLiteral("export.linkCopied")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);

    click(at("closeButton"));
    settle(300);
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_TRUE(QFile::exists(file));
}

// A stall as the user sees it, in both languages: the bar and the bytes stay where the last
// progress left them, and the sheet stops promising a time as soon as nothing comes (the pace is
// looked at again every second, not only when bytes arrive). Screenshots are left in the build
// folder as upload-stalled-<language>.png.
TEST_F(UploadScreensTest, AStalledUploadShowsItsBytesAndNoTimeLeft) {
    for (const char* language : {"english", "russian"}) {
        SCOPED_TRACE(language);
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
        BrivelL10n::languageSettingChanged();
        auto putter = std::make_shared<SteppedUpload>();
        // The upload ends with the case, whichever way it ends (the client waits for it as it goes).
        const std::unique_ptr<SteppedUpload, void (*)(SteppedUpload*)> ending(putter.get(), [](SteppedUpload* p) { p->end(); });
        std::atomic<double> now = 100;
        BrivelCloudSheetModel::setDefaultClientFactory([&] {
            return std::make_unique<BrivelCloud>(BrivelCloud::Dependencies{
                QUrl("https://cloud.example"), QStringLiteral(".storage.example"), service, putter, store, [](const QString&) {},
                [&now] { return now.load(); }});
        });
        QTemporaryDir dir;
        QObject* dialog = nullptr;
        BrivelCloudSheetModel* model = openSheet(dir, &dialog);
        ASSERT_TRUE(model);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown("uploadShareButton"); }, 5000));
        settle(300);  // the sheet's opening transition
        click(at("uploadShareButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return putter->started.load(); }, 10000));
        // 1 MB a second for five seconds and a bit: the sheet says how long is left.
        for (int second = 1; second <= 5; ++second) {
            now = now + 1;
            putter->report(second * 1'000'000 + (second == 5 ? 200'000 : 0));
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->cloud()->bytesSent() >= second * 1'000'000; }, 5000));
        }
        const QString left = read<QString>(at("progressDetail"), "text");
        EXPECT_TRUE(left.contains(QStringLiteral(" · "))) << left.toStdString();

        // Nothing more comes: within the pace's next look, no time is promised.
        now = now + 20;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !read<QString>(at("progressDetail"), "text").contains(QStringLiteral(" · ")); }, 5000))
            << read<QString>(at("progressDetail"), "text").toStdString();
        settle(100);
        const QString detail = read<QString>(at("progressDetail"), "text");
        EXPECT_TRUE(detail.startsWith(QStringLiteral("5.2 ")) || detail.startsWith(QStringLiteral("5,2 "))) << detail.toStdString();
        window->grabWindow().save(QStringLiteral(BRIVEL_UPLOAD_SCREENSHOT_DIR "/upload-stalled-%1.png").arg(QLatin1String(language)));

        putter->end();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->busy(); }, 5000));
        QMetaObject::invokeMethod(dialog, "close");
        settle(100);
    }
}

}  // namespace
}  // namespace brivel
