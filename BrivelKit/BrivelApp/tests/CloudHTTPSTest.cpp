// The cloud client and the Drive upload over the real transport and real TLS: a service on
// 127.0.0.1 whose certificate comes from an authority made in the test, trusted by this
// transport only, and which stalls, resets and fails requests when told to.
#include "DriveTestDependencies.h"
#include "LocalCloudServer.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "CloudUpload/BrivelCloud.h"
#include "BrivelApp/Upload/BrivelCloudSheetModel.h"
#include "BrivelApp/Upload/GoogleDriveController.h"
#include "CloudUpload/HTTPTransportLive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "CloudUpload/tests/CloudFakes.h"
#include "EventLoopWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace brivel {
namespace {

// Holds the local TLS service, an in-memory session store, and every log line so the tests can
// check that no secret is logged.
class CloudOverTLS : public ::testing::Test {
protected:
    test::LocalCloudServer server;
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
    std::vector<QString> logLines;

    // Builds a cloud over a live transport that trusts only the given certificates, with an
    // optional request timeout; the same transport fills two dependency slots.
    std::unique_ptr<BrivelCloud> make(QList<QSslCertificate> trusted,
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        auto transport = std::make_shared<HTTPTransportLive>(HTTPTransportLive::Options{std::move(trusted), timeout});
        // The storage address is https://127.0.0.1:<port>/bucket/…, whose host ends with ".0.0.1".
        auto cloud = std::make_unique<BrivelCloud>(BrivelCloud::Dependencies{
            QUrl(server.origin()), QStringLiteral(".0.0.1"), transport, transport, store,
            [this](const QString& line) { logLines.push_back(line); }, &BrivelCloud::steadySeconds});
        // EXPECT, not ASSERT, because gtest's ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(waitFor([&] { return cloud->isReady(); }));
        return cloud;
    }
};

TEST_F(CloudOverTLS, SignsInUploadsFinalizesAndSharesThroughTheRealTransport) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Brivel-talk.mp4"));
    // 20,000,000 bytes of seeded random data, the same on every run; the length divides by 4, so
    // fillRange's quint32 words cover every byte.
    QByteArray content(20'000'000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();

    auto cloud = make({server.authority()});
    // Spaces around the address do not stop the sign-in from succeeding.
    cloud->signIn(QStringLiteral("  me@example.com "), QString::fromLatin1(test::LocalCloudServer::password));
    ASSERT_TRUE(waitFor([&] { return !cloud->isBusy(); }, 20'000));
    ASSERT_TRUE(cloud->isSignedIn()) << cloud->status().toStdString();
    // The store keeps the session as a cookie, "brivel_session=" plus the server's session.
    EXPECT_EQ(store->value, QStringLiteral("brivel_session=") + test::LocalCloudServer::session);

    double lastFraction = 0;
    // Keeps the highest progress seen on each change; the upload must end at exactly 1.0.
    QObject::connect(cloud.get(), &BrivelCloud::changed, [&] { lastFraction = std::max(lastFraction, cloud->progress()); });
    cloud->uploadAndShare(path);
    ASSERT_TRUE(waitFor([&] { return !cloud->isBusy(); }, 60'000));
    EXPECT_EQ(cloud->link(), server.origin() + QStringLiteral("/share/") + test::LocalCloudServer::shareToken())
        << cloud->status().toStdString();
    // The byte count and SHA-256 show the whole file arrived unaltered.
    EXPECT_EQ(server.uploadedBytes(), content.size());
    EXPECT_EQ(server.uploadedSha256(), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    EXPECT_DOUBLE_EQ(lastFraction, 1.0);

    std::vector<QByteArray> road;
    // Query strings are cut off so the request sequence can be compared path by path, in order.
    for (const auto& request : server.requests()) road.push_back(request.method + ' ' + request.path.split('?').front());
    const std::vector<QByteArray> expected{"POST /api/auth/login", "POST /api/cloud/videos", "PUT /bucket/v1",
                                           "POST /api/cloud/videos/v1", "PATCH /api/cloud/videos/v1", "GET /api/cloud/videos"};
    EXPECT_EQ(road, expected);
    for (const auto& request : server.requests()) {
        // The session goes to the service once signed in, never to the storage address.
        const bool carriesSession = !request.path.startsWith("/bucket/") && request.path != "/api/auth/login";
        EXPECT_EQ(!request.cookie.isEmpty(), carriesSession) << request.path.toStdString();
    }
    for (const QString& line : logLines) {
        // The session, the password and any X-Signature header must not appear in a log line.
        EXPECT_FALSE(line.contains(test::LocalCloudServer::session) || line.contains(test::LocalCloudServer::password) ||
                     line.contains(QStringLiteral("X-Signature")))
            << line.toStdString();
    }
}

// Fills content with random bytes from seed 11 and writes them to name inside dir; the QFile
// closes when it goes out of scope, and EXPECT is used because the function returns a value.
QString writeRandomFile(const QTemporaryDir& dir, const QString& name, qsizetype size, QByteArray* content) {
    const QString path = dir.filePath(name);
    content->resize(size);
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32*>(content->data()), size / 4);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*content);
    return path;
}

// Bytes the server side may hold unread: its kernel buffer and its TLS socket's buffers.
constexpr qint64 serverBuffers = 512 * 1024;

TEST_F(CloudOverTLS, AStalledUploadTimesOutOffersRetryAndItsProgressNeverRunsAhead) {
    QTemporaryDir dir;
    QByteArray content;
    // A 6,000,000-byte file, with a session already in the store so no sign-in is needed.
    const QString path = writeRandomFile(dir, QStringLiteral("Brivel-talk.mp4"), 6'000'000, &content);
    store->value = QStringLiteral("brivel_session=") + test::LocalCloudServer::session;
    // The storage path stalls once; the script holds one fault, so the retry below goes through.
    server.script("/bucket/", {test::LocalCloudServer::Fault::stall});

    // The sheet builds its cloud through this factory with a 2-second timeout.
    BrivelCloudSheetModel sheet([&] { return make({server.authority()}, std::chrono::milliseconds(2000)); });
    ASSERT_TRUE(waitFor([&] { return sheet.cloud()->isReady(); }));
    sheet.setFile(path);
    ASSERT_TRUE(sheet.showsUploadOffer());
    // mostAhead is how far bytesSent got past what the server had actually read; it starts at the
    // lowest value so the first sample always counts.
    qint64 mostAhead = std::numeric_limits<qint64>::min();
    double mostShown = 0;
    QObject::connect(sheet.cloud(), &BrivelCloud::changed, [&] {
        mostAhead = std::max(mostAhead, sheet.cloud()->bytesSent() - server.uploadBytesRead());
        mostShown = std::max(mostShown, sheet.progress());
    });
    sheet.beginUpload();
    // Waiting for busy first keeps the wait for the end from passing before the upload starts.
    ASSERT_TRUE(waitFor([&] { return sheet.busy(); }));
    ASSERT_TRUE(waitFor([&] { return !sheet.busy(); }, 30'000));

    // Nobody pressed Cancel: the sheet says the service stopped answering and offers the upload again.
    EXPECT_EQ(sheet.statusLine(), QStringLiteral("The upload timed out: Brivel Cloud stopped answering. Please retry."));
    EXPECT_TRUE(sheet.showsUploadOffer());
    EXPECT_TRUE(sheet.link().isEmpty());
    // The server read half of the file and stopped; the bar showed no more than it had taken.
    EXPECT_LE(server.uploadBytesRead(), content.size() / 2 + serverBuffers);
    EXPECT_LE(mostAhead, serverBuffers);
    EXPECT_LT(mostShown, 0.75);

    sheet.beginUpload();
    ASSERT_TRUE(waitFor([&] { return sheet.busy(); }));
    ASSERT_TRUE(waitFor([&] { return !sheet.busy(); }, 30'000));
    EXPECT_EQ(sheet.link(), server.origin() + QStringLiteral("/share/") + test::LocalCloudServer::shareToken())
        << sheet.statusLine().toStdString();
    EXPECT_EQ(server.uploadedSha256(), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    EXPECT_DOUBLE_EQ(sheet.progress(), 1.0);
    for (const QString& line : logLines) {
        EXPECT_FALSE(line.contains(test::LocalCloudServer::session) || line.contains(test::LocalCloudServer::password) ||
                     line.contains(QStringLiteral("X-Signature")))
            << line.toStdString();
    }
}

// A login stalled past the 1.5-second timeout must be reported as a time-out, not as a cancel.
TEST_F(CloudOverTLS, AStalledSignInTimesOutInsteadOfSayingItWasCancelled) {
    server.script("/api/auth/login", {test::LocalCloudServer::Fault::stall});
    auto cloud = make({server.authority()}, std::chrono::milliseconds(1500));
    cloud->signIn(QString::fromLatin1(test::LocalCloudServer::email), QString::fromLatin1(test::LocalCloudServer::password));
    ASSERT_TRUE(waitFor([&] { return !cloud->isBusy(); }, 20'000));
    EXPECT_FALSE(cloud->isSignedIn());
    EXPECT_EQ(cloud->status(), QStringLiteral("Sign-in timed out: Brivel Cloud did not answer. Please retry."));

    // The stall was used up, so the same sign-in now succeeds.
    cloud->signIn(QString::fromLatin1(test::LocalCloudServer::email), QString::fromLatin1(test::LocalCloudServer::password));
    ASSERT_TRUE(waitFor([&] { return !cloud->isBusy(); }, 20'000));
    EXPECT_TRUE(cloud->isSignedIn()) << cloud->status().toStdString();
}

// Log lines are appended and read under logMutex.
class DriveOverTLS : public ::testing::Test {
protected:
    test::LocalCloudServer server;
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    std::vector<QString> logLines;
    std::mutex logMutex;

    // Builds a controller with a client id but no secret, a live transport trusting only the local
    // authority with a 2-second timeout, and all three Google service origins pointed at the local
    // server.
    std::unique_ptr<GoogleDriveController> make(GoogleDriveController::Authorizer authorizer = {}) {
        GoogleDriveController::Dependencies deps = quietDriveDependencies();
        deps.clientIDProvider = [] { return std::optional<QString>(QStringLiteral("client.apps")); };
        deps.clientSecretProvider = [] { return std::optional<QString>(); };
        deps.transport = std::make_shared<HTTPTransportLive>(
            HTTPTransportLive::Options{{server.authority()}, std::chrono::milliseconds(2000)});
        deps.tokens = tokens;
        if (authorizer) deps.authorizer = std::move(authorizer);
        // retryDelay returns at once, so retries add no waiting to the test.
        deps.retryDelay = [](int, std::stop_token) {};
        deps.log = [this](const QString& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        };
        deps.services = GoogleServices{server.origin(), server.origin(), server.origin()};
        auto controller = std::make_unique<GoogleDriveController>(std::move(deps));
        EXPECT_TRUE(waitFor([&] { return controller->isReady(); }));
        return controller;
    }

    // Checks that no log line holds the access token, the refresh token or the upload id.
    void expectNoSecretsLogged() {
        std::lock_guard lock(logMutex);
        for (const QString& line : logLines) {
            for (const char* secret : {test::LocalCloudServer::accessToken, test::LocalCloudServer::refreshToken,
                                       test::LocalCloudServer::uploadID}) {
                EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
            }
        }
    }
};

TEST_F(DriveOverTLS, AChunkThatStallsIsResetOrFailsIsSentAgainAndTheUploadCompletes) {
    QTemporaryDir dir;
    QByteArray content;
    const QString path = writeRandomFile(dir, QStringLiteral("talk.mp4"), 20'000'000, &content);
    // The stored access token is valid for another hour, so no refresh is needed at the start.
    tokens->stored = StoredTokens{test::LocalCloudServer::accessToken, test::LocalCloudServer::refreshToken,
                                  QDateTime::currentDateTimeUtc().addSecs(3600), test::LocalCloudServer::email};
    using Fault = test::LocalCloudServer::Fault;
    // Three upload requests fail in order, by stalling, resetting and answering 500; each must be
    // sent again.
    server.script("/upload/session/", {Fault::stall, Fault::reset, Fault::error500});
    auto controller = make();

    std::vector<qint64> shown;
    qint64 mostAhead = std::numeric_limits<qint64>::min();
    QObject::connect(controller.get(), &GoogleDriveController::uploadChanged, [&] {
        shown.push_back(controller->uploadBytesSent());
        // mostAhead compares the progress shown with the bytes Drive has actually received.
        mostAhead = std::max(mostAhead, controller->uploadBytesSent() - server.driveBytes());
    });
    controller->uploadFile(path, QStringLiteral("talk.mp4"));
    ASSERT_TRUE(waitFor([&] {
        const auto state = controller->uploadState();
        return state == GoogleDriveController::UploadState::done || state == GoogleDriveController::UploadState::failed;
    }, 60'000));
    ASSERT_EQ(controller->uploadState(), GoogleDriveController::UploadState::done) << controller->uploadFailure().toStdString();
    EXPECT_EQ(controller->uploadLink(), QLatin1String(test::LocalCloudServer::webLink));
    EXPECT_EQ(server.driveSha256(), QCryptographicHash::hash(content, QCryptographicHash::Sha256));

    // Progress shows what Drive acknowledged, chunk by chunk, and never goes back.
    EXPECT_LE(mostAhead, 0);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // 8 × 1024 × 1024 = 8,388,608 bytes is one of the values shown, a chunk end Drive
    // acknowledged.
    EXPECT_NE(std::find(shown.begin(), shown.end(), 8 * 1024 * 1024), shown.end());
    EXPECT_EQ(shown.back(), content.size());
    // Every scripted fault was used.
    EXPECT_EQ(server.faultsLeft(), 0u);
    bool timeOutRetried = false;
    {
        std::lock_guard lock(logMutex);
        // The stall must have been logged as a time-out that "will retry".
        for (const QString& line : logLines) timeOutRetried |= line.contains(QStringLiteral("will retry"));
    }
    EXPECT_TRUE(timeOutRetried);
    expectNoSecretsLogged();
}

// Drive refuses an access token that has not expired yet (revoked, or its clock runs ahead of
// ours): the upload refreshes it once, asks for the session again and completes; the next upload
// starts from the refreshed token.
TEST_F(DriveOverTLS, AnAccessTokenRefusedBeforeItExpiresIsRefreshedOnceAndTheUploadCompletes) {
    QTemporaryDir dir;
    QByteArray content;
    const QString path = writeRandomFile(dir, QStringLiteral("talk.mp4"), 3'000'000, &content);
    // The refused token is valid for another hour, so only Drive's refusal can start the refresh.
    tokens->stored = StoredTokens{QStringLiteral("ya29.revoked"), test::LocalCloudServer::refreshToken,
                                  QDateTime::currentDateTimeUtc().addSecs(3600), test::LocalCloudServer::email};
    auto controller = make();
    const auto finished = [&] {
        const auto state = controller->uploadState();
        return state == GoogleDriveController::UploadState::done || state == GoogleDriveController::UploadState::failed;
    };
    // Counts the requests that ask for an upload session (paths under /upload/drive/v3/files) and
    // the refreshes (/token).
    const auto sessionsAndRefreshes = [&] {
        std::pair<int, int> counted{0, 0};
        for (const auto& request : server.requests()) {
            counted.first += request.path.startsWith("/upload/drive/v3/files");
            counted.second += request.path == "/token";
        }
        return counted;
    };

    controller->uploadFile(path, QStringLiteral("talk.mp4"));
    ASSERT_TRUE(waitFor(finished, 30'000));
    ASSERT_EQ(controller->uploadState(), GoogleDriveController::UploadState::done) << controller->uploadFailure().toStdString();
    EXPECT_EQ(controller->uploadLink(), QLatin1String(test::LocalCloudServer::webLink));
    EXPECT_EQ(server.driveSha256(), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    // Two session requests, around a single refresh.
    EXPECT_EQ(sessionsAndRefreshes(), std::make_pair(2, 1));
    ASSERT_TRUE(tokens->stored);
    // The refreshed access token replaced the refused one in the store.
    EXPECT_EQ(tokens->stored->access, QLatin1String(test::LocalCloudServer::accessToken));

    controller->resetUpload();
    controller->uploadFile(path, QStringLiteral("talk.mp4"));
    ASSERT_TRUE(waitFor(finished, 30'000));
    EXPECT_EQ(controller->uploadState(), GoogleDriveController::UploadState::done) << controller->uploadFailure().toStdString();
    // The second upload asks for one more session and makes no further refresh.
    EXPECT_EQ(sessionsAndRefreshes(), std::make_pair(3, 1));
    expectNoSecretsLogged();
}

TEST_F(DriveOverTLS, AStalledTokenExchangeIsATimeOutNotAnExpiredSignIn) {
    // The code exchange at /token stalls once, and the authorizer returns a fixed code and
    // redirect address.
    server.script("/token", {test::LocalCloudServer::Fault::stall});
    auto controller = make([](const QString&, const QString&, const QString&, const QString&, const std::function<void(QUrl)>&,
                              std::stop_token) { return GoogleDriveController::Authorization{"CODE", "http://127.0.0.1:1"}; });
    controller->connectAccount();
    ASSERT_TRUE(waitFor([&] { return controller->connectionState() != GoogleDriveController::ConnectionState::connecting; },
                        20'000));
    // The stalled exchange ends disconnected with the time-out text, and no tokens are stored.
    EXPECT_EQ(controller->connectionState(), GoogleDriveController::ConnectionState::disconnected);
    EXPECT_EQ(controller->connectError(), BrivelL10n::tr(QStringLiteral("drive.timedOut")));
    EXPECT_FALSE(tokens->stored);

    // The stall was used up, so connecting again succeeds and shows the server's email.
    controller->connectAccount();
    ASSERT_TRUE(waitFor([&] { return controller->connectionState() != GoogleDriveController::ConnectionState::connecting; },
                        20'000));
    EXPECT_EQ(controller->connectionState(), GoogleDriveController::ConnectionState::connected);
    EXPECT_EQ(controller->email(), QLatin1String(test::LocalCloudServer::email));
    expectNoSecretsLogged();
}

TEST_F(CloudOverTLS, AServerOutsideTheTrustedAuthoritiesIsRefused) {
    // An empty list trusts no authority, so the local certificate is refused.
    auto cloud = make({});
    cloud->signIn(QString::fromLatin1(test::LocalCloudServer::email), QString::fromLatin1(test::LocalCloudServer::password));
    ASSERT_TRUE(waitFor([&] { return !cloud->isBusy(); }, 20'000));
    EXPECT_FALSE(cloud->isSignedIn());
    EXPECT_FALSE(cloud->status().isEmpty());
    EXPECT_TRUE(server.requests().empty()) << "nothing is sent before the certificate is checked";
    // No session was stored.
    EXPECT_FALSE(store->value);
}

}  // namespace
}  // namespace brivel
