/*
 * Tests SegmentPostProcessing: removing special tokens written between '<|' and '|>', trimming
 * whitespace including non-breaking and wide spaces, dropping segments left empty, and merging
 * segments shorter than 0.4 s with their neighbours. The cases compare whole vectors, so segment
 * times, texts and word lists must all match.
 */
#include "Transcription/SegmentPostProcessing.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Builds a segment in field order. Words default to absent, which differs from an empty list.
TranscriptSegment seg(double start, double end, std::string text,
                      std::optional<std::vector<TranscriptWord>> words = std::nullopt) {
    return TranscriptSegment{start, end, std::move(text), std::move(words)};
}

TEST(SegmentPostProcessing, StripsSpecialTokens) {
    struct Case { const char* in; const char* out; };
    // Tokens nest: in 'a<|b<|c|>d|>e' the outer token runs to the second '|>', leaving 'ae'. An
    // unclosed '<|' drops the rest of the text, a '|>' with no opener stays, and Cyrillic bytes
    // pass through unchanged.
    const Case cases[] = {
        {"<|en|> Hello", " Hello"}, {"a<|b<|c|>d|>e", "ae"}, {"keep <|unclosed rest", "keep "},
        {"x|>y", "x|>y"},           {"<|endoftext|>", ""},     {"Привет<|0.00|>, мир", "Привет, мир"},
    };
    for (const Case& c : cases) EXPECT_EQ(SegmentPostProcessing::stripSpecialTokens(c.in), c.out) << c.in;
}

TEST(SegmentPostProcessing, CleansTrimsAndDropsEmptySegments) {
    EXPECT_TRUE(SegmentPostProcessing::process({}).empty());
    // The second segment is only a token and the third only whitespace, so both are dropped. Em
    // space and ideographic space are trimmed like ASCII spaces.
    const auto out = SegmentPostProcessing::process({
        seg(0, 1, "<|en|> Hello\n", std::vector<TranscriptWord>{{0, 1, " <|en|>Hello "}}),
        seg(1, 2, "<|endoftext|>"),
        seg(2, 3, " \u00a0\t "),
        seg(3, 4, "\u2003world\u3000"),
    });
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], seg(0, 1, "Hello", std::vector<TranscriptWord>{{0, 1, " <|en|>Hello "}}));  // words untouched
    EXPECT_EQ(out[1], seg(3, 4, "world"));
}

TEST(SegmentPostProcessing, MergesShortSegments) {
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> in;
        std::vector<TranscriptSegment> out;
    };
    // A segment is short when end minus start is below 0.4 s; it absorbs the next segment, and
    // texts join with a space. In the first case a to c end at 0.3, still short, so d joins to
    // make 0 to 0.6. A trailing short segment joins the one before instead.
    const Case cases[] = {
        {"a run of fragments grows until it reaches 0.4 s",
         {seg(0, 0.1, "a"), seg(0.1, 0.2, "b"), seg(0.2, 0.3, "c"), seg(0.3, 0.6, "d"), seg(0.6, 2, "e")},
         {seg(0, 0.6, "a b c d"), seg(0.6, 2, "e")}},
        {"exactly 0.4 s is not short", {seg(0, 0.4, "a"), seg(0.4, 0.5, "b"), seg(0.5, 2, "c")},
         {seg(0, 0.4, "a"), seg(0.4, 2, "b c")}},
        {"a lone short segment stays", {seg(0, 0.1, "a")}, {seg(0, 0.1, "a")}},
        {"a short tail joins the one before", {seg(0, 2, "long"), seg(2, 2.2, "tail")}, {seg(0, 2.2, "long tail")}},
        {"an inverted segment counts as short", {seg(5, 1, "a"), seg(6, 7, "b")}, {seg(5, 7, "a b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SegmentPostProcessing::process(c.in), c.out);
    }
}

// The word lists of merged segments are concatenated in order. The merged segment has no list only
// when neither side had one.
TEST(SegmentPostProcessing, MergedWordListsKeepAbsentOnlyWhenBothAreAbsent) {
    const std::vector<TranscriptWord> w1{{0, 0.1, "a"}};
    const std::vector<TranscriptWord> w2{{0.2, 0.9, "b"}};
    EXPECT_EQ(SegmentPostProcessing::process({seg(0, 0.1, "a", w1), seg(0.2, 1, "b")}),
              std::vector<TranscriptSegment>{seg(0, 1, "a b", w1)});
    EXPECT_EQ(SegmentPostProcessing::process({seg(0, 0.1, "a"), seg(0.2, 1, "b", w2)}),
              std::vector<TranscriptSegment>{seg(0, 1, "a b", w2)});
    EXPECT_EQ(SegmentPostProcessing::process({seg(0, 0.1, "a"), seg(0.2, 1, "b")}),
              std::vector<TranscriptSegment>{seg(0, 1, "a b")});
    EXPECT_EQ(SegmentPostProcessing::process({seg(0, 0.1, "a", w1), seg(0.2, 1, "b", w2)}),
              std::vector<TranscriptSegment>{seg(0, 1, "a b", std::vector<TranscriptWord>{w1[0], w2[0]})});
}

}  // namespace
}  // namespace brivel
