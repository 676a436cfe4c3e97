// Takes through the recorder with live session handles under scripts/test-env
// (Xvfb, PulseAudio, the synthetic camera): the pointer and Ctrl+Alt+S from
// xdotool, and appending and replacing on real packages. A few seconds each.

#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/Launcher/ActivePreflight.h"
#include "Platform/SyntheticCameraDevice.h"
#include "Foundation/FileLog.h"
#include "Project/ProjectStore.h"
#include "SessionControl/SessionHandleLive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "EventLoopWait.h"
#include "RecordingControlFakes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brivel {
namespace {

using Path = std::filesystem::path;

// Runs a nested event loop for the given time, so timers and queued signals from the live sessions
// are delivered while the test waits.
void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A non-zero exit status fails the test and shows the command; being an ASSERT in a helper, it
// returns only from `shell`.
void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

class RecorderViewModelLive : public ::testing::Test {
protected:
    // The whole suite is skipped unless both DISPLAY and BRIVEL_TEST_ENV are set.
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !std::getenv("BRIVEL_TEST_ENV"))
            GTEST_SKIP() << "needs the display and sound servers of scripts/test-env";
        FileLog::setEnabled(true);
        // The display's own hot keys.
        RecorderViewModel::Collaborators c = testing::recorderCollaborators(std::make_unique<RecordingToolsHotKey>());
        // Every take gets a live session handle built on the fixture's shared camera hub; the
        // take-camera argument is ignored, and the optional inputs are left empty.
        const auto factory = [this](const RecordingConfiguration& configuration, RecorderViewModel::TakeCamera) {
            SessionHandleLive::Dependencies d = SessionHandleLive::liveDependencies(hub);
            return std::make_shared<SessionHandleLive>(configuration, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                       std::nullopt, nullptr, nullptr, d);
        };
        // Projects are written to a Brivel folder inside this test's temporary directory.
        model = std::make_unique<RecorderViewModel>(factory, Path(folder.path().toStdString()) / "Brivel", settings, std::move(c));
        model->setPreset(QualityPreset::p720);
        QObject::connect(model.get(), &RecorderViewModel::editorRequested,
                         [this](const QString& project) { opened.push_back(Path(project.toStdString())); });
    }

    // Preparation may take up to 20 s; once it is over, the model must be recording, and its error
    // message is shown if it is not.
    void startTake() {
        model->startRecording();
        ASSERT_TRUE(waitFor([&] { return !model->isPreparing(); }, 20000));
        ASSERT_TRUE(model->isRecording()) << model->errorMessage().toStdString();
    }

    // The callback receives the project path, or nothing; the flag marks that it ran, so a nullopt
    // result can be told apart from a timeout.
    std::optional<Path> stopTake() {
        bool done = false;
        std::optional<Path> project;
        model->stopRecording([&](std::optional<Path> p) {
            project = p;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }, 20000));
        return project;
    }

    QTemporaryDir folder;
    std::shared_ptr<QSettings> stored = std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat);
    AppSettings settings{stored};
    // The camera is the synthetic device, so camera tracks record without hardware.
    CameraSessionHubLive hub{std::make_shared<SyntheticCameraProvider>(std::make_shared<SyntheticCameraDevice>())};
    std::unique_ptr<RecorderViewModel> model;
    std::vector<Path> opened;
    ProjectStore store;
};

TEST_F(RecorderViewModelLive, ControlAltSStopsATakeThatFollowedThePointer) {
    model->setCameraEnabled(true);
    model->setMicEnabled(true);
    // The pointer starts away from (480, 270), so the later move is recorded as a change during
    // the take.
    shell("xdotool mousemove 20 20");
    startTake();
    std::vector<CaptureHealthSnapshot> snapshots;
    // Only health snapshots that differ from the previous one are kept, so the count below means
    // the health changed at least twice more after the first.
    QObject::connect(model.get(), &RecorderViewModel::changed, [&] {
        if (model->captureHealth() && (snapshots.empty() || !(snapshots.back() == *model->captureHealth())))
            snapshots.push_back(*model->captureHealth());
    });
    shell("xdotool mousemove 480 270");
    spin(300);
    shell("xdotool mousedown 1");
    spin(150);
    shell("xdotool mouseup 1");
    spin(1200);
    shell("xdotool key ctrl+alt+s");
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }, 20000));
    EXPECT_TRUE(model->isIdle());

    const Path package = opened.front();
    EXPECT_EQ(model->lastProjectURL(), package);
    EXPECT_EQ(package.parent_path(), model->projectsDirectory());
    const ProjectManifest manifest = store.loadManifest(package);
    for (const MediaTrackRole role : {MediaTrackRole::screen, MediaTrackRole::camera, MediaTrackRole::microphone})
        EXPECT_TRUE(manifest.hasChunkTimeline(role)) << rawValue(role);
    const std::vector<CursorEvent> events = store.loadCursorTimeline(package).events();
    // Cursor positions are stored as fractions of the screen; 480/1920 and 270/1080 are both 0.25,
    // and a slack of 2 pixels is allowed.
    const auto at = [](const CursorEvent& e) { return std::abs(e.x * 1920 - 480) <= 2 && std::abs(e.y * 1080 - 270) <= 2; };
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const CursorEvent& e) { return e.type == CursorEventType::down && at(e); }));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const CursorEvent& e) { return e.type == CursorEventType::up && at(e); }));
    EXPECT_GE(snapshots.size(), 3u) << "health reached the model while recording";

    // The hot keys went with the take: Ctrl+Alt+S is nobody's now.
    shell("xdotool key ctrl+alt+s");
    spin(200);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(RecorderViewModelLive, AppendingAndReplacingMergeRealTakesIntoTheProject) {
    startTake();
    // A first take of about 2.5 s, whose length is kept to compare against after the append.
    spin(2500);
    const std::optional<Path> project = stopTake();
    ASSERT_TRUE(project);
    const double firstLength = store.loadManifest(*project).durationSeconds;

    // A replace-take over one and a half seconds stops by itself and opens the project.
    model->prepareToReplaceTake(*project, {0.5, 2.0}, false, 0);
    QElapsedTimer clock;
    clock.start();
    startTake();
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }, 15000));
    EXPECT_EQ(opened.back(), *project);
    EXPECT_TRUE(model->isIdle());
    EXPECT_EQ(model->lastRecordingWarning(), std::nullopt);
    const EditState replaced = store.loadEditState(*project);
    // Replacing splits the edit into at least two segments.
    EXPECT_GE(replaced.segments.size(), 2u);
    std::error_code error;
    // The error_code form does not throw when the folder is missing; the iterator is then at its
    // end, the count is 0, and the check fails.
    EXPECT_GE(std::distance(std::filesystem::directory_iterator(*project / "takes", error), {}), 1);

    // An appended clip lengthens the project.
    model->prepareToAppendClip(*project);
    startTake();
    spin(1500);
    EXPECT_EQ(stopTake(), *project);
    // A clip of about 1.5 s must lengthen the project by more than 1 s.
    EXPECT_GT(store.loadManifest(*project).durationSeconds, firstLength + 1.0);
    // Once the append is done, no append target remains.
    EXPECT_EQ(model->appendTargetProjectURL(), std::nullopt);
}

// The probe's session handles record every track a take would, from the same devices, and
// keep none of it: no track opens an encoder or writes a media file while its samples count,
// and the pointer, which no verdict reads, is not sampled.
TEST_F(RecorderViewModelLive, AProbesTracksDeliverWithoutAnyMediaWritten) {
    // Camera and microphone are turned on, so the probe has all three tracks.
    RecordingConfiguration configuration = model->currentRecordingConfiguration();
    configuration.captureCamera = true;
    configuration.captureMic = true;
    const std::shared_ptr<SessionHandle> handle =
        ActiveRecordingPreflightLive::liveHandles(&hub)(configuration, std::nullopt, std::nullopt);
    std::optional<CaptureHealthSnapshot> latest;
    handle->setHealthSnapshotHandler([&](const CaptureHealthSnapshot& snapshot) { latest = snapshot; });
    const Path package = Path(folder.path().toStdString()) / "probe" / "probe.brivelproj";
    std::optional<SessionHandle::Failure> started;
    // The probe session writes into its own package, which is scanned for media files afterwards.
    handle->start(package, Dimensions{0, 0}, [&](SessionHandle::Failure failure) { started = failure; });
    ASSERT_TRUE(waitFor([&] { return started.has_value(); }, 20000));
    ASSERT_FALSE(*started) << describeFailure(*started);
    // The probe does not sample the pointer.
    EXPECT_FALSE(std::static_pointer_cast<SessionHandleLive>(handle)->isTrackingCursor());

    const std::vector<CaptureTrack> tracks{CaptureTrack::screen, CaptureTrack::camera, CaptureTrack::microphone};
    EXPECT_TRUE(waitFor(
        [&] {
            // The report is evaluated again on each poll until every track is ready; on a timeout,
            // the last completion line or "no health" is shown.
            const ActivePreflightReport report = ActivePreflightEvaluator::evaluate(tracks, latest, std::nullopt);
            return std::all_of(report.items.begin(), report.items.end(),
                               [](const ActivePreflightItem& item) { return item.status == ActivePreflightStatus::ready; });
        },
        10000))
        << (latest ? ActiveRecordingPreflightLive::completionLine(
                         ActivePreflightEvaluator::evaluate(tracks, latest, std::nullopt))
                   : std::string("no health"));
    spin(300);  // a few chunks' worth of samples on every track
    std::string media;
    // Any file with a .mp4 or .m4a extension is added by name, so a failure lists the media files
    // that were written.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".mp4" || extension == ".m4a") media += entry.path().filename().string() + " ";
    }
    EXPECT_EQ(media, "");
    // Even with no media written, the journal must hold the start time of each track.
    const RecordingJournal journal = store.loadRecordingJournal(package);
    EXPECT_TRUE(journal.screenStartHostTime && journal.cameraStartHostTime && journal.micStartHostTime)
        << "the journal holds where every track began";

    bool cancelled = false;
    // The probe is cancelled rather than stopped, and the wait for its callback lasts up to 20 s.
    handle->cancel([&] { cancelled = true; });
    EXPECT_TRUE(waitFor([&] { return cancelled; }, 20000));
}

}  // namespace
}  // namespace brivel
