// Pauses and filler words removed from a take whose transcript the speech engine made: the
// generated word timings decide the cuts, and exactly those ranges leave the edit.
#include "BrivelApp/Inspectors/CutSectionModel.h"
#include "InspectorFixture.h"
#include "WhisperTestModel.h"

#include "Foundation/IsoDate.h"
#include "Transcription/SpeechEngineLive.h"

namespace brivel {
namespace {

namespace fs = std::filesystem;

// Five seconds of microphone with a pause from 1.5 s to 3 s. The test model speaks two words
// every 2 s whatever it hears: "so we", "hello world", and from 4.02 s a segment of two
// hesitations that the end of the take cuts short.
class TranscribedTake : public test::InspectorFixture {
protected:
    TranscribedTake() : InspectorFixture(5) {}

    void SetUp() override {
        InspectorFixture::SetUp();
        const fs::path folder = package.path().parent_path();
        testing::WhisperTestModel::write(folder / "ggml-test.bin",
                                         {"so", "we", "hello", "world", "uh", "um", "да", "нет"});
        test::writeMicrophone(*editor->microphonePlaybackURL(), 5, "between(t,1.5,3)");
        // One thread: the tiny model gains nothing from more, and a busy machine costs a lot.
        const SpeechComputeOptions oneThread{ComputeUnitsOption::cpuOnly, ComputeUnitsOption::cpuOnly,
                                             ComputeUnitsOption::cpuOnly};
        auto engine = std::make_shared<SpeechEngineLive>("test", folder / "downloads", std::nullopt, oneThread,
                                                         std::make_shared<ClockLive>(), nullptr,
                                                         folder / "ggml-test.bin");
        transcription = std::make_unique<TranscriptionViewModel>(package.path(), editor->manifest(), store, engine,
                                                                 "auto", editor->microphonePlaybackURL());
        model.attach(*editor, player, *transcription, reader);
        ASSERT_TRUE(waitFor([&] { return model.card() == "ready"; }));
    }
    void transcribe() {
        transcription->start();
        ASSERT_TRUE(waitFor([&] { return !transcription->isBusy(); }, 60000));
        ASSERT_EQ(transcription->phase(), TranscriptionViewModel::Phase::done)
            << transcription->failureMessage().toStdString();
    }
    std::vector<TimeRange> keptSpans() const {
        std::vector<TimeRange> spans;
        for (const EditSegment& s : editor->state().segments) spans.push_back({s.start, s.end});
        return spans;
    }

    CutSectionModel model;
};

TEST_F(TranscribedTake, ThePauseGoesBeforeTheTranscriptThenTheFillersItFinds) {
    // Before the transcript: the pause heard in the microphone, less the padding at both ends.
    model.removeSilences();
    auto kept = keptSpans();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NEAR(kept[0].end, 1.62, 0.05);
    EXPECT_NEAR(kept[1].start, 2.88, 0.05);
    EXPECT_EQ(kept[1].end, 5);
    editor->undo();

    transcribe();
    const Transcript& transcript = *transcription->transcript();
    ASSERT_EQ(transcript.segments.size(), 3u);
    EXPECT_EQ(transcript.segments[0].text, "so we");
    EXPECT_EQ(transcript.segments[2].text, "uh um");
    ASSERT_TRUE(transcript.segments[2].words && transcript.segments[2].words->size() == 2);
    ASSERT_TRUE(transcript.segments[0].words && transcript.segments[0].words->size() == 2);
    // The words leave no gap of 0.8 s: with a transcript, nothing counts as a pause.
    EXPECT_EQ(model.silenceSummary(), "No long pauses found");

    // "uh um" is a whole segment shorter than 1.5 s once the take's end cuts it: both go at once,
    // as one range padded by 0.04 + 0.06 s. "so" waits for its tick and goes padded by 0.04 s.
    const TranscriptWord& uh = transcript.segments[2].words->front();
    const TranscriptWord& so = transcript.segments[0].words->front();
    EXPECT_EQ(model.highConfidenceCount(), 2);
    const auto review = model.reviewItems();
    ASSERT_EQ(review.size(), 1u);
    EXPECT_EQ(review[0].matchedText, "so");
    model.setReviewSelected(QString::fromStdString(review[0].id), true);
    model.removeFillers();
    kept = keptSpans();
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_LT(so.start, 0.04) << "\"so\" opens the take, so its cut starts at 0";
    EXPECT_NEAR(kept[0].start, so.end + 0.04, 1e-9);
    EXPECT_NEAR(kept[0].end, uh.start - 0.1, 1e-9);
    EXPECT_EQ(model.fillerSummary(), "No filler words found");
}

}  // namespace
}  // namespace brivel
