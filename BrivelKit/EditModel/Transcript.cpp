/*
 * Compares transcripts with exact times and with every text, locale, creation stamp and timebase
 * compared as Unicode text. It also reads and writes the three transcript types as JSON objects.
 */
#include "Transcript.h"

#include "UnicodeText.h"

namespace brivel {

namespace {

// Two absent values are equal, and an absent value never equals a present one, not even an empty
// text. Two present values compare canonically.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return UnicodeText::canonicallyEqual(*a, *b);
}

}  // namespace

bool TranscriptWord::operator==(const TranscriptWord& other) const {
    return start == other.start && end == other.end && UnicodeText::canonicallyEqual(text, other.text);
}

bool TranscriptSegment::operator==(const TranscriptSegment& other) const {
    // The word lists compare as optionals: absent equals only absent, and present lists compare
    // element by element through TranscriptWord's operator==. So a word whose accent is spelled
    // differently still matches.
    return start == other.start && end == other.end && UnicodeText::canonicallyEqual(text, other.text) &&
           words == other.words;
}

bool Transcript::operator==(const Transcript& other) const {
    // The creation stamp compares as text, not as an instant, so two spellings of the same time
    // differ.
    return UnicodeText::canonicallyEqual(locale, other.locale) && segments == other.segments &&
           UnicodeText::canonicallyEqual(createdAt, other.createdAt) && sameText(timebase, other.timebase);
}

TranscriptWord TranscriptWord::fromJson(const Json& j) {
    json::expectObject(j, "TranscriptWord");
    return TranscriptWord{json::required<double>(j, "start"), json::required<double>(j, "end"),
                          json::required<std::string>(j, "text")};
}

Json TranscriptWord::toJson() const {
    Json j = Json::object();
    json::put(j, "end", end);
    json::put(j, "start", start);
    json::put(j, "text", text);
    return j;
}

TranscriptSegment TranscriptSegment::fromJson(const Json& j) {
    json::expectObject(j, "TranscriptSegment");
    return TranscriptSegment{json::required<double>(j, "start"), json::required<double>(j, "end"),
                             json::required<std::string>(j, "text"),
                             json::optional<std::vector<TranscriptWord>>(j, "words")};
}

Json TranscriptSegment::toJson() const {
    Json j = Json::object();
    // Keys are put in alphabetical order, with end before start.
    json::put(j, "end", end);
    json::put(j, "start", start);
    json::put(j, "text", text);
    json::put(j, "words", words);
    return j;
}

Transcript Transcript::fromJson(const Json& j) {
    json::expectObject(j, "Transcript");
    Transcript t;
    t.locale = json::required<std::string>(j, "locale");
    t.segments = json::required<std::vector<TranscriptSegment>>(j, "segments");
    t.createdAt = json::required<std::string>(j, "createdAt");
    t.timebase = json::optional<std::string>(j, "timebase");
    return t;
}

Json Transcript::toJson() const {
    Json j = Json::object();
    json::put(j, "createdAt", createdAt);
    json::put(j, "locale", locale);
    json::put(j, "segments", segments);
    json::put(j, "timebase", timebase);
    return j;
}

}  // namespace brivel
