/*
 * Tests the accounts screen model against a real GoogleDriveController whose network, token store
 * and browser sign-in are fakes. The fixture builds the controller with a fake Google that answers
 * token and account lookups, a memory token store and an authorizer the test can hold or make
 * refuse. It then waits until the stored account has been read. The cases cover a failed then
 * successful sign-in, the disconnect confirmation, a slow keyring read and a missing client ID.
 */
#include "DriveTestDependencies.h"
#include "BrivelApp/Upload/AccountsScreenModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "CloudUpload/tests/CloudFakes.h"
#include "EventLoopWait.h"

#include <gtest/gtest.h>

#include <atomic>

namespace brivel {
namespace {

// Google's token endpoint and account lookup.
class FakeGoogle final : public HTTPTransport {
public:
    // A token request gets tokens valid for an hour and an about request gets the new account's
    // address. Any other path gets an empty object; every reply has status 200.
    HTTPResult send(const HTTPRequest& request, std::optional<QByteArray>, std::stop_token) override {
        const QString path = request.url.path();
        QJsonObject reply;
        if (path.endsWith(QLatin1String("/token"))) {
            reply = {{"access_token", "A"}, {"refresh_token", "R"}, {"expires_in", 3600}};
        } else if (path.endsWith(QLatin1String("/about"))) {
            reply = {{"user", QJsonObject{{"emailAddress", "new@example.com"}}}};
        }
        return HTTPReply{200, QJsonDocument(reply).toJson(), {}};
    }
};

class Accounts : public ::testing::Test {
protected:
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    std::optional<QString> clientID = QStringLiteral("client");
    std::atomic<bool> refuse{false};
    // The authorizer reads these flags from the controller's worker, which is why they are atomic.
    std::atomic<bool> holdBrowser{false};

    std::unique_ptr<GoogleDriveController> makeController() {
        GoogleDriveController::Dependencies deps = quietDriveDependencies();
        deps.clientIDProvider = [this] { return clientID; };
        deps.transport = std::make_shared<FakeGoogle>();
        deps.tokens = tokens;
        deps.authorizer = [this](const QString&, const QString&, const QString&, const QString&, const std::function<void(QUrl)>&,
                                 std::stop_token stop) {
            while (holdBrowser && !stop.stop_requested()) QThread::msleep(5);
            if (refuse) throw GoogleDriveError{GoogleDriveError::Kind::authorizationFailed, {}};
            return GoogleDriveController::Authorization{"CODE", "http://127.0.0.1:9"};
        };
        auto controller = std::make_unique<GoogleDriveController>(std::move(deps));
        // The controller reads the stored account on its worker first and ignores connectAccount
        // until then, so every test waits for this.
        EXPECT_TRUE(waitFor([&] { return controller->isReady(); }));
        return controller;
    }
};

TEST_F(Accounts, SignInFailsThenSucceedsAndTheErrorStaysUntilTheNextTry) {
    auto controller = makeController();
    AccountsScreenModel page;
    page.setDriveController(controller.get());
    EXPECT_EQ(page.driveRow(), QStringLiteral("disconnected"));

    refuse = true;
    page.connectDrive();
    ASSERT_TRUE(waitFor([&] { return !page.connectError().isEmpty(); }));
    EXPECT_EQ(page.driveRow(), QStringLiteral("disconnected"));

    refuse = false;
    holdBrowser = true;
    page.connectDrive();
    // This is read right after connectDrive, before any worker result is posted, so the row must
    // switch to connecting at once.
    EXPECT_EQ(page.driveRow(), QStringLiteral("connecting"));
    EXPECT_TRUE(page.connectError().isEmpty()) << "a new attempt clears the old error at once";
    holdBrowser = false;
    ASSERT_TRUE(waitFor([&] { return page.driveRow() == QLatin1String("connected"); }));
    EXPECT_TRUE(page.connectedAsText().contains(QStringLiteral("new@example.com")));
    EXPECT_TRUE(page.connectError().isEmpty());
}

TEST_F(Accounts, DisconnectAsksFirstAndARestartShowsTheStoredAccount) {
    // Stored tokens make the controller start connected as that account, with no sign-in.
    tokens->stored = StoredTokens{"A", "R", QDateTime::currentDateTimeUtc(), "kept@example.com"};
    auto controller = makeController();
    AccountsScreenModel page;
    page.setDriveController(controller.get());
    EXPECT_EQ(page.driveRow(), QStringLiteral("connected"));
    EXPECT_TRUE(page.connectedAsText().contains(QStringLiteral("kept@example.com")));

    page.requestDisconnect();
    EXPECT_TRUE(page.showDisconnectConfirm());
    page.cancelDisconnect();
    EXPECT_FALSE(page.showDisconnectConfirm());
    EXPECT_EQ(page.driveRow(), QStringLiteral("connected"));

    page.requestDisconnect();
    page.confirmDisconnect();
    EXPECT_FALSE(page.showDisconnectConfirm());
    EXPECT_EQ(page.driveRow(), QStringLiteral("disconnected"));
    // The tokens are deleted on the worker, so the test polls the store even though the row
    // already says disconnected.
    ASSERT_TRUE(waitFor([&] { return !tokens->load(); }));
    page.requestDisconnect();
    EXPECT_FALSE(page.showDisconnectConfirm()) << "nothing to disconnect";
}

// A keyring that answers only when the test lets it.
class SlowTokenStore final : public TokenStoring {
public:
    std::atomic<bool> open{false};
    StoredTokens stored{"A", "R", QDateTime::currentDateTimeUtc(), "kept@example.com"};
    std::optional<QString> save(const StoredTokens&) override { return std::nullopt; }
    std::optional<StoredTokens> load() override {
        while (!open) QThread::msleep(5);
        return stored;
    }
    void remove() override {}
};

TEST_F(Accounts, WhileTheKeyringIsReadTheCardSaysSoAndOffersNoSignIn) {
    auto keyring = std::make_shared<SlowTokenStore>();
    std::atomic<int> authorizations{0};
    GoogleDriveController::Dependencies deps = quietDriveDependencies();
    deps.clientIDProvider = [] { return std::optional<QString>(QStringLiteral("client")); };
    deps.transport = std::make_shared<FakeGoogle>();
    deps.tokens = keyring;
    deps.authorizer = [&](const QString&, const QString&, const QString&, const QString&, const std::function<void(QUrl)>&,
                          std::stop_token) {
        ++authorizations;
        return GoogleDriveController::Authorization{"CODE", "http://127.0.0.1:9"};
    };
    GoogleDriveController controller(std::move(deps));
    // However the test ends, the keyring answers, so that the controller can end its read.
    struct Opener {
        SlowTokenStore& keyring;
        ~Opener() { keyring.open = true; }
    } opener{*keyring};
    AccountsScreenModel page;
    page.setDriveController(&controller);
    EXPECT_EQ(page.driveRow(), QStringLiteral("reading"));
    page.connectDrive();
    // connectDrive does nothing while the account is being read, and the zero authorizations count
    // checks this at the end.
    EXPECT_EQ(page.driveRow(), QStringLiteral("reading"));

    keyring->open = true;
    ASSERT_TRUE(waitFor([&] { return page.driveRow() != QLatin1String("reading"); }));
    EXPECT_EQ(page.driveRow(), QStringLiteral("connected"));
    EXPECT_EQ(controller.email(), QStringLiteral("kept@example.com"));
    EXPECT_EQ(authorizations, 0) << "no browser sign-in stood in for the stored account";
}

TEST_F(Accounts, WithoutAClientIDThereIsNothingToConnectAndAnOldErrorStillShows) {
    auto controller = makeController();
    AccountsScreenModel page;
    page.setDriveController(controller.get());
    refuse = true;
    page.connectDrive();
    ASSERT_TRUE(waitFor([&] { return !page.connectError().isEmpty(); }));
    // Once the provider returns none, a sign-in stops at missingClientID while the earlier connect
    // error stays.
    clientID.reset();
    page.connectDrive();
    EXPECT_EQ(page.driveRow(), QStringLiteral("missingClientID"));
    EXPECT_FALSE(page.connectError().isEmpty());

    // A model with no controller set reports missingClientID.
    AccountsScreenModel without;
    EXPECT_EQ(without.driveRow(), QStringLiteral("missingClientID"));
}

}  // namespace
}  // namespace brivel
