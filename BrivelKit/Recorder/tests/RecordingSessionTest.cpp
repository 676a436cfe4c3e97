/*
 * Drives RecordingSession through whole takes with TestTrackRecorder instances that log each call
 * to a shared CallLog and can be told to start slowly, fail, warn, hang at stop or seal late. Take
 * builds one session over a scratch package, a host clock the test advances by hand and up to
 * three recorders, and the tests then check the call order and what ProjectStore holds: the
 * recording journal, the manifest and the edit state. The cases show the tracks starting side by
 * side and rolling back on failure, pauses left out of the duration, stop settling a verdict and
 * either finalizing the package or leaving it for recovery, and cancel removing it.
 */
#include "Recorder/RecordingSession.h"

#include "Foundation/FileLog.h"
#include "Project/MediaDurationProbe.h"
#include "Project/RecoveryCoordinator.h"
#include "TestTrackRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace brivel {
namespace {

using testing::CallLog;
using testing::ScratchFolder;
using testing::TestTrackRecorder;
using Kind = TestTrackRecorder::Kind;
using Behaviour = TestTrackRecorder::Behaviour;
using StopMode = TestTrackRecorder::StopMode;

// Returns the same id on every call, so each take gets the same generated id from run to run.
class FixedIds final : public IdGenerator {
public:
    std::string makeUuid() override { return "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"; }
};

// One take's world: a scratch recordings folder, a settable host clock and three test recorders.
struct Take {
    ScratchFolder folder;
    std::filesystem::path package = folder / "20260101-120000-e621e1f8.brivelproj";
    // Shared by every recorder and the session; it moves only when advance is called, so every
    // duration in these tests is exact.
    std::shared_ptr<std::atomic<double>> hostTime = std::make_shared<std::atomic<double>>(500.0);
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
    ProjectStore store;
    RecordingConfiguration configuration;
    std::shared_ptr<TestTrackRecorder> screen, camera, mic;
    std::unique_ptr<RecordingSession> session;

    // A nullopt camera or mic behaviour both leaves that recorder out and turns its capture off in
    // the configuration; stopLimit bounds each track's stop stage in seconds.
    explicit Take(Behaviour screenBehaviour = {}, std::optional<Behaviour> cameraBehaviour = Behaviour{},
                  std::optional<Behaviour> micBehaviour = Behaviour{}, double stopLimit = 10) {
        FileLog::setEnabled(false);
        configuration.captureCamera = cameraBehaviour.has_value();
        configuration.captureMic = micBehaviour.has_value();
        // The lambda captures the shared_ptr rather than the Take, so the recorders and the
        // session all read the one value.
        HostClockSource clock = [t = hostTime] { return t->load(); };
        screen = std::make_shared<TestTrackRecorder>("screen", Kind::screenWithSystemAudio, screenBehaviour, clock, calls);
        if (cameraBehaviour)
            camera = std::make_shared<TestTrackRecorder>("camera", Kind::camera, *cameraBehaviour, clock, calls);
        if (micBehaviour) mic = std::make_shared<TestTrackRecorder>("mic", Kind::microphone, *micBehaviour, clock, calls);
        RecordingSession::Environment environment;
        environment.clock = clock;
        environment.now = [] { return std::string("2026-01-01T12:00:00Z"); };
        environment.ids = std::make_shared<FixedIds>();
        environment.trackStopLimitSeconds = stopLimit;
        session = std::make_unique<RecordingSession>(store, RecordingTracks{screen, camera, mic}, configuration,
                                                     std::nullopt, CursorLayer{}, environment);
    }

    void advance(double seconds) { hostTime->store(hostTime->load() + seconds); }
    void start() { session->start(package, {1920, 1080}); }
    RecordingJournal journal() const { return store.loadRecordingJournal(package); }
    std::map<std::string, TrackChunkLifecycle> chunkStates() const {
        std::map<std::string, TrackChunkLifecycle> states;
        for (const auto& c : journal().chunks) states[c.file] = c.lifecycle;
        return states;
    }
    // Counts reports that the recorders found missing from the journal right after their call
    // returned; a durable session keeps this at 0.
    int notDurable() const {
        int n = screen->reportsNotDurable();
        if (camera) n += camera->reportsNotDurable();
        if (mic) n += mic->reportsNotDurable();
        return n;
    }
};

std::vector<std::string> namesOf(const std::vector<MediaChunkDescriptor>& chunks) {
    std::vector<std::string> names;
    for (const auto& c : chunks) names.push_back(c.relativePath);
    return names;
}

TEST(RecordingSession, AWholeTakeOverThreeRecorders) {
    Take take;
    // A second thread reads recording.json all through the take: every read must decode.
    std::atomic<bool> taking{true};
    std::atomic<int> reads{0}, undecodable{0};
    std::thread observer([&] {
        std::string last;
        while (taking) {
            std::error_code missing;
            // Loads only once the journal exists; any load that throws after that counts as
            // undecodable, which a partly written file would cause.
            if (!std::filesystem::exists(take.package / "recording.json", missing)) continue;
            try {
                take.store.loadRecordingJournal(take.package);
                ++reads;
            } catch (const std::exception&) {
                ++undecodable;
            }
        }
    });

    take.start();
    // Both anchors take the host clock at start, 500 s.
    EXPECT_EQ(take.journal().sessionStartHostTime, 500.0);
    EXPECT_EQ(take.journal().screenStartHostTime, 500.0);
    EXPECT_EQ(take.journal().lifecycle, ProjectLifecycle::recording);
    // A successful start records its latency.
    ASSERT_TRUE(take.session->lastStartLatencyMillis());

    take.advance(2);
    // The callback receives the take's elapsed time to stamp the cursor event with.
    take.session->updateCursor([](CursorEventAccumulator& c, double elapsed) { c.recordMove(elapsed, 0.5, 0.5); });
    take.screen->rotate();
    take.camera->rotate();
    take.mic->rotate();
    take.session->pause();
    EXPECT_EQ(take.journal().lifecycle, ProjectLifecycle::paused);
    // Two seconds were recorded before the pause.
    EXPECT_EQ(take.journal().durationSeconds, 2.0);
    take.advance(30);  // paused time never counts
    take.session->resume();
    EXPECT_EQ(take.journal().lifecycle, ProjectLifecycle::recording);
    take.advance(1.5);
    take.screen->rotate();

    // On a clean verdict stop returns the package path.
    EXPECT_EQ(take.session->stop(), take.package);
    taking = false;
    observer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(undecodable, 0);
    EXPECT_EQ(take.notDurable(), 0);  // every report was on disk when its call returned
    EXPECT_EQ(take.session->lastStopWarning(), std::nullopt);

    const RecordingJournal journal = take.journal();
    EXPECT_EQ(journal.lifecycle, ProjectLifecycle::finalized);
    // 2 s before the pause plus 1.5 s after it; the 30 s spent paused are left out.
    EXPECT_EQ(journal.durationSeconds, 3.5);
    for (const auto& c : journal.chunks) EXPECT_EQ(c.lifecycle, TrackChunkLifecycle::finalized) << c.file;

    const ProjectManifest manifest = take.store.loadManifest(take.package);
    EXPECT_EQ(manifest.durationSeconds, 3.5);
    EXPECT_EQ(manifest.width, 1920);
    EXPECT_EQ(manifest.cameraFile, "camera.mp4");
    EXPECT_EQ(manifest.sessionStartHostTime, 500.0);
    // The screen rotated twice, so it has its first file plus two numbered chunks, while camera
    // and mic rotated once; system audio follows the screen with three.
    EXPECT_EQ(namesOf(manifest.mediaChunks(MediaTrackRole::screen)),
              (std::vector<std::string>{"screen.mp4", "screen-chunk-0001.mp4", "screen-chunk-0002.mp4"}));
    EXPECT_EQ(namesOf(manifest.mediaChunks(MediaTrackRole::systemAudio)).size(), 3u);
    EXPECT_EQ(namesOf(manifest.mediaChunks(MediaTrackRole::camera)),
              (std::vector<std::string>{"camera.mp4", "camera-chunk-0001.mp4"}));
    EXPECT_EQ(namesOf(manifest.mediaChunks(MediaTrackRole::microphone)),
              (std::vector<std::string>{"mic.m4a", "mic-chunk-0001.m4a"}));
    ASSERT_EQ(manifest.mediaTracks->front().role, MediaTrackRole::screen);
    const auto second = manifest.mediaChunks(MediaTrackRole::screen)[1];
    EXPECT_EQ(second.sessionStart, 0.5);
    EXPECT_EQ(second.sessionEnd, 1.0);
    // A finalized journal entry is listed as sealed in the manifest.
    EXPECT_EQ(second.state, MediaChunkState::sealed);
    EXPECT_NEAR(second.mediaDuration, 0.5, 0.1);  // probed from the real file
    EXPECT_NEAR(*MediaDurationProbe::duration(take.package / "mic-chunk-0001.m4a"), 0.5, 0.1);

    // The edit state's last segment ends at the recorded duration, and the one cursor move is
    // saved.
    EXPECT_EQ(take.store.loadEditState(take.package).segments.back().end, 3.5);
    EXPECT_EQ(take.store.loadCursorTimeline(take.package).events().size(), 1u);
    const auto calls = take.calls->all();
    // find returns the end for a call never logged, so a missing call's position equals
    // calls.size().
    const auto position = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    // Stops run in the order screen, camera, mic.
    EXPECT_LT(position("screen.stop"), position("camera.stop"));
    EXPECT_LT(position("camera.stop"), position("mic.stop"));
    for (const char* track : {"screen", "camera", "mic"})
        EXPECT_LT(position(std::string(track) + ".stopComing"), position("screen.stop")) << track << " hears of the stop at its start";
    // Pause follows the same order, screen first.
    EXPECT_LT(position("screen.pause"), position("camera.pause"));
}

// The manifest lists each chunk with the media duration its seal measured, without
// opening the file again; a chunk sealed without one (a journal from before they
// were kept) is measured from its file.
TEST(RecordingSession, TheManifestTakesEachChunksDurationFromItsSeal) {
    Behaviour measured;
    measured.sealedMediaDuration = 0.42;  // the files hold 0.5 s: only the seal's figure can give this
    // Only the camera carries a sealed duration; the mic is left out of this take.
    Take take(Behaviour{}, measured, std::nullopt);
    take.start();
    take.advance(1);
    take.screen->rotate();
    take.camera->rotate();
    take.session->stop();

    const ProjectManifest manifest = take.store.loadManifest(take.package);
    const auto camera = manifest.mediaChunks(MediaTrackRole::camera);
    ASSERT_EQ(camera.size(), 2u);
    // Every camera chunk takes the seal's 0.42 s, not its file's length.
    for (const auto& chunk : camera) EXPECT_EQ(chunk.mediaDuration, 0.42) << chunk.relativePath;
    const auto screen = manifest.mediaChunks(MediaTrackRole::screen);
    ASSERT_EQ(screen.size(), 2u);
    // Screen chunks have no figure from their seal and are measured from their files.
    for (const auto& chunk : screen) EXPECT_NEAR(chunk.mediaDuration, 0.5, 0.1) << chunk.relativePath;
}

TEST(RecordingSession, TheScreenPreparesBesideTheOtherStartsAndBeginsLast) {
    struct Case {
        const char* name;
        double cameraDelay, micDelay;
        std::optional<RecordingError> micError;
    };
    // Three start orders: the camera slowest, the mic slowest, and the mic failing after 0.2 s,
    // which must still not let the screen begin before it ends.
    const Case cases[] = {
        {"camera slowest", 0.3, 0.1, std::nullopt},
        {"microphone slowest", 0.05, 0.3, std::nullopt},
        {"microphone fails", 0.05, 0.2, RecordingError::deviceUnavailable("microphone: no audio signal")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Behaviour camera, mic;
        camera.startDelaySeconds = c.cameraDelay;
        mic.startDelaySeconds = c.micDelay;
        mic.startError = c.micError;
        Take take({}, camera, mic);
        // A failed start throws the recorder's error after rolling the started tracks back.
        if (c.micError) {
            EXPECT_THROW(take.start(), RecordingError);
        } else {
            take.start();
        }
        const auto calls = take.calls->all();
        const auto position = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
        // Its devices and encoders get ready while the others start ...
        EXPECT_LT(position("screen.prepare"), position("camera.live"));
        EXPECT_LT(position("screen.prepare"), position(c.micError ? "mic.startFailed" : "mic.live"));
        // ... and its first frame comes once every other start has ended.
        EXPECT_GT(position("screen.start"), position("camera.live"));
        EXPECT_GT(position("screen.start"), position(c.micError ? "mic.startFailed" : "mic.live"));
        // A position below the size means the call was logged: the screen went live even in the
        // case where it is then rolled back.
        EXPECT_LT(position("screen.live"), static_cast<long>(calls.size()));
        if (c.micError) {
            EXPECT_LT(position("screen.stop"), static_cast<long>(calls.size()));  // rolled back
        }
    }

    // Alone, it simply starts.
    Take alone({}, std::nullopt, std::nullopt);
    alone.start();
    // With no other tracks nothing is prepared beside it, so no prepare call is logged.
    EXPECT_EQ(alone.calls->all(), (std::vector<std::string>{"screen.start", "screen.live"}));
}

TEST(RecordingSession, ATakeIsLiveAfterItsSlowestTrackNotAfterTheSumOfThem) {
    // Each track needs 0.5 s to come up (the screen to open its devices); one
    // after another they would need 1.5 s, the screen's devices opened only
    // after the others' starts 1 s.
    Behaviour screen, camera, mic;
    screen.prepareDelaySeconds = 0.5;
    camera.startDelaySeconds = 0.5;
    mic.startDelaySeconds = 0.5;
    // Screen preparation and the camera and mic starts each take 0.5 s and must overlap.
    Take take(screen, camera, mic);
    const auto before = std::chrono::steady_clock::now();
    take.start();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_GE(seconds, 0.5);
    // The 0.9 s bound leaves room for scheduling but fails a start that waited on any two of the
    // delays in sequence, which takes 1 s.
    EXPECT_LT(seconds, 0.9);
    ASSERT_TRUE(take.session->lastStartLatencyMillis());
    // The latency the session records agrees, below 900 ms.
    EXPECT_LT(*take.session->lastStartLatencyMillis(), 900);
}

TEST(RecordingSession, ATrackFailingAtStopMakesThePartialVerdict) {
    Behaviour hanging;
    hanging.stop = StopMode::hangsHonouringCancel;
    Take take({}, hanging, Behaviour{}, 4.0);  // the stage also bounds the tracks that stop normally
    take.start();
    take.advance(1);
    // One failed track still leaves a usable take, so stop returns the package and sets a warning
    // instead of throwing.
    EXPECT_EQ(take.session->stop(), take.package);
    EXPECT_EQ(take.session->lastStopWarning(),
              "Camera: part of the recording was lost or not saved. Check the chunks before exporting. "
              "Screen was recorded whole. Sound was recorded whole.");
    ASSERT_TRUE(take.session->lastStopVerdict().has_value());
    EXPECT_EQ(take.session->lastStopVerdict()->failedTracks, std::vector<std::string>{"camera.mp4"});
    const auto states = take.chunkStates();
    EXPECT_EQ(take.journal().lifecycle, ProjectLifecycle::finalized);
    EXPECT_EQ(states.at("camera.mp4"), TrackChunkLifecycle::failed);  // never sealed: not called finalized
    EXPECT_EQ(states.at("screen.mp4"), TrackChunkLifecycle::finalized);
    const auto manifest = take.store.loadManifest(take.package);
    // The failed camera entry is left out of the manifest while the whole mic file is listed.
    EXPECT_TRUE(manifest.mediaChunks(MediaTrackRole::camera).empty());
    EXPECT_EQ(manifest.mediaChunks(MediaTrackRole::microphone).size(), 1u);
    const auto calls = take.calls->all();
    // The camera's hung stop was cancelled when its stage ran out.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "camera.cancelled"), calls.end());
}

TEST(RecordingSession, AChunkSealedAfterTheStopStageStillReachesTheProject) {
    Behaviour late;
    late.stop = StopMode::sealsLate;
    late.lateSealSeconds = 0.8;
    // The mic seals its rotated chunk 0.8 s after stop, past the 0.3 s stage.
    Take take({}, std::nullopt, late, 0.3);
    take.start();
    take.advance(1);
    take.mic->rotate();
    EXPECT_EQ(take.session->stop(), take.package);
    // At stop only the first mic file is listed, because the rotated chunk is not yet sealed.
    EXPECT_EQ(namesOf(take.store.loadManifest(take.package).mediaChunks(MediaTrackRole::microphone)),
              std::vector<std::string>{"mic.m4a"});
    take.session.reset();  // the take's owner may be gone when the file finishes

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls for up to 5 s until the mic has made its four reports, the last of them the late seal.
    while (take.mic->reportsMade() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(take.mic->reportsMade(), 4);
    // The late seal is journaled and added to the manifest although the session object was
    // destroyed.
    EXPECT_EQ(take.chunkStates().at("mic-chunk-0001.m4a"), TrackChunkLifecycle::finalized);
    const auto manifest = take.store.loadManifest(take.package);
    EXPECT_EQ(namesOf(manifest.mediaChunks(MediaTrackRole::microphone)),
              (std::vector<std::string>{"mic.m4a", "mic-chunk-0001.m4a"}));
    const auto added = manifest.mediaChunks(MediaTrackRole::microphone).back();
    EXPECT_EQ(added.sessionStart, 0.5);
    EXPECT_NEAR(added.mediaDuration, 0.5, 0.1);  // probed from the file
    // The screen's list is untouched by the mic's late chunk.
    EXPECT_EQ(namesOf(manifest.mediaChunks(MediaTrackRole::screen)), std::vector<std::string>{"screen.mp4"});
}

// A screen whose file finishes only after its stop stage: the take ends as a
// total failure with its journal unfinished, the late seal is journaled, and the
// next start's recovery rebuilds the take from that file.
TEST(RecordingSession, AScreenChunkSealedAfterATotalFailureIsRecovered) {
    Behaviour late;
    late.stop = StopMode::sealsLate;
    late.lateSealSeconds = 0.8;
    // A screen-only take whose only file seals late has no usable track at stop.
    Take take(late, std::nullopt, std::nullopt, 0.3);
    take.start();
    take.advance(1);
    // With every track failed, stop throws instead of returning the package.
    EXPECT_THROW(take.session->stop(), RecordingError);
    take.session.reset();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (take.screen->reportsMade() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(take.screen->reportsMade(), 4);  // screen and system audio, opened and sealed
    // The journal stays finalizing after the total failure even though the late seal finalized
    // screen.mp4.
    EXPECT_EQ(take.journal().lifecycle, ProjectLifecycle::finalizing);
    EXPECT_EQ(take.chunkStates().at("screen.mp4"), TrackChunkLifecycle::finalized);

    // Scanning the recordings folder recovers the package, whose manifest then lists the
    // late-sealed screen file.
    const RecoveryScanResult result = RecoveryCoordinator(take.store).scan(take.folder.path());
    EXPECT_EQ(result.recovered, std::vector<std::filesystem::path>{take.package});
    const ProjectManifest manifest = take.store.loadManifest(take.package);
    EXPECT_EQ(namesOf(manifest.mediaChunks(MediaTrackRole::screen)), std::vector<std::string>{"screen.mp4"});
    EXPECT_EQ(take.journal().lifecycle, ProjectLifecycle::recovered);
}

TEST(RecordingSession, AWarningAloneMakesThePartialVerdict) {
    Behaviour warned;
    warned.warning = "2 s of audio lost";
    // No track fails; the mic's warning alone makes stop report a partial take.
    Take take({}, std::nullopt, warned);
    take.start();
    take.session->stop();
    EXPECT_EQ(take.session->lastStopWarning(),
              "Sound: part of the recording was lost or not saved. Check the chunks before exporting. "
              "Screen was recorded whole.");
}

TEST(RecordingSession, TotalFailureLeavesTheJournalFinalizingForRecovery) {
    Behaviour throws;
    throws.stop = StopMode::throws;
    Behaviour hangs;
    hangs.stop = StopMode::hangsIgnoringCancel;
    hangs.ignoredCancelSeconds = 0.3;
    // The screen's stop throws and the mic ignores the cancel for 0.3 s past its 0.1 s stage, so
    // both tracks fail.
    Take take(throws, std::nullopt, hangs, 0.1);
    take.start();
    take.advance(4);
    try {
        take.session->stop();
        ADD_FAILURE() << "stop succeeded";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e, RecordingError::writerFailed(
                         "screen.mp4: writerFailed(screen finalization failed); mic.m4a: stop timeout"));
    }
    // The journal stays finalizing and keeps the 4 s duration, and the manifest is still written,
    // so discovery can find the take for recovery.
    EXPECT_EQ(take.journal().lifecycle, ProjectLifecycle::finalizing);
    EXPECT_EQ(take.journal().durationSeconds, 4.0);
    EXPECT_EQ(take.store.loadManifest(take.package).durationSeconds, 4.0);
    // A total failure surfaces as the thrown error, not as a warning.
    EXPECT_EQ(take.session->lastStopWarning(), std::nullopt);
    EXPECT_FALSE(take.store.discoverRecoverableRecordings(take.folder.path()).empty());
}

TEST(RecordingSession, AFailedStartRollsEveryStartedTrackBackWithinTheStopStage) {
    Behaviour fastMic;  // completes first
    Behaviour failingCamera;
    failingCamera.startDelaySeconds = 0.1;
    failingCamera.startError = RecordingError::deviceUnavailable("camera: no video frames");
    Behaviour slowHangingScreen;  // completes last, then hangs at its roll-back stop
    slowHangingScreen.startDelaySeconds = 0.2;
    slowHangingScreen.stop = StopMode::hangsHonouringCancel;
    // Starts complete in the order mic, camera's failure at 0.1 s, screen at 0.2 s, and each
    // roll-back stop gets a 3 s stage.
    Take take(slowHangingScreen, failingCamera, fastMic, 3.0);

    const auto begin = std::chrono::steady_clock::now();
    try {
        take.start();
        ADD_FAILURE() << "start succeeded";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e, RecordingError::deviceUnavailable("camera: no video frames"));
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(took, 3.0);  // the hung screen held its whole stage and was then cancelled
    EXPECT_LT(took, 30.0);

    const auto calls = take.calls->all();
    const auto position = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_LT(position("screen.stop"), position("mic.stop"));  // reverse completion order
    EXPECT_EQ(position("camera.stop"), static_cast<long>(calls.size()));  // a failed start gets no stop
    // The screen's hung roll-back stop was cancelled.
    EXPECT_LT(position("screen.cancelled"), static_cast<long>(calls.size()));

    const auto journal = take.journal();
    // The package is kept on disk with its journal marked failed.
    EXPECT_EQ(journal.lifecycle, ProjectLifecycle::failed);
    EXPECT_EQ(take.chunkStates().at("camera.mp4"), TrackChunkLifecycle::failed);
    EXPECT_EQ(take.chunkStates().at("mic.m4a"), TrackChunkLifecycle::finalized);  // sealed by its roll-back stop
    EXPECT_TRUE(std::filesystem::exists(take.package));
    // Elapsed time and start latency read as if nothing had started.
    EXPECT_EQ(take.session->elapsed(), 0);
    EXPECT_EQ(take.session->lastStartLatencyMillis(), std::nullopt);
}

TEST(RecordingSession, TheFirstStartToFailIsThrown) {
    Behaviour lateFailure;
    lateFailure.startDelaySeconds = 0.2;
    lateFailure.startError = RecordingError::permissionDenied("screen");
    Behaviour earlyFailure;
    earlyFailure.startError = RecordingError::permissionDenied("mic");
    // The mic fails at once and the screen 0.2 s later; start must throw the mic's error, the
    // first failure in time, not the last.
    Take take(lateFailure, std::nullopt, earlyFailure);
    EXPECT_THROW(
        try { take.start(); } catch (const RecordingError& e) {
            EXPECT_EQ(e, RecordingError::permissionDenied("mic"));
            // Rethrow so EXPECT_THROW still sees the exception after its value was checked.
            throw;
        },
        RecordingError);
    // Both tracks that failed to start have their file entries failed, while the system audio
    // entry stays open.
    EXPECT_EQ(take.chunkStates().at("screen.mp4"), TrackChunkLifecycle::failed);
    EXPECT_EQ(take.chunkStates().at("mic.m4a"), TrackChunkLifecycle::failed);
    EXPECT_EQ(take.chunkStates().at("system-audio.m4a"), TrackChunkLifecycle::open);
}

TEST(RecordingSession, APackageThatCannotBeCreatedStartsNothing) {
    Take take;
    // A plain file where the package's parent folder must go makes package creation fail.
    testing::writeWholeFile(take.folder / "blocker", "a file where a folder should be");
    take.package = take.folder / "blocker" / "take.brivelproj";
    EXPECT_ANY_THROW(take.start());
    // Package creation comes before any recorder call, so its failure leaves the log empty.
    EXPECT_TRUE(take.calls->all().empty());
}

TEST(RecordingSession, CancelRemovesThePackageAndDropsLateReports) {
    Take take;
    take.start();
    take.advance(3);
    // Cancel removes the package and resets elapsed to 0.
    take.session->cancel();
    EXPECT_FALSE(std::filesystem::exists(take.package));
    EXPECT_EQ(take.session->elapsed(), 0);
    take.camera->reportOpened();  // a late report goes nowhere and recreates nothing
    EXPECT_FALSE(std::filesystem::exists(take.package));
    // A cancelled take cannot be stopped.
    EXPECT_THROW(take.session->stop(), RecordingError);

    Take never;
    never.session->cancel();  // before start: every stop is attempted, nothing is removed
    std::vector<std::string> calls = never.calls->all();
    // The stops run side by side, so their log order is not fixed; sorting compares them as a set.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"camera.stop", "mic.stop", "screen.stop"}));
}

TEST(RecordingSession, CancelStopsTheTracksAllAtOnce) {
    // Each track's stop hangs for its whole stage of 1 s: one after another they
    // would hold the cancel for 3 s, side by side for about 1 s.
    Behaviour hangs;
    hangs.stop = StopMode::hangsHonouringCancel;
    // All three tracks hang at stop for their whole 1 s stage.
    Take take(hangs, hangs, hangs, 1.0);
    take.start();
    const auto begin = std::chrono::steady_clock::now();
    take.session->cancel();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(took, 1.0);
    // The 2.5 s bound fails a cancel that waited on the stages one after another.
    EXPECT_LT(took, 2.5);
    std::vector<std::string> calls = take.calls->all();
    for (const char* cancelled : {"screen.cancelled", "camera.cancelled", "mic.cancelled"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), cancelled), calls.end()) << cancelled;
    // Cancel still removes the package after the cancelled stops.
    EXPECT_FALSE(std::filesystem::exists(take.package));
}

TEST(RecordingSession, StopBeforeStartAndPauseRules) {
    Take take;
    // Stop before start is an error, while pause before start is silently ignored and reaches no
    // recorder.
    try {
        take.session->stop();
        ADD_FAILURE();
    } catch (const RecordingError& e) {
        EXPECT_EQ(e, RecordingError::writerFailed("not started"));
    }
    take.session->pause();  // before a start: nothing
    EXPECT_FALSE(take.session->isPaused());
    EXPECT_TRUE(take.calls->all().empty());
}

// Recorded time excludes pauses; the clock is injected.
TEST(RecordingSession, ElapsedTimeExcludesPauses) {
    // A screen-only take, so only the screen recorder is paused and resumed.
    Take take({}, std::nullopt, std::nullopt);
    EXPECT_EQ(take.session->elapsed(), 0);
    take.start();
    EXPECT_EQ(take.journal().cameraStartHostTime, std::nullopt);  // a screen-only take
    EXPECT_EQ(take.journal().micStartHostTime, std::nullopt);
    // Each step advances the clock, then runs its action, then checks elapsed: the second pause
    // comes after 3.5 + 1 = 4.5 s recorded, and the 10 s that pass before its resume add nothing.
    struct Step { const char* name; double advance; std::function<void()> action; double elapsed; };
    const Step steps[] = {
        {"recording", 2, nullptr, 2},
        {"paused at 2", 0, [&] { take.session->pause(); }, 2},
        {"a pause does not grow", 5, nullptr, 2},
        {"a second pause call is ignored", 1, [&] { take.session->pause(); }, 2},
        {"resumed", 0, [&] { take.session->resume(); }, 2},
        {"continues after the pause", 1.5, nullptr, 3.5},
        {"resume without a pause does nothing", 0, [&] { take.session->resume(); }, 3.5},
        {"second pause", 1, [&] { take.session->pause(); }, 4.5},
        {"second pause excluded", 10, [&] { take.session->resume(); }, 4.5},
        {"after both pauses", 0.5, nullptr, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        take.advance(s.advance);
        if (s.action) s.action();
        EXPECT_DOUBLE_EQ(take.session->elapsed(), s.elapsed);
    }
    const auto calls = take.calls->all();
    // Only the two real pauses reached the screen; the repeated pause call did not.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "screen.pause"), 2);
    take.session->pause();
    take.advance(7);
    take.session->stop();  // stopping while paused excludes the open pause
    // 5.0 is the time recorded before the final pause; the 7 s spent paused are left out.
    EXPECT_EQ(take.journal().durationSeconds, 5.0);
    EXPECT_EQ(take.store.loadManifest(take.package).durationSeconds, 5.0);
}

TEST(RecordingSession, ACameraOnlyTakeRecordsTheCameraAsItsScreenTrack) {
    ScratchFolder folder;
    const auto package = folder / "camera-only.brivelproj";
    const auto calls = std::make_shared<CallLog>();
    FileLog::setEnabled(false);
    HostClockSource clock = [] { return 10.0; };
    // In camera-only mode the camera feed is recorded by the recorder in the screen slot, of a
    // kind with no system audio, and the camera slot is left empty.
    auto cameraAsScreen = std::make_shared<TestTrackRecorder>("screen", Kind::screenOnly, Behaviour{}, clock, calls);
    auto mic = std::make_shared<TestTrackRecorder>("mic", Kind::microphone, Behaviour{}, clock, calls);
    RecordingConfiguration configuration;
    configuration.mode = RecordingMode::cameraOnly;
    configuration.cameraCanvasFormat = CameraCanvasFormat::portrait;
    configuration.captureCamera = true;
    configuration.captureMic = true;
    // No environment is passed, so the session runs with its defaults.
    RecordingSession session(ProjectStore{}, RecordingTracks{cameraAsScreen, nullptr, mic}, configuration,
                             std::nullopt, std::nullopt);
    // Portrait camera-only dimensions are 1080 wide, which becomes the journal width.
    session.start(package, configuration.cameraOnlyDimensions());
    const ProjectStore store;
    const auto journal = store.loadRecordingJournal(package);
    std::vector<std::string> files;
    for (const auto& c : journal.chunks) files.push_back(c.file);
    // Only the screen-slot file and the mic appear: no camera file and no system audio.
    EXPECT_EQ(files, (std::vector<std::string>{"screen.mp4", "mic.m4a"}));
    EXPECT_EQ(journal.cameraCanvasFormat, CameraCanvasFormat::portrait);
    EXPECT_EQ(journal.width, 1080);
    // There is no separate camera track, so there is no camera anchor.
    EXPECT_EQ(journal.cameraStartHostTime, std::nullopt);
    session.stop();
    const auto manifest = store.loadManifest(package);
    EXPECT_EQ(manifest.recordingMode, RecordingMode::cameraOnly);
    EXPECT_EQ(manifest.cameraCanvasFormat, CameraCanvasFormat::portrait);
    // The manifest names no camera file, since the camera is the main track.
    EXPECT_EQ(manifest.cameraFile, std::nullopt);
    EXPECT_TRUE(manifest.mediaChunks(MediaTrackRole::systemAudio).empty());
    // The edit state of a camera-only take has captions on.
    EXPECT_EQ(store.loadEditState(package).captionsEnabled, true);
}

TEST(RecordingSession, CameraBackgroundDuringTheTake) {
    Take withCamera;
    // Clearing the background before any was set leaves no camera layer.
    withCamera.session->updateCameraBackground(std::nullopt);
    EXPECT_EQ(withCamera.session->initialCameraLayer(), std::nullopt);
    withCamera.session->updateCameraBackground(CameraBackgroundEffect::blur(8));
    const auto layer = withCamera.session->initialCameraLayer();
    ASSERT_TRUE(layer);
    // Setting a background creates the initial camera layer at its default placement, x 85 and
    // size 20.
    EXPECT_EQ(layer->x, 85.0);
    EXPECT_EQ(layer->size, 20.0);
    EXPECT_EQ(layer->background, CameraBackgroundEffect::blur(8));
    // Once created, the layer stays; clearing the background only empties its background.
    withCamera.session->updateCameraBackground(std::nullopt);
    EXPECT_EQ(withCamera.session->initialCameraLayer()->background, std::nullopt);

    Take withoutCamera({}, std::nullopt, Behaviour{});
    // Without camera capture no layer is made, whatever the background.
    withoutCamera.session->updateCameraBackground(CameraBackgroundEffect::color("#00FF00"));
    EXPECT_EQ(withoutCamera.session->initialCameraLayer(), std::nullopt);

    // A background chosen before start is carried into the saved edit state.
    withCamera.session->updateCameraBackground(CameraBackgroundEffect::color("#112233"));
    withCamera.start();
    withCamera.session->stop();
    const auto stored = withCamera.store.loadEditState(withCamera.package).cameraLayer;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->background, CameraBackgroundEffect::color("#112233"));
}

// The main thread reads the session and feeds the cursor while a worker runs
// the take and recorder queues report; run under ThreadSanitizer too.
TEST(RecordingSession, MainThreadReadsWhileTheTakeRuns) {
    Take take;
    std::atomic<bool> running{true};
    std::thread mainThread([&] {
        int i = 0;
        while (running) {
            take.session->elapsed();
            take.session->isPaused();
            // Each loop adds a move, offset by 0.02 s per iteration so that the event times keep
            // increasing.
            take.session->updateCursor([&](CursorEventAccumulator& c, double elapsed) { c.recordMove(elapsed + i * 0.02, 0.1, 0.2); });
            take.session->cursor();
            ++i;
        }
    });
    take.start();
    std::thread rotations([&] {
        for (int i = 0; i < 3; ++i) {
            take.camera->rotate();
            take.mic->rotate();
        }
    });
    // Three pause and resume cycles of 0.1 s race the camera and mic rotations on the other
    // thread.
    for (int i = 0; i < 3; ++i) {
        take.screen->rotate();
        take.session->pause();
        take.advance(0.1);
        take.session->resume();
    }
    rotations.join();
    take.session->stop();
    running = false;
    mainThread.join();
    // Every report made under this contention was still durable when its call returned.
    EXPECT_EQ(take.notDurable(), 0);
    EXPECT_EQ(take.journal().lifecycle, ProjectLifecycle::finalized);
}

}  // namespace
}  // namespace brivel
