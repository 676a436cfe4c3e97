// End-to-end takes through the tool's own process under the test environment
// (Xvfb, PulseAudio): a take stopped with SIGINT, and one killed with SIGKILL
// and then recovered.

#include "Commands.h"

#include "PackageSnapshot.h"
#include "Foundation/FileLog.h"
#include "Project/ProjectStore.h"
#include "TestSupport.h"

#include "EditModel/TrackTimeResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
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

// `brivel-tool record` in a child process, its standard output in a file.
class RecordingProcess {
public:
    RecordingProcess(const fs::path& folder, const fs::path& outputFile) : output(outputFile) {
        pid = ::fork();
        if (pid == 0) {
            const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(out, 1);
            ::dup2(null, 2);
            ::execl(BRIVEL_TOOL_PATH, "brivel-tool", "record", "--out", folder.c_str(), "--seconds", "120", "--mic",
                    "--system-audio", "--camera", "synthetic", "--fps", "15", "--quality", "p720", nullptr);
            ::_exit(127);
        }
    }
    ~RecordingProcess() {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Waits for the line that says the take is live; false when it never came.
    bool waitUntilRecording() {
        for (int i = 0; i < 300; ++i) {
            if (readWholeFile(output).starts_with("recording ")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    int signalAndWait(int signal) {
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        reaped = true;
        return status;
    }

    std::vector<std::string> outputLines() const { return linesOf(readWholeFile(output)); }

private:
    fs::path output;
    pid_t pid = -1;
    bool reaped = false;
};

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
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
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
    std::this_thread::sleep_for(std::chrono::seconds(17));
    const int status = process.signalAndWait(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status));
    const fs::path package = onlyPackage();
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
    // Chunks rotate on the first frame or audio block after 5 s, so three of them
    // make 15 s give or take one frame.
    constexpr double frameTolerance = 0.1;
    EXPECT_GE(manifest.durationSeconds, 15 - frameTolerance);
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

}  // namespace
}  // namespace brivel
