// End-to-end takes through the tool's own process under the test environment
// (Xvfb, PulseAudio): a take stopped with SIGINT, one killed with SIGKILL and
// then recovered, and whole takes checked and exported.

#include "Commands.h"

#include "Project/tests/PackageSnapshot.h"
#include "Foundation/FileLog.h"
#include "Foundation/NumberFormat.h"
#include "Project/ProjectStore.h"
#include "Project/tests/TestSupport.h"

#include "EditModel/TrackTimeResolver.h"
#include "Platform/tests/MediaInspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::readWholeFile;
using testing::snapshotOf;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// `brivel-tool record` in a child process, its standard output and error in files.
class RecordingProcess {
public:
    static std::vector<std::string> fullTake() {
        return {"--mic", "--system-audio", "--camera", "synthetic", "--fps", "15", "--quality", "p720"};
    }

    RecordingProcess(const fs::path& folder, const fs::path& outputFile, std::vector<std::string> options = fullTake(),
                     double seconds = 120)
        : output(outputFile), errors(fs::path(outputFile).replace_extension(".err")) {
        std::vector<std::string> arguments = {"brivel-tool", "record", "--out", folder.string(), "--seconds",
                                              NumberFormat::shortest(seconds)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execv(BRIVEL_TOOL_PATH, argv.data());
            ::_exit(127);
        }
    }
    ~RecordingProcess() {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Whether the line that says the take is live has come.
    bool isRecording() const { return readWholeFile(output).starts_with("recording "); }

    // Waits for the line that says the take is live; false when it never came.
    bool waitUntilRecording() {
        for (int i = 0; i < 300; ++i) {
            if (isRecording()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void send(int signal) { ::kill(pid, signal); }

    int signalAndWait(int signal) {
        send(signal);
        return waitForExit();
    }

    int waitForExit() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        reaped = true;
        return status;
    }

    std::vector<std::string> outputLines() const { return linesOf(readWholeFile(output)); }
    std::string errorText() const { return readWholeFile(errors); }

private:
    fs::path output;
    fs::path errors;
    pid_t pid = -1;
    bool reaped = false;
};

struct CheckOutcome {
    int exitCode;
    std::string text;
};

CheckOutcome checkPackage(const fs::path& package) {
    std::ostringstream out, err;
    const int code = tool::check({package.string()}, out, err);
    return {code, out.str() + err.str()};
}

class RecordCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the display and sound servers of scripts/test-env";
        FileLog::setEnabled(true);
    }

    fs::path onlyPackage() const {
        std::vector<fs::path> packages(fs::directory_iterator(folder), fs::directory_iterator{});
        EXPECT_EQ(packages.size(), 1u);
        return packages.empty() ? fs::path() : packages.front();
    }

    ScratchFolder scratch;
    fs::path folder = scratch / "Brivel";
    ProjectStore store;
};

TEST_F(RecordCommandTest, SigintStopsTheTakeCleanly) {
    RecordingProcess process(folder, scratch / "out.txt");
    ASSERT_TRUE(process.waitUntilRecording());
    // The tool's take follows the pointer like the application's.
    for (const char* move : {"xdotool mousemove 100 100", "xdotool mousemove 900 500"}) {
        ASSERT_EQ(std::system(move), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the take's length at each place
    }
    const int status = process.signalAndWait(SIGINT);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const fs::path package = onlyPackage();
    EXPECT_EQ(process.outputLines().back(), package.string());
    EXPECT_EQ(store.loadRecordingJournal(package).lifecycle, ProjectLifecycle::finalized);
    const ProjectManifest manifest = store.loadManifest(package);
    for (const MediaTrackRole role : allMediaTrackRoles) EXPECT_TRUE(manifest.hasChunkTimeline(role)) << rawValue(role);
    const std::vector<CursorEvent> cursor = store.loadCursorTimeline(package).events();
    EXPECT_TRUE(std::any_of(cursor.begin(), cursor.end(), [](const CursorEvent& e) {
        return std::abs(e.x * 1920 - 900) <= 2 && std::abs(e.y * 1080 - 500) <= 2;
    })) << cursor.size() << " cursor events";
}

TEST_F(RecordCommandTest, ASigkilledTakeIsRecoveredFromItsSealedChunks) {
    RecordingProcess process(folder, scratch / "out.txt");
    ASSERT_TRUE(process.waitUntilRecording());
    const fs::path package = onlyPackage();
    // Killed once every track has sealed three chunks (about 15 s in), while each has its next one open.
    const auto sealedOnEveryTrack = [&](long count) {
        try {
            const RecordingJournal journal = store.loadRecordingJournal(package);
            return std::all_of(allMediaTrackRoles.begin(), allMediaTrackRoles.end(), [&](MediaTrackRole role) {
                return std::count_if(journal.chunks.begin(), journal.chunks.end(), [role](const TrackChunk& c) {
                           return rawValue(c.track) == rawValue(role) && c.lifecycle == TrackChunkLifecycle::finalized;
                       }) >= count;
            });
        } catch (const std::exception&) {
            return false;
        }
    };
    for (int i = 0; i < 400 && !sealedOnEveryTrack(3); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int status = process.signalAndWait(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(store.loadRecordingJournal(package).lifecycle, ProjectLifecycle::recording);

    std::ostringstream out, err;
    EXPECT_EQ(tool::recover({folder.string()}, out, err), 0) << out.str();
    const std::vector<std::string> lines = linesOf(out.str());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "recovered " + package.string());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // Only chunks that add nothing to the timeline may be reported.
        EXPECT_TRUE(lines[i].starts_with("startup recovery invalidChunk: " + package.string())) << lines[i];
    }

    // Every document reads back; only the open chunk of each track is lost.
    const ProjectManifest manifest = store.loadManifest(package);
    EXPECT_NO_THROW(store.loadEditState(package));
    EXPECT_NO_THROW(store.loadCursorTimeline(package));
    const RecordingJournal journal = store.loadRecordingJournal(package);
    EXPECT_EQ(journal.lifecycle, ProjectLifecycle::recovered);
    EXPECT_EQ(journal.durationSeconds, manifest.durationSeconds);
    // The screen's chunks switch at the first frame from each 5 s after its own first frame,
    // so three of them make 15 s of it give or take one frame; on the session's clock, less
    // what of it came before the session's start (the take is live when its slowest track is).
    constexpr double frameTolerance = 0.1;
    ASSERT_TRUE(journal.sessionStartHostTime && journal.screenStartHostTime);
    const double screenBeforeSession = *journal.sessionStartHostTime - *journal.screenStartHostTime;
    EXPECT_GE(manifest.durationSeconds, 15 - screenBeforeSession - frameTolerance);
    for (const MediaTrackRole role : allMediaTrackRoles) {
        // A track that went live before the others begins before session time 0:
        // its recorded seconds are counted from its own first chunk.
        SCOPED_TRACE(rawValue(role));
        const TrackTimeResolver resolver(manifest, role);
        ASSERT_FALSE(resolver.sealedChunks().empty());
        double covered = 0;
        for (const TrackTimelineSlice& slice :
             resolver.slices({resolver.sealedChunks().front().sessionStart, manifest.durationSeconds})) {
            if (!slice.isGap()) covered += slice.sessionEnd() - slice.sessionStart();
        }
        EXPECT_GE(covered, 15 - frameTolerance);
        // Only the open chunk is lost: every sealed one is in the project.
        const auto sealed = std::count_if(journal.chunks.begin(), journal.chunks.end(), [role](const TrackChunk& c) {
            return rawValue(c.track) == rawValue(role) && c.lifecycle == TrackChunkLifecycle::finalized;
        });
        EXPECT_EQ(static_cast<std::size_t>(sealed), resolver.sealedChunks().size());
        EXPECT_GE(sealed, 3);
    }
    FileLog::flush();
    const std::string log = readWholeFile(FileLog::defaultFilePath());
    EXPECT_NE(log.find(" | RecoveryCoordinator: recovered " + package.string() + " through "), std::string::npos);

    // A second pass changes nothing.
    const auto before = snapshotOf(folder);
    std::ostringstream again, againErr;
    EXPECT_EQ(tool::recover({folder.string()}, again, againErr), 0);
    EXPECT_EQ(again.str(), "");
    EXPECT_EQ(snapshotOf(folder), before);
}

// A take without system audio (switched off, or no output to record) is whole.
TEST_F(RecordCommandTest, ATakeWithoutSystemAudioIsWhole) {
    RecordingProcess process(folder, scratch / "out.txt", {"--mic", "--camera", "synthetic", "--fps", "15", "--quality", "p720"},
                             6);
    ASSERT_TRUE(process.waitUntilRecording());
    const int status = process.waitForExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << process.errorText();
    EXPECT_EQ(process.errorText().find("part of the recording was lost"), std::string::npos) << process.errorText();
    const fs::path package = onlyPackage();
    EXPECT_EQ(store.loadRecordingJournal(package).lifecycle, ProjectLifecycle::finalized);
    const ProjectManifest manifest = store.loadManifest(package);
    EXPECT_FALSE(manifest.hasChunkTimeline(MediaTrackRole::systemAudio));
    for (const MediaTrackRole role : {MediaTrackRole::screen, MediaTrackRole::camera, MediaTrackRole::microphone})
        EXPECT_TRUE(manifest.hasChunkTimeline(role)) << rawValue(role);
    const CheckOutcome checked = checkPackage(package);
    EXPECT_EQ(checked.exitCode, 0) << checked.text;
    EXPECT_TRUE(checked.text.ends_with("verdict: OK\n")) << checked.text;
}

// A whole take past its first chunk boundary exports with its picture and its
// sound ending together, at the end of the frame that holds the take's last
// instant. The camera overlay is rendered, and the encoder reorders pictures up
// to the end, so the picture shown last is not the last one stored.
TEST_F(RecordCommandTest, AnExportedTakeEndsItsPictureWithItsSound) {
    RecordingProcess process(folder, scratch / "out.txt", RecordingProcess::fullTake(), 6);
    ASSERT_TRUE(process.waitUntilRecording());
    const int status = process.waitForExit();
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << process.errorText();
    const fs::path package = onlyPackage();
    const double takeSeconds = store.loadManifest(package).durationSeconds;
    const fs::path exported = scratch / "take.mp4";
    std::ostringstream out, err;
    ASSERT_EQ(tool::exportVideo({package.string(), exported.string()}, out, err), 0) << err.str();

    // Where each stream ends as the file states it, beside the pictures FFmpeg decodes.
    testing::FirstStreamDecoder picture(exported, AVMEDIA_TYPE_VIDEO);
    testing::FirstStreamDecoder sound(exported, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(picture.opened && sound.opened);
    const auto end = [](const testing::FirstStreamDecoder& media) {
        return double(media.stream->duration) * av_q2d(media.stream->time_base);
    };
    const double frame = 1 / av_q2d(picture.stream->avg_frame_rate);
    int pictures = 0;
    double lastShown = 0;
    picture.forEachFrame([&](const AVFrame&, double t) {
        ++pictures;
        lastShown = std::max(lastShown, t);
    });
    std::printf("take %.4f s: %d pictures, picture ends %.6f s, sound %.6f s\n", takeSeconds, pictures, end(picture),
                end(sound));
    EXPECT_NEAR(end(picture), pictures * frame, 1e-4) << "every picture lasts its frame";
    EXPECT_NEAR(lastShown + frame, end(picture), 1e-4) << "the picture shown last lasts its frame";
    EXPECT_GE(end(picture), takeSeconds);
    EXPECT_LT(end(picture), takeSeconds + frame);
    // The file states the sound's length in whole milliseconds.
    EXPECT_NEAR(end(sound), end(picture), 1e-3) << "the sound ends with the picture";
}

// A take killed just before or after a chunk boundary (while the chunks that
// end there are being sealed) loses at most one chunk span on every track, and
// what is recovered is consistent. The camera goes live about 2 s before the
// screen, so its first chunk is the longest.
TEST_F(RecordCommandTest, ATakeKilledAroundAChunkBoundaryRecoversConsistent) {
    constexpr double chunkSpan = 5;
    constexpr double tolerance = 0.3;
    // The takes run side by side, each killed at its own moment after it went live, so that
    // they wait out their seconds together.
    using Clock = std::chrono::steady_clock;
    struct Take {
        double killAfter;
        fs::path folder;
        std::unique_ptr<RecordingProcess> process;
        std::optional<Clock::time_point> live;
        bool killed = false;
    };
    std::vector<Take> takes;
    for (const double killAfter : {4.9, 5.2, 5.5, 10.1, 10.3}) {
        const fs::path takeFolder = scratch / ("kill-" + std::to_string(killAfter));
        takes.push_back({killAfter, takeFolder,
                         std::make_unique<RecordingProcess>(takeFolder, scratch / ("out-" + std::to_string(killAfter) + ".txt"))});
    }
    const Clock::time_point started = Clock::now();
    while (std::any_of(takes.begin(), takes.end(), [](const Take& t) { return !t.killed; })) {
        const Clock::time_point now = Clock::now();
        for (Take& take : takes) {
            if (!take.live && take.process->isRecording()) take.live = now;
            if (take.live && !take.killed && now - *take.live >= std::chrono::duration<double>(take.killAfter)) {
                take.process->send(SIGKILL);
                take.killed = true;
            }
            ASSERT_TRUE(take.live || now - started < std::chrono::seconds(30))
                << "the take to be killed " << take.killAfter << " s in never went live";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    for (Take& take : takes) {
        const double killAfter = take.killAfter;
        const fs::path& takeFolder = take.folder;
        SCOPED_TRACE("killed " + std::to_string(killAfter) + " s into the take");
        ASSERT_TRUE(WIFSIGNALED(take.process->waitForExit()));
        std::vector<fs::path> packages(fs::directory_iterator(takeFolder), fs::directory_iterator{});
        ASSERT_EQ(packages.size(), 1u);
        const fs::path package = packages.front();

        std::ostringstream out, err;
        EXPECT_EQ(tool::recover({takeFolder.string()}, out, err), 0) << out.str();
        const RecordingJournal journal = store.loadRecordingJournal(package);
        if (journal.lifecycle != ProjectLifecycle::recovered) {
            // Nothing was sealed yet: only the first chunk span was lost.
            EXPECT_LT(killAfter, chunkSpan + 1.5) << out.str();
            continue;
        }
        // Complete, or partial naming the chunks that were never sealed; never out of sync.
        const CheckOutcome checked = checkPackage(package);
        EXPECT_EQ(checked.exitCode, 0) << checked.text;
        EXPECT_EQ(checked.text.find("DESYNC"), std::string::npos) << checked.text;
        EXPECT_TRUE(checked.text.ends_with("verdict: OK\n") ||
                    (checked.text.ends_with("verdict: PARTIAL\n") && checked.text.find(": never sealed PARTIAL\n") != std::string::npos))
            << checked.text;

        const ProjectManifest manifest = store.loadManifest(package);
        const double duration = manifest.durationSeconds;
        EXPECT_GE(duration, killAfter - chunkSpan - 1.5) << "the screen lost more than one chunk";
        for (const MediaTrackRole role : allMediaTrackRoles) {  // the take records all four
            SCOPED_TRACE(rawValue(role));
            const std::vector<MediaChunkDescriptor> chunks = manifest.mediaChunks(role);
            const double end = chunks.empty() ? 0 : chunks.back().sessionEnd;
            EXPECT_GE(end + chunkSpan + tolerance, duration) << "more than one chunk span lost";
        }
    }
}

}  // namespace
}  // namespace brivel
