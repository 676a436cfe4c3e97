/*
 * Checks the JSON form of Transcript and its equality rules. Encoding must match exact golden
 * bytes, with keys sorted and absent optionals omitted, and survive a round trip. Equality tells
 * absent words from an empty word list and an absent timebase from any text. Texts compare as
 * Unicode text, while times compare exactly. Reading must tolerate nulls, integers, and unknown
 * keys, but refuse missing or mistyped required values and malformed documents. Non-finite times
 * must fail to encode.
 */
#include "EditModel/Transcript.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

// Wraps parsing with fromJson, and toJson with encoding, so each case reads as text in and text
// out.
Transcript decode(const char* text) { return Transcript::fromJson(JsonReader::parse(text)); }
std::string encode(const Transcript& t) { return JsonWriter::encode(t.toJson()); }

// The sample holds one segment with words, one with absent words, and one with an empty word list.
// It also has a start with many digits and a negative start, to show that doubles survive
// unchanged.
Transcript sample() {
    return Transcript{"ru-RU",
                      {TranscriptSegment{0.5600000023841858, 2, "Привет, мир", std::vector<TranscriptWord>{
                                                                     {0.56, 1.1, "Привет,"}, {1.2, 2, "мир"}}},
                       TranscriptSegment{2.5, 3, "no words", std::nullopt},
                       TranscriptSegment{-0.25, 4, "empty words", std::vector<TranscriptWord>{}}},
                      "2026-03-01T09:30:00Z",
                      "session"};
}

TEST(Transcript, GoldenFormAndRoundTrip) {
    const Transcript t = sample();
    const std::string bytes = encode(t);
    // Whole numbers are written without a fraction (2, not 2.0). Other doubles keep every digit
    // needed to read back the same value. Non-ASCII text stays as UTF-8 bytes, absent words are
    // omitted, and empty words are written as [].
    EXPECT_EQ(bytes,
              R"({"createdAt":"2026-03-01T09:30:00Z","locale":"ru-RU","segments":[)"
              R"({"end":2,"start":0.5600000023841858,"text":"Привет, мир","words":[)"
              R"({"end":1.1,"start":0.56,"text":"Привет,"},{"end":2,"start":1.2,"text":"мир"}]},)"
              R"({"end":3,"start":2.5,"text":"no words"},)"
              R"({"end":4,"start":-0.25,"text":"empty words","words":[]}],"timebase":"session"})");
    const Transcript back = decode(bytes.c_str());
    EXPECT_EQ(back, t);
    // Re-encoding the decoded value gives the same bytes, so the form is stable across round
    // trips.
    EXPECT_EQ(encode(back), bytes);

    const Transcript empty{"en", {}, "2026-03-01T09:30:00Z", std::nullopt};
    // An absent timebase leaves out its key entirely.
    EXPECT_EQ(encode(empty), R"({"createdAt":"2026-03-01T09:30:00Z","locale":"en","segments":[]})");
    EXPECT_EQ(decode(encode(empty).c_str()), empty);
}

TEST(Transcript, AbsentWordsDifferFromEmptyWordsAndAbsentTimebaseFromAnyText) {
    const TranscriptSegment absent{0, 1, "a", std::nullopt};
    const TranscriptSegment empty{0, 1, "a", std::vector<TranscriptWord>{}};
    EXPECT_NE(absent, empty);
    Transcript a = sample();
    Transcript b = sample();
    b.timebase = std::nullopt;
    EXPECT_NE(a, b);
    a.timebase = std::nullopt;
    EXPECT_EQ(a, b);
}

// Texts that differ only in composed against decomposed accents are equal. Malformed UTF-8 is
// equal only when the bytes are identical.
TEST(Transcript, TextsCompareAsUnicodeText) {
    // "é" precomposed (U+00E9) and as "e" with a combining acute (U+0301); "й" likewise.
    const std::string composed = "caf\u00e9 \u0439";
    const std::string decomposed = "cafe\u0301 \u0438\u0306";
    ASSERT_NE(composed, decomposed);
    struct Case {
        const char* name;
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"composed and decomposed", composed, decomposed, true},
        {"a different letter", composed, "cafe \u0439", false},
        {"accent on another letter", "\u00e9a", "ea\u0301", false},
        {"the same malformed bytes", "a\xff", "a\xff", true},
        {"different malformed bytes", "a\xfe", "a\xff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked on a single word and through whole-transcript equality, where both a segment's
        // text and a nested word's text change.
        EXPECT_EQ(TranscriptWord({0, 1, c.a}) == TranscriptWord({0, 1, c.b}), c.equal);
        Transcript a = sample();
        Transcript b = sample();
        a.segments[1].text = c.a;
        b.segments[1].text = c.b;
        (*a.segments[0].words)[1].text = c.a;
        (*b.segments[0].words)[1].text = c.b;
        EXPECT_EQ(a == b, c.equal);
    }
    // Times still compare exactly.
    EXPECT_NE(TranscriptWord({0, 1, composed}), TranscriptWord({0, 1.0000001, decomposed}));
}

TEST(Transcript, ReadingIsLenientOnlyWhereTheFormAllows) {
    // null and missing optionals read as absent; integers read as doubles; unknown keys are dropped.
    const Transcript t = decode(
        R"({"createdAt":"2026-03-01T09:30:00Z","locale":"en","timebase":null,"extra":1,)"
        R"("segments":[{"start":0,"end":1,"text":"hi","words":null,"x":[1]},)"
        R"({"start":1,"end":2,"text":"yo","words":[{"start":1,"end":2,"text":"yo","y":true}]}]})");
    EXPECT_EQ(t.timebase, std::nullopt);
    // An integer in the document reads as a double.
    EXPECT_EQ(t.segments.at(0).start, 0.0);
    EXPECT_EQ(t.segments.at(0).words, std::nullopt);
    EXPECT_EQ(encode(t), R"({"createdAt":"2026-03-01T09:30:00Z","locale":"en","segments":[)"
                         R"({"end":1,"start":0,"text":"hi"},)"
                         R"({"end":2,"start":1,"text":"yo","words":[{"end":2,"start":1,"text":"yo"}]}]})");

    // These documents lack createdAt, locale, segments, a segment's text, or a word's text. Others
    // give null for a required locale, a number for timebase, text for start, or an object for
    // segments, or are a top-level array or cut-off text. decode wraps the parse step too, so the
    // cut-off text must also end in JsonDecodingError.
    const char* rejected[] = {
        R"({"locale":"en","segments":[]})",
        R"({"createdAt":"2026-03-01T09:30:00Z","segments":[]})",
        R"({"createdAt":"2026-03-01T09:30:00Z","locale":"en"})",
        R"({"createdAt":"2026-03-01T09:30:00Z","locale":null,"segments":[]})",
        R"({"createdAt":"2026-03-01T09:30:00Z","locale":"en","segments":[],"timebase":1})",
        R"({"createdAt":"2026-03-01T09:30:00Z","locale":"en","segments":[{"start":"0","end":1,"text":"a"}]})",
        R"({"createdAt":"2026-03-01T09:30:00Z","locale":"en","segments":[{"start":0,"end":1}]})",
        R"({"createdAt":"2026-03-01T09:30:00Z","locale":"en","segments":[{"start":0,"end":1,"text":"a","words":[{"start":0,"end":1}]}]})",
        R"({"createdAt":"2026-03-01T09:30:00Z","locale":"en","segments":{}})",
        R"([])",
        R"({"createdAt":)",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decode(text), JsonDecodingError);
    }
}

TEST(Transcript, NonFiniteTimeCannotBeEncoded) {
    // JSON has no number form for NaN or infinity. Encoding must throw rather than write anything,
    // even for a time nested inside a word.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Transcript t = sample();
        t.segments[0].words->at(1).end = bad;
        EXPECT_THROW(encode(t), JsonEncodingError);
    }
}

}  // namespace
}  // namespace brivel
