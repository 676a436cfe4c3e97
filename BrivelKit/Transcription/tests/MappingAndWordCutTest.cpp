/*
 * Tests TranscriptMapper and WordCut on small hand-built edits. Cases cover the midpoint rule for
 * words, wordless segments, touching intervals, speed and reordering in edited time, and how
 * removal ranges are padded, clamped and merged.
 */
#include "Transcription/TranscriptMapper.h"
#include "Transcription/WordCut.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Builds an edit segment with speed 1 unless a speed is given; the first and last constructor
// arguments stay fixed.
EditSegment edit(double start, double end, double speed = 1) { return EditSegment("e", start, end, speed, false); }

Transcript transcript(std::vector<TranscriptSegment> segments) {
    return Transcript{"en", std::move(segments), "2026-03-01T09:30:00Z", "session"};
}

// Four timed words with gaps between them; their midpoints 1.2, 1.75, 2.8 and 3.3 decide
// visibility below.
const std::vector<TranscriptWord> phrase{{1.0, 1.4, "one"}, {1.5, 2.0, "two"}, {2.6, 3.0, "three"}, {3.1, 3.5, "four"}};

TEST(TranscriptMapper, VisibleSegmentsKeepWholeWordsByMidpoint) {
    const Transcript t = transcript({TranscriptSegment{0.9, 3.6, "One, two... three four!", phrase}});

    // One segment over everything: times from the first and last word, text rebuilt.
    const std::vector<TranscriptSegment> whole{TranscriptSegment{1.0, 3.5, "one two three four", phrase}};
    // The bounds become 1.0..3.5 from the words, not the segment's 0.9..3.6.
    EXPECT_EQ(TranscriptMapper::visibleSourceSegments(t, {edit(0, 10)}), whole);

    // A cut through the middle splits the phrase, one output per kept side.
    const auto split = TranscriptMapper::visibleSourceSegments(t, {edit(0, 2.2), edit(2.9, 10)});
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], (TranscriptSegment{1.0, 2.0, "one two", std::vector<TranscriptWord>{phrase[0], phrase[1]}}));
    EXPECT_EQ(split[1], (TranscriptSegment{3.1, 3.5, "four", std::vector<TranscriptWord>{phrase[3]}}));
}

TEST(TranscriptMapper, MidpointRuleAndWordlessSegments) {
    const Transcript word = transcript({TranscriptSegment{1, 2, "w", std::vector<TranscriptWord>{{1, 2, "w"}}}});
    // Word 1..2 has midpoint 1.5, which lies inside [1.5,3) but outside the half-open [1,1.5).
    EXPECT_EQ(TranscriptMapper::visibleSourceSegments(word, {edit(1.5, 3)}).size(), 1u);
    EXPECT_TRUE(TranscriptMapper::visibleSourceSegments(word, {edit(1, 1.5)}).empty());

    // Without words (absent or empty) the overlap is taken with the full text.
    for (const auto& words : {std::optional<std::vector<TranscriptWord>>{}, std::optional(std::vector<TranscriptWord>{})}) {
        const Transcript t = transcript({TranscriptSegment{1, 5, "whole phrase", words}});
        // Edits 0..2 and 4..9 clip the 1..5 segment to 1..2 and 4..5.
        EXPECT_EQ(TranscriptMapper::visibleSourceSegments(t, {edit(0, 2), edit(4, 9)}),
                  (std::vector<TranscriptSegment>{{1, 2, "whole phrase", std::nullopt}, {4, 5, "whole phrase", std::nullopt}}));
    }
    // Touching is not overlapping; no edit segments, nothing.
    const Transcript t = transcript({TranscriptSegment{1, 2, "a", std::nullopt}});
    EXPECT_TRUE(TranscriptMapper::visibleSourceSegments(t, {edit(2, 3)}).empty());
    EXPECT_TRUE(TranscriptMapper::visibleSourceSegments(t, {}).empty());
    EXPECT_TRUE(TranscriptMapper::editedSegments(t, {}).empty());
}

TEST(TranscriptMapper, EditedSegmentsFollowSpeedAndAreSortedByStart) {
    // 0..4 at speed 2 plays as edited 0..2, then 6..10 as edited 2..6.
    const std::vector<EditSegment> edits{edit(0, 4, 2), edit(6, 10)};
    const Transcript t = transcript({TranscriptSegment{3, 7, "straddles the cut", phrase},
                                     TranscriptSegment{4.5, 5.5, "cut away", std::nullopt},
                                     TranscriptSegment{1, 3, "early", std::nullopt}});
    // Early (1..3) plays at double speed as 0.5..1.5. Straddles the cut (3..7) becomes 1.5..2 from
    // 3..4 and 2..3 from 6..7. Cut away (4.5..5.5) lies wholly in the removed gap and yields
    // nothing, and the word lists are dropped.
    EXPECT_EQ(TranscriptMapper::editedSegments(t, edits),
              (std::vector<TranscriptSegment>{{0.5, 1.5, "early", std::nullopt},
                                              {1.5, 2, "straddles the cut", std::nullopt},
                                              {2, 3, "straddles the cut", std::nullopt}}));

    // Segments out of recording order (a take played between earlier parts): each part
    // of the phrase shows where its segment plays.
    const Transcript late = transcript({TranscriptSegment{0, 3, "a", std::nullopt}});
    // Edit 1..2 plays first as edited 0..1, and 0.5..1 follows as 1..1.5; the output is ordered by
    // edited start.
    EXPECT_EQ(TranscriptMapper::editedSegments(late, {edit(1, 2), edit(0.5, 1)}),
              (std::vector<TranscriptSegment>{{0, 1, "a", std::nullopt}, {1, 1.5, "a", std::nullopt}}));
}

TEST(WordCut, VisibilityByMidpoint) {
    const TranscriptWord w{1.0, 1.5, "w"};
    EXPECT_TRUE(WordCut::isVisible(w, {edit(1.25, 3)}));
    EXPECT_FALSE(WordCut::isVisible(w, {edit(0, 1.25)}));
    EXPECT_FALSE(WordCut::isVisible(w, {}));
    // A sped-up segment with the last flag set still shows the word, because only the interval is
    // tested.
    EXPECT_TRUE(WordCut::isVisible(w, {edit(5, 6), EditSegment("m", 0, 2, 4, true)}));
}

TEST(WordCut, RemovalRanges) {
    struct Case { const char* name; std::vector<TranscriptWord> words; double padding; std::vector<TimeRange> ranges; };
    // Padding 0.25 turns 1..1.5 and 2..2.5 into 0.75..1.75 and 1.75..2.75, which touch and merge.
    // At 0.2 the first ends at 1.7 and the second starts at 1.8, so a gap remains.
    const Case cases[] = {
        {"none", {}, 0.25, {}},
        {"start clamped at 0", {{0.125, 0.5, "a"}}, 0.25, {{0, 0.75}}},
        {"touching ranges merge", {{1, 1.5, "a"}, {2, 2.5, "b"}}, 0.25, {{0.75, 2.75}}},
        {"a gap keeps them apart", {{1, 1.5, "a"}, {2, 2.5, "b"}}, 0.2, {{0.8, 1.7}, {1.8, 2.7}}},
        {"reverse order gives the same", {{2, 2.5, "b"}, {1, 1.5, "a"}}, 0.25, {{0.75, 2.75}}},
        {"a nested word leaves the larger range", {{1, 4, "a"}, {2, 2.5, "b"}}, 0, {{1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = WordCut::removalRanges(c.words, c.padding);
        ASSERT_EQ(got.size(), c.ranges.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // EXPECT_DOUBLE_EQ allows a few ulps, because padded bounds such as 1 + 0.2 are not
            // exact.
            EXPECT_DOUBLE_EQ(got[i].start, c.ranges[i].start);
            EXPECT_DOUBLE_EQ(got[i].end, c.ranges[i].end);
        }
    }
}

}  // namespace
}  // namespace brivel
