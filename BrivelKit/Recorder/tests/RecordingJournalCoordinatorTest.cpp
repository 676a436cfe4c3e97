/*
 * Exercises RecordingJournalCoordinator, which holds a take's recording journal in memory and
 * writes it through ProjectStore after each change. Reports merge a chunk entry by track and
 * sequence, checkpoints update lifecycle and duration, checkpointAnchors sets the host-time
 * anchors, finalize and markStartupFailure settle entries, and sealedChunks reads back the
 * finished ones. CoordinatorFixture writes an initial journal into a scratch package before it
 * constructs the coordinator, and its clock closure returns a new stamp on each call, so updatedAt
 * shows how many times the clock was read. Tests read the file back with onDisk to prove that each
 * change was on disk when its call returned.
 */
#include "Recorder/RecordingJournalCoordinator.h"

#include "Foundation/FileLog.h"
#include "Project/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace brivel {
namespace {

using testing::ScratchFolder;
using L = TrackChunkLifecycle;
using R = RecordingTrack;

struct CoordinatorFixture {
    ScratchFolder folder;
    std::filesystem::path package = folder / "take.brivelproj";
    ProjectStore store;
    int tick = 0;
    std::unique_ptr<RecordingJournalCoordinator> coordinator;

    explicit CoordinatorFixture(bool camera = true, bool mic = true) {
        FileLog::setEnabled(false);
        // The initial journal of a screen take with camera and mic holds one open entry at
        // sequence 0 for each of screen, system audio, camera and microphone, in that order.
        const RecordingJournal first = RecordingJournal::initial({1920, 1080}, 30, camera, mic, true,
                                                                 RecordingMode::screen, std::nullopt, "ID", "2026-01-01T00:00:00Z");
        std::filesystem::create_directories(package);
        store.updateRecordingJournal(first, package);
        // Each call advances tick, so the first stamp ends in :01Z; ticks below ten get a leading
        // zero to keep the seconds at two digits.
        coordinator = std::make_unique<RecordingJournalCoordinator>(store, package, first, [this] {
            ++tick;
            return "2026-01-01T00:00:" + std::string(tick < 10 ? "0" : "") + std::to_string(tick) + "Z";
        });
    }
    RecordingJournal onDisk() const { return store.loadRecordingJournal(package); }
    // Reduces the stored chunk list to (track, sequence) pairs so tests can compare its order.
    std::vector<std::pair<R, int>> order() const {
        std::vector<std::pair<R, int>> out;
        for (const auto& c : onDisk().chunks) out.emplace_back(c.track, c.sequence);
        return out;
    }
};

// Finalized chunks get a 5 s session window starting at sequence × 5 and 1000 bytes; other
// lifecycles leave those fields empty, which lets a test see an open report wipe what a finalized
// one had set.
TrackChunk chunk(R track, const char* file, int sequence, L lifecycle) {
    TrackChunk c;
    c.track = track;
    c.file = file;
    c.sequence = sequence;
    c.lifecycle = lifecycle;
    if (lifecycle == L::finalized) {
        c.sessionStartSeconds = sequence * 5.0;
        c.sessionEndSeconds = sequence * 5.0 + 5;
        c.byteCount = 1000;
    }
    return c;
}

TEST(RecordingJournalCoordinator, MergesReportsInPlaceOrSorted) {
    CoordinatorFixture f;
    f.coordinator->report(chunk(R::screen, "screen.mp4", 0, L::finalized));
    // A report for an entry that already exists replaces it in place, so the order stays as the
    // initial journal wrote it.
    EXPECT_EQ(f.order(), (std::vector<std::pair<R, int>>{{R::screen, 0}, {R::systemAudio, 0}, {R::camera, 0}, {R::microphone, 0}}));
    EXPECT_EQ(f.onDisk().chunks[0].lifecycle, L::finalized);
    // One report made one write, so the clock was read once.
    EXPECT_EQ(f.onDisk().updatedAt, "2026-01-01T00:00:01Z");

    f.coordinator->report(chunk(R::systemAudio, "system-audio-chunk-0001.m4a", 1, L::open));
    // A report for an unseen (track, sequence) adds an entry and the whole list is re-sorted by
    // track, then sequence, with camera first, which moves screen 0 to index 2.
    EXPECT_EQ(f.order(), (std::vector<std::pair<R, int>>{{R::camera, 0}, {R::microphone, 0}, {R::screen, 0},
                                                         {R::systemAudio, 0}, {R::systemAudio, 1}}));
    // The later report wins, even open after finalized.
    f.coordinator->report(chunk(R::screen, "screen.mp4", 0, L::open));
    // The replacement is taken whole: the open report clears the end time the finalized one had
    // stored.
    EXPECT_EQ(f.onDisk().chunks[2].lifecycle, L::open);
    EXPECT_EQ(f.onDisk().chunks[2].sessionEndSeconds, std::nullopt);
    // Each write leaves the in-memory snapshot and the file identical.
    EXPECT_EQ(f.onDisk(), f.coordinator->snapshot());
}

TEST(RecordingJournalCoordinator, CheckpointsAndAnchors) {
    CoordinatorFixture f;
    // A checkpoint with nothing to change still writes and stamps updatedAt, leaving the duration
    // unset.
    f.coordinator->checkpoint(std::nullopt, std::nullopt);
    EXPECT_EQ(f.onDisk().updatedAt, "2026-01-01T00:00:01Z");
    EXPECT_EQ(f.onDisk().durationSeconds, std::nullopt);

    struct Case { std::optional<double> given; double written; };
    // Durations are clamped on write: a negative or NaN value is stored as 0, so -3 becomes 0.
    const Case cases[] = {{12.5, 12.5}, {-3, 0}, {std::nan(""), 0}, {0, 0}};
    for (const Case& c : cases) {
        f.coordinator->checkpoint(ProjectLifecycle::paused, c.given);
        EXPECT_EQ(f.onDisk().durationSeconds, c.written);
        EXPECT_EQ(f.onDisk().lifecycle, ProjectLifecycle::paused);
    }
    // The third argument lands in cameraStartHostTime and nullopt there clears it, while the first
    // argument sets sessionStartHostTime.
    f.coordinator->checkpointAnchors(100, 99.5, 99.8, 99.9);
    EXPECT_EQ(f.onDisk().cameraStartHostTime, 99.8);
    f.coordinator->checkpointAnchors(100, 99.5, std::nullopt, 99.9);
    EXPECT_EQ(f.onDisk().cameraStartHostTime, std::nullopt);
    EXPECT_EQ(f.onDisk().sessionStartHostTime, 100);
}

// Every entry still open at finalize was never reported sealed: it becomes failed
// (per track, later chunks included), never finalized.
TEST(RecordingJournalCoordinator, FinalizeSettlesOpenEntriesPerTrackAsFailed) {
    CoordinatorFixture f;
    f.coordinator->report(chunk(R::camera, "camera-chunk-0001.mp4", 1, L::finalized));
    f.coordinator->report(chunk(R::camera, "camera-chunk-0003.mp4", 3, L::open));
    f.coordinator->report(chunk(R::microphone, "mic.m4a", 0, L::finalized));
    f.coordinator->report(chunk(R::microphone, "mic-chunk-0001.m4a", 1, L::failed));
    // Screen ended failed and camera partial; with results present, every entry still open is
    // settled as failed, the system audio entry included although no result names its file.
    f.coordinator->finalize(-1, {{"screen.mp4", TrackOutcome::failedOutcome("stop timeout")},
                                 {"camera.mp4", TrackOutcome::partialOutcome("lost frames")}});
    const RecordingJournal j = f.onDisk();
    EXPECT_EQ(j.lifecycle, ProjectLifecycle::finalized);
    // A duration of -1 is stored as 0, the same clamp that checkpoint applies.
    EXPECT_EQ(j.durationSeconds, 0);
    std::map<std::pair<R, int>, L> states;
    for (const auto& c : j.chunks) states[{c.track, c.sequence}] = c.lifecycle;
    EXPECT_EQ(states[std::make_pair(R::screen, 0)], L::failed);
    EXPECT_EQ(states[std::make_pair(R::systemAudio, 0)], L::failed);
    EXPECT_EQ(states[std::make_pair(R::camera, 0)], L::failed);     // open though its track stopped usable: never sealed
    EXPECT_EQ(states[std::make_pair(R::camera, 1)], L::finalized);  // sealed entries stay
    EXPECT_EQ(states[std::make_pair(R::camera, 3)], L::failed);     // a later chunk is settled with its track
    EXPECT_EQ(states[std::make_pair(R::microphone, 0)], L::finalized);
    EXPECT_EQ(states[std::make_pair(R::microphone, 1)], L::failed);

    CoordinatorFixture empty;
    // With no results at all, finalize still sets the lifecycle but settles no entry.
    empty.coordinator->finalize(4, {});
    for (const auto& c : empty.onDisk().chunks) EXPECT_EQ(c.lifecycle, L::open);  // no result, no settlement
    EXPECT_EQ(empty.onDisk().lifecycle, ProjectLifecycle::finalized);
}

TEST(RecordingJournalCoordinator, SealedChunksAndStartupFailure) {
    CoordinatorFixture f;
    f.coordinator->report(chunk(R::camera, "camera-chunk-0002.mp4", 2, L::finalized));
    // Sealed means finalized: the failed sequence 1 and the open sequence 3 are left out, and the
    // rest come back sorted by sequence whatever the report order was.
    f.coordinator->report(chunk(R::camera, "camera-chunk-0001.mp4", 1, L::failed));
    f.coordinator->report(chunk(R::camera, "camera.mp4", 0, L::finalized));
    f.coordinator->report(chunk(R::camera, "camera-chunk-0003.mp4", 3, L::open));
    std::vector<int> sequences;
    for (const auto& c : f.coordinator->sealedChunks(R::camera)) sequences.push_back(c.sequence);
    EXPECT_EQ(sequences, (std::vector<int>{0, 2}));
    EXPECT_TRUE(f.coordinator->sealedChunks(R::screen).empty());

    CoordinatorFixture g;
    // Listed files that have an entry become failed, a name with no entry is ignored, and the
    // journal itself turns failed.
    g.coordinator->markStartupFailure({"mic.m4a", "nothing.mp4"});
    const auto j = g.onDisk();
    EXPECT_EQ(j.lifecycle, ProjectLifecycle::failed);
    for (const auto& c : j.chunks) EXPECT_EQ(c.lifecycle, c.file == "mic.m4a" ? L::failed : L::open);
}

TEST(RecordingJournalCoordinator, AFailedWriteKeepsTheChangeAndTheNextWriteHealsIt) {
    CoordinatorFixture f;
    const auto moved = f.folder / "moved.brivelproj";
    // Moving the package away makes the following writes fail.
    std::filesystem::rename(f.package, moved);
    f.coordinator->report(chunk(R::screen, "screen.mp4", 0, L::finalized));  // logged, not thrown
    f.coordinator->checkpoint(ProjectLifecycle::paused, 3);
    // The failed writes still kept their changes in memory.
    EXPECT_EQ(f.coordinator->snapshot().chunks[0].lifecycle, L::finalized);
    std::filesystem::rename(moved, f.package);
    // Once the package is back, a single write carries both earlier changes to disk.
    f.coordinator->checkpoint(std::nullopt, std::nullopt);
    EXPECT_EQ(f.onDisk().chunks[0].lifecycle, L::finalized);
    EXPECT_EQ(f.onDisk().lifecycle, ProjectLifecycle::paused);
}

// Several recorder threads report at once; every report is on disk when its call returns.
TEST(RecordingJournalCoordinator, ConcurrentReportsAreEachDurableOnReturn) {
    CoordinatorFixture f;
    const R tracks[] = {R::screen, R::systemAudio, R::camera, R::microphone};
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (R track : tracks) {
        // Each thread checks, right after its own report returns, that the entry is already in the
        // file, and counts any miss.
        threads.emplace_back([&, track] {
            for (int seq = 1; seq <= 5; ++seq) {
                f.coordinator->report(chunk(track, "x", seq, L::finalized));
                bool found = false;
                for (const auto& c : f.onDisk().chunks) found = found || (c.track == track && c.sequence == seq);
                if (!found) ++missing;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(missing, 0);
    // Four initial entries plus five new sequences from each of the four threads: no report was
    // lost to a concurrent write.
    EXPECT_EQ(f.onDisk().chunks.size(), 4u + 20u);
}

}  // namespace
}  // namespace brivel
