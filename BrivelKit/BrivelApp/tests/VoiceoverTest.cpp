// Voice-overs: the file written while speaking (readable after a crash), the sheet's model
// with a fake recorder (save, cancel, too-short takes, a sheet closed mid-take), and a real
// take from the test environment's virtual microphone.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Editor/MicSampleReaderLive.h"
#include "BrivelApp/Timeline/VoiceoverFileWriter.h"
#include "BrivelApp/Timeline/VoiceoverRecorderLive.h"
#include "BrivelApp/Timeline/VoiceoverViewModel.h"
#include "EditorTestPackage.h"
#include "EventLoopWait.h"

#include "Foundation/FileLog.h"
#include "Project/MediaDurationProbe.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace brivel {
namespace {

using test::EditorTestPackage;

std::vector<float> tone(double seconds, double frequency = 440) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * VoiceoverFileWriter::sampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * M_PI * frequency * double(i) / VoiceoverFileWriter::sampleRate));
    return samples;
}

TEST(VoiceoverFileWriterTest, WritesAacThatStaysReadableWhenTheTakeIsCutShort) {
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "take.m4a";
    const std::filesystem::path copy = std::filesystem::path(folder.path().toStdString()) / "crashed.m4a";
    {
        VoiceoverFileWriter writer(file);
        const auto samples = tone(0.1);
        for (int i = 0; i < 35; ++i) writer.append(samples);  // 3.5 s
        // What a crash now would leave: the file as it is on disk, never finished.
        std::filesystem::copy_file(file, copy);
        for (int i = 0; i < 15; ++i) writer.append(samples);
        writer.finish();
    }
    const auto whole = MediaDurationProbe::duration(file);
    ASSERT_TRUE(whole);
    EXPECT_NEAR(*whole, 5.0, 0.05);
    const auto crashed = MediaDurationProbe::duration(copy);
    ASSERT_TRUE(crashed) << "an unfinished take must still open";
    EXPECT_GE(*crashed, 2.9);  // at most its last second is lost
    EXPECT_LE(*crashed, 3.6);

    // The sound is there: the envelope of the tone is loud from start to end.
    const auto envelope = MicSampleReaderLive::readSamples(file);
    ASSERT_GE(envelope.size(), 160u);
    EXPECT_GT(envelope[80], 0.3f);
    EXPECT_GT(envelope[150], 0.3f);

    EXPECT_THROW(VoiceoverFileWriter(std::filesystem::path(folder.path().toStdString()) / "missing" / "x.m4a"),
                 VoiceoverWriteError);
}

// Writes empty files and answers when told to.
class FakeVoiceoverRecorder final : public VoiceoverRecorder {
public:
    bool inputAvailable() const override { return hasInput; }
    void record(const std::filesystem::path& file, double maxSeconds, Started onStarted,
                Finished onFinished) override {
        path = file;
        limit = maxSeconds;
        started = std::move(onStarted);
        finished = std::move(onFinished);
        std::ofstream(file) << "audio";
        ++takes;
    }
    double currentTime() const override { return time; }
    void stop() override { ++stops; }

    // Ends the take as the live recorder does: the file is closed, then Finished.
    void end(double seconds) {
        time = seconds;
        if (finished) finished(seconds);
    }

    bool hasInput = true;
    std::filesystem::path path;
    double limit = 0;
    double time = 0;
    int takes = 0;
    int stops = 0;
    Started started;
    Finished finished;
};

class Voiceover : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        QSettings().setValue("settings.appLanguage.v1", "english");
        editor = EditorViewModel::load(package.path());
        sheet = std::make_unique<VoiceoverViewModel>(*editor, recorder, TimeRange{10, 15}, [] { return "TAKE"; }, 10);
    }
    void TearDown() override { QSettings().remove("settings.appLanguage.v1"); }
    std::filesystem::path folder() const { return package.path() / "voiceovers"; }
    bool folderEmpty() const {
        return !std::filesystem::exists(folder()) || std::filesystem::is_empty(folder());
    }

    EditorTestPackage package{60};
    FakeVoiceoverRecorder recorder;
    std::unique_ptr<EditorViewModel> editor;
    std::unique_ptr<VoiceoverViewModel> sheet;
};

TEST_F(Voiceover, AStoppedTakeIsSavedOverTheWholeSpanAsOneEdit) {
    sheet->start();
    EXPECT_TRUE(sheet->isStarting());
    EXPECT_EQ(recorder.path, package.path() / "voiceovers" / "TAKE.m4a");
    EXPECT_DOUBLE_EQ(recorder.limit, 5);
    recorder.started(std::nullopt);
    EXPECT_TRUE(sheet->isRecording());
    recorder.time = 1.25;
    ASSERT_TRUE(waitFor([&] { return sheet->readout() == "1.2 / 5.0 s" || sheet->readout() == "1.3 / 5.0 s"; }));
    sheet->stop();
    EXPECT_EQ(recorder.stops, 1);
    recorder.end(2);
    EXPECT_TRUE(sheet->isReady());
    EXPECT_FALSE(sheet->isRecording());

    QSignalSpy closes(sheet.get(), &VoiceoverViewModel::closeRequested);
    sheet->save();
    EXPECT_EQ(closes.size(), 1);
    ASSERT_TRUE(editor->state().trackMediaEdits);
    const TrackMediaEdit& edit = editor->state().trackMediaEdits->back();
    EXPECT_EQ(edit.role, MediaTrackRole::microphone);
    EXPECT_EQ(edit.range, (TimeRange{10, 15}));
    EXPECT_EQ(edit.sourceStart, 0.0);
    EXPECT_EQ(edit.relativeFile, "voiceovers/TAKE.m4a");
    sheet->dismissed();
    EXPECT_TRUE(std::filesystem::exists(recorder.path));  // a saved take stays
    editor->undo();
    EXPECT_FALSE(editor->state().trackMediaEdits && !editor->state().trackMediaEdits->empty());
}

TEST_F(Voiceover, ATakeThatRunsToTheEndReadsTheWholeSpan) {
    sheet->start();
    recorder.started(std::nullopt);
    recorder.end(4.9996);
    EXPECT_DOUBLE_EQ(sheet->elapsed(), 5);
    EXPECT_TRUE(sheet->isReady());
}

TEST_F(Voiceover, TooShortTakesLeaveNothingBehindAndStartAgain) {
    sheet->start();
    recorder.started(std::nullopt);
    recorder.end(0.05);
    EXPECT_FALSE(sheet->isReady());
    EXPECT_FALSE(std::filesystem::exists(recorder.path));
    EXPECT_TRUE(folderEmpty());
    sheet->save();  // nothing to save
    EXPECT_FALSE(editor->isDirty());

    sheet->start();  // a new take
    EXPECT_EQ(recorder.takes, 2);
}

TEST_F(Voiceover, ClosingTheSheetDeletesAnUnsavedTake) {
    // Cancel while recording: the recorder stops and the file goes once it is closed.
    sheet->start();
    recorder.started(std::nullopt);
    sheet->cancel();
    sheet->dismissed();
    EXPECT_EQ(recorder.stops, 1);
    recorder.end(3);
    EXPECT_TRUE(folderEmpty());
    EXPECT_FALSE(editor->isDirty());

    // Gone while the take was starting: the take is stopped as soon as it runs, and deleted.
    auto second = std::make_unique<VoiceoverViewModel>(*editor, recorder, TimeRange{1, 2}, [] { return "B"; });
    second->start();
    second.reset();
    recorder.started(std::nullopt);
    recorder.end(0.5);
    EXPECT_TRUE(folderEmpty());

    // A ready take not saved is deleted when the sheet goes.
    auto third = std::make_unique<VoiceoverViewModel>(*editor, recorder, TimeRange{1, 2}, [] { return "C"; });
    third->start();
    recorder.started(std::nullopt);
    recorder.end(1);
    EXPECT_TRUE(third->isReady());
    third.reset();
    EXPECT_TRUE(folderEmpty());
}

TEST_F(Voiceover, FailuresShowTheirTextAndAllowAnotherStart) {
    recorder.hasInput = false;
    sheet->start();
    EXPECT_EQ(sheet->error(), BrivelL10n::tr("voiceover.permission"));
    EXPECT_FALSE(sheet->isStarting());
    EXPECT_EQ(recorder.takes, 0);

    recorder.hasInput = true;
    sheet->start();
    recorder.started(BrivelL10n::tr("voiceover.failed"));
    EXPECT_EQ(sheet->error(), BrivelL10n::tr("voiceover.failed"));
    EXPECT_FALSE(sheet->isRecording());
    EXPECT_TRUE(folderEmpty());
    sheet->start();
    EXPECT_EQ(recorder.takes, 2);
}

// Under scripts/test-env the default source is a virtual microphone fed by a null sink.
TEST(VoiceoverRecorderLiveTest, RecordsTheVirtualMicrophoneForAtMostTheSpan) {
    if (!std::getenv("BRIVEL_TEST_ENV")) GTEST_SKIP() << "needs the test environment's audio";
    VoiceoverRecorderLive recorder;
    ASSERT_TRUE(recorder.inputAvailable());
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "live.m4a";
    std::optional<std::optional<QString>> started;
    std::optional<double> finished;
    recorder.record(file, 1.5, [&](std::optional<QString> failure) { started = failure; },
                    [&](double seconds) { finished = seconds; });
    ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
    ASSERT_FALSE(*started) << started->value().toStdString();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 8000));
    EXPECT_NEAR(*finished, 1.5, 0.01);
    const auto length = MediaDurationProbe::duration(file);
    ASSERT_TRUE(length);
    EXPECT_NEAR(*length, 1.5, 0.1);
}

}  // namespace
}  // namespace brivel
