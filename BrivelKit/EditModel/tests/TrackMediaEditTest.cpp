/*
 * Checks how TrackMediaEdit reads and writes JSON, what its factory helpers produce, how it
 * resolves its file inside a project package, and how EditorTrackSelection maps to raw text. The
 * factory helpers take their ids from an IdGenerator. The tests pass in a generator whose output
 * is fixed, so the expected ids and file names are known ahead of time. Decoding is checked both
 * ways: documents it must accept as stored, and documents it must refuse with JsonDecodingError.
 */
#include "EditModel/EditorTrackSelection.h"
#include "EditModel/TrackMediaEdit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace brivel {
namespace {

namespace fs = std::filesystem;

// Each makeUuid call returns the same prefix with the current counter appended, then advances the
// counter. The first id ends in 0, the second in 1, and so on. Because one instance is shared
// across calls, the order of factory calls decides which suffix each edit gets.
class FixedIds final : public IdGenerator {
public:
    std::string makeUuid() override { return "E621E1F8-C36C-495A-93FC-0C247A3E6E5" + std::to_string(next++); }
    int next = 0;
};

// The bare document shows that an unknown key is dropped and that a null sourceStart reads as
// absent.
TEST(TrackMediaEdit, GoldenJsonAndRoundTrip) {
    const TrackMediaEdit bare = TrackMediaEdit::fromJson(
        JsonReader::parse(R"({"id":"A","role":"microphone","range":{"start":2,"end":4},"sourceStart":null,"x":1})"));
    EXPECT_EQ(bare, (TrackMediaEdit{"A", MediaTrackRole::microphone, {2, 4}, std::nullopt, std::nullopt}));
    // Keys are written in sorted order, with end before start inside range. Absent optionals are
    // left out rather than written as null.
    EXPECT_EQ(JsonWriter::encode(bare.toJson()), R"({"id":"A","range":{"end":4,"start":2},"role":"microphone"})");

    FixedIds ids;
    // voiceOver takes the first id (suffix 0) and uses it for both the id and the file name under
    // voiceovers/. It also sets sourceStart to 0 and atEditedSpeed to true.
    const TrackMediaEdit voice = TrackMediaEdit::voiceOver({10, 14}, ids);
    const char* voiceJson =
        R"({"atEditedSpeed":true,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E50","range":{"end":14,"start":10},)"
        R"("relativeFile":"voiceovers\/E621E1F8-C36C-495A-93FC-0C247A3E6E50.m4a","role":"microphone","sourceStart":0})";
    // The writer escapes the slash in relativeFile as \/, and reading that escaped form back gives
    // an equal edit.
    EXPECT_EQ(JsonWriter::encode(voice.toJson()), voiceJson);
    EXPECT_EQ(TrackMediaEdit::fromJson(JsonReader::parse(voiceJson)), voice);
    // A voice-over stored before the mark existed reads as running along source time.
    const TrackMediaEdit older = TrackMediaEdit::fromJson(JsonReader::parse(
        R"({"id":"C","range":{"end":14,"start":10},"relativeFile":"voiceovers/C.m4a","role":"microphone","sourceStart":0})"));
    EXPECT_FALSE(older.atEditedSpeed);

    // The shared generator advances, so silencedMicrophone gets suffix 1 and replacedScreen gets
    // suffix 2. The screen edit keeps the given source start, 30, as a double, and has no file.
    EXPECT_EQ(TrackMediaEdit::silencedMicrophone({1, 2}, ids),
              (TrackMediaEdit{"E621E1F8-C36C-495A-93FC-0C247A3E6E51", MediaTrackRole::microphone, {1, 2}, {}, {}}));
    EXPECT_EQ(TrackMediaEdit::replacedScreen({5, 9}, 30, ids),
              (TrackMediaEdit{"E621E1F8-C36C-495A-93FC-0C247A3E6E52", MediaTrackRole::screen, {5, 9}, 30.0, {}}));

    // Loaded as stored: an inverted range and a negative start are not corrected.
    const TrackMediaEdit odd = TrackMediaEdit::fromJson(
        JsonReader::parse(R"({"id":"B","role":"screen","range":{"start":9,"end":3},"sourceStart":-2})"));
    EXPECT_EQ(odd.range, (TimeRange{9, 3}));
    EXPECT_EQ(odd.sourceStart, -2);
}

// Each document lacks a required key, names a role that matches no case exactly ("mic" is
// refused), or gives a key the wrong JSON type. Every one must throw rather than yield a partial
// edit.
TEST(TrackMediaEdit, DecodingRefusals) {
    struct Case { const char* name; const char* document; };
    const Case cases[] = {
        {"unknown role", R"({"id":"A","role":"mic","range":{"start":2,"end":4}})"},
        {"no role", R"({"id":"A","range":{"start":2,"end":4}})"},
        {"no id", R"({"role":"screen","range":{"start":2,"end":4}})"},
        {"no range", R"({"id":"A","role":"screen"})"},
        {"range without end", R"({"id":"A","role":"screen","range":{"start":2}})"},
        {"source start as text", R"({"id":"A","role":"screen","range":{"start":2,"end":4},"sourceStart":"0"})"},
        {"file as number", R"({"id":"A","role":"screen","range":{"start":2,"end":4},"relativeFile":7})"},
        {"edited speed as text", R"({"id":"A","role":"microphone","range":{"start":2,"end":4},"atEditedSpeed":"yes"})"},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the trace names the case that failed.
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TrackMediaEdit::fromJson(JsonReader::parse(c.document)), JsonDecodingError);
    }
}

// Builds a real package in the temp directory, with a file placed beside the package rather than
// inside it. The temp path is made canonical so that expected paths compare equal to resolved ones
// even when the temp directory sits behind a symlink. A random suffix keeps concurrent runs apart.
TEST(TrackMediaEdit, FileStaysInsideThePackage) {
    const fs::path base =
        fs::canonical(fs::temp_directory_path()) / ("brivel-mediaedit-" + std::to_string(std::random_device{}()));
    const fs::path package = base / "P.brivelproj";
    fs::create_directories(package / "voiceovers");
    std::ofstream(base / "secret.m4a") << "s";
    // The link's text stays under voiceovers/, but its target lies outside the package. file()
    // must therefore follow the link rather than judge by the path text alone.
    fs::create_symlink(base / "secret.m4a", package / "voiceovers" / "link.m4a");

    struct Case { const char* name; std::optional<std::string> relativeFile; std::optional<fs::path> expected; };
    const Case cases[] = {
        {"voice-over file", "voiceovers/A.m4a", package / "voiceovers" / "A.m4a"},
        {"no file", std::nullopt, std::nullopt},
        {"climbing out", "../secret.m4a", std::nullopt},
        {"absolute", "/etc/passwd", std::nullopt},
        {"symlink leaving the package", "voiceovers/link.m4a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only relativeFile varies from case to case.
        const TrackMediaEdit edit{"A", MediaTrackRole::microphone, {0, 1}, 0.0, c.relativeFile};
        // voiceovers/A.m4a is never created, yet it is the expected result, so file() does not
        // require the target to exist.
        EXPECT_EQ(edit.file(package), c.expected);
    }
    // The cases use EXPECT rather than ASSERT, so a failing case does not skip this cleanup.
    fs::remove_all(base);
}

// Case order is fixed as all, screen, microphone. Raw values match case-sensitively, and unknown
// text gives nullopt.
TEST(EditorTrackSelection, CasesAndRawValues) {
    EXPECT_EQ(allEditorTrackSelections, (std::array{EditorTrackSelection::all, EditorTrackSelection::screen,
                                                    EditorTrackSelection::microphone}));
    EXPECT_EQ(rawValue(EditorTrackSelection::microphone), "microphone");
    EXPECT_EQ(fromRawValue<EditorTrackSelection>("screen"), EditorTrackSelection::screen);
    EXPECT_EQ(fromRawValue<EditorTrackSelection>("Screen"), std::nullopt);
    EXPECT_EQ(fromRawValue<EditorTrackSelection>("camera"), std::nullopt);
}

}  // namespace
}  // namespace brivel
