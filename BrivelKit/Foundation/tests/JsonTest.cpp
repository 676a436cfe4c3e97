/*
 * These tests pin down the JSON layer's contract. JsonWriter::encode must give one canonical text:
 * sorted keys, no whitespace, escaped slashes, shortest round-tripping doubles and only
 * well-formed UTF-8. It must refuse non-finite numbers at any depth. JsonReader::parse, with
 * json::required, json::optional and json::put, must read strictly by type, keep absent and empty
 * apart, and map enumerations through a JsonCoding table. Parsing under JsonLimits must refuse any
 * document past a limit with a message naming that limit.
 */
#include "Foundation/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

TEST(JsonWriter, WritesTheCanonicalForm) {
    // Each case pairs a value with the exact text expected; SCOPED_TRACE attaches the name so a
    // failure says which case broke.
    struct Case { const char* name; Json value; const char* expected; };
    // 9007199254740993 is above 2^53, where a double can no longer hold every integer, so its
    // exact echo shows integers are not passed through double.
    const Case cases[] = {
        {"keys sorted at every depth, no whitespace",
         Json{{"zeta", 1}, {"alpha", Json{{"b", true}, {"a", nullptr}}}, {"mid", Json::array({3, "x"})}},
         R"({"alpha":{"a":null,"b":true},"mid":[3,"x"],"zeta":1})"},
        {"slash escaped", Json{{"path", "takes/ab/screen-0001.mp4"}}, R"({"path":"takes\/ab\/screen-0001.mp4"})"},
        {"integral double written as integer", Json{{"d", 12.0}}, R"({"d":12})"},
        {"shortest double that reads back", Json::array({0.1, 1.5, -2.25, 1e-7, 1.0 / 3.0}),
         "[0.1,1.5,-2.25,1e-07,0.3333333333333333]"},
        {"integers stay integers", Json::array({0, -7, 9007199254740993LL}), "[0,-7,9007199254740993]"},
        {"escapes", Json("q\"b\\n\n\t\x01"), R"("q\"b\\n\n\t\u0001")"},
        {"non-ASCII kept as UTF-8", Json("Запись"), "\"Запись\""},
        {"empty containers", Json{{"a", Json::array()}, {"o", Json::object()}}, R"({"a":[],"o":{}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as whole strings, so any extra space, key order change or different number
        // spelling fails.
        EXPECT_EQ(JsonWriter::encode(c.value), c.expected);
    }
}

TEST(JsonWriter, NeverWritesIllFormedUtf8) {
    // The written column is what reads back: bytes that cannot form a well-formed sequence become
    // U+FFFD. The overlong C0 AF gives two replacements, the surrogate's three bytes give three,
    // F4 90 80 80 gives four, and a truncated lead at the end gives one.
    struct Case { const char* name; std::string text; std::string written; };  // U+FFFD: EF BF BD
    const Case cases[] = {
        {"well-formed text kept", "Привет, мир \xF0\x9F\x8E\xA5", "Привет, мир \xF0\x9F\x8E\xA5"},
        {"a Latin-1 title", "Caf\xE9 \xA9 2026", "Caf\uFFFD \uFFFD 2026"},
        {"a truncated sequence at the end", "ab\xD0", "ab\uFFFD"},
        {"an overlong slash", "a\xC0\xAF" "b", "a\uFFFD\uFFFD" "b"},
        {"an encoded surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys and values alike; whatever is written reads back.
        const std::string encoded = JsonWriter::encode(Json{{c.text, c.text}});
        Json decoded;
        ASSERT_NO_THROW(decoded = JsonReader::parse(encoded));
        // The decoded object has one member, so begin() reaches it.
        EXPECT_EQ(decoded.begin().key(), c.written);
        EXPECT_EQ(decoded.begin().value(), c.written);
    }
}

TEST(JsonWriter, RefusesNonFiniteNumbersAnywhere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN at the top level and a negative infinity nested inside an array inside an object both
    // throw, so the check reaches every depth.
    EXPECT_THROW(JsonWriter::encode(Json(nan)), JsonEncodingError);
    EXPECT_THROW(JsonWriter::encode(Json{{"a", Json::array({1, Json{{"b", -inf}}})}}), JsonEncodingError);
}

TEST(JsonWriter, RoundTripsDoublesExactly) {
    // These run from the smallest subnormal (5e-324) to the largest finite double, plus fractions
    // with no short decimal form.
    const double values[] = {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308, -0.5, 2.5e-9};
    for (double v : values) {
        SCOPED_TRACE(v);
        const Json back = JsonReader::parse(JsonWriter::encode(Json(v)));
        // Exact equality with no tolerance: the written digits must read back to the same bits.
        EXPECT_EQ(back.get<double>(), v);
    }
}

TEST(JsonReader, StrictDecodingRefusals) {
    struct Case { const char* name; const char* document; };
    // Each document is read as {"i": int, "b": bool, "s": string, "d": double}, all required.
    const Case cases[] = {
        {"fractional integer", R"({"i":1.5,"b":true,"s":"x","d":1})"},
        {"integer as string", R"({"i":"1","b":true,"s":"x","d":1})"},
        {"bool as number", R"({"i":1,"b":1,"s":"x","d":1})"},
        {"bool as string", R"({"i":1,"b":"true","s":"x","d":1})"},
        {"string as number", R"({"i":1,"b":true,"s":5,"d":1})"},
        {"double as string", R"({"i":1,"b":true,"s":"x","d":"1"})"},
        {"missing required key", R"({"i":1,"b":true,"s":"x"})"},
        {"null required key", R"({"i":1,"b":true,"s":"x","d":null})"},
        {"integer out of range", R"({"i":1e30,"b":true,"s":"x","d":1})"},
    };
    // Each required<T> call throws JsonDecodingError on a wrong type, an absent key or null; the
    // returned values are dropped because only throwing matters here.
    const auto read = [](const Json& j) {
        json::required<int>(j, "i");
        json::required<bool>(j, "b");
        json::required<std::string>(j, "s");
        json::required<double>(j, "d");
    };
    // Unknown keys are ignored, not refused.
    EXPECT_NO_THROW(read(JsonReader::parse(R"({"i":3,"b":false,"s":"x","d":2,"unknown":[1]})")));
    // 3.0 is integral, so it reads as an int; only a fractional value such as 1.5 is refused.
    EXPECT_NO_THROW(read(JsonReader::parse(R"({"i":3.0,"b":false,"s":"x","d":2.5})")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(read(JsonReader::parse(c.document)), JsonDecodingError);
    }
    // A truncated document is refused by parse itself, before any typed read.
    EXPECT_THROW(JsonReader::parse("{\"a\":"), JsonDecodingError);
}

// Fruit stays in the anonymous namespace, but the JsonCoding specialisation below has to be in
// brivel itself, hence the namespace is closed and reopened.
enum class Fruit { apple, pear };
}  // namespace

template <>
struct JsonCoding<Fruit> : JsonEnumCodingBase<Fruit, JsonCoding<Fruit>> {
    // Each enumerator's text; "plum" is absent from the table, so reading it must throw.
    static constexpr std::pair<Fruit, std::string_view> table[] = {{Fruit::apple, "apple"}, {Fruit::pear, "pear"}};
};

namespace {

TEST(JsonReader, OptionalsAndEnumerations) {
    const Json j = JsonReader::parse(R"({"fruit":"pear","nothing":null,"list":[],"odd":"plum"})");
    EXPECT_EQ(json::required<Fruit>(j, "fruit"), Fruit::pear);
    EXPECT_THROW(json::required<Fruit>(j, "odd"), JsonDecodingError);
    // Null and a missing key both read as nullopt.
    EXPECT_EQ(json::optional<double>(j, "nothing"), std::nullopt);
    EXPECT_EQ(json::optional<double>(j, "missing"), std::nullopt);
    // Absent and empty stay distinct.
    EXPECT_EQ(json::optional<std::vector<int>>(j, "list"), std::optional<std::vector<int>>(std::vector<int>{}));
    // Only a missing key is nullopt; the "list" key above is present and gives an empty vector.
    EXPECT_EQ(json::optional<std::vector<int>>(j, "missing"), std::nullopt);

    Json out = Json::object();
    // An enumerator is written through the same table it is read by.
    json::put(out, "fruit", Fruit::apple);
    json::put(out, "gone", std::optional<double>{});
    json::put(out, "empty", std::optional<std::vector<int>>(std::vector<int>{}));
    // The empty optional wrote no key at all, while the optional holding an empty vector wrote [];
    // keys come out sorted.
    EXPECT_EQ(JsonWriter::encode(out), R"({"empty":[],"fruit":"apple"})");
}

// A document within its limits reads as without them; one past a limit is
// refused naming it, however far past it goes.
TEST(JsonReader, LimitsOfDepthTextAndCount) {
    // Depth 3, texts up to 8 bytes, at most 10 values, as the refusal messages below name them.
    const JsonLimits limits{3, 8, 10};
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;  // "" when it reads
    };
    // In "at every limit", object, array, object is exactly 3 deep and "12345678" exactly 8 bytes.
    // "too many values" is one array plus ten numbers, which makes 11 values.
    const Case cases[] = {
        {"at every limit", R"({"a":[{"k":"12345678"}],"b":[1,2]})", ""},
        {"one level too deep", R"({"a":[[{}]]})", "arrays and objects are nested more than 3 deep"},
        {"100,000 levels", std::string(100000, '[') + std::string(100000, ']'), "nested more than 3 deep"},
        {"a long text", R"({"a":"123456789"})", "a text is longer than 8 bytes"},
        {"a long key", R"({"123456789":1})", "a text is longer than 8 bytes"},
        {"too many values", "[1,2,3,4,5,6,7,8,9,10]", "the document holds more than 10 values"},
        {"malformed", "{", "malformed JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // A document that reads under limits must be expected to read, and must equal the
            // unlimited parse.
            const Json parsed = JsonReader::parse(c.text, limits);
            EXPECT_STREQ(c.refusal, "") << "read";
            EXPECT_EQ(parsed, JsonReader::parse(c.text));
        } catch (const JsonDecodingError& error) {
            EXPECT_NE(std::string(c.refusal), "");
            // Matched as a substring, so the message may say more than the limit's phrase.
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace brivel
