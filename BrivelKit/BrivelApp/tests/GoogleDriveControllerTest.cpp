/*
 * Tests for GoogleDriveController, run against a FakeTransport that answers each request from a
 * scripted handler and records what was sent, with the fixture supplying the token store, clock,
 * retry delay, authorizer, random source and log. Each test builds a controller through make,
 * which waits for isReady, then calls connectAccount or uploadFile and polls with waitFor until
 * the connection or upload state settles. DriveServer plays the Drive endpoints in order: session
 * creation, chunked PUTs acknowledged with 308, completion with a file id, the permission grant
 * and the link lookup. Its hook replaces chunk replies to inject faults. Assertions compare
 * states, stored tokens, the Content-Range sequence, recorded retry delays and the failure text in
 * each language.
 */
#include "DriveTestDependencies.h"
#include "BrivelApp/Upload/GoogleDriveController.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "CloudUpload/OAuthFlow.h"

#include <QThread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "CloudUpload/tests/CloudFakes.h"
#include "EngineTextLeak.h"
#include "EventLoopWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>

namespace brivel {
namespace {

using State = GoogleDriveController::ConnectionState;
using Upload = GoogleDriveController::UploadState;

// Answers each request with the first matching scripted reply; records what was sent.
class FakeTransport final : public HTTPTransport {
public:
    using Handler = std::function<HTTPResult(const HTTPRequest&, const QByteArray& body)>;
    // Pairs each request with the body the handler saw, so tests can check headers and payloads
    // after the upload ends.
    struct Sent {
        HTTPRequest request;
        QByteArray body;
    };

    explicit FakeTransport(Handler handler) : handler(std::move(handler)) {}
    // A stop request returns a cancelled error before anything is recorded, so requests() lists
    // only calls that reached the handler; an explicit body argument wins over request.body, and
    // with neither the payload is empty.
    HTTPResult send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop) override {
        if (stop.stop_requested()) return HTTPTransportError{HTTPTransportError::Kind::cancelled, {}};
        const QByteArray payload = body ? *body : request.body.value_or(QByteArray());
        {
            // send and requests may run on different threads, so every access to sent goes through
            // the mutex.
            std::lock_guard lock(mutex);
            sent.push_back({request, payload});
        }
        return handler(request, payload);
    }
    // Returns a copy taken under the lock, so callers can iterate without holding it.
    std::vector<Sent> requests() {
        std::lock_guard lock(mutex);
        return sent;
    }

private:
    Handler handler;
    std::mutex mutex;
    std::vector<Sent> sent;
};

HTTPReply json(int status, const QJsonObject& object, HTTPHeaders headers = {}) {
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), std::move(headers)};
}

// Fixed start of the fake clock; every expected expiry is derived from it, e.g. t0.addSecs(3600).
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

class DriveFixture : public ::testing::Test {
protected:
    // Shared with the controller, so tests seed stored tokens before make and read what was saved
    // afterwards.
    std::shared_ptr<MemoryTokenStore> store = std::make_shared<MemoryTokenStore>();
    std::shared_ptr<FakeTransport> transport;
    // Read by the clientIDProvider lambda on each call, so changing it after make still reaches
    // the controller.
    std::optional<QString> clientIDValue = QStringLiteral("client-1");
    // Retry numbers passed to retryDelay, in order; the fake delay returns at once, so retries
    // never sleep.
    std::vector<int> delays;
    std::vector<QString> logLines;
    std::mutex logMutex;
    // Read by deps.now on each call; a handler that moves it mid-flow changes the time the
    // controller computes from.
    QDateTime clock = t0;
    // Must be replaced before make to take effect, since make copies it into the dependencies.
    PKCE::SecureRandom random = &PKCE::kernelRandom;

    std::unique_ptr<GoogleDriveController> make(FakeTransport::Handler handler,
                                                GoogleDriveController::Authorizer authorizer = {}) {
        transport = std::make_shared<FakeTransport>(std::move(handler));
        GoogleDriveController::Dependencies deps = quietDriveDependencies();
        deps.clientIDProvider = [this] { return clientIDValue; };
        deps.clientSecretProvider = [] { return std::optional<QString>(); };
        deps.transport = transport;
        deps.tokens = store;
        deps.authorizer = authorizer ? std::move(authorizer)
                                     : [](const QString&, const QString&, const QString&, const QString&, const std::function<void(QUrl)>&,
                                          std::stop_token) { return GoogleDriveController::Authorization{"CODE", "http://127.0.0.1:1"}; };
        deps.retryDelay = [this](int retry, std::stop_token) { delays.push_back(retry); };
        deps.now = [this] { return clock; };
        deps.secureRandom = random;
        deps.log = [this](const QString& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        };
        auto controller = std::make_unique<GoogleDriveController>(std::move(deps));
        EXPECT_TRUE(waitFor([&] { return controller->isReady(); }));
        return controller;
    }

    // done and failed are the only upload end states the tests wait for.
    static bool finished(const GoogleDriveController& c) {
        return c.uploadState() == Upload::done || c.uploadState() == Upload::failed;
    }
};

TEST_F(DriveFixture, StartsFromTheStoredAccountOrTheClientConfiguration) {
    struct Case {
        bool tokens;
        std::optional<QString> clientID;
        State expected;
    };
    // An empty client id counts as missing, like no id at all, while stored tokens give connected
    // even when no client id is configured.
    for (const Case& c : {Case{true, std::nullopt, State::connected}, Case{false, QString(), State::missingClientID},
                          Case{false, std::nullopt, State::missingClientID}, Case{false, "id", State::disconnected}}) {
        store->stored = c.tokens ? std::optional(StoredTokens{"a", "r", t0, "me@example.com"}) : std::nullopt;
        clientIDValue = c.clientID;
        auto controller = make([](const HTTPRequest&, const QByteArray&) { return HTTPReply{}; });
        EXPECT_EQ(controller->connectionState(), c.expected);
        if (c.tokens) {
            EXPECT_EQ(controller->email(), QStringLiteral("me@example.com"));
        }
    }
}

// The provider: token exchange and account lookup.
HTTPResult signInServer(const HTTPRequest& request, const QByteArray& body, const QJsonObject& tokenReply,
                        const QJsonObject& aboutReply) {
    // The token exchange must carry the code and redirect from the default authorizer.
    if (request.url.path() == QLatin1String("/token")) {
        EXPECT_TRUE(body.contains("code=CODE"));
        EXPECT_TRUE(body.contains("redirect_uri=http://127.0.0.1:1"));
        return json(200, tokenReply);
    }
    if (request.url.path() == QLatin1String("/drive/v3/about")) {
        // The account lookup must use the access token just issued by the exchange.
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer A1"));
        return json(200, aboutReply);
    }
    return HTTPReply{404, {}, {}};
}

TEST_F(DriveFixture, SignInStoresTheTokensWithTheExpiryCountedFromTheAccountLookup) {
    auto controller = make([this](const HTTPRequest& request, const QByteArray& body) {
        // Moving the clock 7 seconds during the lookup makes the expected expiry t0+7+3600, which
        // shows expiry is counted from the time after the lookup, not from when sign-in started.
        if (request.url.path() == QLatin1String("/drive/v3/about")) clock = t0.addSecs(7);
        return signInServer(request, body, {{"access_token", "A1"}, {"refresh_token", "R1"}, {"expires_in", 3600}},
                            {{"user", QJsonObject{{"emailAddress", "new@example.com"}}}});
    });
    controller->connectAccount();
    EXPECT_EQ(controller->connectionState(), State::connecting);
    ASSERT_TRUE(waitFor([&] { return controller->connectionState() == State::connected; }));
    EXPECT_EQ(controller->email(), QStringLiteral("new@example.com"));
    EXPECT_TRUE(controller->connectError().isEmpty());
    ASSERT_TRUE(store->stored);
    EXPECT_EQ(*store->stored, (StoredTokens{"A1", "R1", t0.addSecs(7 + 3600), "new@example.com"}));
}

TEST_F(DriveFixture, AFailedSignInReturnsToTheEarlierAccountAndKeepsItsTokens) {
    const StoredTokens old{"old", "oldR", t0, "old@example.com"};
    struct Case {
        const char* name;
        QJsonObject tokenReply;
        QJsonObject aboutReply;
        bool refuseSave;
        const char* key;
    };
    const QJsonObject goodTokens{{"access_token", "A1"}, {"refresh_token", "R1"}, {"expires_in", 3600}};
    const QJsonObject goodAbout{{"user", QJsonObject{{"emailAddress", "new@example.com"}}}};
    const Case cases[] = {
        {"no refresh token", {{"access_token", "A1"}, {"expires_in", 3600}}, goodAbout, false, "drive.tokenExchangeFailed"},
        {"no address", goodTokens, {{"user", QJsonObject{}}}, false, "drive.emailFailed"},
        {"store refuses", goodTokens, goodAbout, true, "drive.keychainSaveFailed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->stored = old;
        // A refusing store makes the save fail after a successful exchange and lookup, which must
        // end with drive.keychainSaveFailed.
        store->refuseSaves = c.refuseSave;
        auto controller = make([&](const HTTPRequest& request, const QByteArray& body) {
            return signInServer(request, body, c.tokenReply, c.aboutReply);
        });
        ASSERT_EQ(controller->connectionState(), State::connected);
        controller->connectAccount();
        // Waits only for the attempt to end; the state must then be connected again with the
        // earlier account and unchanged tokens.
        ASSERT_TRUE(waitFor([&] { return controller->connectionState() != State::connecting; }));
        EXPECT_EQ(controller->connectionState(), State::connected);
        EXPECT_EQ(controller->email(), QStringLiteral("old@example.com"));
        EXPECT_EQ(controller->connectError(), BrivelL10n::tr(QString::fromLatin1(c.key)));
        EXPECT_EQ(store->stored, old);
    }
}

TEST_F(DriveFixture, SignInStopsWhenTheSecureRandomSourceFails) {
    // A random source that always fails; sign-in must stop before the authorizer runs and before
    // any request is sent.
    random = [](std::span<std::byte>) { return false; };
    int authorizations = 0;
    auto controller = make([](const HTTPRequest&, const QByteArray&) { return HTTPReply{500, {}, {}}; },
                           [&](const QString&, const QString&, const QString&, const QString&, const std::function<void(QUrl)>&,
                               std::stop_token) {
                               ++authorizations;
                               return GoogleDriveController::Authorization{"CODE", "http://127.0.0.1:1"};
                           });
    controller->connectAccount();
    ASSERT_TRUE(waitFor([&] { return controller->connectionState() != State::connecting; }));
    EXPECT_EQ(controller->connectionState(), State::disconnected);
    EXPECT_EQ(controller->connectError(), BrivelL10n::tr(QStringLiteral("drive.connectFailed")));
    EXPECT_EQ(authorizations, 0) << "no consent page opens without a secret verifier and state";
    EXPECT_TRUE(transport->requests().empty());
}

TEST_F(DriveFixture, SignInWithoutAClientIdOnlyReportsTheMissingConfiguration) {
    store->stored = StoredTokens{"a", "r", t0, "me@example.com"};
    auto controller = make([](const HTTPRequest&, const QByteArray&) { return HTTPReply{500, {}, {}}; });
    // Cleared after make, so the controller sees the empty id only at connectAccount; the state
    // changes at once, with no wait, and the stored tokens stay.
    clientIDValue = QString();
    controller->connectAccount();
    EXPECT_EQ(controller->connectionState(), State::missingClientID);
    EXPECT_TRUE(store->stored);
    EXPECT_TRUE(transport->requests().empty());
}

// A Drive upload server: acknowledges each chunk with 308 up to its end, completes with the
// file id, grants the permission and gives the link. `hook` may override any reply.
struct DriveServer {
    // File size in bytes; the PUT whose last byte is total-1 completes with 201 and the file id.
    qint64 total = 0;
    QString fileID = QStringLiteral("F1");
    // Gets the zero-based index of the PUT; a returned value replaces the normal reply, nullopt
    // falls through to it.
    std::function<std::optional<HTTPResult>(const HTTPRequest&, int chunkCall)> hook;
    int chunkCalls = 0;
    // Content-Range of every PUT in order, including those the hook answers.
    std::vector<QByteArray> ranges;

    HTTPResult operator()(const HTTPRequest& request, const QByteArray& body) {
        if (request.url.path() == QLatin1String("/upload/drive/v3/files")) {
            // The location header gives the session URL that later chunk PUTs are sent to.
            return HTTPReply{200, {}, {{"location", "http://127.0.0.1:9/session?upload_id=1"}}};
        }
        if (request.method == "PUT") {
            const int call = chunkCalls++;
            ranges.push_back(request.header("Content-Range").value_or(QByteArray()));
            if (hook) {
                if (auto reply = hook(request, call)) return *reply;
            }
            // mid(6) skips "bytes ": for "bytes 8388608-16777215/20000000" last is 16777215 and
            // first is 8388608, so the body must hold 8388608 bytes.
            const QByteArray range = *request.header("Content-Range");
            const qint64 last = range.mid(6, range.indexOf('/') - 6).split('-')[1].toLongLong();
            EXPECT_EQ(body.size(), last - range.mid(6).split('-')[0].toLongLong() + 1);
            if (last + 1 == total) return json(201, {{"id", fileID}});
            // Acknowledges every byte up to last, so the next chunk should start at last+1.
            return HTTPReply{308, {}, {{"Range", QStringLiteral("bytes=0-%1").arg(last)}}};
        }
        if (request.url.path().endsWith(QLatin1String("/permissions"))) return json(201, {{"id", "p"}});
        if (request.url.query() == QLatin1String("fields=webViewLink")) {
            return json(200, {{"webViewLink", "https://drive.example/" + fileID}});
        }
        return HTTPReply{404, {}, {}};
    }
};

class DriveUpload : public DriveFixture {
protected:
    QTemporaryDir dir;
    QString file;

    void SetUp() override {
        // Tokens expire an hour after the clock, so uploads start without a refresh.
        store->stored = StoredTokens{"A", "R", t0.addSecs(3600), "me@example.com"};
        file = dir.filePath("take.mp4");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Twenty blocks of 1,000,000 bytes give a 20,000,000-byte file; byte i holds i*7 truncated
        // to char, so the content is not all zeros.
        QByteArray block(1'000'000, '\0');
        for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
        for (int i = 0; i < 20; ++i) out.write(block);
    }
};

TEST_F(DriveUpload, SendsTheFileInChunksAndPublishesTheLink) {
    auto server = std::make_shared<DriveServer>();
    server->total = 20'000'000;
    std::vector<double> fractions;
    auto controller = make([server](const HTTPRequest& r, const QByteArray& b) { return (*server)(r, b); });
    QObject::connect(controller.get(), &GoogleDriveController::uploadChanged, [&] {
        if (controller->uploadState() == Upload::running) fractions.push_back(controller->uploadFraction());
    });
    controller->uploadFile(file, QStringLiteral("take.mp4"));
    ASSERT_TRUE(waitFor([&] { return finished(*controller); }));
    EXPECT_EQ(controller->uploadState(), Upload::done) << controller->uploadFailure().toStdString();
    EXPECT_EQ(controller->uploadLink(), QStringLiteral("https://drive.example/F1"));
    // Chunks of 8,388,608 bytes: two full ones, then the remaining 3,222,784 bytes, 16777216 to
    // 19999999.
    EXPECT_EQ(server->ranges, (std::vector<QByteArray>{"bytes 0-8388607/20000000", "bytes 8388608-16777215/20000000",
                                                       "bytes 16777216-19999999/20000000"}));
    ASSERT_GE(fractions.size(), 2u);
    // 8388608 / 20000000 = 0.4194304, the share acknowledged after the first chunk.
    EXPECT_DOUBLE_EQ(fractions[1], 0.4194304);
    for (const auto& sent : transport->requests()) {
        if (sent.request.method == "PUT") {
            // Chunk PUTs go to the session URL and carry no Authorization header.
            EXPECT_FALSE(sent.request.header("Authorization"));
        }
    }
}

TEST_F(DriveUpload, ResumesFromTheAcknowledgedByteAfterResetsAndServerFaults) {
    auto server = std::make_shared<DriveServer>();
    server->total = 20'000'000;
    // Call 0 is acknowledged to 8388607; call 1 loses the connection (delay 1), call 2 gets 503
    // (delay 2), and call 3 acknowledges only to 9999999. The upload then resumes at 10000000 with
    // a full chunk ending at 18388607, and finishes 18388608-19999999; the partial 308 causes no
    // delay.
    server->hook = [](const HTTPRequest&, int call) -> std::optional<HTTPResult> {
        switch (call) {
        case 1: return HTTPTransportError{HTTPTransportError::Kind::networkConnectionLost, "reset"};
        case 2: return HTTPReply{503, {}, {}};
        case 3: return HTTPReply{308, {}, {{"Range", "bytes=0-9999999"}}};  // part of the chunk arrived
        default: return std::nullopt;
        }
    };
    auto controller = make([server](const HTTPRequest& r, const QByteArray& b) { return (*server)(r, b); });
    controller->uploadFile(file, QStringLiteral("take.mp4"));
    ASSERT_TRUE(waitFor([&] { return finished(*controller); }));
    EXPECT_EQ(controller->uploadState(), Upload::done) << controller->uploadFailure().toStdString();
    EXPECT_EQ(delays, (std::vector<int>{1, 2}));
    EXPECT_EQ(server->ranges,
              (std::vector<QByteArray>{"bytes 0-8388607/20000000", "bytes 8388608-16777215/20000000",
                                       "bytes 8388608-16777215/20000000", "bytes 8388608-16777215/20000000",
                                       "bytes 10000000-18388607/20000000", "bytes 18388608-19999999/20000000"}));
}

// Each way the service keeps failing ends in its own sentence, in either language; the service's
// and the network library's words go to the log and reach no property the sheet can show.
TEST_F(DriveUpload, EndsWithTheRightTextWhenTheServiceKeepsFailing) {
    // Text that may reach the log but no property the interface shows.
    const QString engineText = QString::fromUtf8(test::engineTextMarker);
    struct Case {
        const char* name;
        std::function<std::optional<HTTPResult>(const HTTPRequest&, int)> hook;
        const char* english;
        const char* russian;
        std::vector<int> expectedDelays;
    };
    const char* afterRetries[] = {"The upload to Google Drive kept failing. Check your connection and try again.",
                                  "Загрузка в Google Диск раз за разом срывается. Проверьте подключение и попробуйте ещё раз."};
    const Case cases[] = {
        {"four server faults", [](const HTTPRequest&, int) -> std::optional<HTTPResult> { return HTTPReply{500, {}, {}}; },
         afterRetries[0], afterRetries[1], {1, 2, 3}},
        {"mixed faults", [&](const HTTPRequest&, int call) -> std::optional<HTTPResult> {
             // Odd calls time out and even calls get 502; both kinds are retried the same way.
             if (call % 2) return HTTPTransportError{HTTPTransportError::Kind::timedOut, engineText};
             return HTTPReply{502, {}, {}};
         }, afterRetries[0], afterRetries[1], {1, 2, 3}},
        {"never advances", [](const HTTPRequest&, int) -> std::optional<HTTPResult> {
             // A 308 with no Range never moves the upload on; it ends with the same text but
             // without recorded delays.
             return HTTPReply{308, {}, {}};
         }, afterRetries[0], afterRetries[1], {}},
        {"two refusals of the token", [](const HTTPRequest&, int) -> std::optional<HTTPResult> {
             // Each 401 makes the controller refresh through /token below; a second refusal ends
             // with the expired-session text.
             return HTTPReply{401, {}, {}};
         }, "Your Google Drive session has expired. Disconnect and connect the account again.",
         "Сеанс Google Диска истёк. Отключите аккаунт и подключите его снова.", {}},
        {"rejected", [&](const HTTPRequest&, int) -> std::optional<HTTPResult> {
             // A 403 is not retried, and its message goes only to the log.
             return json(403, {{"error", QJsonObject{{"message", engineText}}}});
         }, "Google Drive refused the upload.", "Google Диск отклонил загрузку.", {}},
        {"no retry for other network errors", [&](const HTTPRequest&, int) -> std::optional<HTTPResult> {
             return HTTPTransportError{HTTPTransportError::Kind::other, engineText};
         }, "The upload to Google Drive failed. Check your connection and try again.",
         "Не удалось загрузить видео в Google Диск. Проверьте подключение и попробуйте ещё раз.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture outlives the loop, so delays from the previous case are cleared.
        delays.clear();
        auto server = std::make_shared<DriveServer>();
        server->total = 20'000'000;
        server->hook = c.hook;
        auto controller = make([server](const HTTPRequest& r, const QByteArray& b) {
            if (r.url.path() == QLatin1String("/token")) {
                // Answers every refresh with A2 and no refresh token.
                return HTTPResult(json(200, {{"access_token", "A2"}, {"expires_in", 3600}}));
            }
            return (*server)(r, b);
        });
        controller->uploadFile(file, QStringLiteral("take.mp4"));
        ASSERT_TRUE(waitFor([&] { return finished(*controller); }));
        EXPECT_EQ(controller->uploadState(), Upload::failed);
        for (const char* language : {"english", "russian"}) {
            test::showInterfaceIn(language);
            EXPECT_EQ(controller->uploadFailure(),
                      QString::fromUtf8(std::string(language) == "english" ? c.english : c.russian));
            EXPECT_EQ(test::propertiesShowingEngineText(*controller), QStringList());
        }
        // Restores the default language so later cases and tests are not affected.
        test::showInterfaceIn();
        EXPECT_EQ(delays, c.expectedDelays);
        // No case may send more than four chunk PUTs.
        EXPECT_LE(server->chunkCalls, 4);
    }
    std::lock_guard lock(logMutex);
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [&](const QString& line) { return line.contains(engineText); }))
        << "the service's refusal is kept in the log";
}

TEST_F(DriveUpload, RefreshesExpiredTokensOnceAndKeepsTheRefreshTokenTheProviderLeftOut) {
    // An expiry equal to the clock counts as expired, so the upload must refresh first.
    store->stored->expiryDate = t0;  // expires exactly now
    auto server = std::make_shared<DriveServer>();
    server->total = 20'000'000;
    // A file id with / and ? checks that the permission path escapes it as a%2Fb%3Fc.
    server->fileID = QStringLiteral("a/b?c");
    auto controller = make([server](const HTTPRequest& r, const QByteArray& b) {
        if (r.url.path() == QLatin1String("/token")) {
            EXPECT_TRUE(b.contains("refresh_token=R"));
            // The reply omits refresh_token, so the stored tokens must keep R with the new expiry
            // t0+60.
            return HTTPResult(json(200, {{"access_token", "A2"}, {"expires_in", 60}}));
        }
        if (r.method == "POST" && r.url.path().startsWith(QLatin1String("/upload"))) {
            // Session creation must already use the refreshed token.
            EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer A2"));
        }
        return (*server)(r, b);
    });
    controller->uploadFile(file, QStringLiteral("take.mp4"));
    ASSERT_TRUE(waitFor([&] { return finished(*controller); }));
    EXPECT_EQ(controller->uploadState(), Upload::done) << controller->uploadFailure().toStdString();
    EXPECT_EQ(*store->stored, (StoredTokens{"A2", "R", t0.addSecs(60), "me@example.com"}));
    bool sawPermission = false;
    for (const auto& sent : transport->requests()) {
        if (sent.request.url.path(QUrl::FullyEncoded).endsWith("/permissions")) {
            EXPECT_EQ(sent.request.url.path(QUrl::FullyEncoded), QStringLiteral("/drive/v3/files/a%2Fb%3Fc/permissions"));
            sawPermission = true;
        }
    }
    EXPECT_TRUE(sawPermission);
}

TEST_F(DriveUpload, AResetOrANewUploadNeverShowsTheEarlierUploadsResult) {
    std::atomic<bool> release{false};
    auto server = std::make_shared<DriveServer>();
    server->total = 20'000'000;
    // Blocks each PUT until release is set, holding the upload in the running state.
    server->hook = [&release](const HTTPRequest&, int) -> std::optional<HTTPResult> {
        while (!release) QThread::msleep(5);
        return std::nullopt;
    };
    auto controller = make([server](const HTTPRequest& r, const QByteArray& b) { return (*server)(r, b); });
    std::vector<Upload> seen;
    controller->uploadFile(file, QStringLiteral("first.mp4"));
    ASSERT_TRUE(waitFor([&] { return controller->uploadState() == Upload::running; }));
    release = true;
    // The in-flight chunk finishes after the reset; its result must not emit uploadChanged.
    controller->resetUpload();
    EXPECT_EQ(controller->uploadState(), Upload::none);
    // Connected only after the reset, so just the signals that follow are recorded.
    QObject::connect(controller.get(), &GoogleDriveController::uploadChanged,
                     [&] { seen.push_back(controller->uploadState()); });
    // Pumps the event loop for up to about 200 ms so any late result has a chance to be delivered.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(seen, (std::vector<Upload>{}));
}

TEST_F(DriveUpload, CancellingBetweenChunksEndsAsCancelled) {
    std::atomic<bool> cancelled{false};
    auto server = std::make_shared<DriveServer>();
    server->total = 20'000'000;
    auto controller = make([server](const HTTPRequest& r, const QByteArray& b) { return (*server)(r, b); });
    QObject::connect(controller.get(), &GoogleDriveController::uploadChanged, [&] {
        // Cancels once, at the first change with a positive fraction, which is after a chunk was
        // acknowledged.
        if (controller->uploadFraction() > 0 && !cancelled) {
            cancelled = true;
            controller->cancelUpload();
        }
    });
    server->hook = [](const HTTPRequest&, int call) -> std::optional<HTTPResult> {
        // Delays every PUT after the first by 100 ms, so the cancel arrives while a chunk is in
        // flight.
        if (call > 0) QThread::msleep(100);  // a slow server: the cancel comes while a part is sent
        return std::nullopt;
    };
    controller->uploadFile(file, QStringLiteral("take.mp4"));
    ASSERT_TRUE(waitFor([&] { return finished(*controller); }));
    EXPECT_EQ(controller->uploadState(), Upload::failed);
    // A cancelled upload ends in the failed state with the drive.cancelled text.
    EXPECT_EQ(controller->uploadFailure(), BrivelL10n::tr("drive.cancelled"));
}

}  // namespace
}  // namespace brivel
