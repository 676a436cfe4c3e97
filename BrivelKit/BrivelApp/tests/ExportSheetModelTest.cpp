// The export sheet's Drive section: an upload belongs to the file on show, a new export stops
// an upload still running and never lets its link reach the clipboard, and only web links open.
#include "DriveTestDependencies.h"
#include "BrivelApp/Editor/ExportSheetModel.h"
#include "EditorTestPackage.h"
#include "EventLoopWait.h"

#include "Foundation/FileLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using Section = ExportSheetModel::DriveSection;

// Serialises `object` compactly as the body of a reply with `status` and no headers, the form
// every JSON answer of the fake Drive takes.
HTTPReply json(int status, const QJsonObject& object) {
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

// A Drive that takes each file in one chunk; while `held`, the chunk waits for release().
struct DriveServer {
    // Guards held, uploads and link, which the transport's worker thread and the test thread both
    // touch; wake serves both ways: a PUT announces its arrival on it, and release() lets a held
    // PUT go on it.
    std::mutex mutex;
    std::condition_variable wake;
    // While true, each PUT blocks in answer() until release() clears it or the request's stop
    // token is triggered.
    bool held = false;
    // Counts PUTs received; each upload's file id is F followed by this count, so the first upload
    // gets F1 and the second F2.
    int uploads = 0;
    // The webViewLink every uploaded file reports; OpensOnlyWebLinks swaps in links the sheet must
    // refuse to open.
    QString link = QStringLiteral("https://drive.example/F");

    // Routes by path, method and query: starting an upload, the file's PUT, the sharing
    // permission, the link lookup, and 404 for anything else.
    HTTPResult answer(const HTTPRequest& request, std::stop_token stop) {
        // Starting an upload answers with the session URL the PUT goes to next; its host is never
        // contacted, since Transport hands every request to this object.
        if (request.url.path() == QLatin1String("/upload/drive/v3/files"))
            return HTTPReply{200, {}, {{"location", "http://127.0.0.1:9/session?upload_id=1"}}};
        if (request.method == "PUT") {
            // The count is raised and announced before waiting, so a test can see uploads == 1
            // while the PUT is still held.
            std::unique_lock lock(mutex);
            const int number = ++uploads;
            wake.notify_all();
            // Wakes on release() or when the client stops the request, as a new export does to an
            // earlier upload.
            wake.wait(lock, [&] { return !held || stop.stop_requested(); });
            // A stopped request answers as a cancelled transport error rather than with a file id,
            // so it never leads on to a link.
            if (stop.stop_requested()) return HTTPTransportError{HTTPTransportError::Kind::cancelled, {}};
            return json(201, {{"id", QStringLiteral("F%1").arg(number)}});
        }
        if (request.url.path().endsWith(QLatin1String("/permissions"))) return json(201, {{"id", "p"}});
        // The link is read under the lock because a test may change it between uploads.
        if (request.url.query() == QLatin1String("fields=webViewLink")) {
            std::lock_guard lock(mutex);
            return json(200, {{"webViewLink", link}});
        }
        return HTTPReply{404, {}, {}};
    }
    void release() {
        std::lock_guard lock(mutex);
        held = false;
        wake.notify_all();
    }
};

// Hands every request to the shared DriveServer whatever its host, ignoring the body; a request
// whose stop is already requested answers cancelled without reaching the server.
class Transport final : public HTTPTransport {
public:
    explicit Transport(std::shared_ptr<DriveServer> server) : server(std::move(server)) {}
    HTTPResult send(const HTTPRequest& request, std::optional<QByteArray>, std::stop_token stop) override {
        if (stop.stop_requested()) return HTTPTransportError{HTTPTransportError::Kind::cancelled, {}};
        return server->answer(request, stop);
    }
    std::shared_ptr<DriveServer> server;
};

// Reports a signed-in account whose access token stays valid for an hour from now; save keeps
// nothing and remove does nothing.
class Tokens final : public TokenStoring {
public:
    std::optional<QString> save(const StoredTokens&) override { return std::nullopt; }
    std::optional<StoredTokens> load() override {
        return StoredTokens{"A", "R", QDateTime::currentDateTimeUtc().addSecs(3600), "me@example.com"};
    }
    void remove() override {}
};

// Finishes every export at once by writing a small file.
class InstantExporter final : public Exporting {
public:
    void exportVideo(const ExportRequest& request, const Progress&, const IsCancelled&) override {
        std::ofstream(request.outputURL) << "movie";
    }
};

// Builds an editor, an export model, a Drive controller over the fake server and the sheet
// watching both; the sheet's clipboard and URL opener write into vectors the tests read.
class ExportSheet : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        editor = EditorViewModel::load(package.path());
        // The save panel answers with `next`, so exportTo picks the file by setting it first;
        // completion does nothing and the clock is the current time.
        exports = std::make_unique<ExportViewModel>(
            *editor, std::make_shared<InstantExporter>(),
            [this](const QString&, ExportViewModel::Answer answer) { answer(next); }, [] {},
            [] { return QDateTime::currentDateTime(); });
        GoogleDriveController::Dependencies deps = quietDriveDependencies();
        deps.clientIDProvider = [] { return std::optional<QString>("client-1"); };
        deps.clientSecretProvider = [] { return std::optional<QString>(); };
        deps.transport = std::make_shared<Transport>(server);
        deps.tokens = std::make_shared<Tokens>();
        // Retries return at once, so a failed request adds no delay to a test.
        deps.retryDelay = [](int, std::stop_token) {};
        deps.log = [](const QString&) {};
        drive = std::make_unique<GoogleDriveController>(std::move(deps));
        // The controller must finish starting before the sheet is given it.
        ASSERT_TRUE(waitFor([&] { return drive->isReady(); }));
        sheet = std::make_unique<ExportSheetModel>([this](const QString& text) { clipboard.push_back(text); },
                                                   [this](const QUrl& url) { opened.push_back(url); },
                                                   [](const QString&) {});
        sheet->setExportModel(exports.get());
        sheet->setDriveController(drive.get());
    }
    // Puts the file in the temporary folder and waits for the done phase, which InstantExporter
    // reaches almost at once.
    void exportTo(const std::string& name) {
        next = fs::path(folder.path().toStdString()) / name;
        exports->start();
        ASSERT_TRUE(waitFor([&] { return exports->phase() == ExportViewModel::Phase::done; }));
    }

    test::EditorTestPackage package;
    QTemporaryDir folder;
    // Empty until exportTo sets it; the save panel passes it on as it stands.
    std::optional<fs::path> next;
    // Shared by every Transport made here, including the one in the not-set-up test.
    std::shared_ptr<DriveServer> server = std::make_shared<DriveServer>();
    std::unique_ptr<EditorViewModel> editor;
    std::unique_ptr<ExportViewModel> exports;
    std::unique_ptr<GoogleDriveController> drive;
    std::unique_ptr<ExportSheetModel> sheet;
    std::vector<QString> clipboard;
    std::vector<QUrl> opened;
};

TEST_F(ExportSheet, ABuildWithoutDriveSaysSoInsteadOfSendingTheUserToAccounts) {
    class NoTokens final : public TokenStoring {
    public:
        std::optional<QString> save(const StoredTokens&) override { return std::nullopt; }
        std::optional<StoredTokens> load() override { return std::nullopt; }
        void remove() override {}
    };
    GoogleDriveController::Dependencies deps = quietDriveDependencies();
    // No client ID and no stored tokens: a controller that cannot upload at all.
    deps.clientIDProvider = [] { return std::optional<QString>(); };
    deps.transport = std::make_shared<Transport>(server);
    deps.tokens = std::make_shared<NoTokens>();
    GoogleDriveController notSetUp(std::move(deps));
    ASSERT_TRUE(waitFor([&] { return notSetUp.isReady(); }));
    sheet->setDriveController(&notSetUp);
    exportTo("first.mp4");
    EXPECT_EQ(sheet->driveSection(), Section::notSetUp);
    EXPECT_EQ(sheet->driveSectionName(), QStringLiteral("notSetUp"));
    // The fixture's controller goes back before notSetUp, a local, is destroyed, so the sheet
    // keeps no pointer to it.
    sheet->setDriveController(drive.get());
}

TEST_F(ExportSheet, CopiesTheLinkOfTheUploadedFileOnce) {
    exportTo("first.mp4");
    EXPECT_EQ(sheet->driveSection(), Section::upload);
    sheet->uploadToDrive();
    ASSERT_TRUE(waitFor([&] { return sheet->driveSection() == Section::done; }));
    EXPECT_TRUE(sheet->linkCopied());
    EXPECT_EQ(clipboard, (std::vector<QString>{"https://drive.example/F"}));
    EXPECT_TRUE(sheet->openLink());
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://drive.example/F")}));
}

TEST_F(ExportSheet, ANewExportStopsTheEarlierUploadAndNeverCopiesItsLink) {
    // Set before any upload starts, so the first PUT waits in answer().
    server->held = true;
    exportTo("first.mp4");
    sheet->uploadToDrive();
    // Both conditions are needed: the section shows running before the PUT actually reaches the
    // server.
    ASSERT_TRUE(waitFor([&] { return sheet->driveSection() == Section::running && server->uploads == 1; }));

    exportTo("second.mp4");  // the next export, while the first upload still runs
    EXPECT_EQ(sheet->driveSection(), Section::upload);
    // Lets the first PUT go; the sheet has already stopped it, so it ends cancelled and brings no
    // link.
    server->release();
    // Waits the full 300 ms, giving any late result of the first upload time to arrive before the
    // checks.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(clipboard.empty());
    EXPECT_FALSE(sheet->linkCopied());
    EXPECT_EQ(sheet->driveSection(), Section::upload);

    // held is false now, so this PUT completes at once, with id F2.
    sheet->uploadToDrive();  // the second file's own upload copies its link
    ASSERT_TRUE(waitFor([&] { return sheet->driveSection() == Section::done; }));
    EXPECT_EQ(clipboard.size(), 1u);
}

TEST_F(ExportSheet, OpensOnlyWebLinks) {
    // None of these may open: a script, a local file, https without a host, and a share on another
    // scheme.
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "https://", "smb://host/share"}) {
        SCOPED_TRACE(link);
        server->link = QString::fromLatin1(link);
        exportTo("movie.mp4");
        sheet->uploadToDrive();
        ASSERT_TRUE(waitFor([&] { return sheet->driveSection() == Section::done; }));
        EXPECT_FALSE(sheet->openLink());
        // Back to idle, so the next exportTo can start another export.
        exports->dismiss();
    }
    EXPECT_TRUE(opened.empty());
    // Plain http, unlike the cases above, counts as openable.
    EXPECT_TRUE(ExportSheetModel::isOpenableLink(QUrl("http://drive.example/x")));
}

}  // namespace
}  // namespace brivel
