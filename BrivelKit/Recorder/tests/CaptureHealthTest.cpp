/*
 * Tests capture health end to end: the policy's byte-rate estimate, disk preflight thresholds, the
 * monitor's per-track status and issue transitions, audio peak levels, JSON forms, and the
 * thread-safe live wrapper. Every monitor tick is given an explicit time, so the results are
 * deterministic. The disk cases all use the p1080 rate of 2,282,000 bytes per second. Together,
 * the thresholds in the cases pin down the policy's reserve, warning and critical limits.
 */
#include "Recorder/CaptureDiskSafety.h"
#include "Recorder/CaptureHealthAudioLevel.h"
#include "Recorder/CaptureHealthMonitor.h"
#include "Recorder/LiveCaptureHealth.h"
#include "Recorder/RecordingError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace brivel {
namespace {

// Lists screen first, while snapshots order tracks by raw value, so most checks look a track up
// with trackOf.
const std::vector<CaptureTrack> everyTrack = {CaptureTrack::screen, CaptureTrack::camera, CaptureTrack::microphone,
                                              CaptureTrack::systemAudio};

// The policy in use for a p1080 screen take with camera and microphone: 2,282,000 bytes per second.
CaptureHealthPolicy p1080Policy() { return CaptureHealthPolicy::forScreenTake(8000000, true, true); }

// Monitors read their creation time from this provider, so every monitor built here is created at
// 1000; the start-up grace counts from that. The lambda captures this, so the clock must outlive
// the monitor.
struct ManualClock {
    double now = 1000;
    CaptureHealthMonitor::NowProvider provider() {
        return [this] { return now; };
    }
};

// Throws rather than returning a default, so a missing track fails the test instead of being read
// as another track.
const TrackHealthSnapshot& trackOf(const CaptureHealthSnapshot& s, CaptureTrack track) {
    for (const auto& t : s.tracks)
        if (t.track == track) return t;
    throw std::runtime_error("track not in snapshot");
}

// Keeps the snapshot's order, so comparing the lists also checks how the monitor orders its
// issues.
std::vector<std::string> issueIDs(const CaptureHealthSnapshot& s) {
    std::vector<std::string> ids;
    for (const auto& i : s.issues) ids.push_back(i.id);
    return ids;
}

TEST(CaptureHealthPolicy, EstimatedBytesPerSecond) {
    CaptureHealthPolicy withoutCamera = p1080Policy();
    withoutCamera.cameraBitrate.reset();
    // Default policy with a negative screen bitrate; the expected result of 0 shows that a
    // negative sum is clamped.
    CaptureHealthPolicy negative;
    negative.screenBitrate = -5;
    struct Case { const char* name; CaptureHealthPolicy policy; std::set<CaptureTrack> tracks; double expected; };
    // Expected values are summed bitrates times 0.125, converting bits to bytes. For the
    // camera-only take that is (10,000,000 + 128,000) × 0.125 = 1,266,000.
    const Case cases[] = {
        {"every track at p1080", p1080Policy(), {everyTrack.begin(), everyTrack.end()}, 2282000},
        {"no tracks", p1080Policy(), {}, 0},
        {"camera without a bitrate", withoutCamera, {CaptureTrack::camera}, 0},
        {"negative sum", negative, {CaptureTrack::screen}, 0},
        {"camera-only take", CaptureHealthPolicy::forCameraOnlyTake(true),
         {CaptureTrack::camera, CaptureTrack::microphone}, (10000000 + 128000) * 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.policy.estimatedBytesPerSecond(c.tracks), c.expected);
    }
}

TEST(CaptureDiskSafety, PreflightThresholds) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> freeBytes;
        std::vector<CaptureTrack> tracks;
        std::optional<CaptureDiskStatus> refusedWith;  // absent: passes
        CaptureDiskStatus status;
        std::optional<double> seconds;
    };
    // The cases imply a reserve of 268,435,456 bytes. For example, 542,275,456 − 268,435,456 =
    // 273,840,000, which is exactly 120 s at 2,282,000 B/s and is still a warning; one more byte
    // is healthy. In the same way, 336,895,456 leaves exactly 30 s and is the last critical byte.
    // Both warning and critical refuse the take.
    const Case cases[] = {
        {"plenty", 1000000000, everyTrack, std::nullopt, CaptureDiskStatus::healthy, 320.6},
        {"warning refuses too", 500000000, everyTrack, CaptureDiskStatus::warning, CaptureDiskStatus::warning, 101.5},
        {"critical", 300000000, everyTrack, CaptureDiskStatus::critical, CaptureDiskStatus::critical, 13.83},
        {"last warning byte", 542275456, everyTrack, CaptureDiskStatus::warning, CaptureDiskStatus::warning, 120},
        {"first healthy byte", 542275457, everyTrack, std::nullopt, CaptureDiskStatus::healthy, 120},
        {"last critical byte", 336895456, everyTrack, CaptureDiskStatus::critical, CaptureDiskStatus::critical, 30},
        {"first warning byte", 336895457, everyTrack, CaptureDiskStatus::warning, CaptureDiskStatus::warning, 30},
        {"below the reserve", 1000, everyTrack, CaptureDiskStatus::critical, CaptureDiskStatus::critical, 0},
        {"no tracks", 5000, {}, std::nullopt, CaptureDiskStatus::healthy, std::nullopt},
        {"unreadable free space", std::nullopt, everyTrack, std::nullopt, CaptureDiskStatus::unknown, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto free = [&](const std::filesystem::path&) { return c.freeBytes; };
        CaptureDiskEstimate estimate;
        try {
            // A refusal carries its estimate inside the RecordingError, so both branches go on to
            // check the same fields.
            estimate = CaptureDiskSafety::preflight("/nowhere", c.tracks, p1080Policy(), free);
            EXPECT_FALSE(c.refusedWith) << "passed but should have been refused";
        } catch (const RecordingError& e) {
            ASSERT_EQ(e.which(), RecordingError::Case::diskSpace);
            ASSERT_TRUE(c.refusedWith) << "refused but should have passed";
            estimate = *e.diskEstimate();
        }
        EXPECT_EQ(estimate.status, c.status);
        EXPECT_EQ(estimate.freeBytes, c.freeBytes);
        ASSERT_EQ(estimate.estimatedSecondsRemaining.has_value(), c.seconds.has_value());
        if (c.seconds) {
            EXPECT_NEAR(*estimate.estimatedSecondsRemaining, *c.seconds, 0.05);
        }
        // With no tracks the rate is zero: no seconds estimate is expected, and remainingBytes
        // equals the free bytes.
        if (c.tracks.empty()) {
            EXPECT_EQ(estimate.remainingBytes, c.freeBytes);
        }
        if (!c.freeBytes) {
            // When the free space cannot be read, the result must equal a default-built estimate.
            EXPECT_EQ(estimate, CaptureDiskEstimate{});
        }
    }
}

// The take folder is measured through its nearest existing ancestor, and measuring must not create
// the missing folders.
TEST(CaptureDiskSafety, MeasuresAFolderNotCreatedYetOnItsNearestAncestor) {
    const auto parent = std::filesystem::temp_directory_path();
    const auto missing = parent / "brivel-not-created" / "deeper" / "take.brivelproj";
    const auto measured = CaptureDiskSafety::availableImportantUsageBytes(missing);
    ASSERT_TRUE(measured);
    EXPECT_GT(*measured, 0);
    EXPECT_FALSE(std::filesystem::exists(parent / "brivel-not-created"));
}

TEST(CaptureHealthMonitor, TrackStatusAcrossATake) {
    ManualClock clock;
    CaptureHealthMonitor monitor({CaptureTrack::screen}, CaptureHealthPolicy{}, clock.provider());
    const auto status = [&](double at) { return trackOf(monitor.tick(at), CaptureTrack::screen).status; };
    using S = CaptureHealthStatus;

    // Start-up grace is 10 s from creation at 1000, so the track is stale at 1010 and still
    // starting at 1009.9.
    EXPECT_EQ(status(1000), S::starting);  // fresh, never started
    monitor.start(1000);
    // start() opens a short recovering window that has already ended by 1009.9.
    EXPECT_EQ(status(1000.4), S::recovering);
    EXPECT_EQ(status(1009.9), S::starting);
    EXPECT_EQ(status(1010), S::stale);  // exactly the start-up grace after creation

    monitor.recordHeartbeat(CaptureTrack::screen, 1011);
    EXPECT_EQ(status(1011), S::healthy);  // heartbeats alone keep it healthy
    // A heartbeat at 1011 followed by stale at 1013 puts staleAfter at 2 s.
    EXPECT_EQ(status(1013), S::stale);    // the last sample is exactly staleAfter old

    // 99 samples plus 1 drop gives a drop share of 1/(99+1) = 0.01, which the next check shows is
    // already degraded.
    for (int i = 0; i < 99; ++i) monitor.recordSample(CaptureTrack::screen, 1, 100, 1014);
    monitor.recordDroppedSamples(CaptureTrack::screen, 1, 1014);
    EXPECT_EQ(status(1014), S::degraded);  // a share of exactly 0.01
    monitor.recordDroppedSamples(CaptureTrack::screen, 4, 1014.5);
    monitor.recordSample(CaptureTrack::screen, 1, 100, 1015);  // 5 drops and 100 samples: below 0.05
    EXPECT_EQ(status(1015), S::degraded);
    monitor.recordDroppedSamples(CaptureTrack::screen, 1, 1015);  // 6 of 106
    EXPECT_EQ(status(1015), S::critical);
    // Drops older than the window stop counting at a tick even before they are pruned.
    monitor.recordHeartbeat(CaptureTrack::screen, 1020.5);
    EXPECT_EQ(status(1020.5), S::healthy);

    monitor.setConnected(false, CaptureTrack::screen, 1021);
    // A disconnect overrides the fresh heartbeat; reconnecting then shows recovering for a short
    // time.
    EXPECT_EQ(status(1021), S::disconnected);
    monitor.setConnected(true, CaptureTrack::screen, 1021.2);
    EXPECT_EQ(status(1021.3), S::recovering);

    monitor.fail(CaptureTrack::screen, "stream died", 1022);
    EXPECT_EQ(status(1022), S::failed);
    monitor.setConnected(true, CaptureTrack::screen, 1022.1);  // clears the failure, no recovering window
    monitor.recordHeartbeat(CaptureTrack::screen, 1022.1);
    EXPECT_EQ(status(1022.2), S::healthy);

    monitor.stop();
    monitor.recordSample(CaptureTrack::screen, 10, 100, 1023);
    const auto stopped = monitor.tick(1023);
    EXPECT_EQ(stopped.status, S::stopped);
    EXPECT_EQ(trackOf(stopped, CaptureTrack::screen).sampleCount, 100);  // the sample after stop is ignored
    // A failure reported after stop() is still recorded, unlike samples.
    monitor.fail(CaptureTrack::screen, "late", 1023);
    EXPECT_EQ(trackOf(monitor.tick(1023), CaptureTrack::screen).failureMessage, "late");
}

TEST(CaptureHealthMonitor, IssuesAndTheirTransitions) {
    ManualClock clock;
    CaptureHealthMonitor monitor({CaptureTrack::screen, CaptureTrack::microphone}, CaptureHealthPolicy{},
                                 clock.provider());
    monitor.recordHeartbeat(CaptureTrack::screen, 1000);
    monitor.recordHeartbeat(CaptureTrack::microphone, 1000);

    auto first = monitor.tick(1003);
    // Both tracks are 3 s past their heartbeat at 1000. Ids come out sorted, so issues[1] is the
    // screen track with 3.0 seconds.
    EXPECT_EQ(issueIDs(first), (std::vector<std::string>{"track.microphone.stale", "track.screen.stale"}));
    EXPECT_EQ(first.status, CaptureHealthStatus::critical);
    ASSERT_EQ(first.issueTransitions.size(), 2u);
    EXPECT_EQ(first.issues[1].context.seconds, 3.0);
    EXPECT_EQ(first.issues[1].localizationKey, "capture.track.stale");

    auto second = monitor.tick(1004);  // same problems, growing seconds: no transitions
    EXPECT_TRUE(second.issueTransitions.empty());
    EXPECT_EQ(second.issues[1].context.seconds, 4.0);

    monitor.recordHeartbeat(CaptureTrack::microphone, 1004.5);
    monitor.fail(CaptureTrack::screen, "capture stream stopped", 1004.5);
    // The microphone heartbeat resolves its stale issue, and the screen failure replaces its stale
    // one. The single start comes first, then the two resolutions, which carry a generic key and
    // no track.
    auto third = monitor.tick(1004.5);
    EXPECT_EQ(issueIDs(third), (std::vector<std::string>{"track.screen.failed"}));
    EXPECT_EQ(third.issues[0].context.detail, "capture stream stopped");
    EXPECT_EQ(third.issues[0].message(), "capture stream stopped");
    EXPECT_EQ(third.status, CaptureHealthStatus::failed);
    ASSERT_EQ(third.issueTransitions.size(), 3u);
    EXPECT_EQ(third.issueTransitions[0].kind, CaptureHealthIssueTransitionKind::started);
    EXPECT_EQ(third.issueTransitions[0].issue.id, "track.screen.failed");
    for (int i : {1, 2}) {
        const auto& resolved = third.issueTransitions[i];
        EXPECT_EQ(resolved.kind, CaptureHealthIssueTransitionKind::resolved);
        EXPECT_EQ(resolved.issue.localizationKey, "capture.issue.resolved");
        EXPECT_EQ(resolved.issue.track, std::nullopt);
        EXPECT_EQ(resolved.timestamp, 1004.5);
    }

    // A drop issue moving from degraded to critical resolves one id and starts another.
    CaptureHealthMonitor drops({CaptureTrack::camera}, CaptureHealthPolicy{}, clock.provider());
    // 98 samples and 2 drops give 2/100 = 0.02, degraded; adding 5 drops gives 7/105 ≈ 0.067,
    // critical.
    for (int i = 0; i < 98; ++i) drops.recordSample(CaptureTrack::camera, 1, 1, 2000);
    drops.recordDroppedSamples(CaptureTrack::camera, 2, 2000);
    EXPECT_EQ(issueIDs(drops.tick(2000)), (std::vector<std::string>{"track.camera.drops.degraded"}));
    drops.recordDroppedSamples(CaptureTrack::camera, 5, 2000.5);
    const auto moved = drops.tick(2000.5);
    EXPECT_EQ(issueIDs(moved), (std::vector<std::string>{"track.camera.drops.critical"}));
    ASSERT_EQ(moved.issueTransitions.size(), 2u);
    // Index 0 holds the start of the critical id and index 1 the resolution of the degraded id.
    EXPECT_EQ(moved.issueTransitions[1].issue.id, "track.camera.drops.degraded");

    // Stopped: the frozen window still raises its drop issue until it ages out.
    drops.stop();
    EXPECT_EQ(issueIDs(drops.tick(2003)), (std::vector<std::string>{"track.camera.drops.critical"}));
    const auto aged = drops.tick(2006);
    EXPECT_TRUE(aged.issues.empty());
    ASSERT_EQ(aged.issueTransitions.size(), 1u);
    EXPECT_EQ(aged.issueTransitions[0].kind, CaptureHealthIssueTransitionKind::resolved);
}

TEST(CaptureHealthMonitor, CaptureStatusFromDiskAndTracks) {
    ManualClock clock;
    // A monitor with no tracks has no byte rate, so it stays healthy and reports the free bytes as
    // remaining with no time estimate.
    CaptureHealthMonitor none({}, p1080Policy(), clock.provider());
    none.updateFreeBytes(5000);
    const auto empty = none.tick(1000);
    EXPECT_EQ(empty.status, CaptureHealthStatus::healthy);
    EXPECT_EQ(empty.disk.remainingBytes, 5000);
    EXPECT_EQ(empty.disk.estimatedSecondsRemaining, std::nullopt);

    CaptureHealthMonitor monitor(everyTrack, p1080Policy(), clock.provider());
    for (CaptureTrack t : everyTrack) monitor.recordHeartbeat(t, 1000);
    struct Case { const char* name; std::optional<std::int64_t> free; CaptureHealthStatus status; std::vector<std::string> issues; };
    // These free-space values match the preflight cases: 500,000,000 leaves about 101.5 s
    // (warning, so the status is degraded) and 300,000,000 leaves about 13.8 s (critical).
    const Case cases[] = {
        {"unknown disk raises nothing", std::nullopt, CaptureHealthStatus::healthy, {}},
        {"healthy disk", 1000000000, CaptureHealthStatus::healthy, {}},
        {"warning disk degrades", 500000000, CaptureHealthStatus::degraded, {"disk.warning"}},
        {"critical disk", 300000000, CaptureHealthStatus::critical, {"disk.critical"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.updateFreeBytes(c.free);
        const auto s = monitor.tick(1000.5);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(issueIDs(s), c.issues);
        if (!c.issues.empty()) {
            // A disk issue carries the same remaining byte count as the snapshot's disk estimate.
            EXPECT_EQ(s.issues[0].context.bytes, s.disk.remainingBytes);
        }
    }
    // Tracks are listed by raw value.
    const auto s = monitor.tick(1000.5);
    ASSERT_EQ(s.tracks.size(), 4u);
    // Camera comes first here although everyTrack lists screen first, which confirms the
    // reordering by raw value.
    EXPECT_EQ(s.tracks[0].track, CaptureTrack::camera);
    EXPECT_EQ(s.tracks[3].track, CaptureTrack::systemAudio);
}

TEST(CaptureHealthMonitor, AudioLevelsAreClampedAndOnlyForAudioTracks) {
    ManualClock clock;
    CaptureHealthMonitor monitor(everyTrack, CaptureHealthPolicy{}, clock.provider());
    monitor.setAudioLevel(1.7, CaptureTrack::microphone);
    monitor.setAudioLevel(-0.3, CaptureTrack::systemAudio);
    monitor.setAudioLevel(0.5, CaptureTrack::screen);
    const auto s = monitor.tick(1000);
    // Levels are clamped to 0...1; the screen track gets no level because only audio tracks keep
    // one.
    EXPECT_EQ(trackOf(s, CaptureTrack::microphone).audioLevel, 1.0);
    EXPECT_EQ(trackOf(s, CaptureTrack::systemAudio).audioLevel, 0.0);
    EXPECT_EQ(trackOf(s, CaptureTrack::screen).audioLevel, std::nullopt);
}

TEST(CaptureHealthAudioLevel, Peaks) {
    const auto bytesOf = [](const auto& samples) {
        std::vector<std::uint8_t> out(sizeof samples);
        std::memcpy(out.data(), &samples, sizeof samples);
        return out;
    };
    const std::int16_t loud16[] = {0, -32768};
    const std::int16_t silent16[] = {0, 0, 0};
    const float floats[] = {std::numeric_limits<float>::quiet_NaN(), 0.5f};
    const std::int32_t ints32[] = {-1073741824};
    // Full-scale negative 16-bit audio reads as 1.0 and all zeros as 0.0. The NaN float is
    // skipped, leaving 0.5. The 32-bit value −1,073,741,824 is half scale, while the same bytes
    // read as 24-bit give no result.
    EXPECT_EQ(CaptureHealthAudioLevel::peak(bytesOf(loud16), 16, false), 1.0);
    EXPECT_EQ(CaptureHealthAudioLevel::peak(bytesOf(silent16), 16, false), 0.0);
    EXPECT_EQ(CaptureHealthAudioLevel::peak(bytesOf(floats), 32, true), 0.5);
    EXPECT_NEAR(*CaptureHealthAudioLevel::peak(bytesOf(ints32), 32, false), 0.5, 1e-9);
    EXPECT_EQ(CaptureHealthAudioLevel::peak(bytesOf(ints32), 24, false), std::nullopt);

    std::vector<std::int16_t> buffer(4096, 100);  // 8192 bytes, loud only past the first 4096
    buffer[3000] = 32767;
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(buffer.data()), 8192);
    const AudioBufferView::Format pcm16{true, false, 16};
    // The expected 100/32767 shows the peak reads only the first 4096 bytes, missing the 32767
    // stored at byte 6000.
    EXPECT_NEAR(*CaptureHealthAudioLevel::peak(AudioBufferView{pcm16, data}), 100.0 / 32767, 1e-12);
    // Empty data reads as silence (0.0), while a missing format or missing data, or a format whose
    // first flag is false, gives no level.
    EXPECT_EQ(CaptureHealthAudioLevel::peak(AudioBufferView{pcm16, data.first(0)}), 0.0);
    EXPECT_EQ(CaptureHealthAudioLevel::peak(AudioBufferView{AudioBufferView::Format{false, false, 16}, data}), std::nullopt);
    EXPECT_EQ(CaptureHealthAudioLevel::peak(AudioBufferView{std::nullopt, data}), std::nullopt);
    EXPECT_EQ(CaptureHealthAudioLevel::peak(AudioBufferView{pcm16, std::nullopt}), std::nullopt);
}

TEST(CaptureHealthModel, JsonForms) {
    const CaptureDiskEstimate unknown;
    // A default estimate encodes with zero rates and status "unknown", and it decodes back
    // unchanged.
    EXPECT_EQ(JsonWriter::encode(unknown.toJson()),
              R"({"estimatedBytesPerSecond":0,"expectedBytesPerSecond":0,"status":"unknown"})");
    EXPECT_EQ(CaptureDiskEstimate::fromJson(unknown.toJson()), unknown);

    const auto snapshot = JsonReader::parse(
        R"({"track":"camera","status":"healthy","connected":true,"sampleCount":3,"droppedSampleCount":0,"droppedSampleRate":0,"bytesWritten":9})");
    // failureMessage may be absent, but a missing sampleCount or a status spelled in another case
    // fails to decode.
    EXPECT_EQ(TrackHealthSnapshot::fromJson(snapshot).failureMessage, std::nullopt);
    Json withoutCount = snapshot;
    withoutCount.erase("sampleCount");
    EXPECT_THROW(TrackHealthSnapshot::fromJson(withoutCount), JsonDecodingError);
    Json wrongCase = snapshot;
    wrongCase["status"] = "Healthy";
    EXPECT_THROW(TrackHealthSnapshot::fromJson(wrongCase), JsonDecodingError);

    // A legacy issue's message is its detail text; a keyed issue without detail falls back to its
    // localization key.
    EXPECT_EQ(CaptureHealthIssue::legacy("x", CaptureHealthIssueSeverity::warning, std::nullopt, "boom").message(), "boom");
    const CaptureHealthIssue keyed{"y", CaptureHealthIssueSeverity::critical, CaptureTrack::screen, "capture.track.stale", {}, std::nullopt};
    EXPECT_EQ(keyed.message(), "capture.track.stale");
}

// Recorder threads report while the main thread ticks; run under ThreadSanitizer too.
TEST(LiveCaptureHealth, RecorderThreadsReportWhileTheMainThreadTicks) {
    auto health = std::make_shared<LiveCaptureHealth>(everyTrack, p1080Policy());
    const HealthReporter report = LiveCaptureHealth::reporter(health);
    constexpr int perThread = 3000;
    std::atomic<bool> go{false};
    std::vector<std::thread> recorders;
    for (CaptureTrack track : everyTrack) {
        // Each thread spins until go is set, so all four report at once while the main loop ticks.
        recorders.emplace_back([&, track] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < perThread; ++i) {
                report(CaptureHealthEvent::sample(track, 10));
                // Per thread this gives 30 drops (i = 0, 100, …, 2900) and 3000 × 10 = 30,000
                // bytes, as checked after the join.
                if (i % 100 == 0) report(CaptureHealthEvent::dropped(track, 1));
                if (i % 50 == 0) report(CaptureHealthEvent::audioLevel(track, 0.25));
                report(CaptureHealthEvent::heartbeat(track));
            }
        });
    }
    go = true;
    for (int i = 0; i < 200; ++i) {
        const auto snapshot = health->tick(1000000000);
        // A tick taken mid-run must never show more samples than were sent.
        for (const auto& t : snapshot.tracks) EXPECT_LE(t.sampleCount, perThread);
    }
    for (auto& t : recorders) t.join();
    const auto done = health->tick(1000000000);
    for (const auto& t : done.tracks) {
        EXPECT_EQ(t.sampleCount, perThread);
        EXPECT_EQ(t.droppedSampleCount, perThread / 100);
        EXPECT_EQ(t.bytesWritten, perThread * 10);
    }
    health->stop();
    // After stop() the sample is ignored, so the count stays at 3000.
    report(CaptureHealthEvent::sample(CaptureTrack::screen, 10));
    EXPECT_EQ(trackOf(health->tick(std::nullopt), CaptureTrack::screen).sampleCount, perThread);
    EXPECT_EQ(health->tick(std::nullopt).status, CaptureHealthStatus::stopped);

    // The reporter outliving its monitor drops events quietly.
    health.reset();
    report(CaptureHealthEvent::heartbeat(CaptureTrack::screen));
}

}  // namespace
}  // namespace brivel
