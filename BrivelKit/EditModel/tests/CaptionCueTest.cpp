/*
 * Checks how CaptionCue::at turns a Transcript and a time into the words to caption. A timed
 * segment is cut into groups of wordsPerCue words, and the group around the spoken word comes back
 * with that word's index. An untimed segment gives its first words with no index. Words are
 * trimmed and dropped when empty, with Unicode spaces treated like ASCII ones. The last test
 * covers text(), which joins words with single spaces, and cacheKey(), which prefixes the index or
 * -1.
 */
#include "EditModel/CaptionCue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

TranscriptWord word(double start, double end, std::string text) { return {start, end, std::move(text)}; }

// The spoken words sit 0.1 s apart, so a time can fall in a gap. " two " is expected back trimmed,
// and the untimed text, with its runs of spaces and a tab, splits into five words, of which a
// four-word cue shows the first four.
Transcript timedTranscript() {
    // Six words 1.0 .. 4.0 in a segment 0.5 .. 5.0, then a segment without word timings.
    Transcript t;
    t.segments.push_back({0.5, 5.0, "one two three four five six",
                          std::vector<TranscriptWord>{word(1.0, 1.4, "one"), word(1.5, 1.9, " two "),
                                                      word(2.0, 2.4, "three"), word(2.5, 2.9, "four"),
                                                      word(3.0, 3.4, "five"), word(3.5, 4.0, "six")}});
    t.segments.push_back({5.0, 8.0, "  hello   big\tworld  and more ", std::nullopt});
    return t;
}

TEST(CaptionCue, CuesOfATranscriptOverTime) {
    const Transcript transcript = timedTranscript();
    struct Case {
        const char* name;
        double time;
        int wordsPerCue;
        std::optional<CaptionCue> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 2.45 "three" has ended (2.4) and "four" has not begun (2.5), so index 2 stays. At 3.6 the
    // six words split 4 + 2, so "six" is index 1 of the second group. With wordsPerCue 0 at 2.1
    // the groups are single words, so "three" stands alone at index 0.
    const Case cases[] = {
        {"before every segment", 0.2, 4, std::nullopt},
        {"inside the segment, more than 0.08 s before the first word", 0.9, 4, std::nullopt},
        {"0.05 s before the first word", 0.95, 4, CaptionCue{{"one", "two", "three", "four"}, 0}},
        {"third word spoken", 2.1, 4, CaptionCue{{"one", "two", "three", "four"}, 2}},
        {"a gap keeps the last word active", 2.45, 4, CaptionCue{{"one", "two", "three", "four"}, 2}},
        {"second group is shorter", 3.6, 4, CaptionCue{{"five", "six"}, 1}},
        {"exactly 0.12 s after the last word", 4.12, 4, CaptionCue{{"five", "six"}, 1}},
        {"more than 0.12 s after the last word", 4.2, 4, std::nullopt},
        {"words per cue below 1 counts as 1", 2.1, 0, CaptionCue{{"three"}, 0}},
        {"negative words per cue", 3.1, -3, CaptionCue{{"five"}, 0}},
        {"shared bound belongs to the earlier segment", 5.0, 4, std::nullopt},
        {"segment without timings shows its first words", 7.0, 4,
         CaptionCue{{"hello", "big", "world", "and"}, std::nullopt}},
        {"not a number", nan, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptionCue::at(c.time, transcript, c.wordsPerCue), c.expected);
    }
    // A transcript without segments never yields a cue.
    EXPECT_FALSE(CaptionCue::at(1.0, Transcript{}, 4));
}

TEST(CaptionCue, EmptyWordsShiftOrDropTheCue) {
    Transcript t;
    // With four words per cue the first group is " ", "b", "c", "\n" and the second is " ", "", so
    // only "b" and "c" survive in either group.
    t.segments.push_back({0, 10, "not used",
                          std::vector<TranscriptWord>{word(1, 2, " "), word(2, 3, "b"), word(3, 4, "c"),
                                                      word(4, 5, "\n"), word(5, 6, " "), word(6, 7, "")}});
    t.segments.push_back({20, 30, "   ", std::nullopt});
    // Word 1 is spoken, but the empty word 0 was dropped: the index points at "c".
    EXPECT_EQ(CaptionCue::at(2.5, t, 4), (CaptionCue{{"b", "c"}, 1}));
    // Word 3 is spoken: its position 3 is capped at the last kept word.
    EXPECT_EQ(CaptionCue::at(4.5, t, 4), (CaptionCue{{"b", "c"}, 1}));
    // A group of only empty words gives no cue although the segment has text.
    EXPECT_FALSE(CaptionCue::at(6.5, t, 4));
    // The untimed segment's text is only spaces, so it has no words to show.
    EXPECT_FALSE(CaptionCue::at(25, t, 4));
}

TEST(CaptionCue, UnicodeSpacesSeparateAndTrimLikeSpaces) {
    // U+00A0 no-break space, U+2009 thin space, U+3000 ideographic space, U+2028 line separator.
    Transcript t;
    t.segments.push_back({0, 5, "\u00A0Привет\u00A0мир\u2009и\u3000всё\u2028ещё\u00A0", std::nullopt});
    t.segments.push_back({5, 10, "unused",
                          std::vector<TranscriptWord>{word(6, 7, "\u00A0слово\u2009"), word(7, 8, "\u3000")}});
    EXPECT_EQ(CaptionCue::at(1, t, 4), (CaptionCue{{"Привет", "мир", "и", "всё"}, std::nullopt}));
    // At 6.5 the first word is spoken; its no-break and thin spaces are trimmed away.
    EXPECT_EQ(CaptionCue::at(6.5, t, 4), (CaptionCue{{"слово"}, 0}));
    EXPECT_EQ(CaptionCue::at(7.5, t, 4), (CaptionCue{{"слово"}, 0})) << "a word of spaces alone is dropped";
}

// cacheKey joins the index, or -1 when no word is marked, to the text with a bar, so the same
// words with another spoken index get another key.
TEST(CaptionCue, TextAndCacheKey) {
    const CaptionCue spoken{{"so", "we", "start"}, 2};
    const CaptionCue untimed{{"so", "we", "start"}, std::nullopt};
    EXPECT_EQ(spoken.text(), "so we start");
    EXPECT_EQ(spoken.cacheKey(), "2|so we start");
    EXPECT_EQ(untimed.cacheKey(), "-1|so we start");
    EXPECT_NE(spoken.cacheKey(), (CaptionCue{{"so", "we", "start"}, 1}).cacheKey());
}

}  // namespace
}  // namespace brivel
