/*
 * Finds filler words in transcript segments and turns the certain ones into time ranges to cut.
 * analyze tokenizes each segment's text, matches tokens against the phrase, word and hesitation
 * lists, and gives every match a time range: its own words' times when the segment's word list
 * lines up with its tokens, else the whole segment. Matches become candidates with a confidence
 * and a Russian or English reason. Only `high` candidates are then padded, length-checked, sorted
 * and merged into deletion ranges. The JSON functions write and read both result types under fixed
 * keys.
 */
#include "FillerWordDetector.h"

#include "EditModel/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace brivel {
namespace {

// hesitation matches alone can make a segment eligible for automatic cutting.
enum class MatchKind { hesitation, contextualWord, contextualPhrase };

struct Match {
    std::string text;
    MatchKind kind;
    // 2 for a phrase, else 1; analyze sums these to check that matches cover every token of a
    // segment.
    int tokenCount;
    int startTokenIndex;
};

const char* const contextualPhrases[] = {"как бы", "в общем",  "это самое", "так сказать", "по сути",
                                         "you know", "i mean", "sort of",   "kind of"};
const char* const contextualWords[] = {"ну",   "типа",     "вот",       "короче",    "собственно", "значит",
                                       "like", "well", "actually", "basically", "literally", "so"};
const char* const russianHesitations[] = {"эм", "эмм"};

// Tokens and list entries are compared in canonical composition, so canonically
// equivalent spellings match.
bool inList(const std::string& token, const char* const* begin, const char* const* end) {
    return std::any_of(begin, end, [&](const char* entry) { return token == entry; });
}

template <std::size_t N>
bool inList(const std::string& token, const char* const (&list)[N]) {
    return inList(token, list, list + N);
}

// True when there are at least `minimumCount` graphemes and every one equals `character`: "эээ"
// passes with count 1, a lone "м" fails with count 2.
bool isRepeated(const std::vector<std::string>& characters, const char* character, std::size_t minimumCount) {
    return characters.size() >= minimumCount &&
           std::all_of(characters.begin(), characters.end(), [&](const std::string& c) { return c == character; });
}

// A run of one or more "u" followed by one or more "m", or one or more "h": "umm" and "uh" pass, a
// bare "u" does not, because its tail is empty.
bool isEnglishHesitation(const std::vector<std::string>& characters) {
    if (characters.empty() || characters.front() != "u") return false;
    auto rest = characters.begin();
    while (rest != characters.end() && *rest == "u") ++rest;
    const std::vector<std::string> tail(rest, characters.end());
    return isRepeated(tail, "m", 1) || isRepeated(tail, "h", 1);
}

bool isHesitation(const std::string& token) {
    std::vector<std::string> characters = UnicodeText::graphemes(token);
    // Hyphens are dropped first, so "э-э" counts as "ээ"; a token made only of hyphens is left
    // empty and is not a hesitation.
    characters.erase(std::remove(characters.begin(), characters.end(), std::string("-")), characters.end());
    if (characters.empty()) return false;
    if (isRepeated(characters, "э", 1)) return true;
    std::string stripped;
    for (const std::string& c : characters) stripped += c;
    if (inList(stripped, russianHesitations)) return true;
    if (isRepeated(characters, "м", 2)) return true;
    return isEnglishHesitation(characters);
}

// Scans left to right and tries the two-token phrase first: "как бы ну" gives the phrase at index
// 0, skips index 1, then the word "ну" at index 2. Matches never share a token.
std::vector<Match> matches(const std::vector<std::string>& tokens) {
    std::vector<Match> out;
    const int count = static_cast<int>(tokens.size());
    for (int i = 0; i < count;) {
        if (i + 1 < count) {
            const std::string phrase = tokens[i] + " " + tokens[i + 1];
            if (inList(phrase, contextualPhrases)) {
                out.push_back({phrase, MatchKind::contextualPhrase, 2, i});
                i += 2;
                continue;
            }
        }
        if (isHesitation(tokens[i]))
            out.push_back({tokens[i], MatchKind::hesitation, 1, i});
        else if (inList(tokens[i], contextualWords))
            out.push_back({tokens[i], MatchKind::contextualWord, 1, i});
        ++i;
    }
    return out;
}

// Any byte above 127, that is any non-ASCII character, selects the Russian text of the reason.
bool isRussian(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
}

std::string reason(const Match& match, FillerWordConfidence confidence) {
    const bool russian = isRussian(match.text);
    switch (match.kind) {
        case MatchKind::hesitation:
            if (confidence == FillerWordConfidence::high)
                return russian ? "Короткий сегмент целиком состоит из вокальной паузы"
                               : "This short segment contains only a vocal hesitation";
            return russian ? "Вокальная пауза найдена внутри сегмента с грубыми временными границами"
                           : "A vocal hesitation was found inside a spoken segment; review before removing";
        case MatchKind::contextualWord:
        case MatchKind::contextualPhrase:
            if (russian)
                return std::string(match.kind == MatchKind::contextualWord ? "Слово" : "Выражение") + " «" +
                       match.text + "» может быть смысловой частью фразы и требует проверки";
            return "“" + match.text + "” may carry meaning in this sentence; review before removing";
    }
    return {};
}

double sanitized(double value) { return std::isfinite(value) && value >= 0 ? value : 0; }

// max and min that keep a NaN in `a`, so that a range built from one fails its start < end test.
double maxKeepingNaN(double a, double b) { return b >= a ? b : a; }
double minKeepingNaN(double a, double b) { return b < a ? b : a; }

}  // namespace

FillerWordDetector::Configuration::Configuration(double padding, double mergeGap,
                                                 double maximumAutomaticSegmentDuration,
                                                 double maximumDeletionDuration)
    : padding(sanitized(padding)),
      mergeGap(sanitized(mergeGap)),
      maximumAutomaticSegmentDuration(sanitized(maximumAutomaticSegmentDuration)),
      maximumDeletionDuration(sanitized(maximumDeletionDuration)) {}

// Goes through the sanitizing constructor, so negative or non-finite fields set after construction
// become 0.
FillerWordDetector::FillerWordDetector(const Configuration& configuration)
    : config(configuration.padding, configuration.mergeGap, configuration.maximumAutomaticSegmentDuration,
             configuration.maximumDeletionDuration) {}

std::vector<std::string> FillerWordDetector::tokenize(const std::string& text) {
    std::vector<std::string> tokens;
    std::string current;
    // Graphemes are taken after composing and lower-casing, so each token is built from whole
    // user-visible characters.
    for (const std::string& character : UnicodeText::graphemes(UnicodeText::lowercased(UnicodeText::composed(text)))) {
        if (character == "-" || UnicodeText::isLetter(character)) {
            current += character;
        } else if (!current.empty()) {
            tokens.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

FillerWordAnalysis FillerWordDetector::analyze(const std::vector<TranscriptSegment>& segments, double duration) const {
    FillerWordAnalysis analysis;
    // NaN fails both tests, so it also gives the empty result.
    if (!std::isfinite(duration) || !(duration > 0)) return analysis;

    for (std::size_t index = 0; index < segments.size(); ++index) {
        const TranscriptSegment& segment = segments[index];
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end)) continue;
        // Each segment is clamped to [0, duration]; one lying wholly outside, or empty after
        // clamping, is skipped.
        const double s = std::min(std::max(segment.start, 0.0), duration);
        const double e = std::min(std::max(segment.end, 0.0), duration);
        if (!(s < e)) continue;
        const std::vector<std::string> tokens = tokenize(segment.text);
        const std::vector<Match> found = matches(tokens);
        if (found.empty()) continue;

        int matchedTokens = 0;
        bool allHesitations = true;
        for (const Match& m : found) {
            matchedTokens += m.tokenCount;
            allHesitations = allHesitations && m.kind == MatchKind::hesitation;
        }
        // Automatic only when every match is a hesitation, the matches cover every token, and the
        // clamped segment is no longer than the limit. "эм ну" fails because "ну" is not a
        // hesitation; "эм хорошо" fails because "хорошо" is unmatched.
        const bool automatic = allHesitations && matchedTokens == static_cast<int>(tokens.size()) &&
                               e - s <= config.maximumAutomaticSegmentDuration;
        // Word times are trusted only when the counts match, because token indices are used as
        // word indices.
        const std::vector<TranscriptWord>* words =
            segment.words && segment.words->size() == tokens.size() ? &*segment.words : nullptr;

        for (const Match& m : found) {
            TimeRange range{s, e};
            if (words && m.startTokenIndex >= 0 && m.tokenCount >= 1 &&
                m.startTokenIndex + m.tokenCount <= static_cast<int>(words->size())) {
                // Widens the matched words by 0.04 s each side and clamps to the recording: words
                // at 1.20–1.50 s give 1.16–1.54 s. A NaN word time makes start < end fail, so the
                // segment range is kept.
                const double start = maxKeepingNaN((*words)[m.startTokenIndex].start - 0.04, 0);
                const double end = minKeepingNaN((*words)[m.startTokenIndex + m.tokenCount - 1].end + 0.04, duration);
                if (start < end) range = TimeRange{start, end};
            }
            const FillerWordConfidence confidence = m.kind == MatchKind::hesitation && automatic
                                                        ? FillerWordConfidence::high
                                                        : FillerWordConfidence::review;
            analysis.candidates.push_back(
                FillerWordCandidate{static_cast<int>(index), range, m.text, confidence, reason(m, confidence)});
        }
    }

    std::vector<TimeRange> kept;
    for (const FillerWordCandidate& candidate : analysis.candidates) {
        if (candidate.confidence != FillerWordConfidence::high) continue;
        // Padding is added after clamping of the candidate, then clamped again. With the default
        // maximumDeletionDuration of 0 nothing passes, since a kept range must have positive
        // length.
        const double start = std::max(candidate.range.start - config.padding, 0.0);
        const double end = std::min(candidate.range.end + config.padding, duration);
        if (start < end && end - start <= config.maximumDeletionDuration) kept.push_back(TimeRange{start, end});
    }
    // Stable, so ranges with equal starts keep segment order for the merge below.
    std::stable_sort(kept.begin(), kept.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    for (const TimeRange& r : kept) {
        if (analysis.deletionRanges.empty()) {
            analysis.deletionRanges.push_back(r);
            continue;
        }
        TimeRange& last = analysis.deletionRanges.back();
        const double mergedEnd = std::max(last.end, r.end);
        // With mergeGap 0.2 and maximum 2, [1.0, 1.5] and [1.6, 2.0] merge into [1.0, 2.0]. A
        // range that overlaps the last one but would make it longer than the maximum is dropped,
        // so deletion ranges never overlap.
        if (r.start <= last.end + config.mergeGap && mergedEnd - last.start <= config.maximumDeletionDuration)
            last.end = mergedEnd;
        else if (r.start >= last.end)
            analysis.deletionRanges.push_back(r);
    }
    return analysis;
}

// Reads the same five keys that toJson writes.
FillerWordCandidate FillerWordCandidate::fromJson(const Json& j) {
    json::expectObject(j, "FillerWordCandidate");
    return FillerWordCandidate{json::required<int>(j, "segmentIndex"), json::required<TimeRange>(j, "range"),
                               json::required<std::string>(j, "matchedText"),
                               json::required<FillerWordConfidence>(j, "confidence"),
                               json::required<std::string>(j, "reason")};
}

Json FillerWordCandidate::toJson() const {
    Json j = Json::object();
    json::put(j, "segmentIndex", segmentIndex);
    json::put(j, "range", range);
    json::put(j, "matchedText", matchedText);
    json::put(j, "confidence", confidence);
    json::put(j, "reason", reason);
    return j;
}

// Reads the two keys that toJson writes.
FillerWordAnalysis FillerWordAnalysis::fromJson(const Json& j) {
    json::expectObject(j, "FillerWordAnalysis");
    return FillerWordAnalysis{json::required<std::vector<FillerWordCandidate>>(j, "candidates"),
                              json::required<std::vector<TimeRange>>(j, "deletionRanges")};
}

Json FillerWordAnalysis::toJson() const {
    Json j = Json::object();
    json::put(j, "candidates", candidates);
    json::put(j, "deletionRanges", deletionRanges);
    return j;
}

}  // namespace brivel
