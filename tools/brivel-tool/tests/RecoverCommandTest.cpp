/*
 * Checks the recover command against a folder holding one interrupted take and one package with an
 * unparseable journal. The test builds the take through the project store, adds media the journal
 * never names, and runs the command on the whole folder. It then compares the printed findings
 * line by line and checks that the take's journal and manifest load as recovered. A second run
 * after the broken package is removed shows that a recovered take yields no further output.
 */
#include "Commands.h"

#include "Foundation/FileLog.h"
#include "Project/ProjectStore.h"
#include "Project/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::runFfmpeg;

struct Outcome {
    int exitCode;
    std::string out;
};

// Only the exit code and standard output are kept; the error stream is discarded.
Outcome recover(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int code = tool::recover(arguments, out, err);
    return {code, out.str()};
}

TEST(RecoverCommand, RebuildsAnInterruptedTakeAndPrintsItsFindings) {
    FileLog::setEnabled(false);
    ScratchFolder scratch;
    const fs::path package = scratch / "20261212-030000-0badc0de.brivelproj";
    RecordingJournal journal = RecordingJournal::initial({160, 120}, 30, false, false, true, RecordingMode::screen,
                                                         std::nullopt, "0BADC0DE-0000-4000-8000-000000000000",
                                                         "2026-12-12T03:00:00Z");
    // The first screen chunk is finalized over session seconds 0 to 2, while the second is still
    // open, which leaves the take interrupted.
    journal.chunks = {{RecordingTrack::screen, "screen.mp4", 0, TrackChunkLifecycle::finalized, 0.0, 2.0, {}},
                      {RecordingTrack::screen, "screen-chunk-0001.mp4", 1, TrackChunkLifecycle::open, {}, {}, {}}};
    ProjectStore().beginRecording(package, journal, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=160x120:rate=10 -t 2 -c:v libx264 -pix_fmt yuv420p",
                          package / "screen.mp4"));
    // No chunk names this file, so recovery must report it as orphan media and leave it in place.
    ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=160x120:rate=10 -t 1 -c:v libx264 -pix_fmt yuv420p",
                          package / "screen-9999.mp4"));
    fs::create_directories(scratch / "broken.brivelproj");
    // A lone "{" makes this package's journal malformed JSON.
    testing::writeWholeFile(scratch / "broken.brivelproj/recording.json", "{");

    // The store's error names the package and why its journal was refused.
    std::string refusal;
    try {
        ProjectStore().loadRecordingJournal(scratch / "broken.brivelproj");
    } catch (const ProjectStoreError& error) {
        refusal = error.what();
    }
    // A position of 0 from rfind with start 0 means the refusal begins with this text; anything
    // after it is not checked.
    EXPECT_EQ(refusal.rfind("corruptRecordingJournal(" + (scratch / "broken.brivelproj").string() +
                                "): recording.json: malformed JSON",
                            0),
              0u)
        << refusal;

    // The exit code is 1 because one package failed, yet the take is still rebuilt. Findings come
    // first, each as the path, an em dash and the reason, then the "recovered" line.
    const Outcome first = recover({scratch.path().string()});
    EXPECT_EQ(first.exitCode, 1);  // the broken journal
    EXPECT_EQ(first.out, "startup recovery orphanMedia: " + package.string() +
                             " \u2014 Unreferenced media was left untouched: screen-9999.mp4\n" +
                             "startup recovery corruptJournal: " + (scratch / "broken.brivelproj").string() +
                             " \u2014 " + refusal + "\n" + "recovered " + package.string() + "\n");
    EXPECT_EQ(ProjectStore().loadRecordingJournal(package).lifecycle, ProjectLifecycle::recovered);
    EXPECT_NO_THROW(ProjectStore().loadManifest(package));

    fs::remove_all(scratch / "broken.brivelproj");
    // The take is already marked recovered, so a second pass finds nothing to print.
    EXPECT_EQ(recover({scratch.path().string()}).out, "");
    // A missing folder argument is a usage error, exit code 2.
    EXPECT_EQ(recover({}).exitCode, 2);
}

}  // namespace
}  // namespace brivel
