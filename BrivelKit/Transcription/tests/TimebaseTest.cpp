/*
 * Checks MicTimebase. The lead-in is the session start minus the microphone start taken from the
 * manifest's host times, or 0 when either is missing; a microphone track assembled from chunks
 * uses only the negated origin passed in. shiftedToSessionTime subtracts the lead-in from every
 * segment and word time, keeps locale and creation time, and sets the timebase to "session".
 * alreadyShifted accepts only that exact spelling.
 */
#include "Transcription/MicTimebase.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Covers the three word states a shift must keep apart: a word list, no list (nullopt) and an
// empty list.
Transcript fileTimeTranscript() {
    return Transcript{"en",
                      {TranscriptSegment{0.1, 1.0, "a", std::vector<TranscriptWord>{{0.1, 0.5, "a"}}},
                       TranscriptSegment{1.0, 2.0, "b", std::nullopt},
                       TranscriptSegment{2.0, 3.0, "c", std::vector<TranscriptWord>{}}},
                      "2026-03-01T09:30:00Z",
                      std::nullopt};
}

ProjectManifest manifest(std::optional<double> session, std::optional<double> mic) {
    ProjectManifest m;
    m.sessionStartHostTime = session;
    m.micStartHostTime = mic;
    return m;
}

TEST(MicTimebase, LeadInFromHostTimes) {
    struct Case { const char* name; std::optional<double> session, mic; double transcriptLeadIn; };
    // Each expected value is session minus mic, e.g. 100.0 - 103.0 = -3; a missing host time gives
    // 0.
    const Case cases[] = {
        {"no mic start", 100.0, std::nullopt, 0},
        {"no session start", std::nullopt, 100.0, 0},
        {"mic 0.25 s early", 100.25, 100.0, 0.25},
        {"mic 0.5 s late", 100.0, 100.5, -0.5},
        {"mic 3 s late: its words lie 3 s into the session", 100.0, 103.0, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MicTimebase::transcriptLeadIn(manifest(c.session, c.mic)), c.transcriptLeadIn);
    }
}

TEST(MicTimebase, ChunkedMicrophoneAudioIsAlreadyOnSessionTime) {
    // The host times say the microphone started 0.25 s early, but audio assembled from
    // chunks is laid out on session time: only the assembly's own origin applies.
    ProjectManifest m = manifest(100.25, 100.0);
    m.mediaTracks = std::vector<MediaTrackDescriptor>{MediaTrackDescriptor{
        MediaTrackRole::microphone, {MediaChunkDescriptor{"mic/0.m4a", 0, -0.25, 5, 5.25, MediaChunkState::sealed}}}};
    EXPECT_EQ(MicTimebase::transcriptLeadIn(m, 0), 0);
    // The second argument acts as the assembly's origin, and the lead-in is its negation: -(-0.25)
    // = 0.25, whatever the host times say.
    EXPECT_EQ(MicTimebase::transcriptLeadIn(m, -0.25), 0.25);

    const Transcript shifted = MicTimebase::shiftedToSessionTime(fileTimeTranscript(), MicTimebase::transcriptLeadIn(m, 0));
    EXPECT_EQ(shifted.segments[0].words->at(0).start, 0.1);  // not moved a second time
}

TEST(MicTimebase, ShiftMovesEveryTimeAndMarksTheTranscript) {
    const Transcript shifted = MicTimebase::shiftedToSessionTime(fileTimeTranscript(), 0.25);
    EXPECT_TRUE(MicTimebase::alreadyShifted(shifted));
    EXPECT_EQ(shifted.timebase, "session");
    EXPECT_EQ(shifted.locale, "en");
    EXPECT_EQ(shifted.createdAt, "2026-03-01T09:30:00Z");
    // 0.1 - 0.25 = -0.15: times before the session start stay negative and are not clamped.
    EXPECT_EQ(shifted.segments[0].start, 0.1 - 0.25);
    EXPECT_EQ(shifted.segments[0].words->at(0), (TranscriptWord{0.1 - 0.25, 0.25, "a"}));
    EXPECT_EQ(shifted.segments[1].words, std::nullopt);
    ASSERT_TRUE(shifted.segments[2].words.has_value());
    EXPECT_TRUE(shifted.segments[2].words->empty());

    // Shifting does not look at the mark: twice is twice.
    const Transcript twice = MicTimebase::shiftedToSessionTime(shifted, 0.25);
    // Segment b started at 1.0, and two shifts of 0.25 leave 1.0 - 0.5 = 0.5.
    EXPECT_EQ(twice.segments[1].start, 0.5);

    // An empty transcript still gets the session mark.
    const Transcript none = MicTimebase::shiftedToSessionTime(Transcript{"en", {}, "x", std::nullopt}, 0);
    EXPECT_TRUE(none.segments.empty());
    EXPECT_EQ(none.timebase, "session");
}

TEST(MicTimebase, OnlyTheExactMarkCountsAsShifted) {
    // The match is exact and case-sensitive: another case, an empty text or a longer word all
    // fail, as does the fixture's unset timebase.
    for (const char* text : {"Session", "", "sessions"}) {
        Transcript t = fileTimeTranscript();
        t.timebase = text;
        EXPECT_FALSE(MicTimebase::alreadyShifted(t)) << text;
    }
    EXPECT_FALSE(MicTimebase::alreadyShifted(fileTimeTranscript()));
}

}  // namespace
}  // namespace brivel
