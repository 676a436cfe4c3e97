/*
 * Tests FillerWordDetector end to end through tokenize, analyze and the JSON round trip. Cases
 * cover which tokens and phrases count as fillers, how confidence and reasons depend on segment
 * length and content, when word timings are used, which durations and segments give nothing, and
 * how deletion ranges merge. Most tests share one detector; tests that need other settings build
 * their own.
 */
#include "Transcription/FillerWordDetector.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

// NaN and infinity probe the guards on durations and segment times.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const FillerWordDetector detector(FillerWordDetector::Configuration(0.06, 0.12, 1.5, 2.0));

TranscriptSegment seg(double start, double end, std::string text,
                      std::optional<std::vector<TranscriptWord>> words = std::nullopt) {
    return TranscriptSegment{start, end, std::move(text), std::move(words)};
}

// Uses a 1e-12 tolerance because padded bounds are not exact in binary floating point.
void expectRange(const TimeRange& r, double start, double end) {
    EXPECT_NEAR(r.start, start, 1e-12);
    EXPECT_NEAR(r.end, end, 1e-12);
}

TEST(FillerWordDetector, Tokenize) {
    struct Case { const char* text; std::vector<std::string> tokens; };
    // The cases show lowercasing, hyphens kept inside a token, apostrophes and a non-breaking
    // space splitting tokens, digits and punctuation dropped, and empty text giving no tokens.
    const Case cases[] = {
        {"Ну-ка, давай!", {"ну-ка", "давай"}},
        {"don't", {"don", "t"}},
        {"Um, UH... 42 so", {"um", "uh", "so"}},
        {"Э-э-э", {"э-э-э"}},
        {"", {}},
        {"Ещё\u00a0раз", {"ещё", "раз"}},
        {"е\u0308ж", {"ёж"}},  // decomposed letters compose
    };
    for (const Case& c : cases) EXPECT_EQ(FillerWordDetector::tokenize(c.text), c.tokens) << c.text;
}

TEST(FillerWordDetector, WhatCountsAsAFiller) {
    struct Case { const char* text; std::vector<std::string> matched; };
    // Matched text is lowercased and stripped of punctuation. A lone м matches nothing, and
    // neither do uhm, hmm, er, ah, u or uu. Two-word phrases match as one candidate.
    const Case cases[] = {
        {"э-э-э", {"э-э-э"}},   {"ээ", {"ээ"}},   {"эм", {"эм"}},     {"Эмм.", {"эмм"}}, {"мм", {"мм"}},
        {"м", {}},               {"Um", {"um"}},   {"uuh umm", {"uuh", "umm"}},        {"uhm hmm er ah u uu", {}},
        {"как бы", {"как бы"}},  {"ну вот", {"ну", "вот"}},  {"you know, like", {"you know", "like"}},
        {"so um", {"so", "um"}}, {"kind of well", {"kind of", "well"}},
        {"ну как бы вот", {"ну", "как бы", "вот"}},
        {"э как", {"э"}},  // a hesitation at the start of no phrase stays a hesitation
        {"-", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each text sits in segment 0..5 within a 10 s duration, with no word timings.
        const FillerWordAnalysis a = detector.analyze({seg(0, 5, c.text)}, 10);
        std::vector<std::string> matched;
        for (const auto& candidate : a.candidates) matched.push_back(candidate.matchedText);
        EXPECT_EQ(matched, c.matched);
    }
}

TEST(FillerWordDetector, HesitationAloneInAShortSegmentIsCutAutomatically) {
    // The 0.8 s segment holds only the hesitation and gets high confidence. The word's timing
    // gives the candidate range 1.16..1.54, and the deletion range is wider, at 1.1..1.6.
    const FillerWordAnalysis a = detector.analyze({seg(1, 1.8, "Эм.", std::vector<TranscriptWord>{{1.2, 1.5, "Эм."}})}, 10);
    ASSERT_EQ(a.candidates.size(), 1u);
    const FillerWordCandidate& c = a.candidates[0];
    EXPECT_EQ(c.confidence, FillerWordConfidence::high);
    EXPECT_EQ(c.reason, "Короткий сегмент целиком состоит из вокальной паузы");
    EXPECT_EQ(c.matchedText, "эм");
    expectRange(c.range, 1.16, 1.54);
    ASSERT_EQ(a.deletionRanges.size(), 1u);
    expectRange(a.deletionRanges[0], 1.1, 1.6);

    // The same in a 1.6 s segment is only for review.
    const FillerWordAnalysis longer = detector.analyze({seg(1, 2.6, "эм.", std::vector<TranscriptWord>{{1.2, 1.5, "эм."}})}, 10);
    ASSERT_EQ(longer.candidates.size(), 1u);
    EXPECT_EQ(longer.candidates[0].confidence, FillerWordConfidence::review);
    EXPECT_EQ(longer.candidates[0].reason, "Вокальная пауза найдена внутри сегмента с грубыми временными границами");
    EXPECT_TRUE(longer.deletionRanges.empty());

    // Without words the whole clamped segment goes, plus padding; "um, uh" is all hesitations.
    const FillerWordAnalysis whole = detector.analyze({seg(9.5, 12, "Um, uh")}, 10);
    // Um and uh are separate candidates, but both take the segment range, so they produce a single
    // deletion.
    ASSERT_EQ(whole.candidates.size(), 2u);
    EXPECT_EQ(whole.candidates[0].reason, "This short segment contains only a vocal hesitation");
    expectRange(whole.candidates[0].range, 9.5, 10);
    ASSERT_EQ(whole.deletionRanges.size(), 1u);
    // The candidate range is cut at the 10 s duration, and the deletion range starts 0.06 s
    // earlier at 9.44 but still ends at 10.
    expectRange(whole.deletionRanges[0], 9.44, 10);
}

TEST(FillerWordDetector, ReviewCandidatesAndTheirReasons) {
    // A hesitation beside another word, and words or phrases that may carry meaning, all land in
    // review, and review candidates produce no deletion ranges.
    const FillerWordAnalysis a = detector.analyze({seg(0, 1, "um, so"), seg(2, 3, "как бы"), seg(3, 4, "типа")}, 10);
    ASSERT_EQ(a.candidates.size(), 4u);
    EXPECT_EQ(a.candidates[0].reason, "A vocal hesitation was found inside a spoken segment; review before removing");
    EXPECT_EQ(a.candidates[1].reason, "“so” may carry meaning in this sentence; review before removing");
    EXPECT_EQ(a.candidates[2].reason, "Выражение «как бы» может быть смысловой частью фразы и требует проверки");
    EXPECT_EQ(a.candidates[3].reason, "Слово «типа» может быть смысловой частью фразы и требует проверки");
    for (const auto& c : a.candidates) EXPECT_EQ(c.confidence, FillerWordConfidence::review);
    // segmentIndex is the position in the input list, so как бы reports the second segment as 1.
    EXPECT_EQ(a.candidates[2].segmentIndex, 1);
    EXPECT_TRUE(a.deletionRanges.empty());
}

TEST(FillerWordDetector, WordTimingsOnlyWhenTheyMatchTheTokens) {
    // "don't so" has three tokens but two words: the whole segment is the range.
    const auto a = detector.analyze({seg(1, 3, "don't so", std::vector<TranscriptWord>{{1, 1.5, "don't"}, {2, 2.5, "so"}})}, 10);
    ASSERT_EQ(a.candidates.size(), 1u);
    expectRange(a.candidates[0].range, 1, 3);
    // Matching counts: the phrase spans from its first word to its second.
    const auto b = detector.analyze({seg(0, 3, "you know", std::vector<TranscriptWord>{{0.5, 1, "you"}, {1.2, 1.6, "know"}})}, 10);
    // Word-timed ranges widen by 0.04 s on each side, as 1.2..1.5 became 1.16..1.54 above.
    expectRange(b.candidates.at(0).range, 0.46, 1.64);
    // A NaN word time falls back to the segment.
    const auto c = detector.analyze({seg(0, 3, "so", std::vector<TranscriptWord>{{nan, 1, "so"}})}, 10);
    expectRange(c.candidates.at(0).range, 0, 3);
}

TEST(FillerWordDetector, DurationsAndSegmentsThatGiveNothing) {
    // A zero, negative, infinite or NaN duration gives an analysis equal to a default-constructed
    // one.
    for (double d : {0.0, -1.0, inf, nan}) EXPECT_EQ(detector.analyze({seg(0, 1, "эм")}, d), FillerWordAnalysis{}) << d;
    // A NaN start, an infinite end, a start at the 10 s duration and an end before the start each
    // give no candidates.
    EXPECT_TRUE(detector.analyze({seg(nan, 1, "эм"), seg(0, inf, "эм"), seg(10, 11, "эм"), seg(2, 1, "эм")}, 10)
                    .candidates.empty());
}

TEST(FillerWordDetector, DeletionRangesMergeWithinTheGapAndLength) {
    auto hesitations = [](std::vector<std::pair<double, double>> spans) {
        std::vector<TranscriptSegment> out;
        for (auto [s, e] : spans) out.push_back(seg(s, e, "эм"));
        return out;
    };
    // With the first setting at zero, deletion ranges equal the segment spans, so the merge
    // results can be read off directly.
    const FillerWordDetector plain(FillerWordDetector::Configuration(0, 0.12, 1.5, 2.0));
    struct Case { const char* name; std::vector<std::pair<double, double>> spans; std::vector<TimeRange> ranges; };
    // Spans 0.1 s apart merge into 1..2, while spans 0.2 s apart stay separate. Spans too long to
    // merge stay apart when they do not overlap. When they do overlap, the later one is dropped,
    // and a range nested inside a kept one adds nothing.
    const Case cases[] = {
        {"0.1 s apart merge", {{1, 1.5}, {1.6, 2}}, {{1, 2}}},
        {"0.2 s apart stay", {{1, 1.5}, {1.7, 2}}, {{1, 1.5}, {1.7, 2}}},
        {"too long to merge, not overlapping", {{0, 1.4}, {1.45, 2.5}}, {{0, 1.4}, {1.45, 2.5}}},
        {"too long to merge and overlapping: dropped", {{0, 1.5}, {1.4, 2.8}, {0.5, 0.6}}, {{0, 1.5}}},
        {"sorted by start whatever the segment order", {{5, 5.5}, {1, 1.5}}, {{1, 1.5}, {5, 5.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain.analyze(hesitations(c.spans), 10).deletionRanges, c.ranges);
    }
    // A widened range longer than the maximum stays a candidate but deletes nothing.
    const FillerWordDetector wide(FillerWordDetector::Configuration(0.3, 0.12, 1.5, 2.0));
    const auto a = wide.analyze(hesitations({{1, 2.5}}), 10);
    EXPECT_EQ(a.candidates.size(), 1u);
    EXPECT_TRUE(a.deletionRanges.empty());
}

TEST(FillerWordDetector, ConfigurationAndJson) {
    // Negative, infinite and NaN settings become 0, and the valid 2 is kept.
    const FillerWordDetector::Configuration bad(-1, inf, nan, 2);
    EXPECT_EQ(bad, FillerWordDetector::Configuration(0, 0, 0, 2));
    FillerWordDetector::Configuration edited(0.06, 0.12, 1.5, 2.0);
    // A padding assigned to the field after construction is still clamped when the detector is
    // built from it.
    edited.padding = -5;
    EXPECT_EQ(FillerWordDetector(edited).configuration().padding, 0);

    const FillerWordAnalysis a = detector.analyze({seg(0, 1, "эм"), seg(1, 3, "ну")}, 10);
    const std::string text = JsonWriter::encode(a.toJson());
    // Encoding and then parsing gives back an equal analysis.
    EXPECT_EQ(FillerWordAnalysis::fromJson(JsonReader::parse(text)), a);
    EXPECT_NE(text.find(R"("confidence":"high")"), std::string::npos);
    // An unknown confidence value, and an analysis object with only candidates, both throw
    // JsonDecodingError.
    EXPECT_THROW(FillerWordCandidate::fromJson(JsonReader::parse(
                     R"({"segmentIndex":0,"range":{"start":0,"end":1},"matchedText":"эм","confidence":"low","reason":""})")),
                 JsonDecodingError);
    EXPECT_THROW(FillerWordAnalysis::fromJson(JsonReader::parse(R"({"candidates":[]})")), JsonDecodingError);
}

}  // namespace
}  // namespace brivel
