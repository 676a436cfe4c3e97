/*
 * Tests AppendedClipTranscription, which transcribes the microphone audio of an appended take and
 * merges the result into the target project's transcript. A FakeEngine returns a fixed transcript
 * and records the locale each call asks for. The fixture writes two clip packages and describes
 * the take as appended at 8 s. The cases cover a take without microphone audio, the shift by
 * offset and lead-in, merging in start order under the project's locale, and keeping an edit saved
 * while transcription runs.
 */
#include "BrivelApp/RecordingControl/AppendedClipTranscription.h"

#include "Project/tests/ClipPackages.h"
#include "Project/tests/TestSupport.h"

#include "Transcription/MicTimebase.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using brivel::testing::ClipPackage;
using brivel::testing::ScratchFolder;

// One segment with a single word spanning it, so a test can check that word times move with their
// segment.
TranscriptSegment segment(double start, double end, std::string text) {
    return {start, end, text, std::vector<TranscriptWord>{{start, end, text}}};
}

// Answers one fixed transcript on microphone-file time; may act while "transcribing".
class FakeEngine final : public TranscriptionEngine {
public:
    Transcript result{"ru", {segment(1.0, 1.5, "привет")}, "2026-12-12T03:00:00Z", std::nullopt};
    std::function<void()> whileTranscribing;
    std::vector<std::string> locales;
    Transcript transcribe(const fs::path&, const std::string& locale, const Progress&, std::stop_token) override {
        locales.push_back(locale);
        // Runs mid-transcription so a test can change the stored transcript before the merge reads
        // it.
        if (whileTranscribing) whileTranscribing();
        return result;
    }
};

class AppendedClipTranscriptionTest : public ::testing::Test {
protected:
    // The locator returns the given audio for any package, so each test chooses whether the take
    // has microphone audio and what its lead-in is.
    AppendedClipTranscription transcription(std::optional<MicrophoneAudio> audio) {
        return AppendedClipTranscription(store, engine, std::nullopt,
                                         [audio](const fs::path&, const ProjectManifest&) { return audio; });
    }

    ScratchFolder scratch;
    ProjectStore store;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    fs::path target = ClipPackage{}.write(scratch / "target.brivelproj");
    fs::path take = ClipPackage{}.write(scratch / "take.brivelproj");
    AppendedProjectClip clip{target, take, 8.0};
};

TEST_F(AppendedClipTranscriptionTest, ATakeWithoutMicrophoneWritesNothing) {
    EXPECT_FALSE(transcription(std::nullopt).transcribeAndMerge(clip));
    EXPECT_FALSE(store.hasTranscript(target));
    EXPECT_TRUE(engine->locales.empty());
}

TEST_F(AppendedClipTranscriptionTest, TheClipLandsAtItsOffsetLessTheAudiosLeadIn) {
    struct Case {
        const char* name;
        double leadIn;
        double start;  // where the word at 1.0 s of the audio lands
    };
    // A word at 1.0 s of audio lands at 8 + 1.0 - leadIn: 9.0 with no lead-in, 8.5 with 0.5, and
    // 9.25 with -0.25.
    const Case cases[] = {{"aligned", 0, 9.0}, {"microphone first by 0.5 s", 0.5, 8.5}, {"chunked audio from 0.25 s", -0.25, 9.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a transcript, so the engine is asked with auto and the saved
        // locale comes from the engine's result.
        store.deleteTranscript(target);
        ASSERT_TRUE(transcription(MicrophoneAudio{"mic.m4a", c.leadIn, false}).transcribeAndMerge(clip));
        const Transcript saved = store.loadTranscript(target);
        ASSERT_EQ(saved.segments.size(), 1u);
        EXPECT_DOUBLE_EQ(saved.segments[0].start, c.start);
        EXPECT_DOUBLE_EQ((*saved.segments[0].words)[0].end, c.start + 0.5) << "words move with their segment";
        EXPECT_EQ(saved.timebase, std::string(MicTimebase::sessionMarker));
        EXPECT_EQ(saved.locale, "ru");
        EXPECT_EQ(engine->locales.back(), "auto");
    }
}

TEST_F(AppendedClipTranscriptionTest, MergesIntoTheExistingTranscriptInStartOrder) {
    store.saveTranscript({"en", {segment(0, 4, "one"), segment(8, 10, "two")}, "2026-01-01T00:00:00Z",
                          std::string(MicTimebase::sessionMarker)},
                         target);
    // Shifted by the 8 s offset, these start at 8 and 11, so a ties with two at 8.
    engine->result.segments = {segment(0, 0.5, "a"), segment(3, 4, "b")};  // at 8 and 11 in the project
    ASSERT_TRUE(transcription(MicrophoneAudio{"mic.m4a", 0, false}).transcribeAndMerge(clip));
    const Transcript saved = store.loadTranscript(target);
    std::vector<std::string> order;
    for (const TranscriptSegment& s : saved.segments) order.push_back(s.text);
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "a", "b"})) << "an existing segment stays first on a tie";
    EXPECT_EQ(saved.locale, "en");
    EXPECT_EQ(engine->locales.back(), "en") << "the project's language is kept";
    // The merged transcript gets a new creation time instead of keeping the stored one.
    EXPECT_NE(saved.createdAt, "2026-01-01T00:00:00Z");
}

// The editor saves the transcript while the clip is being transcribed: its edit survives the merge.
TEST_F(AppendedClipTranscriptionTest, AnEditSavedDuringTheTranscriptionIsKept) {
    store.saveTranscript({"en", {segment(0, 1, "before")}, "2026-01-01T00:00:00Z", std::string("session")}, target);
    engine->whileTranscribing = [&] {
        store.saveTranscript({"en", {segment(0, 1, "edited")}, "2026-01-01T00:00:01Z", std::string("session")}, target);
    };
    ASSERT_TRUE(transcription(MicrophoneAudio{"mic.m4a", 0, false}).transcribeAndMerge(clip));
    const Transcript saved = store.loadTranscript(target);
    // The edit made during transcription plus the new segment; the text saved before the run is
    // gone.
    ASSERT_EQ(saved.segments.size(), 2u);
    EXPECT_EQ(saved.segments[0].text, "edited");
}

}  // namespace
}  // namespace brivel
