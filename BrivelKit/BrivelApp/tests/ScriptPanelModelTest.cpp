// The transcript panel: the words the edit keeps, selection by click and Shift-click, cuts,
// copy, filler removal, captions and the reload when the saved transcript changes elsewhere.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/Inspectors/ScriptPanelModel.h"
#include "InspectorFixture.h"

namespace brivel {
namespace {

using test::spoken;

// Puts the model over the fixture's editor, player and transcription, so edits made elsewhere
// reach the model as they would in the application.
class ScriptPanel : public test::InspectorFixture {
protected:
    void SetUp() override {
        InspectorFixture::SetUp();
        // The callback is where the model puts copied text; collecting it in pasteboard lets
        // copyFullText be checked without the system clipboard.
        model.attach(*editor, player, *transcription, [this](const QString& text) { pasteboard.push_back(text); });
    }
    // Dereferences visibleTranscript, so call it only after a transcript has been shown; words
    // come in the order wordEntries lists them, which is also the order ids like 0-1 follow.
    std::vector<std::string> visibleWords() const {
        std::vector<std::string> words;
        for (const auto& entry : ScriptPanelModel::wordEntries(*model.visibleTranscript()))
            words.push_back(entry.word.text);
        return words;
    }
    // Reduces the editor's segments to their source start and end, which is what survives the cuts
    // made so far.
    std::vector<TimeRange> keptSpans() const {
        std::vector<TimeRange> spans;
        for (const EditSegment& s : editor->state().segments) spans.push_back({s.start, s.end});
        return spans;
    }
    // Six words, 0.5 s apart, in two segments: 0-0 ... 0-2 and 1-0 ... 1-2.
    void showSixWords() {
        showTranscript({spoken({{10, 10.4, "one"}, {10.5, 10.9, "two"}, {11, 11.4, "three"}}),
                        spoken({{20, 20.4, "four"}, {20.5, 20.9, "five"}, {21, 21.4, "six"}})});
    }

    // Attached in SetUp; each test starts with no selection and no anchor.
    ScriptPanelModel model;
    // Receives one entry per copy, in order.
    std::vector<QString> pasteboard;
};

TEST_F(ScriptPanel, ClicksAndShiftClicksSelectWordsAndSeek) {
    // Keeping source 5 to 60 shifts the edited clock by 5 s, so a word at source 10 s plays at 5
    // s.
    setSegments({EditSegment("a", 5, 60, 1, false)});  // the first 5 s are cut
    showSixWords();
    using Set = std::set<std::string>;
    struct Step {
        const char* id;
        bool shift;
        Set selected;
        std::string anchor;
    };
    // Each step taps one id, with or without Shift, and names the selection and anchor expected
    // after it; the steps depend on the anchor left by the one before.
    const Step steps[] = {
        {"1-1", true, {"1-1"}, "1-1"},                       // Shift without an anchor: a plain click
        {"0-1", true, {"0-1", "0-2", "1-0", "1-1"}, "1-1"},  // three entries back, across segments
        {"1-2", true, {"1-1", "1-2"}, "1-1"},                // the free end moves, the anchor stays
        {"0-0", false, {"0-0"}, "0-0"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        model.handleWordTap(s.id, s.shift);
        EXPECT_EQ(model.selectedWordIDs(), s.selected);
        EXPECT_EQ(model.selectionAnchor(), s.anchor);
    }
    EXPECT_TRUE(model.wordListFocused());
    // Every tap seeks, Shift taps included: four steps, four seeks.
    ASSERT_EQ(player.seeks.size(), 4u);
    EXPECT_EQ(player.seeks.back(), (test::FakeTimelinePlayer::Seek{5, true})) << "word at 10 s, 5 s cut before it";
    // With no word entries to span, the range falls back to the clicked id alone.
    EXPECT_EQ(ScriptPanelModel::selectRange("0-0", "9-9", {}), Set{"9-9"});

    // The arrow keys step from the word clicked last; Shift extends from the anchor.
    model.stepSelection(1, true);
    // The last tap left 0-0 as the anchor, so two Shift steps forward grow the range to 0-2.
    model.stepSelection(1, true);
    EXPECT_EQ(model.selectedWordIDs(), (Set{"0-0", "0-1", "0-2"}));
    // Stepping five back from the start stops at the first word and leaves a single word selected.
    model.stepSelection(-5, false);
    EXPECT_EQ(model.selectedWordIDs(), Set{"0-0"});
}

TEST_F(ScriptPanel, CutTakesThePaddedWordsOutAndEmptiesTheSelection) {
    showTranscript({spoken({{0.02, 0.4, "zero"}, {3, 3.4, "one"}, {3.48, 3.9, "two"}, {8, 8.5, "three"}})});
    model.handleWordTap("0-1", false);
    model.handleWordTap("0-2", true);
    model.cutSelection();
    // The padded ranges 2.96-3.44 and 3.44-3.94 touch and go as one.
    const std::vector<TimeRange> kept = keptSpans();
    // The one cut splits the kept material in two, around the single joined range.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NEAR(kept[0].end, 2.96, 1e-9);
    EXPECT_NEAR(kept[1].start, 3.94, 1e-9);
    EXPECT_EQ(visibleWords(), (std::vector<std::string>{"zero", "three"}));
    EXPECT_TRUE(model.selectedWordIDs().empty());
    EXPECT_FALSE(model.selectionAnchor());

    model.handleWordTap("0-0", false);
    model.cutSelection();
    // The first word's padded range ends at 0.4 + 0.04 = 0.44, so the kept material now starts
    // there.
    EXPECT_NEAR(keptSpans().front().start, 0.44, 1e-9) << "a word at 0.02 s is cut from 0";

    // An empty selection must leave the edit state exactly as it was, not push a no-op change.
    const EditState before = editor->state();
    model.cutSelection();  // nothing selected
    EXPECT_EQ(editor->state(), before);
}

// Word ids are positions: after an edit the same id names another word, so the selection goes.
TEST_F(ScriptPanel, AChangeOfTheVisibleTranscriptClearsTheSelection) {
    showSixWords();
    model.handleWordTap("1-1", false);  // "five"
    // The cut is made on the editor directly, not through the model, so only the model's reaction
    // to the changed transcript can clear the selection.
    ASSERT_TRUE(editor->removeSourceRanges({{20, 20.45}}));  // "four" goes elsewhere; "five" is now 1-0
    EXPECT_TRUE(model.selectedWordIDs().empty());
    EXPECT_FALSE(model.selectionAnchor());
    const EditState afterOtherCut = editor->state();
    model.cutSelection();
    EXPECT_EQ(editor->state(), afterOtherCut) << "Delete must not cut \"six\", which now holds the id 1-1";

    model.handleWordTap("1-1", false);
    // An undo rewrites the visible words even though no tap or cut went through the model.
    editor->undo();
    EXPECT_TRUE(model.selectedWordIDs().empty()) << "an undo changes the visible words too";

    model.handleWordTap("0-0", false);
    model.setCaptionsEnabled(true);  // the words stay as they are: so does the selection
    EXPECT_EQ(model.selectedWordIDs(), std::set<std::string>{"0-0"});
}

TEST_F(ScriptPanel, CopiesTheKeptTextAndSplitsWordlessSegmentsAtCuts) {
    // Source 12 to 14 is cut, right through the wordless sentence at 10 to 16.
    setSegments({EditSegment("a", 0, 12, 1, false), EditSegment("b", 14, 60, 1, false)});
    showTranscript({{10, 16, "A long sentence", std::nullopt}, spoken({{20, 20.5, "B"}})});
    const Transcript visible = *model.visibleTranscript();
    // The wordless sentence is split at the cut into 10 to 12 and 14 to 16; with "B" that makes
    // three segments.
    ASSERT_EQ(visible.segments.size(), 3u);
    EXPECT_EQ(visible.segments[1].start, 14);
    // Timestamps read on the edited clock, as the playhead does: 14 s and 20 s of the recording
    // play at 12 s and 18 s.
    EXPECT_EQ(model.paragraphs()[1].toMap()["timestamp"], "00:12");
    EXPECT_EQ(model.paragraphs()[2].toMap()["timestamp"], "00:18");
    model.copyFullText();
    // Each piece of the split sentence carries its full text, so it appears twice before "B",
    // joined by spaces.
    EXPECT_EQ(pasteboard, std::vector<QString>{"A long sentence A long sentence B"});
    EXPECT_EQ(model.cleanupMessage(), "Text copied");
    model.seekToParagraph(1);
    // Paragraph 1 starts at source 14, which plays at 12 s.
    EXPECT_EQ(player.seeks.back(), (test::FakeTimelinePlayer::Seek{12, true}));
    EXPECT_FALSE(ScriptPanelModel::wordlessHint(visible));
    EXPECT_EQ(model.refreshHelpKey(), "editor.redetectTranscriptLanguage");
}

TEST_F(ScriptPanel, FillerRemovalReportsWhatItDid) {
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> transcript;
        const char* message;
        std::size_t segmentsAfter;
    };
    const std::vector<Case> cases = {
        {"no candidate", {spoken({{1, 1.5, "hello"}})}, "No filler words found", 1},
        {"only review", {spoken({{1, 1.3, "so"}, {1.4, 2, "here"}})},
         "Nothing removed automatically. Left for review in the Cut panel: 1", 1},
        {"one of each", {spoken({{1, 1.5, "uh"}}), spoken({{4, 4.3, "like"}, {4.4, 5, "this"}})},
         "Removed: 1. Left for review in the Cut panel: 1", 2},
        // The review word goes with the padded cut of the hesitation before it: nothing is left to point at.
        {"review word cut with it", {spoken({{1, 1.5, "uh"}}), spoken({{1.5, 1.55, "so"}, {1.6, 2, "here"}})},
         "Removed: 1", 2},
        {"high only", {spoken({{1, 1.5, "uh"}}), spoken({{3, 3.5, "umm"}})}, "Removed: 2", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset to one 0 to 60 segment per case so the cases cannot see each other's cuts.
        setSegments({EditSegment("a", 0, 60, 1, false)});
        showTranscript(c.transcript);
        model.removeFillers();
        EXPECT_EQ(model.cleanupMessage(), c.message);
        // Each removed word splits a kept segment once: no removal leaves 1 segment, one leaves 2,
        // two leave 3.
        EXPECT_EQ(editor->state().segments.size(), c.segmentsAfter);
    }
}

TEST_F(ScriptPanel, CaptionsAreStoredOnAndOff) {
    ASSERT_FALSE(editor->state().captionsEnabled);
    model.setCaptionsEnabled(true);
    EXPECT_EQ(editor->state().captionsEnabled, true);
    model.setCaptionsEnabled(false);
    EXPECT_EQ(editor->state().captionsEnabled, false) << "off is stored, not absent";
}

TEST_F(ScriptPanel, ReloadsOnlyForThisProjectsTranscript) {
    showTranscript({spoken({{1, 1.5, "old"}})});
    store.saveTranscript({"en", {spoken({{1, 1.5, "new"}})}, "2026-12-12T03:00:01Z", std::string("session")},
                         package.path());
    const QString here = QString::fromStdString(package.path().string());
    // A path with a suffix and an empty path both name other projects, so neither may reload.
    AppNotifications::postTranscriptDidChange(here + "-other");
    AppNotifications::postTranscriptDidChange(QString());
    // The predicate never holds; this only runs the event loop for 150 ms so a wrongful reload
    // would have time to land.
    waitFor([] { return false; }, 150);
    EXPECT_EQ(visibleWords(), std::vector<std::string>{"old"});

    // Adds "." and "x/.." to the package path; the reload is expected, so paths are compared after
    // these parts are resolved.
    const QString dotted = QString::fromStdString((package.path().parent_path() / "." / "x" / ".." /
                                                   package.path().filename()).string());
    AppNotifications::postTranscriptDidChange(dotted);
    EXPECT_TRUE(waitFor([&] { return visibleWords() == std::vector<std::string>{"new"}; }));
}

TEST(ScriptPanelTexts, TimestampsAndResults) {
    struct Stamp {
        double seconds;
        const char* text;
    };
    // 59.5 rounds up to 01:00; 62 minutes stay as minutes rather than becoming hours; negative and
    // NaN seconds read as 00:00.
    for (const Stamp& c : {Stamp{59.5, "01:00"}, {0.4, "00:00"}, {605, "10:05"}, {62 * 60 + 5, "62:05"}, {-3, "00:00"},
                           {std::nan(""), "00:00"}})
        EXPECT_EQ(ScriptPanelModel::formatTimestamp(c.seconds), c.text) << c.seconds;

    // Fixes English so the messages compare to English text; the key is removed afterwards and the
    // change announced again so later tests see the default language.
    QSettings().setValue("settings.appLanguage.v1", "english");
    BrivelL10n::languageSettingChanged();
    EXPECT_EQ(ScriptPanelModel::cleanupResult(false, 0, 0), "No filler words found");
    EXPECT_EQ(ScriptPanelModel::cleanupResult(true, 3, 0), "Removed: 3");
    EXPECT_TRUE(ScriptPanelModel::wordlessHint(Transcript{}).has_value()) << "no segment at all";
    QSettings().remove("settings.appLanguage.v1");
    BrivelL10n::languageSettingChanged();
}

}  // namespace
}  // namespace brivel
