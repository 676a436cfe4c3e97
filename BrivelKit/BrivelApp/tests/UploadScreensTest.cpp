// The accounts page and the cloud sheet as the user meets them, over a scripted cloud service and
// an in-memory Drive account.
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
                QUrl("https://cloud.example"), QStringLiteral(".storage.example"), service, service, store, {}});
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
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(window.get(), *c);
    }

    std::shared_ptr<FakeCloud> service = std::make_shared<FakeCloud>();
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
};

TEST_F(UploadScreensTest, AccountsPageSignsInToTheCloudAndDisconnectsDriveAfterAsking) {
    auto tokens = std::make_shared<MemoryTokenStore>();
    tokens->stored = StoredTokens{"A", "R", QDateTime::currentDateTimeUtc(), "me@example.com"};
    GoogleDriveController::Dependencies deps;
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
    store->value = QStringLiteral("brivel_session=S");
    QTemporaryDir dir;
    const QString file = dir.filePath("Brivel-20260101-1200.mp4");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(1000, 'v'));
    out.close();

    QQuickItem* host = load(QStringLiteral("Item { property alias dialog: d\n CloudUploadDialog { id: d; file: \"%1\" } }").arg(file),
                            QSize(700, 700));
    ASSERT_TRUE(host);
    auto* dialog = host->property("dialog").value<QObject*>();
    QMetaObject::invokeMethod(dialog, "open");
    auto* model = dialog->property("model").value<BrivelCloudSheetModel*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->signedIn(); }, 5000));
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

}  // namespace
}  // namespace brivel
