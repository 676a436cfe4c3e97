/*
 * Drives BrivelCloud through sign-in, sign-out and upload-and-share against scripted fakes. Each
 * test presets the fixture's FakeCloud and session store, builds a client with make(), starts one
 * operation and lets settle() run the event loop until the client is idle. The checks then read
 * the client's status, link and progress, the stored cookie, the fake's ordered call log and
 * request bodies, and every logged line.
 */
#include "CloudUpload/BrivelCloud.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "CloudFakes.h"
#include "EventWait.h"

#include <gtest/gtest.h>

#include <mutex>

namespace brivel {
namespace {

class Cloud : public ::testing::Test {
protected:
    // One object plays both the transport and the uploader, so calls() logs API and storage steps
    // in a single order.
    std::shared_ptr<FakeCloud> service = std::make_shared<FakeCloud>();
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
    std::vector<QString> logLines;
    QTemporaryDir dir;

    // Reads `service` and `store` when called, so a test that swaps `service` must do it before
    // calling make().
    std::unique_ptr<BrivelCloud> make() {
        BrivelCloud::Dependencies deps{QUrl("https://cloud.example"), QStringLiteral(".storage.example"), service, service,
                                       store, [this](const QString& line) { logLines.push_back(line); },
                                       &BrivelCloud::steadySeconds};
        auto cloud = std::make_unique<BrivelCloud>(std::move(deps));
        // EXPECT rather than ASSERT, since this helper returns a value; a client that never gets
        // ready fails the test but is still returned.
        EXPECT_TRUE(waitFor([&] { return cloud->isReady(); }));
        return cloud;
    }
    // An ASSERT here only leaves the helper: a client still busy at the wait's limit fails the
    // test while the caller goes on to its checks.
    static void settle(BrivelCloud& cloud) {
        ASSERT_TRUE(waitFor([&] { return !cloud.isBusy(); }));
    }
    // Resizing an empty file gives exactly `size` bytes; only the name and size matter to the
    // client.
    QString file(const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_TRUE(out.resize(size));
        return path;
    }
};

TEST_F(Cloud, SignsInKeepsTheSessionAndSignsOut) {
    auto cloud = make();
    EXPECT_FALSE(cloud->isSignedIn());
    // The email is trimmed, but the password goes out untouched.
    cloud->signIn(QStringLiteral("  me@example.com \n"), QStringLiteral(" pass word "));
    settle(*cloud);
    EXPECT_TRUE(cloud->isSignedIn());
    EXPECT_EQ(cloud->status(), QStringLiteral("Signed in."));
    // The fake's Set-Cookie holds `other=1` and the session cookie with its attributes on separate
    // lines; only the session's name=value pair is kept.
    EXPECT_EQ(store->value, QStringLiteral("brivel_session=S3CR3T"));
    const auto login = service->requests().back();
    EXPECT_EQ(login.body.value("email").toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(login.body.value("password").toString(), QStringLiteral(" pass word "));

    auto again = make();  // a new sheet's client starts from the stored session
    EXPECT_TRUE(again->isSignedIn());
    again->signOut();
    settle(*again);
    // Sign-out still sends the session cookie, and the store is emptied afterwards.
    EXPECT_EQ(service->requests().back().cookie, QByteArray("brivel_session=S3CR3T"));
    EXPECT_FALSE(again->isSignedIn());
    EXPECT_EQ(again->status(), QStringLiteral("Signed out."));
    EXPECT_FALSE(store->value);
    for (const auto& line : logLines) {
        EXPECT_FALSE(line.contains("S3CR3T") || line.contains("pass word")) << line.toStdString();
    }
}

TEST_F(Cloud, SignInFailuresSayWhy) {
    struct Case {
        const char* name;
        HTTPResult reply;
        bool refuseSave;
        QString status;
    };
    const Case cases[] = {
        {"no session cookie", HTTPReply{200, "{}", {}}, false, "The server did not return a session."},
        {"refused", HTTPReply{401, R"({"error":"Wrong password."})", {}}, false, "Wrong password."},
        {"server fault", HTTPReply{500, "oops", {}}, false, "Cloud request failed (500)."},
        {"store refuses", HTTPReply{200, "{}", {{"set-cookie", "brivel_session=X"}}}, true,
         "Could not save the cloud session in the system keyring."},
    };
    // The cases are a 200 without the session cookie, a 401 whose JSON error becomes the status, a
    // 500 with a non-JSON body that gives the generic text with its code, and a refusing store,
    // whose lower-case `set-cookie` header is still found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->refuse = c.refuseSave;
        // The hook answers every request, so the default script never runs.
        service->hook = [&c](const FakeCloud::Sent&) -> std::optional<HTTPResult> { return c.reply; };
        auto cloud = make();
        cloud->signIn("a@b.c", "p");
        settle(*cloud);
        EXPECT_FALSE(cloud->isSignedIn());
        EXPECT_EQ(cloud->status(), c.status);
        EXPECT_FALSE(store->value);
    }
}

TEST_F(Cloud, UploadsFinalizesSharesAndBuildsTheLink) {
    // A stored cookie lets the client start signed in, so no login comes before the upload.
    store->value = QStringLiteral("brivel_session=S");
    auto cloud = make();
    // The title sent on create is the name cut to 160 characters.
    const QString path = file(QString(200, QLatin1Char('x')) + ".mp4", 1000);
    std::vector<QString> statuses;
    // Records each new non-empty status once, giving the sequence of steps the user sees.
    QObject::connect(cloud.get(), &BrivelCloud::changed, [&] {
        if (!cloud->status().isEmpty() && (statuses.empty() || statuses.back() != cloud->status())) {
            statuses.push_back(cloud->status());
        }
    });
    cloud->uploadAndShare(path);
    settle(*cloud);
    // The listing gives v0 'b' tokens and v1 'a' tokens; the link takes v1's, because v1 is the id
    // that create returned.
    EXPECT_EQ(cloud->link(), "https://cloud.example/share/" + QString(48, 'a'));
    EXPECT_EQ(cloud->status(), QStringLiteral("Video uploaded. Anyone with the link can watch."));
    // The fake reports 500 of 1000 bytes once, so progress stays at 0.5 even after success.
    EXPECT_DOUBLE_EQ(cloud->progress(), 0.5);
    // The PUT is logged by the path of the upload URL alone, without its query.
    EXPECT_EQ(service->calls(), (std::vector<QString>{"POST /api/cloud/videos", "PUT /v1", "POST /api/cloud/videos/v1",
                                                      "PATCH /api/cloud/videos/v1", "GET /api/cloud/videos"}));
    const auto create = service->requests().front();
    EXPECT_EQ(create.body.value("title").toString(), QString(160, 'x'));
    EXPECT_EQ(create.body.value("size").toInteger(), 1000);
    EXPECT_EQ(create.cookie, QByteArray("brivel_session=S"));
    EXPECT_EQ(statuses, (std::vector<QString>{"Checking cloud storage…", "Uploading video…", "Finalizing video…",
                                              "Creating sharing link…", "Video uploaded. Anyone with the link can watch."}));

    // The next upload is a new video, not the first one shared again.
    cloud->uploadAndShare(file("second.mp4", 10));
    settle(*cloud);
    EXPECT_EQ(service->calls().size(), 10u);
    EXPECT_EQ(service->calls()[5], QStringLiteral("POST /api/cloud/videos"));
}

// Size and extension are checked before any request is sent; a file of exactly maxUploadBytes with
// an upper-case .MP4 extension passes.
TEST_F(Cloud, RefusesFilesItCannotTakeWithoutAsking) {
    store->value = QStringLiteral("brivel_session=S");
    auto cloud = make();
    for (const auto& [name, size] : std::vector<std::pair<QString, qint64>>{
             {"empty.mp4", 0}, {"big.mp4", BrivelCloud::maxUploadBytes + 1}, {"movie.mov", 10}}) {
        cloud->uploadAndShare(file(name, size));
        settle(*cloud);
        EXPECT_EQ(cloud->status(), QStringLiteral("Upload an exported MP4, up to 1 GB.")) << name.toStdString();
    }
    EXPECT_TRUE(service->calls().empty());
    cloud->uploadAndShare(file("EXACT.MP4", BrivelCloud::maxUploadBytes));
    settle(*cloud);
    EXPECT_FALSE(cloud->link().isEmpty()) << cloud->status().toStdString();
}

// Once create has returned a video, any later failure deletes it; a refused create leaves nothing
// to delete. The first three URLs are refused before upload: plain http, credentials in the
// address, and a host that contains the storage suffix but does not end in it.
TEST_F(Cloud, AFailedUploadRemovesTheVideoItCreated) {
    struct Case {
        const char* name;
        QString uploadURL;
        std::function<std::optional<HTTPResult>(const FakeCloud::Sent&)> hook;
        QString status;
        bool deleted;
    };
    const Case cases[] = {
        {"plain http address", "http://bucket.storage.example/v1", {}, "Invalid upload destination.", true},
        {"address with a user", "https://u:p@bucket.storage.example/v1", {}, "Invalid upload destination.", true},
        {"foreign host", "https://storage.example.evil.test/v1", {}, "Invalid upload destination.", true},
        {"redirect", "https://bucket.storage.example/v1",
         [](const FakeCloud::Sent& s) -> std::optional<HTTPResult> {
             if (s.method == "PUT") return HTTPReply{302, {}, {{"Location", "https://elsewhere"}}};
             return std::nullopt;
         }, "Upload failed. Please retry.", true},
        {"finalize fails", "https://bucket.storage.example/v1",
         [](const FakeCloud::Sent& s) -> std::optional<HTTPResult> {
             // Only the finalize POST ends in /v1; create posts to /api/cloud/videos.
             if (s.method == "POST" && s.url.path().endsWith("/v1")) return HTTPReply{500, R"({"error":"Busy."})", {}};
             return std::nullopt;
         }, "Busy.", true},
        {"create refused", "https://bucket.storage.example/v1",
         [](const FakeCloud::Sent& s) -> std::optional<HTTPResult> {
             if (s.method == "POST") return HTTPReply{403, R"({"error":"Storage full."})", {}};
             return std::nullopt;
         }, "Storage full.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake per case keeps the call logs apart; make() below picks it up.
        service = std::make_shared<FakeCloud>();
        service->uploadURL = c.uploadURL;
        service->hook = c.hook;
        store->value = QStringLiteral("brivel_session=S");
        auto cloud = make();
        cloud->uploadAndShare(file("take.mp4", 100));
        settle(*cloud);
        EXPECT_EQ(cloud->status(), c.status);
        EXPECT_TRUE(cloud->link().isEmpty());
        const auto calls = service->calls();
        EXPECT_EQ(!calls.empty() && calls.back() == QLatin1String("DELETE /api/cloud/videos/v1"), c.deleted);
    }
}

// An unusable token still counts as an upload. Repeating the same path then resends only the PATCH
// and the listing, seven calls in all.
TEST_F(Cloud, AMissingShareTokenIsRetriedForTheSameFileOnly) {
    store->value = QStringLiteral("brivel_session=S");
    service->shareToken = QString(48, 'A');  // upper case: not a token
    auto cloud = make();
    const QString path = file("take.mp4", 100);
    cloud->uploadAndShare(path);
    settle(*cloud);
    EXPECT_EQ(cloud->status(), QStringLiteral("Video uploaded. Open My cloud to retrieve its link."));
    service->shareToken = QString(48, 'c');
    cloud->uploadAndShare(path);
    settle(*cloud);
    EXPECT_EQ(cloud->link(), "https://cloud.example/share/" + QString(48, 'c'));
    const auto calls = service->calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[5], QStringLiteral("PATCH /api/cloud/videos/v1"));
}

// A 401 on the share step signs the client out and clears the stored cookie.
TEST_F(Cloud, A401AnywhereEndsTheSession) {
    store->value = QStringLiteral("brivel_session=S");
    service->hook = [](const FakeCloud::Sent& s) -> std::optional<HTTPResult> {
        if (s.method == "PATCH") return HTTPReply{401, {}, {}};
        return std::nullopt;
    };
    auto cloud = make();
    cloud->uploadAndShare(file("take.mp4", 100));
    settle(*cloud);
    EXPECT_FALSE(cloud->isSignedIn());
    EXPECT_FALSE(store->value);
    EXPECT_EQ(cloud->status(), QStringLiteral("Cloud request failed (401)."));
}

}  // namespace
}  // namespace brivel
