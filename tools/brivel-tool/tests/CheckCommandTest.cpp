/*
 * Runs the check subcommand in-process on packages built in a scratch folder. The tests compare
 * its standard output line by line: one line per chunk or file, per-track coverage lines, and a
 * final OK, PARTIAL or DESYNC verdict. Real screen and microphone media are made once per suite
 * with ffmpeg and copied into each package under the names its manifest gives. The exit codes
 * checked are 0 for OK or partial, 1 for out of sync, and 2 for usage errors or an unreadable
 * project.
 */
#include "Commands.h"

#include "Project/ProjectStore.h"
#include "Project/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace brivel {
namespace {

using testing::ScratchFolder;
using testing::readWholeFile;
using testing::runFfmpeg;
using testing::writeWholeFile;

// Standard output is split into lines for exact comparison; standard error is kept whole so it can
// be shown when an expectation fails.
struct Outcome {
    int exitCode;
    std::vector<std::string> lines;
    std::string errors;
};

// Passes the package path as the only argument, the way the command line does.
Outcome check(const std::filesystem::path& package) {
    std::ostringstream out, err;
    const int code = tool::check({package.string()}, out, err);
    Outcome outcome{code, {}, err.str()};
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) outcome.lines.push_back(line);
    return outcome;
}

// With the microphone on, its start value is set to 100; with it off, that value is left empty. In
// the single-file case, the lead-in is session minus screen, e.g. 100.5 − 100 = 0.5 s.
ProjectManifest manifest(double duration, std::optional<double> session, std::optional<double> screen, bool mic) {
    return ProjectManifest::standard(duration, 160, 120, 30, false, mic, false, "2026-12-12T03:00:00Z", screen,
                                     std::nullopt, mic ? std::optional<double>(100) : std::nullopt, session, {},
                                     RecordingMode::screen, std::nullopt);
}

// The chunk's duration is always end − start, and chunks are sealed unless stated otherwise.
MediaChunkDescriptor chunk(const std::string& path, int sequence, double start, double end,
                           MediaChunkState state = MediaChunkState::sealed) {
    return {path, sequence, start, end, end - start, state};
}

// Real media, made once: two-second screen and microphone chunks and a three-second screen file.
class CheckCommandTest : public testing::SharedMediaTest {
protected:
    // The files go into the suite's shared media folder. If any encode fails, the suite setup
    // stops there.
    static void SetUpTestSuite() {
        SharedMediaTest::SetUpTestSuite();
        ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=160x120:rate=30 -t 2 -c:v libx264 -pix_fmt yuv420p",
                              *media / "screen-2s.mp4"));
        ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=160x120:rate=30 -t 3 -c:v libx264 -pix_fmt yuv420p",
                              *media / "screen-3s.mp4"));
        ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -c:a aac", *media / "mic-2s.m4a"));
    }

    // A package in the scratch folder with the given manifest and media copied in.
    std::filesystem::path package(const ProjectManifest& m,
                                  const std::vector<std::pair<std::string, std::string>>& files) {
        // Every call writes to the same folder, so a second call in one test overwrites manifest
        // and media in place.
        const std::filesystem::path dir = scratch / "take.brivelproj";
        ProjectStore().saveManifest(m, dir);
        for (const auto& [name, source] : files) {
            std::filesystem::create_directories((dir / name).parent_path());
            std::filesystem::copy_file(*media / source, dir / name, std::filesystem::copy_options::overwrite_existing);
        }
        return dir;
    }

    // A fresh scratch folder for each test, so packages never leak between tests.
    ScratchFolder scratch;
};

// The open third screen chunk has no file and gets no line. That leaves seven lines: two screen
// chunks, two microphone chunks, two coverage lines and the verdict.
TEST_F(CheckCommandTest, ChunkedTakeInSync) {
    ProjectManifest m = manifest(4, 100, 100, true);
    m.mediaTracks = {
        {MediaTrackRole::screen,
         {chunk("media/screen-0.mp4", 0, 0, 2), chunk("media/screen-1.mp4", 1, 2, 4),
          chunk("media/screen-2.mp4", 2, 4, 4.5, MediaChunkState::open)}},
        {MediaTrackRole::microphone, {chunk("media/mic-0.m4a", 0, 0, 2), chunk("media/mic-1.m4a", 1, 2, 4)}},
    };
    const Outcome outcome = check(package(m, {{"media/screen-0.mp4", "screen-2s.mp4"},
                                              {"media/screen-1.mp4", "screen-2s.mp4"},
                                              {"media/mic-0.m4a", "mic-2s.m4a"},
                                              {"media/mic-1.m4a", "mic-2s.m4a"}}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    // The microphone is chunked: no line for its single file; the screen file is not
    // looked for either. The open chunk is skipped.
    ASSERT_EQ(outcome.lines.size(), 7u);
    EXPECT_EQ(outcome.lines[0], "screen media/screen-0.mp4: session=[0.000, 2.000]s mediaDuration=2.000s OK");
    EXPECT_EQ(outcome.lines[1], "screen media/screen-1.mp4: session=[2.000, 4.000]s mediaDuration=2.000s OK");
    // Only the start of the microphone's measured duration is pinned, and the second microphone
    // line is checked only for its verdict.
    EXPECT_TRUE(outcome.lines[2].starts_with("microphone media/mic-0.m4a: session=[0.000, 2.000]s mediaDuration=2.0"));
    EXPECT_TRUE(outcome.lines[3].ends_with(" OK"));
    EXPECT_EQ(outcome.lines[4], "screen: coverage=[0.000, 4.000]s of 4.000s maximumGap=0.000s OK");
    EXPECT_EQ(outcome.lines[5], "microphone: coverage=[0.000, 4.000]s of 4.000s maximumGap=0.000s OK");
    EXPECT_EQ(outcome.lines[6], "verdict: OK");
}

// A file outside the package does exist, so its unreadable report comes from the path leaving the
// package rather than from a missing file. The 0.5 s hole between 4 and 4.5 sets maximumGap. The
// camera's only chunk is discarded, so it has no sealed chunks.
TEST_F(CheckCommandTest, DamagedChunksAndHolesAreDesync) {
    std::filesystem::create_directories(scratch.path());
    writeWholeFile(scratch / "outside.mp4", readWholeFile(*media / "screen-2s.mp4"));
    ProjectManifest m = manifest(6, 100, 100, false);
    m.mediaTracks = {
        {MediaTrackRole::screen,
         {chunk("media/screen-0.mp4", 0, 0, 2), chunk("media/screen-1.mp4", 1, 2, 4),
          chunk("../outside.mp4", 2, 4.5, 6)}},
        {MediaTrackRole::camera, {chunk("media/camera-0.mp4", 0, 0, 6, MediaChunkState::discarded)}},
    };
    const std::filesystem::path dir =
        package(m, {{"media/screen-0.mp4", "screen-2s.mp4"}, {"media/screen-1.mp4", "screen-2s.mp4"}});
    // A chunk cut off mid-write: its index never reached the disk.
    const std::string whole = readWholeFile(dir / "media/screen-1.mp4");
    // Keeping the first half reproduces a file whose write stopped midway.
    writeWholeFile(dir / "media/screen-1.mp4", whole.substr(0, whole.size() / 2));

    const Outcome outcome = check(dir);
    EXPECT_EQ(outcome.exitCode, 1);
    const std::vector<std::string> expected = {
        "screen media/screen-0.mp4: session=[0.000, 2.000]s mediaDuration=2.000s OK",
        "screen media/screen-1.mp4: session=[2.000, 4.000]s mediaDuration=? (unreadable) DESYNC",
        // A path that leaves the package is never opened.
        "screen ../outside.mp4: session=[4.500, 6.000]s mediaDuration=? (unreadable) DESYNC",
        "screen: coverage=[0.000, 6.000]s of 6.000s maximumGap=0.500s DESYNC",
        "camera: no sealed chunks DESYNC",
        "verdict: DESYNC",
    };
    EXPECT_EQ(outcome.lines, expected);
}

// A chunk that holds no stream of its track's kind is as unusable as a damaged one.
TEST_F(CheckCommandTest, ChunkWithoutTheStreamOfItsTrackIsDesync) {
    // Each file is valid media, but two are copied under names from the other track's kind.
    ProjectManifest m = manifest(4, 100, 100, true);
    m.mediaTracks = {
        {MediaTrackRole::screen, {chunk("screen-0.mp4", 0, 0, 2), chunk("screen-1.mp4", 1, 2, 4)}},
        {MediaTrackRole::microphone, {chunk("mic-0.m4a", 0, 0, 2), chunk("mic-1.m4a", 1, 2, 4)}},
    };
    const Outcome outcome = check(package(m, {{"screen-0.mp4", "screen-2s.mp4"},
                                              {"screen-1.mp4", "mic-2s.m4a"},  // sound under a screen name
                                              {"mic-0.m4a", "mic-2s.m4a"},
                                              {"mic-1.m4a", "screen-2s.mp4"}}));  // a picture under a mic name
    EXPECT_EQ(outcome.exitCode, 1);
    ASSERT_EQ(outcome.lines.size(), 7u);
    EXPECT_EQ(outcome.lines[0], "screen screen-0.mp4: session=[0.000, 2.000]s mediaDuration=2.000s OK");
    EXPECT_EQ(outcome.lines[1], "screen screen-1.mp4: session=[2.000, 4.000]s mediaDuration=? (unreadable) DESYNC");
    EXPECT_TRUE(outcome.lines[2].ends_with(" OK"));
    // The picture file under a microphone name reads as unreadable too.
    EXPECT_EQ(outcome.lines[3], "microphone mic-1.m4a: session=[2.000, 4.000]s mediaDuration=? (unreadable) DESYNC");
    EXPECT_EQ(outcome.lines[6], "verdict: DESYNC");
}

// An ended take whose journal names a chunk file that was never sealed lost
// what that file holds: check calls it partial and names the file. A journal
// entry without a file (a track that was off), or a take still recording, is no loss.
TEST_F(CheckCommandTest, ChunksNeverSealedMakeAnEndedTakePartial) {
    using L = TrackChunkLifecycle;
    // Each case pairs a journal lifecycle and chunk list with the lines expected to end the
    // report.
    struct Case {
        const char* name;
        ProjectLifecycle lifecycle;
        std::vector<TrackChunk> chunks;
        std::vector<std::string> tail;  // the lines after the coverage lines
    };
    const TrackChunk sealed0{RecordingTrack::screen, "screen-0.mp4", 0, L::finalized, 0.0, 2.0, 1, std::nullopt};
    const TrackChunk sealed1{RecordingTrack::screen, "screen-1.mp4", 1, L::finalized, 2.0, 4.0, 1, std::nullopt};
    const TrackChunk openOnDisk{RecordingTrack::screen, "screen-2.mp4", 2, L::open, 4.0, std::nullopt, std::nullopt, std::nullopt};
    const TrackChunk failedOnDisk{RecordingTrack::camera, "camera.mp4", 0, L::failed, 0.0, std::nullopt, std::nullopt, std::nullopt};
    // With no start time, this entry stands for a track that never recorded, so it counts as no
    // loss.
    const TrackChunk neverRecorded{RecordingTrack::systemAudio, "system-audio.m4a", 0, L::open, std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt};
    const Case cases[] = {
        {"every chunk sealed", ProjectLifecycle::finalized, {sealed0, sealed1, neverRecorded}, {"verdict: OK"}},
        {"killed: the open chunk is lost", ProjectLifecycle::recovered, {sealed0, sealed1, openOnDisk, neverRecorded},
         {"screen screen-2.mp4: never sealed PARTIAL", "verdict: PARTIAL"}},
        {"stopped with a failed track", ProjectLifecycle::finalized, {sealed0, sealed1, failedOnDisk},
         {"camera camera.mp4: never sealed PARTIAL", "verdict: PARTIAL"}},
        {"still recording", ProjectLifecycle::recording, {sealed0, sealed1, openOnDisk}, {"verdict: OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectManifest m = manifest(4, 100, 100, false);
        m.mediaTracks = {{MediaTrackRole::screen, {chunk("screen-0.mp4", 0, 0, 2), chunk("screen-1.mp4", 1, 2, 4)}}};
        // The open and failed chunk files exist on disk, so the verdict depends on the journal
        // alone, not on whether files are present.
        const std::filesystem::path dir = package(m, {{"screen-0.mp4", "screen-2s.mp4"},
                                                      {"screen-1.mp4", "screen-2s.mp4"},
                                                      {"screen-2.mp4", "screen-2s.mp4"},
                                                      {"camera.mp4", "screen-2s.mp4"}});
        RecordingJournal journal;
        journal.lifecycle = c.lifecycle;
        journal.createdAt = journal.updatedAt = "2026-12-12T03:00:00Z";
        journal.width = 160;
        journal.height = 120;
        journal.fps = 30;
        journal.chunks = c.chunks;
        ProjectStore().updateRecordingJournal(journal, dir);

        const Outcome outcome = check(dir);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        // Two chunk lines and one coverage line always come before the tail.
        ASSERT_GE(outcome.lines.size(), 3u + c.tail.size());
        EXPECT_EQ(std::vector<std::string>(outcome.lines.end() - c.tail.size(), outcome.lines.end()), c.tail);
    }

    // A track that ends early because its next chunk was never sealed is partial;
    // the same early end with no lost chunk to explain it is out of sync.
    for (const bool nextChunkLost : {true, false}) {
        SCOPED_TRACE(nextChunkLost ? "next chunk lost" : "nothing lost");
        ProjectManifest m = manifest(4, 100, 100, true);
        m.mediaTracks = {{MediaTrackRole::screen, {chunk("screen-0.mp4", 0, 0, 2), chunk("screen-1.mp4", 1, 2, 4)}},
                         {MediaTrackRole::microphone, {chunk("mic-0.m4a", 0, 0, 2)}}};
        const std::filesystem::path dir = package(m, {{"screen-0.mp4", "screen-2s.mp4"},
                                                      {"screen-1.mp4", "screen-2s.mp4"},
                                                      {"mic-0.m4a", "mic-2s.m4a"},
                                                      {"mic-1.m4a", "mic-2s.m4a"}});
        RecordingJournal journal;
        journal.lifecycle = ProjectLifecycle::recovered;
        journal.createdAt = journal.updatedAt = "2026-12-12T03:00:00Z";
        journal.chunks = {sealed0, sealed1, {RecordingTrack::microphone, "mic-0.m4a", 0, L::finalized, 0.0, 2.0, 1, std::nullopt}};
        if (nextChunkLost)
            journal.chunks.push_back({RecordingTrack::microphone, "mic-1.m4a", 1, L::open, 2.0, std::nullopt, std::nullopt, std::nullopt});
        ProjectStore().updateRecordingJournal(journal, dir);

        const Outcome outcome = check(dir);
        EXPECT_EQ(outcome.exitCode, nextChunkLost ? 0 : 1);
        const std::string coverage = "microphone: coverage=[0.000, 2.000]s of 4.000s maximumGap=0.000s ";
        EXPECT_NE(std::find(outcome.lines.begin(), outcome.lines.end(), coverage + (nextChunkLost ? "PARTIAL" : "DESYNC")),
                  outcome.lines.end());
        EXPECT_EQ(outcome.lines.back(), nextChunkLost ? "verdict: PARTIAL" : "verdict: DESYNC");
    }
}

TEST_F(CheckCommandTest, SingleFileTake) {
    // The lead-in is 100.5 − 100 = 0.5 s, so the 2.4 s take maps to [0.5, 2.9] and fits in the 3 s
    // file. The microphone file is absent, and its duration shows as "?".
    const std::filesystem::path dir = package(manifest(2.4, 100.5, 100, true), {{"screen.mp4", "screen-3s.mp4"}});
    Outcome outcome = check(dir);
    EXPECT_EQ(outcome.exitCode, 0);
    const std::vector<std::string> inSync = {
        "screen.mp4: fileDuration=3.000s leadIn=+0.500s mappedRange=[0.500, 2.900]s OK",
        "mic.m4a: fileDuration=? leadIn=+0.500s mappedRange=[0.500, 2.900]s OK",
        "verdict: OK",
    };
    EXPECT_EQ(outcome.lines, inSync);

    // The same file under a longer take runs past its end.
    ProjectStore().saveManifest(manifest(2.6, 100.5, 100, false), dir);
    outcome = check(dir);
    EXPECT_EQ(outcome.exitCode, 1);
    const std::vector<std::string> desync = {
        "screen.mp4: fileDuration=3.000s leadIn=+0.500s mappedRange=[0.500, 3.100]s DESYNC",
        "verdict: DESYNC",
    };
    EXPECT_EQ(outcome.lines, desync);
}

TEST_F(CheckCommandTest, UnreadablePackage) {
    // A missing package is reported on standard error with exit 2, and nothing is written to
    // standard output.
    const Outcome missing = check(scratch / "none.brivelproj");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.lines.empty());
    EXPECT_NE(missing.errors.find("cannot read the project"), std::string::npos);

    std::ostringstream out, err;
    // With no arguments, only the usage line is written, to standard error.
    EXPECT_EQ(tool::check({}, out, err), 2);
    EXPECT_EQ(err.str(), "usage: brivel-tool check PACKAGE\n");
}

}  // namespace
}  // namespace brivel
