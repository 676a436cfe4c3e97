// The cut tool's section: which cards show, silences from the microphone or from the gaps
// between transcribed words, fillers removed at once or after review, and what each button cuts.
#include "BrivelApp/Inspectors/CutSectionModel.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "InspectorFixture.h"

#include <QSettings>

namespace brivel {
namespace {

using test::spoken;

class CutSection : public test::InspectorFixture {
protected:
    void attach() { model.attach(*editor, player, *transcription, reader); }
    void loadSamples() {
        attach();
        ASSERT_TRUE(waitFor([&] { return model.card() == "ready"; }));
    }
    // A real microphone: a tone with a pause from 3 s to 5 s of the file.
    void recordMicrophone() {
        test::writeMicrophone(*editor->microphonePlaybackURL(), 60, "between(t,3,5)");
    }
    static void expectRanges(const std::vector<TimeRange>& actual, const std::vector<TimeRange>& expected,
                             double tolerance = 1e-9) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].start, expected[i].start, tolerance) << i;
            EXPECT_NEAR(actual[i].end, expected[i].end, tolerance) << i;
        }
    }

    CutSectionModel model;
};

TEST_F(CutSection, CardsFollowTheMicrophoneAndItsEnvelope) {
    // The file is missing: the reader answers an empty envelope, which counts as loaded. Until
    // then only the loading card shows, even with a finished transcript.
    showTranscript({spoken({{1, 2, "hello"}})});
    attach();
    EXPECT_EQ(model.card(), "loading");
    loadSamples();
    EXPECT_TRUE(model.micSamples()->empty());
    EXPECT_TRUE(model.silenceRanges(*model.micSamples()).empty()) << "no samples, no silences, whatever the transcript";
    EXPECT_EQ(model.silenceSummary(), "No long pauses found");
    EXPECT_FALSE(model.canRemoveSilences());
    EXPECT_TRUE(model.hasFillerAnalysis());

    editor->setMicrophonePlaybackURL(std::nullopt);
    EXPECT_EQ(model.card(), "noMicrophone");
}

// Without an analysis the filler card says why: the transcript is on its way, or it failed.
TEST_F(CutSection, TheFillerCardSaysWhenTheTranscriptionFailed) {
    attach();
    EXPECT_EQ(model.fillerHint(), BrivelL10n::tr("effects.transcriptPreparing"));
    transcription->start();  // the engine of these tests fails
    ASSERT_TRUE(waitFor([&] { return transcription->phase() == TranscriptionViewModel::Phase::failed; }));
    EXPECT_FALSE(model.hasFillerAnalysis());
    EXPECT_EQ(model.fillerHint(), BrivelL10n::tr("effects.fillersNeedTranscript"));
    showTranscript({spoken({{1, 2, "hello"}})});
    EXPECT_EQ(model.fillerHint(), QString());
}

TEST_F(CutSection, SilencesComeFromTheSamplesUntilATranscriptHasSegments) {
    recordMicrophone();
    player.micLead = 0.5;  // the file starts half a second before source time 0
    loadSamples();
    // The pause at 3...5 s of the file is 2.5...4.5 s of the recording, less the padding.
    expectRanges(model.silenceRanges(*model.micSamples()), {{2.62, 4.38}}, 0.05);
    EXPECT_FALSE(model.hasFillerAnalysis());

    showTranscript({});
    expectRanges(model.silenceRanges(*model.micSamples()), {{2.62, 4.38}}, 0.05);

    // Words at 0-1, 3-4 and 10-11 s: the gaps between them, padded; the lead-in plays no part.
    // The last gap spans the cut between the two kept segments and counts twice.
    setSegments({EditSegment("a", 0, 20, 1, false), EditSegment("b", 30, 60, 1, false)});
    showTranscript({spoken({{0, 1, "one"}, {3, 4, "two"}}), {10, 11, "three", std::nullopt}});
    const std::vector<TimeRange> expected{{1.12, 2.88}, {4.12, 9.88}, {11.12, 20}, {30, 59.88}};
    expectRanges(model.silenceRanges(*model.micSamples()), expected);
    EXPECT_EQ(model.silenceSummary(), "Pauses: 4, 46,3 s in total");

    // What is left of the second segment after its pause is too short to keep and goes too.
    model.removeSilences();
    const std::vector<EditSegment> kept = editor->state().segments;
    ASSERT_EQ(kept.size(), 3u);
    expectRanges({{kept[0].start, kept[0].end}, {kept[1].start, kept[1].end}, {kept[2].start, kept[2].end}},
                 {{0, 1.12}, {2.88, 4.12}, {9.88, 11.12}});
    EXPECT_EQ(model.silenceSummary(), "No long pauses found");
    EXPECT_FALSE(model.canRemoveSilences());
    editor->undo();
    EXPECT_EQ(model.silenceRanges(*model.micSamples()).size(), 4u);
}

TEST_F(CutSection, FillersGoAtOnceWhenCertainAndAfterReviewOtherwise) {
    loadSamples();
    EXPECT_FALSE(model.hasFillerAnalysis());
    showTranscript({
        spoken({{5, 5.5, "um"}}),                                        // high: the whole short segment
        spoken({{8, 8.3, "so"}, {8.4, 9, "we"}, {9.1, 9.4, "like"}, {9.5, 10, "it"}}),  // two for review
    });
    EXPECT_EQ(model.highConfidenceCount(), 1);
    const auto items = model.reviewItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "1-7.96-so");
    EXPECT_EQ(items[1].matchedText, "like");
    expectRanges(items[1].remainingRanges, {{9.06, 9.44}});
    EXPECT_EQ(model.fillerSummary(), "Filler words: 1, 0,7 s in total");

    model.setReviewSelected(QString::fromStdString(items[1].id), true);
    EXPECT_EQ(model.fillerSummary(), "Filler words: 2, 1,1 s in total");
    model.removeFillers();
    const std::vector<EditSegment> kept = editor->state().segments;
    ASSERT_EQ(kept.size(), 3u);
    expectRanges({{kept[0].start, kept[0].end}, {kept[1].start, kept[1].end}, {kept[2].start, kept[2].end}},
                 {{0, 4.9}, {5.6, 9.06}, {9.44, 60}});
    EXPECT_TRUE(model.selectedReviewIDs().empty());
    ASSERT_EQ(model.reviewItems().size(), 1u) << "a candidate wholly cut is no longer listed";
    EXPECT_EQ(model.fillerSummary(), "Filler words to check below: 1") << "not \"none found\" above a listed word";
    EXPECT_FALSE(model.canRemoveFillers());
}

TEST_F(CutSection, ARefusedFillerRemovalStillClearsTheTicks) {
    loadSamples();
    showTranscript({spoken({{0, 0.5, "so"}})});
    setSegments({EditSegment("a", 0, 0.5, 1, false)});
    const auto items = model.reviewItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(model.fillerSummary(), "Filler words to check below: 1");
    EXPECT_FALSE(model.canRemoveFillers());
    model.setReviewSelected(QString::fromStdString(items[0].id), true);
    ASSERT_TRUE(model.canRemoveFillers());
    const EditState before = editor->state();
    model.removeFillers();  // nothing would remain
    EXPECT_EQ(editor->state(), before);
    EXPECT_TRUE(model.selectedReviewIDs().empty());
}

TEST(CutSectionTexts, SecondsAndReviewIDs) {
    struct Seconds {
        double value;
        const char* text;
    };
    // One decimal with a comma, in every interface language.
    for (const char* language : {"english", "russian"}) {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
        BrivelL10n::languageSettingChanged();
        for (const Seconds& c : {Seconds{12.26, "12,3"}, {0.04, "0,0"}, {0, "0,0"}, {-3, "0,0"}, {61.25, "61,2"}})
            EXPECT_EQ(CutSectionModel::secondsText(c.value), c.text) << c.value << " " << language;
    }
    // A review reason follows the interface, not the language of the speech.
    const auto reason = [](const char* matched, const char* engineReason) {
        return CutSectionModel::reviewReason({"id", matched, engineReason, {}});
    };
    EXPECT_EQ(reason("ну", "Слово «ну» может быть смысловой частью фразы и требует проверки"),
              QString::fromUtf8("Слово «ну» может быть смысловой частью фразы и требует проверки"));
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
    BrivelL10n::languageSettingChanged();
    EXPECT_EQ(reason("ну", "Слово «ну» может быть смысловой частью фразы и требует проверки"),
              QString::fromUtf8("“ну” may carry meaning in this sentence; review before removing"));
    EXPECT_EQ(reason("эм", "Вокальная пауза найдена внутри сегмента с грубыми временными границами"),
              QStringLiteral("A vocal hesitation inside a spoken segment; review before removing"));
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();

    const auto id = [](int segment, double start, const char* text) {
        return CutSectionModel::reviewID({segment, {start, start + 1}, text, FillerWordConfidence::review, ""});
    };
    EXPECT_EQ(id(3, 12.5, "T"), "3-12.5-T");
    EXPECT_EQ(id(3, 4, "T"), "3-4.0-T");
    EXPECT_EQ(id(0, 0.1, "ну"), "0-0.1-ну");
    EXPECT_EQ(CutSectionModel::totalDuration({{1, 3}, {5, 4}, {2, 2.5}}), 2.5);
}

}  // namespace
}  // namespace brivel
