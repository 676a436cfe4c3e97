/*
 * Checks the transcribe command on the same 20-second take in two layouts: four sealed microphone
 * chunks, or one microphone file that starts before the session. The fixture writes a test speech
 * model and two sine recordings once for the whole suite. Each test then builds a package in its
 * own scratch folder and runs the command in process. The transcript is checked for session-time
 * offsets, canonical bytes and the progress lines printed. The failure test covers an unloadable
 * model and the argument errors that exit with code 2.
 */
#include "Commands.h"

#include "Project/ProjectStore.h"
#include "Project/tests/TestSupport.h"
#include "WhisperTestModel.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brivel {
namespace {

using testing::ScratchFolder;
using testing::readWholeFile;
using testing::runFfmpeg;

// The error text is kept so that failures can show it in assertion messages.
struct Outcome {
    int exitCode;
    std::string out;
    std::string errors;
};

Outcome transcribe(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int code = tool::transcribe(arguments, out, err);
    return Outcome{code, out.str(), err.str()};
}

// A 20-second take whose microphone started 0.25 s before the session by the host clock.
ProjectManifest take(bool chunked) {
    ProjectManifest m = ProjectManifest::standard(20, 160, 120, 30, false, !chunked, false, "2026-12-12T03:00:00Z",
                                                  100.25, std::nullopt, 100.0, 100.25, {}, RecordingMode::screen,
                                                  std::nullopt);
    if (chunked) {
        std::vector<MediaChunkDescriptor> chunks;
        // Each chunk spans five seconds of session time: i=0 gives 0 to 5 and i=3 gives 15 to 20,
        // so the four chunks cover the whole 20 s take.
        for (int i = 0; i < 4; ++i)
            chunks.push_back({"mic/" + std::to_string(i) + ".m4a", i, 5.0 * i, 5.0 * (i + 1), 5, MediaChunkState::sealed});
        m.mediaTracks = std::vector<MediaTrackDescriptor>{{MediaTrackRole::microphone, chunks}};
    }
    return m;
}

class TranscribeCommandTest : public testing::SharedMediaTest {
protected:
    // The model and both recordings go into the shared media folder once, before any test runs;
    // every package copies its audio from there.
    static void SetUpTestSuite() {
        SharedMediaTest::SetUpTestSuite();
        brivel::testing::WhisperTestModel::write(*media / "ggml-test.bin");
        ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=frequency=300:sample_rate=48000 -t 5 -ac 1 -c:a aac", *media / "5s.m4a"));
        ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=frequency=300:sample_rate=48000 -t 20 -ac 1 -c:a aac", *media / "20s.m4a"));
    }

    // The copied file names must match the relative paths the manifest from take() records:
    // mic/0.m4a through mic/3.m4a, or mic.m4a.
    std::filesystem::path makePackage(bool chunked) {
        // The two layouts get different package names, so both loop passes can share one scratch
        // folder.
        const std::filesystem::path package = scratch / (chunked ? "chunked.brivelproj" : "single.brivelproj");
        ProjectStore().saveManifest(take(chunked), package);
        if (chunked) {
            std::filesystem::create_directories(package / "mic");
            for (int i = 0; i < 4; ++i)
                std::filesystem::copy_file(*media / "5s.m4a", package / ("mic/" + std::to_string(i) + ".m4a"));
        } else {
            std::filesystem::copy_file(*media / "20s.m4a", package / "mic.m4a");
        }
        return package;
    }

    ScratchFolder scratch;
};

TEST_F(TranscribeCommandTest, WritesTheTranscriptOnSessionTimeApplyingTheLeadInOnce) {
    for (bool chunked : {true, false}) {
        SCOPED_TRACE(chunked ? "chunked microphone track" : "single microphone file");
        const std::filesystem::path package = makePackage(chunked);
        const Outcome outcome = transcribe({package.string(), "--model", (*media / "ggml-test.bin").string()});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
        // The four progress lines must appear together in this exact order and with two decimals.
        EXPECT_NE(outcome.out.find("progress 0.05\nprogress 0.40\nprogress 0.90\nprogress 1.00\n"), std::string::npos)
            << outcome.out;

        const std::string bytes = readWholeFile(package / "transcript.json");
        const Transcript t = ProjectStore().loadTranscript(package);
        // Re-encoding the loaded transcript must reproduce the file exactly, so the command writes
        // only the canonical encoding.
        EXPECT_EQ(JsonWriter::encode(t.toJson()), bytes);  // the canonical form, byte for byte
        EXPECT_EQ(t.timebase, "session");
        EXPECT_EQ(t.locale, "en");
        ASSERT_GE(t.segments.size(), 4u);
        // The scripted speech starts at 0 s of the audio. The chunked track's audio is on session
        // time already; the single file's starts 0.25 s before the session.
        const double leadIn = chunked ? 0 : 0.25;
        // For the single file, speech at 0 s of the audio falls at -0.25 s of the session, and
        // this applies to both the first segment and its first word.
        EXPECT_DOUBLE_EQ(t.segments.front().start, -leadIn);
        EXPECT_DOUBLE_EQ(t.segments.front().words->front().start, -leadIn);
        for (const TranscriptSegment& s : t.segments) {
            EXPECT_GE(s.start, -leadIn);
            // The upper bound of 20.05 leaves 0.05 s of slack past the 20 s take, shifted by the
            // same lead-in.
            EXPECT_LE(s.end, 20.05 - leadIn);
        }
    }
}

TEST_F(TranscribeCommandTest, FailuresAreReportedWithTheEngineTexts) {
    const std::filesystem::path package = makePackage(true);
    // A model path that does not exist fails with exit code 1 and the engine's load message, and
    // no transcript is written.
    const Outcome missing = transcribe({package.string(), "--model", (scratch / "none.bin").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("Could not load the built-in speech recognition model: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(package / "transcript.json"));

    // Exit code 2 covers no arguments, "--model" with no value, and a package that does not exist.
    EXPECT_EQ(transcribe({}).exitCode, 2);
    EXPECT_EQ(transcribe({package.string(), "--model"}).exitCode, 2);
    EXPECT_EQ(transcribe({(scratch / "absent.brivelproj").string()}).exitCode, 2);
}

}  // namespace
}  // namespace brivel
