// The static preflight, the probe recording and the launcher's metrics.
#include "BrivelApp/Launcher/ActivePreflight.h"
#include "BrivelApp/Launcher/LauncherWindowLayout.h"
#include "BrivelApp/Launcher/RecordingPreflightEvaluator.h"

#include "EventLoopWait.h"
#include "RecordingControlFakes.h"

#include "Recorder/RecordingError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using testing::FakeSessionHandle;

// One display with id 7 at the origin, the display screenTake targets, so the source check passes.
CaptureSourceCatalog oneDisplay() {
    CaptureSourceCatalog catalog;
    CaptureDisplaySource display;
    display.displayID = 7;
    display.widthInPoints = 1920;
    display.heightInPoints = 1080;
    display.backingScaleFactor = 1;
    display.displayName = "Display 1 (1920×1080)";
    display.desktopFrame = CaptureDesktopRect{0, 0, 1920, 1080};
    catalog.displays.push_back(display);
    return catalog;
}

// Records camera and microphone besides display 7; the mode is left at its default, whose expected
// tracks are screen, system audio, camera and microphone.
RecordingConfiguration screenTake(QualityPreset preset = QualityPreset::p1080) {
    RecordingConfiguration c;
    c.preset = preset;
    c.captureCamera = true;
    c.captureMic = true;
    c.captureTarget = CaptureTarget{CaptureDisplayTarget{7, std::nullopt}};
    return c;
}

// Keeps only each item's check, in report order, so tests can compare the order of checks.
std::vector<RecordingPreflightCheck> checksOf(const RecordingPreflightReport& report) {
    std::vector<RecordingPreflightCheck> checks;
    for (const auto& item : report.items) checks.push_back(item.check);
    return checks;
}

auto allGranted = [](PermissionKind) { return PermissionState::granted; };
// 2^40 bytes, far above every limit in the disk test.
auto plentyOfRoom = [](const std::filesystem::path&) { return std::optional<std::int64_t>(std::int64_t(1) << 40); };

TEST(RecordingPreflightEvaluator, ListsOnlyTheChecksATakeNeeds) {
    RecordingConfiguration cameraOnly;
    cameraOnly.mode = RecordingMode::cameraOnly;
    // A camera-only take that leaves captureCamera and captureMic unset needs no permission or
    // source check, only disk space. The sixth argument is false, so no focus-mode reminder is
    // added.
    const auto bare = RecordingPreflightEvaluator::evaluate(cameraOnly, "/tmp", {}, allGranted, {}, false, plentyOfRoom);
    EXPECT_EQ(checksOf(bare), (std::vector{RecordingPreflightCheck::diskSpace}));

    // With the sixth argument true the focus-mode reminder is appended last; everything else is
    // granted or present, so nothing blocks.
    const auto full = RecordingPreflightEvaluator::evaluate(screenTake(), "/tmp", oneDisplay(), allGranted, {}, true, plentyOfRoom);
    EXPECT_EQ(checksOf(full), (std::vector{RecordingPreflightCheck::screenPermission, RecordingPreflightCheck::cameraPermission,
                                           RecordingPreflightCheck::microphonePermission, RecordingPreflightCheck::captureSource,
                                           RecordingPreflightCheck::diskSpace, RecordingPreflightCheck::focusMode}));
    EXPECT_FALSE(full.isBlocking());
    EXPECT_EQ(full.items.back().status, RecordingPreflightStatus::warning);  // the reminder never passes or blocks
    // Each permission item carries the PermissionKind that an "allow" action would request.
    EXPECT_EQ(full.items[1].permission, PermissionKind::camera);
}

// The devices a take opens are checked against those connected at the press.
TEST(RecordingPreflightEvaluator, NamesTheChosenDeviceThatIsNotConnected) {
    // Every device known by name; a missing device in this list is reported by name, and one never
    // seen is reported by its id.
    const std::vector<CaptureDevice> seen{{"cam-1", "Desk Camera"}, {"mic-1", "Desk Mic"}, {"mic-2", "Headset"}};
    struct Case {
        const char* what;
        std::vector<CaptureDevice> cameras, microphones;
        std::optional<std::string> cameraID, micID;
        std::optional<std::string> missingCamera, missingMic;  // none: ready
    };
    // "defaults with devices" passes because with no choice the connected device is used; "nothing
    // connected" reports both missing even though nothing was chosen.
    const Case cases[] = {
        {"all there", {{"cam-1", "Desk Camera"}}, {{"mic-1", "Desk Mic"}}, "cam-1", "mic-1", {}, {}},
        {"defaults with devices", {{"cam-1", "Desk Camera"}}, {{"mic-1", "Desk Mic"}}, {}, {}, {}, {}},
        {"chosen headset unplugged", {{"cam-1", "Desk Camera"}}, {{"mic-1", "Desk Mic"}}, {}, "mic-2", {}, "Headset"},
        {"never seen: its id", {{"cam-1", "Desk Camera"}}, {{"mic-1", "Desk Mic"}}, "usb-9", {}, "usb-9", {}},
        {"nothing connected", {}, {}, {}, {}, "", ""},
    };
    for (const Case& c : cases) {
        RecordingPreflightReport report =
            RecordingPreflightEvaluator::evaluate(screenTake(), "/tmp", oneDisplay(), allGranted, {}, false, plentyOfRoom);
        // The device checks are added to a report that already holds the permissions, the source
        // and the disk items.
        RecordingPreflightEvaluator::checkDevices(report, screenTake(), {c.cameras, c.microphones, c.cameraID, c.micID, seen});
        // After the permissions, before the source.
        ASSERT_EQ(checksOf(report),
                  (std::vector{RecordingPreflightCheck::screenPermission, RecordingPreflightCheck::cameraPermission,
                               RecordingPreflightCheck::microphonePermission, RecordingPreflightCheck::cameraDevice,
                               RecordingPreflightCheck::microphoneDevice, RecordingPreflightCheck::captureSource,
                               RecordingPreflightCheck::diskSpace}))
            << c.what;
        EXPECT_EQ(report.items[3].missingDevice, c.missingCamera) << c.what;
        EXPECT_EQ(report.items[4].missingDevice, c.missingMic) << c.what;
        // The report blocks exactly when either device is missing.
        EXPECT_EQ(report.isBlocking(), c.missingCamera || c.missingMic) << c.what;
    }

    // A track the take does not record is not checked.
    RecordingConfiguration silent = screenTake();
    silent.captureCamera = false;
    silent.captureMic = false;
    RecordingPreflightReport report;
    // With camera and microphone off, no device item is added at all, even with an empty device
    // set.
    RecordingPreflightEvaluator::checkDevices(report, silent, {});
    EXPECT_TRUE(report.items.empty());
}

TEST(RecordingPreflightEvaluator, BlocksOnMissingPermissionsAndSources) {
    // An unanswered permission blocks just as a refused one would.
    auto cameraUnasked = [](PermissionKind kind) {
        return kind == PermissionKind::camera ? PermissionState::notDetermined : PermissionState::granted;
    };
    const auto report = RecordingPreflightEvaluator::evaluate(screenTake(), "/tmp", oneDisplay(), cameraUnasked, {}, false, plentyOfRoom);
    EXPECT_EQ(report.items[1].status, RecordingPreflightStatus::blocked);
    EXPECT_TRUE(report.isBlocking());

    RecordingConfiguration noTarget = screenTake();
    // Without a target the source check, index 3 here because neither device checks nor the
    // reminder are present, fails as a display not found.
    noTarget.captureTarget.reset();
    const auto missing = RecordingPreflightEvaluator::evaluate(noTarget, "/tmp", oneDisplay(), allGranted, {}, false, plentyOfRoom);
    EXPECT_EQ(missing.items[3].status, RecordingPreflightStatus::blocked);
    EXPECT_EQ(missing.items[3].sourceError, CaptureTargetError::targetNotFound(CaptureTargetKind::display));

    RecordingConfiguration gone = screenTake();
    // Display 99 is not in the catalogue, so the target cannot be resolved and the check blocks
    // with a source error.
    gone.captureTarget = CaptureTarget{CaptureDisplayTarget{99, std::nullopt}};
    const auto absent = RecordingPreflightEvaluator::evaluate(gone, "/tmp", oneDisplay(), allGranted, {}, false, plentyOfRoom);
    EXPECT_EQ(absent.items[3].status, RecordingPreflightStatus::blocked);
    ASSERT_TRUE(absent.items[3].sourceError);
}

TEST(RecordingPreflightEvaluator, DiskRoomMustLastTwoMinutes) {
    struct Case {
        const char* name;
        QualityPreset preset;
        std::optional<std::int64_t> freeBytes;
        RecordingPreflightStatus expected;
    };
    // For each preset the exact limit blocks and one byte more is ready, so free space must
    // strictly exceed the limit. The 4K limit sits above the 1080p one.
    const Case cases[] = {
        {"1080p at the limit", QualityPreset::p1080, 542275456, RecordingPreflightStatus::blocked},
        {"1080p a byte above", QualityPreset::p1080, 542275457, RecordingPreflightStatus::ready},
        {"4K at the limit", QualityPreset::p4k, 662275456, RecordingPreflightStatus::blocked},
        {"4K a byte above", QualityPreset::p4k, 662275457, RecordingPreflightStatus::ready},
        {"free space unreadable", QualityPreset::p1080, std::nullopt, RecordingPreflightStatus::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = [&](const std::filesystem::path&) { return c.freeBytes; };
        const auto report = RecordingPreflightEvaluator::evaluate(screenTake(c.preset), "/tmp", oneDisplay(), allGranted, {}, false, bytes);
        const RecordingPreflightItem& disk = report.items.back();
        EXPECT_EQ(disk.check, RecordingPreflightCheck::diskSpace);
        EXPECT_EQ(disk.status, c.expected);
        // The disk estimate is attached even when free space can't be read, and then has status
        // unknown.
        ASSERT_TRUE(disk.disk);
        if (!c.freeBytes) {
            EXPECT_EQ(disk.disk->status, CaptureDiskStatus::unknown);
        }
    }
}

TEST(ActivePreflightEvaluator, JudgesEachTrackFromTheSnapshot) {
    // Builds a track entry that is connected by default.
    auto entry = [](CaptureTrack track, CaptureHealthStatus status, std::int64_t samples, bool connected = true) {
        TrackHealthSnapshot t;
        t.track = track;
        t.status = status;
        t.sampleCount = samples;
        t.connected = connected;
        return t;
    };
    struct Case {
        const char* name;
        CaptureTrack track;
        std::optional<TrackHealthSnapshot> entry;
        ActivePreflightStatus expected;
        std::int64_t samples;
    };
    // starting with no counted samples but a last sample time of 1.0.
    TrackHealthSnapshot screenFrameUncounted = entry(CaptureTrack::screen, CaptureHealthStatus::starting, 0);
    screenFrameUncounted.lastSampleAt = 1.0;
    TrackHealthSnapshot micFrameUncounted = screenFrameUncounted;
    micFrameUncounted.track = CaptureTrack::microphone;
    TrackHealthSnapshot cameraGone = entry(CaptureTrack::camera, CaptureHealthStatus::disconnected, 120);
    cameraGone.failureMessage = "unplugged";
    // A screen track with a sample time but no count is ready, while a microphone in the same
    // state blocks. A missing camera blocks but missing system audio only warns. Stale with
    // samples is ready. A healthy track that is not connected blocks, and the reported sample
    // count is the entry's own, 120 or 9, whatever the status.
    const Case cases[] = {
        {"camera missing", CaptureTrack::camera, std::nullopt, ActivePreflightStatus::blocked, 0},
        {"system audio missing", CaptureTrack::systemAudio, std::nullopt, ActivePreflightStatus::warning, 0},
        {"screen frame before its count", CaptureTrack::screen, screenFrameUncounted, ActivePreflightStatus::ready, 0},
        {"microphone without samples", CaptureTrack::microphone, micFrameUncounted, ActivePreflightStatus::blocked, 0},
        {"camera disconnected", CaptureTrack::camera, cameraGone, ActivePreflightStatus::blocked, 120},
        {"stale with samples", CaptureTrack::microphone, entry(CaptureTrack::microphone, CaptureHealthStatus::stale, 5),
         ActivePreflightStatus::ready, 5},
        {"not connected", CaptureTrack::screen, entry(CaptureTrack::screen, CaptureHealthStatus::healthy, 9, false),
         ActivePreflightStatus::blocked, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureHealthSnapshot snapshot;
        if (c.entry) snapshot.tracks.push_back(*c.entry);
        // Only one track is expected, so the report has exactly one item for it, whether or not
        // the snapshot has an entry.
        const auto report = ActivePreflightEvaluator::evaluate({c.track}, snapshot, std::nullopt);
        ASSERT_EQ(report.items.size(), 1u);
        EXPECT_EQ(report.items[0].status, c.expected);
        EXPECT_EQ(report.items[0].sampleCount, c.samples);
    }
    CaptureHealthSnapshot unplugged;
    unplugged.tracks = {cameraGone};
    // A track's failure message becomes the item's diagnostic detail.
    EXPECT_EQ(ActivePreflightEvaluator::evaluate({CaptureTrack::camera}, unplugged, std::nullopt).items[0].diagnosticDetail,
              std::optional<std::string>("unplugged"));

    // Warnings alone still allow recording, while a startup failure forbids it even with no items.
    EXPECT_TRUE((ActivePreflightReport{{{CaptureTrack::systemAudio, ActivePreflightStatus::warning, 0, {}}}, {}}.canRecord()));
    EXPECT_FALSE((ActivePreflightReport{{}, ActivePreflightFailure::startup()}.canRecord()));
    EXPECT_EQ(ActivePreflightEvaluator::expectedTracks(screenTake()),
              (std::vector{CaptureTrack::screen, CaptureTrack::systemAudio, CaptureTrack::camera, CaptureTrack::microphone}));
}

// A probe over a fake handle, its folder in a temporary directory.
struct ProbeRun {
    QTemporaryDir dir;
    // makesPackage is set on the handle before any test sees it.
    std::shared_ptr<FakeSessionHandle> handle = [] {
        auto made = std::make_shared<FakeSessionHandle>();
        made->makesPackage = true;
        return made;
    }();
    std::vector<std::string> log;
    std::optional<ActivePreflightReport> report;
    std::shared_ptr<ActiveRecordingPreflightLive> probe;

    void start(const RecordingConfiguration& configuration, double timeout = 4.0, int pollIntervalMs = 10) {
        ActiveRecordingPreflightLive::Dependencies deps;
        deps.makeHandle = [this](const RecordingConfiguration&, const auto&, const auto&) { return handle; };
        deps.log = [this](std::string_view line) { log.emplace_back(line); };
        // Each probe gets a numbered id starting at PROBE-1.
        deps.newUuid = [n = 0]() mutable { return "PROBE-" + std::to_string(++n); };
        deps.temporaryFolder = [this] { return std::filesystem::path(dir.path().toStdString()); };
        deps.pollIntervalMs = pollIntervalMs;
        probe = ActiveRecordingPreflightLive::run(configuration, std::nullopt, std::nullopt,
                                                  std::filesystem::path(dir.path().toStdString()), timeout,
                                                  [this](ActivePreflightReport r) { report = std::move(r); }, deps);
    }
    // Hidden entries are counted because the probe's folder name starts with a dot.
    bool folderGone() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty(); }
};

TEST(ActiveRecordingPreflightLive, EndsAsSoonAsEveryTrackDeliversAndRemovesItsFolder) {
    ProbeRun run;
    RecordingConfiguration cameraOnly;
    cameraOnly.mode = RecordingMode::cameraOnly;
    cameraOnly.captureCamera = true;
    // Holding start and cancel lets the test see the folder before capture begins and keep it busy
    // after the report.
    run.handle->holdStart = true;
    run.handle->holdCancel = true;
    run.start(cameraOnly, 4.0, 60000);  // it ends at the snapshot, not at a look of its own
    ASSERT_TRUE(waitFor([&] { return run.handle->pendingStart != nullptr; }));
    // The probe writes probe.brivelproj inside a folder named with the ".Brivel-Preflight-"
    // prefix, created under the temporary folder.
    EXPECT_EQ(run.handle->startedAt->filename(), "probe.brivelproj");
    EXPECT_EQ(run.handle->startedAt->parent_path().filename().string().rfind(".Brivel-Preflight-", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(run.handle->startedAt->parent_path()));
    run.handle->releaseStart();
    TrackHealthSnapshot camera;
    camera.track = CaptureTrack::camera;
    camera.status = CaptureHealthStatus::healthy;
    camera.sampleCount = 12;
    // One healthy camera entry with 12 samples is everything a camera-only take expects, so the
    // probe completes without waiting.
    run.handle->health(CaptureHealthSnapshot{0, {}, {camera}, {}, {}, {}});
    ASSERT_TRUE(waitFor([&] { return run.report.has_value(); }, 2000));  // long before the 4 s time-out
    EXPECT_TRUE(run.report->canRecord());
    EXPECT_EQ(run.log, (std::vector<std::string>{"ActivePreflight: completed camera=ready/samples:12"}));
    // The report does not wait for the take's end; the folder goes only once nothing writes into it.
    EXPECT_EQ(run.handle->calls.back(), "cancel");
    // While cancel is held the folder stays for at least 200 ms.
    EXPECT_FALSE(waitFor([&] { return run.folderGone(); }, 200));
    run.handle->releaseCancel();
    EXPECT_TRUE(waitFor([&] { return run.folderGone(); }));
}

TEST(ActiveRecordingPreflightLive, SilentTracksWaitForTheTimeOut) {
    ProbeRun run;
    // The fake sends no health snapshot, so after 0.3 s every one of the four tracks is judged
    // without samples.
    run.start(screenTake(), 0.3);
    ASSERT_TRUE(waitFor([&] { return run.report.has_value(); }));
    EXPECT_FALSE(run.report->canRecord());
    EXPECT_EQ(run.report->items.size(), 4u);
    // Only system audio is a warning; the other silent tracks block, so canRecord is false.
    EXPECT_EQ(run.report->items[1].status, ActivePreflightStatus::warning);  // system audio only warns
    EXPECT_TRUE(waitFor([&] { return run.folderGone(); }));
}

TEST(ActiveRecordingPreflightLive, StartFailuresBecomeTheReportsFailure) {
    const CaptureDiskEstimate full{CaptureDiskStatus::critical, 1000, 0, 0, 0, 0};
    const CaptureTargetError gone = CaptureTargetError::targetNotFound(CaptureTargetKind::window);
    struct Case {
        const char* name;
        std::exception_ptr failure;
        ActivePreflightFailure expected;
    };
    // Disk and source errors map to their own failures. A refused permission, or a
    // CaptureTargetError thrown without being wrapped in a RecordingError, becomes the generic
    // startup failure.
    const Case cases[] = {
        {"disk", std::make_exception_ptr(RecordingError::diskSpace(full)), ActivePreflightFailure::diskSpace(full)},
        {"source", std::make_exception_ptr(RecordingError::captureTarget(gone)), ActivePreflightFailure::captureSource(gone)},
        {"permission", std::make_exception_ptr(RecordingError::permissionDenied("screen")), ActivePreflightFailure::startup()},
        {"bare target error", std::make_exception_ptr(gone), ActivePreflightFailure::startup()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRun run;
        run.handle->startFailure = c.failure;
        run.start(screenTake());
        ASSERT_TRUE(waitFor([&] { return run.report.has_value(); }));
        EXPECT_TRUE(run.report->items.empty());
        EXPECT_EQ(run.report->startupFailure, c.expected);
        ASSERT_EQ(run.log.size(), 1u);
        // Each failure writes one log line beginning "ActivePreflight: failed ".
        EXPECT_EQ(run.log[0].rfind("ActivePreflight: failed ", 0), 0u);
        EXPECT_TRUE(waitFor([&] { return run.folderGone(); }));
    }
}

TEST(ActiveRecordingPreflightLive, ACancelledProbeReportsAStartupFailureWithoutALogLine) {
    ProbeRun run;
    // A 10 s timeout keeps the probe waiting until it is cancelled.
    run.start(screenTake(), 10);
    // The single call so far is the start; cancelling now interrupts the wait for samples.
    ASSERT_TRUE(waitFor([&] { return run.handle->calls.size() == 1; }));  // started, waiting for samples
    run.probe->cancel();
    ASSERT_TRUE(waitFor([&] { return run.report.has_value(); }));
    EXPECT_EQ(run.report->startupFailure, ActivePreflightFailure::startup());
    EXPECT_TRUE(run.report->items.empty());
    // A cancel writes no log line, unlike a failure, but still cancels the handle and removes the
    // folder.
    EXPECT_TRUE(run.log.empty());
    EXPECT_EQ(run.handle->calls.back(), "cancel");
    EXPECT_TRUE(waitFor([&] { return run.folderGone(); }));
}

TEST(LauncherWindowLayout, SplitsTheRoomBetweenStageAndSettings) {
    struct Case {
        double width, height;
        bool compact;
        double settings, preview, stage;
    };
    // Below 860 wide the layout is compact. The stage is 0.38 of the height: 600 gives 228 and 620
    // gives 235.6. At 400 high, 152 is raised to 190, and at 900, 342 is lowered to 280. The
    // preview width is the window width less the settings width less 60, e.g. 860 − 320 − 60 =
    // 480.
    const Case cases[] = {
        {859, 600, true, 320, 0, 228},      // compact: the stage is 0.38 of the height
        {860, 600, false, 320, 480, 228},   // 278.8 raised to 320
        {1040, 620, false, 340, 640, 235.6},
        {1400, 620, false, 360, 980, 235.6},  // 462.4 lowered to 360
        {700, 400, true, 320, 0, 190},
        {700, 900, true, 320, 0, 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const auto a = LauncherWindowLayout::arrange(c.width, c.height);
        EXPECT_EQ(a.compact, c.compact);
        // The inset is 12 when compact and 20 otherwise.
        EXPECT_DOUBLE_EQ(a.horizontalInset, c.compact ? 12 : 20);
        if (!c.compact) {
            EXPECT_DOUBLE_EQ(a.settingsWidth, c.settings);
            EXPECT_DOUBLE_EQ(a.previewWidth, c.preview);
        }
        EXPECT_NEAR(a.compactStageHeight, c.stage, 1e-9);
    }
    EXPECT_EQ(LauncherWindowLayout::previewSize(LauncherSelfViewShape::rectangle, LauncherSelfViewSize::small),
              QSizeF(133.12, 81.12));
    EXPECT_EQ(LauncherWindowLayout::previewSize(LauncherSelfViewShape::square, LauncherSelfViewSize::large), QSizeF(160, 160));
    EXPECT_NEAR(LauncherWindowLayout::selfViewChipWidth(3), 97.333, 1e-3);
    EXPECT_EQ(LauncherWindowLayout::overlayCardWidth(400), 304);
    EXPECT_EQ(LauncherWindowLayout::overlayCardWidth(100), 68);
    EXPECT_EQ(LauncherWindowLayout::overlayCardWidth(20), 0);
    // The rows and the 2-point spacing between them.
    EXPECT_EQ(LauncherWindowLayout::deviceListHeight(0), 0);
    // One row is 32; each further row adds 34 (32 plus 2 spacing): 2 rows = 66, 6 rows = 6×32 +
    // 5×2 = 202.
    EXPECT_EQ(LauncherWindowLayout::deviceListHeight(1), 32);
    EXPECT_EQ(LauncherWindowLayout::deviceListHeight(2), 66);
    EXPECT_EQ(LauncherWindowLayout::deviceListHeight(6), 202);
    // Seven rows give the same height as six, so the list stops growing at six rows.
    EXPECT_EQ(LauncherWindowLayout::deviceListHeight(7), 202);
    // The padding switches at the same 860 width where the layout stops being compact.
    EXPECT_EQ(LauncherWindowLayout::recordPagePadding(859), 8);
    EXPECT_EQ(LauncherWindowLayout::recordPagePadding(860), 32);
}

}  // namespace
}  // namespace brivel
