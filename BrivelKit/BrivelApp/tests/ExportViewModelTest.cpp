// Exporting the open project: the phases and their texts, one export at a time, cancellation,
// and real files written (or, on failure, an earlier file left as it was).
#include "Foundation/NumberFormat.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/Editor/ExportViewModel.h"
#include "CounterProject.h"
#include "EngineTextLeak.h"
#include "EventLoopWait.h"

#include "Foundation/FileLog.h"
#include "RenderEngine/RenderError.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QTemporaryDir>

#include <QSettings>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using Phase = ExportViewModel::Phase;

// Frame size of the counter project SetUp writes; the real export in the last test renders at it.
constexpr int width = 192;
constexpr int height = 108;

// Reports 0.3, then waits until released; then ends as told (or as cancelled, when it honours
// the cancellation). Counts its exports.
class FakeExporter final : public Exporting {
public:
    // finish writes the file once released; fail rethrows `failure` once released; honourCancel
    // also stops as soon as the model cancels, by throwing RenderCancelled.
    enum class Ending { finish, fail, honourCancel };
    // The default, so an exporter never released ends only through cancellation.
    Ending ending = Ending::honourCancel;
    // The default failure, which EndsDoneOrFailedWithTheTextToShow expects to read as the file not
    // being written.
    std::exception_ptr failure = std::make_exception_ptr(RenderError::writerFailed("disk full"));

    void exportVideo(const ExportRequest& request, const Progress& progress, const IsCancelled& isCancelled) override {
        // Progress is reported before the wait, so a test can see 0.3 while the export is still
        // held.
        progress(0.3);
        std::unique_lock lock(mutex);
        requests.push_back(request);
        wake.notify_all();
        // isCancelled is polled, not signalled, so the wait wakes every 10 ms to look again; the
        // loop body is empty because wait_for with a predicate returns false only on timeout.
        while (!wake.wait_for(lock, std::chrono::milliseconds(10),
                              [&] { return released || (ending == Ending::honourCancel && isCancelled()); })) {
        }
        // fail is checked first: a released failing exporter throws whether or not it was
        // cancelled.
        if (ending == Ending::fail) std::rethrow_exception(failure);
        if (ending == Ending::honourCancel && isCancelled()) throw RenderCancelled();
        // Reached by finish, and by honourCancel when released without a cancellation.
        std::ofstream(request.outputURL) << "movie";
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        wake.notify_all();
    }
    // Locks because requests grows on the export's thread while the test polls.
    std::size_t count() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
    // Read without the lock only after the export has ended.
    std::vector<ExportRequest> requests;

private:
    std::mutex mutex;
    std::condition_variable wake;
    // Stays set: release() before start, as several cases do, lets exportVideo pass straight
    // through its wait.
    bool released = false;
};

// A package whose screen is 2 chunks of 1 s of counter frames at 30 fps.
class Export : public ::testing::Test {
protected:
    // The project lives in the temporary folder, so each test gets its own copy.
    void SetUp() override {
        FileLog::setEnabled(false);
        package = fs::path(folder.path().toStdString()) / "take.brivelproj";
        test::writeCounterProject(package, 2, width, height, 2);
        editor = EditorViewModel::load(package);
    }

    // The save panel records the name it was offered and answers with `chosen`; each completion is
    // counted; the clock is fixed, so the proposed name is always the same.
    std::unique_ptr<ExportViewModel> model(std::shared_ptr<Exporting> exporter) {
        return std::make_unique<ExportViewModel>(
            *editor, std::move(exporter),
            [this](const QString& proposed, ExportViewModel::Answer answer) {
                proposedNames.push_back(proposed);
                answer(chosen);
            },
            [this] { ++completions; }, [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5)); });
    }
    fs::path out(const std::string& name) const { return fs::path(folder.path().toStdString()) / name; }
    // Reads the whole file as binary, so an export that must leave the file alone can be checked
    // byte for byte.
    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    QTemporaryDir folder;
    fs::path package;
    std::unique_ptr<EditorViewModel> editor;
    // Left empty, the save panel answers with no file.
    std::optional<fs::path> chosen;
    std::vector<QString> proposedNames;
    // Counts onCompleted calls; only an export ending done is expected to raise it.
    int completions = 0;
};

TEST_F(Export, AModelDestroyedMidExportCancelsItWithoutWaitingAndHearsNothingMore) {
    struct Case {
        const char* name;
        FakeExporter::Ending ending;
        bool leavesFile;
    };
    const Case cases[] = {
        {"an exporter that stops when cancelled", FakeExporter::Ending::honourCancel, false},
        {"an exporter past its last check, ending after the model", FakeExporter::Ending::finish, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto exporter = std::make_shared<FakeExporter>();
        exporter->ending = c.ending;
        auto m = model(exporter);
        // A separate name for each case, so one case's file cannot stand in for another's.
        chosen = out(std::string("gone-") + (c.leavesFile ? "late" : "cancelled") + ".mp4");
        m->start();
        // The exporter is now inside exportVideo, holding the request.
        ASSERT_TRUE(waitFor([&] { return exporter->count() == 1; }));
        m.reset();  // returns at once: the export is only asked to stop
        // The finish case ends only after the model is gone, so its file appears with no one left
        // to hear of it.
        if (c.ending == FakeExporter::Ending::finish) exporter->release();
        // Waits up to 5 s for the abandoned export's thread to finish before the checks.
        ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
        QCoreApplication::processEvents();  // its results, had they been let through, land here
        EXPECT_EQ(completions, 0);
        // A cancelled export writes nothing; one already past its last check writes its file
        // anyway.
        EXPECT_EQ(fs::exists(*chosen), c.leavesFile);
    }
}

TEST_F(Export, NoChosenFileStartsNothing) {
    auto exporter = std::make_shared<FakeExporter>();
    auto m = model(exporter);
    // chosen is unset, so the save panel answers with no file.
    m->start();
    EXPECT_EQ(m->phase(), Phase::idle);
    EXPECT_FALSE(m->isRunning());
    EXPECT_EQ(exporter->count(), 0u);
    m->cancel();  // nothing to cancel
    EXPECT_EQ(m->phase(), Phase::idle);
}

TEST_F(Export, ASecondStartWhileExportingIsIgnoredAndCancelReachesTheRunningExport) {
    auto exporter = std::make_shared<FakeExporter>();
    auto m = model(exporter);
    chosen = out("first.mp4");
    m->start();
    // Waiting for the progress as well ensures the model has taken in the 0.3 and shows exporting.
    ASSERT_TRUE(waitFor([&] { return exporter->count() == 1 && m->progress() == 0.3; }));
    EXPECT_EQ(m->phase(), Phase::exporting);

    chosen = out("second.mp4");
    m->start();
    EXPECT_EQ(proposedNames.size(), 1u);  // not even asked for a file
    // 200 ms for a second request to appear, had the second start let one through.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(exporter->count(), 1u);

    // honourCancel makes the exporter throw RenderCancelled, which must end idle, not failed.
    m->cancel();
    ASSERT_TRUE(waitFor([&] { return !m->isRunning(); }));
    EXPECT_EQ(m->phase(), Phase::idle);
    EXPECT_TRUE(m->failureMessage().isEmpty());
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(fs::exists(out("first.mp4")));
}

TEST_F(Export, EndsDoneOrFailedWithTheTextToShow) {
    struct Case {
        FakeExporter::Ending ending;
        Phase phase;
        QString text;
        int completions;
    };
    const Case cases[] = {
        {FakeExporter::Ending::finish, Phase::done, QString(), 1},
        {FakeExporter::Ending::fail, Phase::failed, QString::fromUtf8("Export failed: the file could not be written"), 0},
    };
    for (const Case& c : cases) {
        completions = 0;
        auto exporter = std::make_shared<FakeExporter>();
        exporter->ending = c.ending;
        // Released before the start, so the export ends as soon as it begins.
        exporter->release();
        auto m = model(exporter);
        chosen = out("movie.mp4");
        m->start();
        ASSERT_TRUE(waitFor([&] { return !m->isRunning(); }));
        EXPECT_EQ(m->phase(), c.phase);
        EXPECT_EQ(m->failureMessage(), c.text);
        EXPECT_EQ(completions, c.completions);
        if (c.phase == Phase::done) {
            EXPECT_EQ(m->outputURL(), chosen);
        }
        // The request carries the edit in memory at the start.
        EXPECT_EQ(exporter->requests.at(0).state, editor->state());
        EXPECT_EQ(exporter->requests.at(0).outputURL, *chosen);
        // Clears the result of the case, so the next model starts from idle.
        m->dismiss();
        EXPECT_EQ(m->phase(), Phase::idle);
    }
}

// Each kind of failure reads as its own sentence in either language; the exporter's own text (a
// path, FFmpeg's words) reaches no property the sheet can show.
TEST_F(Export, AFailureShowsTheSentenceOfItsKindAndNeverTheEngineText) {
    // Every failure below carries the marker, so any leak of engine text shows up in the property
    // check.
    const std::string engineText = test::engineTextMarker;
    // A filesystem error whose text is the marker and whose code is a standard errno value.
    const auto systemError = [&](int code) {
        return std::make_exception_ptr(std::filesystem::filesystem_error(engineText, std::error_code(code, std::generic_category())));
    };
    struct Case {
        std::exception_ptr failure;
        const char* english;
        const char* russian;
    };
    // The two FFmpeg cases pass writeFailed as the kind, yet expect the sentence that matches
    // their error code.
    const Case cases[] = {
        {std::make_exception_ptr(RenderError::failed(FailureKind::diskFull, engineText)), "Export failed: the disk is full",
         "Ошибка экспорта: на диске нет свободного места"},
        {std::make_exception_ptr(RenderError::ffmpeg(AVERROR(EACCES), FailureKind::writeFailed, engineText)),
         "Export failed: Brivel is not allowed to open or write a file it needs",
         "Ошибка экспорта: у Brivel нет прав открыть или записать нужный файл"},
        {std::make_exception_ptr(RenderError::failed(FailureKind::mediaMissing, engineText)),
         "Export failed: a file it needs is missing", "Ошибка экспорта: нужный файл не найден"},
        {std::make_exception_ptr(RenderError::ffmpeg(AVERROR_INVALIDDATA, FailureKind::writeFailed, engineText)),
         "Export failed: a file it needs is damaged or cannot be read",
         "Ошибка экспорта: нужный файл повреждён или не читается"},
        {std::make_exception_ptr(RenderError::failed(FailureKind::encoderFailed, engineText)),
         "Export failed: the video or sound encoder failed", "Ошибка экспорта: сбой кодировщика видео или звука"},
        {std::make_exception_ptr(RenderError::failed(FailureKind::folderMissing, engineText)),
         "Export failed: the folder no longer exists", "Ошибка экспорта: папки больше нет"},
        {std::make_exception_ptr(RenderError::failed(FailureKind::tooLarge, engineText)),
         "Export failed: this computer does not have enough memory for it",
         "Ошибка экспорта: на этом компьютере не хватает памяти"},
        {std::make_exception_ptr(RenderError::failed(FailureKind::projectDamaged, engineText)),
         "Export failed: the project's data is damaged", "Ошибка экспорта: данные проекта повреждены"},
        {systemError(ENOSPC), "Export failed: the disk is full", "Ошибка экспорта: на диске нет свободного места"},
        {systemError(EROFS), "Export failed: the disk is read-only", "Ошибка экспорта: диск доступен только для чтения"},
        {std::make_exception_ptr(std::runtime_error(engineText)), "Export failed: an unexpected error occurred",
         "Ошибка экспорта: произошла непредвиденная ошибка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        auto exporter = std::make_shared<FakeExporter>();
        exporter->ending = FakeExporter::Ending::fail;
        exporter->failure = c.failure;
        exporter->release();
        auto m = model(exporter);
        chosen = out("movie.mp4");
        m->start();
        ASSERT_TRUE(waitFor([&] { return !m->isRunning(); }));
        ASSERT_EQ(m->phase(), Phase::failed);
        EXPECT_EQ(m->failureMessage(), QString::fromUtf8(c.english));
        // No readable property of the model may hold the marker, in lists and maps included.
        EXPECT_EQ(test::propertiesShowingEngineText(*m), QStringList());
        // The message is read again in the new language without a new export.
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
        BrivelL10n::languageSettingChanged();
        EXPECT_EQ(m->failureMessage(), QString::fromUtf8(c.russian));
        EXPECT_EQ(test::propertiesShowingEngineText(*m), QStringList());
        // Removing the setting returns the next case to the default language.
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }
}

TEST_F(Export, ProposesTheLocalDateAndTime) {
    // Month, day, hour and minute are zero-padded to two digits, and the hour runs to 24.
    EXPECT_EQ(ExportViewModel::defaultExportFileName(QDateTime(QDate(2026, 3, 7), QTime(9, 5))),
              QStringLiteral("Brivel-20260307-0905.mp4"));
    EXPECT_EQ(ExportViewModel::defaultExportFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59))),
              QStringLiteral("Brivel-20261231-2359.mp4"));
    // The model proposes the time of the clock it was given.
    auto m = model(std::make_shared<FakeExporter>());
    // Only asks the save panel; with chosen unset, nothing is exported.
    m->start();
    EXPECT_EQ(proposedNames, std::vector<QString>{QStringLiteral("Brivel-20260307-0905.mp4")});
}

TEST_F(Export, IsNotMadeWithoutEachOfItsCollaborators) {
    try {
        // A null exporter and three empty functions; the constructor throws invalid_argument
        // naming each one missing, in order.
        ExportViewModel unwired(*editor, nullptr, {}, {}, {});
        ADD_FAILURE() << "made without its collaborators";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "ExportViewModel is made without exporter savePanel onCompleted now");
    }
}

TEST_F(Export, WritesARealMovieAndAFailureLeavesTheEarlierFile) {
    // The real Exporter, so this test writes and probes an actual movie.
    auto m = model(std::make_shared<Exporter>());
    chosen = out("movie.mp4");
    std::vector<double> progress;
    // Records the progress at each phase change while exporting, to see it advance.
    QObject::connect(m.get(), &ExportViewModel::phaseChanged, [&] {
        if (m->phase() == Phase::exporting) progress.push_back(m->progress());
    });
    m->start();
    ASSERT_TRUE(waitFor([&] { return !m->isRunning(); }, 60000));
    ASSERT_EQ(m->phase(), Phase::done) << m->failureMessage().toStdString();
    const Json probe = test::probeVideo(*chosen);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    EXPECT_NEAR(*NumberFormat::parse(probe["format"]["duration"].get<std::string>()), 2.0, 0.1);
    // 2 chunks of 1 s at 30 fps make 60 counter frames.
    EXPECT_EQ(test::countersOf(*chosen).size(), 60u);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_GT(progress.back(), 0.5);

    // The recording's media gone: the export fails, says so, and the movie already there stays as it was.
    const std::string before = bytesOf(*chosen);
    // Removing the recording's media makes the second export fail partway through.
    fs::remove_all(package / "media");
    // dismiss brings the model back to idle so start runs again.
    m->dismiss();
    m->start();
    ASSERT_TRUE(waitFor([&] { return !m->isRunning(); }, 60000));
    EXPECT_EQ(m->phase(), Phase::failed);
    EXPECT_TRUE(m->failureMessage().startsWith(QString::fromUtf8("Export failed: ")));
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    EXPECT_TRUE(m->failureMessage().startsWith(QString::fromUtf8("Ошибка экспорта: ")));
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();
    // The failed export wrote into the chosen path, yet the earlier movie keeps its bytes.
    EXPECT_EQ(bytesOf(*chosen), before);
    // Only the first export completed, so the failure adds no completion.
    EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace brivel
