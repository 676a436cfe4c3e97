/*
 * Tests the cloud upload sheet model against a fake cloud service and an in-memory session store.
 * Each sheet is built from a factory whose client uses the fake for its requests, and the fixture
 * waits until that client is ready. Tests then drive the sheet through preparation, sign-in,
 * upload, cancellation and sign-out, and check the flags and texts the view binds to. A hook on
 * the fake can hold the storage PUT so a run stays busy while it is inspected. Prepare steps run
 * on QtConcurrent workers that atomics and the run's stop token keep waiting.
 */
#include "BrivelApp/Upload/BrivelCloudSheetModel.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "CloudUpload/tests/CloudFakes.h"
#include "EngineTextLeak.h"
#include "EventLoopWait.h"
#include "RenderEngine/RenderError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace brivel {
namespace {

class CloudSheet : public ::testing::Test {
protected:
    // The fake records requests as "METHOD path" strings, which tests count or compare against the
    // last one sent.
    std::shared_ptr<FakeCloud> service = std::make_shared<FakeCloud>();
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
    QTemporaryDir dir;
    // Atomic because the hook reads it on the upload's worker thread while the test thread sets
    // it.
    std::atomic<bool> holdUpload{false};

    void SetUp() override {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
        // A held upload waits in the storage PUT until released or cancelled.
        service->hook = [this](const FakeCloud::Sent& sent) -> std::optional<HTTPResult> {
            if (sent.method != "PUT") return std::nullopt;
            while (holdUpload) QThread::msleep(5);
            return std::nullopt;
        };
    }

    void TearDown() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }

    // Storing a session value before the sheet exists makes the client start signed in. The
    // factory captures `this`, so the fixture must outlive every sheet, which holds because each
    // sheet is local to a test.
    std::unique_ptr<BrivelCloudSheetModel> make(bool signedIn) {
        if (signedIn) store->value = QStringLiteral("brivel_session=S");
        auto sheet = std::make_unique<BrivelCloudSheetModel>([this] {
            return std::make_unique<BrivelCloud>(BrivelCloud::Dependencies{
                QUrl("https://cloud.example"), QStringLiteral(".storage.example"), service, service, store,
                [](const QString&) {}, &BrivelCloud::steadySeconds});
        });
        EXPECT_TRUE(waitFor([&] { return sheet->cloud()->isReady(); }));
        return sheet;
    }
    // Writes 4096 bytes. That is why progress later reads "4.1 kB" in decimal kilobytes, and half
    // of it, 2048 bytes, reads "2.0 kB".
    QString video(const QString& name = QStringLiteral("talk.mp4")) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(4096, 'v'));
        return path;
    }
    // A prepare step that renders `path` on a worker, or fails with `error`.
    static BrivelCloudSheetModel::Prepare renderer(QString path, std::string error = {},
                                                   std::atomic<bool>* gate = nullptr) {
        return [=](std::stop_token stop) {
            return QtConcurrent::run([=]() -> QString {
                while (gate && *gate && !stop.stop_requested()) QThread::msleep(5);
                if (!error.empty()) throw CloudPreparationRefusal(QString::fromStdString(error));
                QFile out(path);
                out.open(QIODevice::WriteOnly);
                out.write(QByteArray(2048, 'r'));
                return path;
            });
        };
    }
    // Any PUT to storage counts as an upload, whether or not it finished.
    bool uploaded() {
        const auto calls = service->calls();
        return std::count(calls.begin(), calls.end(), QStringLiteral("PUT /v1")) > 0;
    }
};

TEST_F(CloudSheet, AfterAnExportTheUserStartsTheUploadAndCopiesTheLink) {
    auto sheet = make(true);
    const QString file = video();
    sheet->setFile(file);
    sheet->appeared();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->fileName(), QStringLiteral("talk.mp4"));
    EXPECT_TRUE(sheet->showsUploadOffer());
    EXPECT_TRUE(sheet->showsClose());
    EXPECT_FALSE(sheet->busy()) << "an export sheet never starts by itself";

    // Holding the PUT keeps the run busy. Waiting until the last recorded call is that PUT proves
    // the upload reached storage before the flags are read.
    holdUpload = true;
    sheet->beginUpload();
    ASSERT_TRUE(waitFor([&] { return !service->calls().empty() && service->calls().back() == "PUT /v1"; }));
    EXPECT_FALSE(sheet->showsUploadOffer());
    EXPECT_TRUE(sheet->showsProgress());
    EXPECT_TRUE(sheet->showsCancel());
    EXPECT_FALSE(sheet->showsClose());
    EXPECT_FALSE(sheet->canDismiss());
    sheet->beginUpload();  // ignored while the client is busy
    // 2048 of 4096 bytes gives 0.5, and the detail shows both sizes in decimal kilobytes.
    ASSERT_TRUE(waitFor([&] { return sheet->progress() > 0; }));
    EXPECT_DOUBLE_EQ(sheet->progress(), 0.5);
    EXPECT_TRUE(sheet->progressDetail().startsWith(QStringLiteral("2.0 kB of 4.1 kB")))
        << sheet->progressDetail().toStdString();
    holdUpload = false;
    ASSERT_TRUE(waitFor([&] { return !sheet->busy(); }));

    // Expected link: the share path followed by 48 'a' characters.
    const QString link = QStringLiteral("https://cloud.example/share/") + QString(48, 'a');
    EXPECT_EQ(sheet->link(), link);
    EXPECT_TRUE(sheet->showsLink());
    EXPECT_FALSE(sheet->showsUploadOffer()) << "a produced link is not offered again";
    EXPECT_EQ(sheet->statusLine(), QStringLiteral("Video uploaded. Anyone with the link can watch."));
    EXPECT_TRUE(sheet->showsClose());
    EXPECT_TRUE(QFile::exists(file)) << "the caller's file stays";
    const auto calls = service->calls();
    // Exactly one create request per upload, even though beginUpload was called twice.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), QStringLiteral("POST /api/cloud/videos")), 1);

    EXPECT_FALSE(sheet->copied());
    // copyLink sets `copied` and puts the link on the application clipboard.
    sheet->copyLink();
    EXPECT_TRUE(sheet->copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
}

TEST_F(CloudSheet, FromTheEditorItPreparesUploadsByItselfOnceSignedInAndDeletesTheRenderedFile) {
    // First pass: a stored session, so preparation starts when the sheet appears. Second pass:
    // signed out, so preparation starts only after the sign-in inside the sheet.
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in on appearance" : "signed in within the sheet");
        auto sheet = make(signedIn);
        const QString rendered = dir.filePath(QStringLiteral("Brivel-render.mp4"));
        std::atomic<bool> gate{true};
        // The gate holds the render so the preparing state can be inspected before it ends.
        sheet->setPrepare(renderer(rendered, {}, &gate));
        sheet->setAutomaticallyUpload(true);
        sheet->appeared();
        if (!signedIn) {
            EXPECT_FALSE(sheet->preparing());
            EXPECT_TRUE(sheet->showsSignInForm());
            // The email keeps its surrounding spaces in the field, while the password is cleared
            // once the sign-in is sent.
            sheet->setEmail(QStringLiteral(" me@example.com "));
            sheet->setPassword(QStringLiteral("pw"));
            sheet->signIn();
            ASSERT_TRUE(waitFor([&] { return sheet->preparing(); }));
            EXPECT_TRUE(sheet->password().isEmpty());
            EXPECT_EQ(sheet->email(), QStringLiteral(" me@example.com "));
        }
        ASSERT_TRUE(sheet->preparing());
        EXPECT_TRUE(sheet->showsPreparing());
        EXPECT_TRUE(sheet->statusLine().isEmpty()) << "nothing shows under the preparing block";
        EXPECT_TRUE(sheet->showsCancel());
        EXPECT_FALSE(sheet->canDismiss());
        gate = false;
        QSignalSpy ended(sheet.get(), &BrivelCloudSheetModel::runEnded);
        ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
        EXPECT_FALSE(sheet->link().isEmpty());
        EXPECT_TRUE(uploaded());
        EXPECT_FALSE(QFile::exists(rendered)) << "the rendered video is removed after its run";
        // Resets for the next pass. It clears the session, swaps in a new fake, and reruns SetUp
        // to put the hook on that fake.
        store->value.reset();
        service = std::make_shared<FakeCloud>();
        SetUp();
    }
}

TEST_F(CloudSheet, APreparationThatFailsOrIsCancelledUploadsNothing) {
    auto sheet = make(true);
    // The refusal's text is shown as given. The upload offer stays so the user can retry.
    sheet->setPrepare(renderer(dir.filePath("a.mp4"), "Open a video first."));
    QSignalSpy ended(sheet.get(), &BrivelCloudSheetModel::runEnded);
    sheet->beginUpload();
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
    EXPECT_EQ(sheet->preparationError(), QStringLiteral("Open a video first."));
    EXPECT_FALSE(sheet->preparing());
    EXPECT_TRUE(sheet->showsUploadOffer()) << "the user can try again";

    // Cancelled while rendering; the renderer still hands over a file, which is removed.
    const QString rendered = dir.filePath("b.mp4");
    std::atomic<bool> gate{true};
    // Captures by reference, and since `gate` is never cleared, only the cancel ends the wait. The
    // task still writes and returns a file, which the sheet has to delete without uploading it.
    sheet->setPrepare([&](std::stop_token stop) {
        return QtConcurrent::run([&, stop]() -> QString {
            while (gate && !stop.stop_requested()) QThread::msleep(5);
            QFile out(rendered);
            out.open(QIODevice::WriteOnly);
            out.write("x");
            return rendered;
        });
    });
    sheet->beginUpload();
    EXPECT_TRUE(sheet->preparationError().isEmpty()) << "a new run clears the last error";
    sheet->cancel();
    ASSERT_TRUE(waitFor([&] { return ended.count() == 2; }));
    // A cancelled preparation leaves some error text. Its wording is not checked here.
    EXPECT_FALSE(sheet->preparationError().isEmpty());
    EXPECT_FALSE(QFile::exists(rendered));
    EXPECT_FALSE(uploaded());

    // An export that failed reads as the sentence of its kind, in either language; the
    // exporter's own text reaches no property of the sheet.
    const std::string engineText = test::engineTextMarker;
    struct Case {
        std::exception_ptr failure;
        const char* english;
        const char* russian;
    };
    // Render failures map to the sentence of their kind. Any other exception maps to the generic
    // sentence. The marker must never appear.
    const Case cases[] = {
        {std::make_exception_ptr(RenderError::failed(FailureKind::diskFull, engineText)),
         "The video could not be prepared: the disk is full.", "Не удалось подготовить видео: на диске нет свободного места."},
        {std::make_exception_ptr(RenderError::failed(FailureKind::mediaMissing, engineText)),
         "The video could not be prepared: a file it needs is missing.", "Не удалось подготовить видео: нужный файл не найден."},
        {std::make_exception_ptr(std::runtime_error(engineText)),
         "The video could not be prepared: an unexpected error occurred.",
         "Не удалось подготовить видео: произошла непредвиденная ошибка."},
    };
    // Two runs have already ended in this test. Each case waits for the spy to reach one more.
    int runs = 2;
    for (const Case& c : cases) {
        for (const char* language : {"english", "russian"}) {
            SCOPED_TRACE(std::string(c.english) + " in " + language);
            QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
            BrivelL10n::languageSettingChanged();
            // The worker rethrows the stored exception, so the failure reaches the sheet through
            // the future.
            sheet->setPrepare([failure = c.failure](std::stop_token) {
                return QtConcurrent::run([failure]() -> QString { std::rethrow_exception(failure); });
            });
            sheet->beginUpload();
            ASSERT_TRUE(waitFor([&] { return ended.count() == runs + 1; }));
            ++runs;
            EXPECT_EQ(sheet->preparationError(),
                      QString::fromUtf8(std::string(language) == "english" ? c.english : c.russian));
            EXPECT_EQ(test::propertiesShowingEngineText(*sheet), QStringList());
        }
    }
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();
    EXPECT_FALSE(uploaded());
}

TEST_F(CloudSheet, TheSignInFormAsksForBothFieldsAndShowsTheClientsFailure) {
    auto sheet = make(false);
    struct Case {
        const char* email;
        const char* password;
        bool enabled;
    };
    // canSignIn needs both fields to be non-empty but does not trim them, so "   " and " " enable
    // it.
    for (const Case& c : {Case{"", "", false}, Case{"me@example.com", "", false}, Case{"", "pw", false},
                          Case{"   ", " ", true}, Case{"me@example.com", "pw", true}}) {
        sheet->setEmail(c.email);
        sheet->setPassword(c.password);
        EXPECT_EQ(sheet->canSignIn(), c.enabled) << c.email << "/" << c.password;
    }

    // The login answers 401 with a JSON error. The sheet places the service's message inside its
    // own sentence.
    service->hook = [](const FakeCloud::Sent& sent) -> std::optional<HTTPResult> {
        if (sent.url.path() == "/api/auth/login") return HTTPReply{401, R"({"error":"Wrong e-mail or password."})", {}};
        return std::nullopt;
    };
    sheet->setEmail("me@example.com");
    sheet->setPassword("wrong");
    sheet->signIn();
    ASSERT_TRUE(waitFor([&] { return !sheet->busy(); }));
    EXPECT_TRUE(sheet->showsSignInForm());
    // The service's own text, in a sentence of ours.
    EXPECT_EQ(sheet->statusLine(), QStringLiteral("Brivel Cloud could not complete the request: Wrong e-mail or password."));
    EXPECT_TRUE(sheet->password().isEmpty());
    EXPECT_EQ(sheet->email(), QStringLiteral("me@example.com"));

    // Without the hook, the fake answers the login normally and the sign-in succeeds.
    service->hook = {};
    sheet->setPassword("right");
    sheet->signIn();
    ASSERT_TRUE(waitFor([&] { return sheet->signedIn() && !sheet->busy(); }));
    EXPECT_EQ(sheet->cloud()->status(), QStringLiteral("Signed in."));
    EXPECT_TRUE(sheet->statusLine().isEmpty()) << "the plain sign-in confirmation is not shown";
}

// Embedded, the sheet offers no upload and no close, only the account. Both links are built on the
// client's base URL.
TEST_F(CloudSheet, EmbeddedInAccountsItManagesTheAccountOnly) {
    auto sheet = make(true);
    sheet->setEmbedded(true);
    sheet->appeared();
    EXPECT_TRUE(sheet->showsConnectedNote());
    EXPECT_FALSE(sheet->showsUploadOffer());
    EXPECT_TRUE(sheet->showsSignOut());
    EXPECT_FALSE(sheet->showsClose());
    EXPECT_EQ(sheet->storageURL(), QUrl("https://cloud.example/account/billing"));
    EXPECT_EQ(sheet->createAccountURL(), QUrl("https://cloud.example/account"));

    // Sign-out is a busy run with progress and cancel. The status text then follows a live
    // language change, and the stored session is cleared.
    sheet->signOut();
    EXPECT_TRUE(sheet->showsProgress());
    EXPECT_TRUE(sheet->showsCancel());
    ASSERT_TRUE(waitFor([&] { return !sheet->busy(); }));
    EXPECT_TRUE(sheet->showsSignInForm());
    EXPECT_FALSE(sheet->showsClose());
    EXPECT_EQ(sheet->statusLine(), QStringLiteral("Signed out."));
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    EXPECT_EQ(sheet->statusLine(), QStringLiteral("Вы вышли из аккаунта."));
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();
    EXPECT_FALSE(store->value);
}

TEST_F(CloudSheet, LeavingTheScreenCancelsTheRunAndForgetsThePassword) {
    auto sheet = make(true);
    sheet->setFile(video());
    holdUpload = true;
    sheet->beginUpload();
    ASSERT_TRUE(waitFor([&] { return !service->calls().empty() && service->calls().back() == "PUT /v1"; }));
    sheet->setPassword("typed");
    // disappeared cancels the held upload and clears the password. Releasing the hold afterwards
    // lets the worker return, and the run ends as cancelled.
    sheet->disappeared();
    holdUpload = false;
    ASSERT_TRUE(waitFor([&] { return !sheet->busy(); }));
    EXPECT_TRUE(sheet->password().isEmpty());
    EXPECT_EQ(sheet->statusLine(), QStringLiteral("Upload cancelled."));
    EXPECT_TRUE(sheet->link().isEmpty());
    EXPECT_TRUE(sheet->showsUploadOffer()) << "a failed upload is offered again";
}

// The time left comes from the bytes of the last seconds, and the sheet says none while nothing
// arrives: a stall shows no "about 1 s left" until its time-out.
TEST_F(CloudSheet, TheTimeLeftFollowsRecentProgressAndIsNotSaidThroughAStall) {
    // The stepped uploader reports byte counts only when the test calls it, and `now` is the clock
    // the client reads. Time moves only when the test adds to `now`.
    auto putter = std::make_shared<SteppedUpload>();
    double now = 100;
    store->value = QStringLiteral("brivel_session=S");
    BrivelCloudSheetModel sheet([&] {
        return std::make_unique<BrivelCloud>(BrivelCloud::Dependencies{
            QUrl("https://cloud.example"), QStringLiteral(".storage.example"), service, putter, store, [](const QString&) {},
            [&now] { return now; }});
    });
    ASSERT_TRUE(waitFor([&] { return sheet.cloud()->isReady(); }));
    sheet.setFile(video());
    sheet.beginUpload();
    // Waits until the client shows exactly the reported bytes, so progressDetail already reflects
    // that report.
    const auto reported = [&](qint64 bytes) {
        putter->report(bytes);
        return waitFor([&] { return sheet.cloud()->bytesSent() == bytes; });
    };
    // The time left is the text after " · " in the detail. It is empty when there is no separator.
    const auto timeLeft = [&] {
        const QString detail = sheet.progressDetail();
        const auto dot = detail.indexOf(QStringLiteral(" · "));
        return dot < 0 ? QString() : detail.mid(dot + 3);
    };
    // The expected texts come from the same localisation keys, so they compare exactly in the
    // current language.
    const auto secondsLeft = [](qint64 seconds) {
        return BrivelL10n::format(QStringLiteral("cloud.secondsLeft"), {seconds});
    };
    const auto minutesLeft = [](qint64 minutes) {
        return BrivelL10n::format(QStringLiteral("cloud.minutesLeft"), {minutes});
    };
    ASSERT_TRUE(waitFor([&] { return putter->started.load(); }));
    QCoreApplication::processEvents();  // the start of the transfer, posted before it began

    // 1 MB a second for five seconds: 5 MB left, about 5 s.
    for (int second = 1; second <= 5; ++second) {
        now += 1;
        ASSERT_TRUE(reported(second * 1'000'000));
    }
    EXPECT_EQ(timeLeft(), secondsLeft(5));
    // A pause of three seconds slows the estimate down at once: 5 MB in the last 8 s.
    now += 3;
    EXPECT_EQ(timeLeft(), secondsLeft(8));
    // Then 20 kB a second: what the first seconds did no longer counts.
    for (int second = 1; second <= 12; ++second) {
        now += 1;
        ASSERT_TRUE(reported(5'000'000 + second * 20'000));
    }
    EXPECT_EQ(timeLeft(), minutesLeft(4));  // 4.76 MB at 20 kB a second
    // A stall: nothing more arrives. After a few seconds the sheet says no time at all, as long
    // as the stall lasts, and the bytes sent still show.
    now += 6;
    EXPECT_EQ(timeLeft(), QString());
    EXPECT_TRUE(sheet.progressDetail().startsWith(QStringLiteral("5.2 MB of 10.0 MB"))) << sheet.progressDetail().toStdString();
    now += 54;
    EXPECT_EQ(timeLeft(), QString());
    // Bytes come again: an estimate from them alone as soon as there are two reports to judge by.
    now += 1;
    ASSERT_TRUE(reported(5'300'000));
    // A single report after the stall gives no rate yet. The second report, 100 kB one second
    // later, does.
    EXPECT_EQ(timeLeft(), QString());
    now += 1;
    ASSERT_TRUE(reported(5'400'000));
    EXPECT_EQ(timeLeft(), secondsLeft(46));  // 4.6 MB at 100 kB a second

    // Ending the transfer finishes the run, and the detail is empty once it is done.
    putter->end();
    ASSERT_TRUE(waitFor([&] { return !sheet.busy(); }));
    EXPECT_EQ(sheet.progressDetail(), QString());
}

}  // namespace
}  // namespace brivel
