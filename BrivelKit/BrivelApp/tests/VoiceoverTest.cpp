// Voice-overs: the file written while speaking (readable after a crash), the sheet's model
// with a fake recorder (save, cancel, too-short takes, a sheet closed mid-take), a saved take
// heard in playback and in the export at its span, and a real take from the test
// environment's virtual microphone.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "Playback/MicSampleReader.h"
#include "Playback/MicrophoneTimelineMaterializer.h"
#include "Playback/PlaybackAudioRenderer.h"
#include "Playback/ScreenPlaybackAssetBuilder.h"
#include "BrivelApp/Timeline/VoiceoverFileWriter.h"
#include "BrivelApp/Timeline/VoiceoverRecorderLive.h"
#include "BrivelApp/Timeline/VoiceoverViewModel.h"
#include "EditorFixture.h"
#include "EventLoopWait.h"

#include "Foundation/FileLog.h"
#include "Foundation/IdGenerator.h"
#include "Project/MediaDurationProbe.h"
#include "Project/ProjectStore.h"
#include "RenderEngine/AudioMixBuilderLive.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/tests/TestMedia.h"

#include <QProcess>
#include <QQmlContext>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <fstream>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace brivel {
namespace {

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
    const auto envelope = MicSampleReader::readSamples(file);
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
    void end(double seconds, std::optional<QString> failure = std::nullopt) {
        time = seconds;
        if (finished) finished(seconds, std::move(failure));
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

class Voiceover : public ::testing::Test, protected test::EditorInEnglish {
protected:
    void SetUp() override {
        sheet = std::make_unique<VoiceoverViewModel>(*editor, recorder, TimeRange{10, 15}, [] { return "TAKE"; }, 10);
    }
    std::filesystem::path folder() const { return package.path() / "voiceovers"; }
    bool folderEmpty() const {
        return !std::filesystem::exists(folder()) || std::filesystem::is_empty(folder());
    }

    FakeVoiceoverRecorder recorder;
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
    EXPECT_TRUE(edit.atEditedSpeed);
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

// Source 10 ... 18 of a 2x segment plays 4 s; from 8, across the cut 9 ... 10, 1 s more.
TEST_F(Voiceover, TheTakeLastsAsLongAsItsSpanPlaysInTheEdit) {
    struct Case { const char* name; TimeRange span; double length; };
    const Case cases[] = {{"inside a 2x segment", {10, 18}, 4}, {"across a cut", {8, 18}, 5}};
    setSegments({EditSegment("A", 0, 9, 1, false), EditSegment("B", 10, 30, 2, false)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceoverViewModel fast(*editor, recorder, c.span, [] { return "FAST"; }, 10);
        fast.start();
        EXPECT_DOUBLE_EQ(recorder.limit, c.length);
        EXPECT_EQ(fast.readout(), QString::asprintf("0.0 / %.1f s", c.length));
        recorder.started(std::nullopt);
        recorder.end(c.length);
        EXPECT_DOUBLE_EQ(fast.elapsed(), c.length);
        fast.save();
        const TrackMediaEdit& edit = editor->state().trackMediaEdits->back();
        EXPECT_EQ(edit.range, c.span);  // placed on its span of the recording
        EXPECT_TRUE(edit.atEditedSpeed);
    }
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

    // The file failed while recording: the take is not offered, and nothing of it stays.
    recorder.started(std::nullopt);
    recorder.end(3, BrivelL10n::tr("voiceover.writeFailed"));
    EXPECT_FALSE(sheet->isReady());
    EXPECT_EQ(sheet->error(), BrivelL10n::tr("voiceover.writeFailed"));
    EXPECT_TRUE(folderEmpty());
    sheet->save();
    EXPECT_FALSE(editor->isDirty());
    sheet->start();
    EXPECT_EQ(recorder.takes, 3);
}

// With the live recorder: a take whose file the disk refuses, before it begins (no folder for
// it), as it begins (its place cannot be opened) or while it runs (the disk is full), is never
// offered for saving; the sheet says why in the interface language, and nothing of it stays.
// A full disk stops the take within its first seconds, not at the end of its 10.
TEST_F(Voiceover, ATakeTheDiskRefusesIsNeverOfferedForSaving) {
    if (!std::getenv("BRIVEL_TEST_ENV")) GTEST_SKIP() << "needs the test environment's audio";
    VoiceoverRecorderLive live(std::make_shared<AudioCaptureLive>());
    for (const char* refusal : {"a file in the folder's place", "/nonexistent/take.m4a", "/dev/full"}) {
        SCOPED_TRACE(refusal);
        VoiceoverViewModel take(*editor, live, TimeRange{10, 20}, [] { return "REFUSED"; }, 10);
        std::filesystem::remove_all(folder());
        if (refusal[0] == '/') {
            std::filesystem::create_directories(folder());
            std::filesystem::create_symlink(refusal, folder() / "REFUSED.m4a");
        } else {
            std::ofstream(folder()) << "not a folder";
        }
        take.start();
        ASSERT_TRUE(waitFor([&] { return !take.isStarting() && !take.isRecording(); }, 8000));
        EXPECT_FALSE(take.isReady());
        EXPECT_LT(take.elapsed(), 5);
        EXPECT_EQ(take.error(), BrivelL10n::tr("voiceover.writeFailed"));
        take.save();
        EXPECT_FALSE(editor->isDirty());
        EXPECT_TRUE(std::filesystem::is_regular_file(folder()) || std::filesystem::is_empty(folder()));
    }
}

// The sheet on screen: its card holds every line and button while idle, recording and ready.
class VoiceoverSheetScreen : public test::EditorScreenFixture {
protected:
    void SetUp() override {
        model = std::make_unique<VoiceoverViewModel>(*editor, recorder, TimeRange{10, 15}, [] { return "TAKE"; }, 10);
        engine.rootContext()->setContextProperty("testSheet", model.get());
        ASSERT_TRUE(load("Item { VoiceoverSheet { objectName: \"sheet\"; model: testSheet } }", QSize(900, 600)));
        sheet = root->findChild<QObject*>(QStringLiteral("sheet"));
        ASSERT_TRUE(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        settle(50);
    }
    void expectCardHoldsEverything() {
        auto* card = sheet->property("background").value<QQuickItem*>();
        auto* content = sheet->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(card && content);
        EXPECT_GT(card->height(), 150);
        EXPECT_TRUE(sceneRect(card).contains(sceneRect(content)));
        for (const char* name : {"readout", "cancel", "action"})
            EXPECT_TRUE(sceneRect(card).contains(sceneRect(find(name, content)))) << name;
        EXPECT_TRUE(QRectF(0, 0, 900, 600).contains(sceneRect(card)));
    }

    FakeVoiceoverRecorder recorder;
    std::unique_ptr<VoiceoverViewModel> model;
    QObject* sheet = nullptr;
};

TEST_F(VoiceoverSheetScreen, TheCardHoldsItsContentInEveryState) {
    ASSERT_TRUE(read<bool>(sheet, "visible"));
    expectCardHoldsEverything();
    auto* content = sheet->property("contentItem").value<QQuickItem*>();
    click(find("action", content));
    ASSERT_TRUE(recorder.started);
    recorder.started(std::nullopt);
    settle();
    EXPECT_EQ(read<QString>(find("action", content), "text"), BrivelL10n::tr("voiceover.stop"));
    expectCardHoldsEverything();
    recorder.end(2);
    settle();
    EXPECT_EQ(read<QString>(find("action", content), "text"), BrivelL10n::tr("voiceover.save"));
    EXPECT_EQ(read<QString>(find("readout", content), "text"), QStringLiteral("2.0 / 5.0 s"));
    expectCardHoldsEverything();
}

// Amplitude of `frequency` in interleaved stereo samples over [from, to) seconds (left channel).
double toneLevel(const std::vector<float>& samples, double frequency, double from, double to) {
    const auto first = static_cast<std::size_t>(from * 48000), last = static_cast<std::size_t>(to * 48000);
    double re = 0, im = 0;
    for (std::size_t i = first; i < last && 2 * i < samples.size(); ++i) {
        const double phase = 2 * M_PI * frequency * double(i) / 48000;
        re += samples[2 * i] * std::cos(phase);
        im += samples[2 * i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(last - first);
}

// Seconds at which the left channel first and last rises above `level` within [from, to).
std::pair<double, double> loudSpan(const std::vector<float>& samples, double level, double from, double to) {
    std::optional<std::size_t> first, last;
    for (auto i = static_cast<std::size_t>(from * 48000); i < static_cast<std::size_t>(to * 48000) && 2 * i < samples.size(); ++i)
        if (std::abs(samples[2 * i]) > level) {
            if (!first) first = i;
            last = i;
        }
    return {first ? double(*first) / 48000 : -1, last ? double(*last) / 48000 : -1};
}

// A take of `seconds` in one chunk per track, whose microphone says 440 Hz at 0.25.
ProjectManifest writeTake(const std::filesystem::path& package, int seconds) {
    ProjectManifest manifest = ProjectManifest::standard(seconds, 192, 108, 30, false, true, false,
                                                         "2026-01-01T00:00:00Z", std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                                         std::nullopt);
    test::writeCounterFile(package / "media/screen-0.mp4", 0, seconds * 30, 192, 108);
    const std::string mic = (package / "media/mic-0.m4a").string();
    EXPECT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i 'aevalsrc=0.25*sin(2*PI*440*t):s=48000:c=mono:d=" +
                           std::to_string(seconds) + "' -c:a aac -b:a 128k '" + mic + "'").c_str()),
              0);
    const double length = seconds;
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::screen, {{"media/screen-0.mp4", 0, 0, length, length, MediaChunkState::sealed}}},
        {MediaTrackRole::microphone, {{"media/mic-0.m4a", 0, 0, length, length, MediaChunkState::sealed}}}};
    ProjectStore().create(package, manifest, std::nullopt, std::nullopt, std::nullopt);
    return manifest;
}

// "voiceovers/TAKE.m4a": 1 kHz at 0.5 for `tenths` tenths of a second, by the voice-over writer.
void writeVoiceOver(const std::filesystem::path& package, int tenths) {
    std::filesystem::create_directories(package / "voiceovers");
    VoiceoverFileWriter writer(package / "voiceovers/TAKE.m4a");
    const std::vector<float> samples = tone(0.1, 1000);
    for (int i = 0; i < tenths; ++i) writer.append(samples);
    writer.finish();
}

// What the player's sound gives from the start and what the export writes, for `seconds`.
std::pair<std::vector<float>, std::vector<float>> playedAndExported(const std::filesystem::path& package,
                                                                    const ProjectManifest& manifest,
                                                                    const EditState& state, double seconds) {
    IdGeneratorLive ids;
    const PlaybackSources sources = ScreenPlaybackAssetBuilder::sources(package, manifest, state, ids);
    const PlaybackAudioRenderer::Program program =
        PlaybackAudioRenderer::Program::forEdit(state, manifest, sources, package);
    std::vector<float> played = PlaybackAudioRenderer::render(program, 0, seconds, 1, AudioMixState{});
    const std::filesystem::path output = package.parent_path() / "out.mp4";
    Exporter().exportVideo({package, state, manifest, output}, {}, {});
    const std::optional<double> exportedLength = MediaDurationProbe::duration(output);
    EXPECT_TRUE(exportedLength && std::abs(*exportedLength - seconds) < 0.05);
    return {std::move(played), AudioMixBuilderLive::readTrack(CompositionTrack::wholeFile(output), 0, seconds)};
}

// A 4 s take and a 1.5 s voice-over saved over source 1 ... 3 as voice-overs were stored before
// they ran at edited speed. Playback and export both play the microphone, then the voice-over
// from exactly 1 s, then nothing until 3 s, then the microphone.
TEST(VoiceoverInTheEdit, PlaysAndExportsOverItsSpanFromItsFirstSample) {
    FileLog::setEnabled(false);
    QTemporaryDir folder;
    const std::filesystem::path package = std::filesystem::path(folder.path().toStdString()) / "take.brivelproj";
    const ProjectManifest manifest = writeTake(package, 4);
    writeVoiceOver(package, 15);
    EditState state = EditState::initial(4, "2026-01-01T00:00:00Z", std::nullopt, std::nullopt, std::nullopt);
    state.trackMediaEdits = std::vector<TrackMediaEdit>{
        {"E", MediaTrackRole::microphone, {1, 3}, 0.0, std::string("voiceovers/TAKE.m4a")}};

    const auto [played, exported] = playedAndExported(package, manifest, state, 4);
    for (const auto& [name, sound] : {std::pair{"playback", &played}, std::pair{"export", &exported}}) {
        SCOPED_TRACE(name);
        ASSERT_GE(sound->size(), 4u * 48000 * 2);
        EXPECT_NEAR(toneLevel(*sound, 440, 0.1, 0.95), 0.25, 0.03);
        EXPECT_LT(toneLevel(*sound, 1000, 0.1, 0.95), 0.01);
        EXPECT_NEAR(toneLevel(*sound, 1000, 1.05, 2.45), 0.5, 0.05);
        EXPECT_LT(toneLevel(*sound, 440, 1.05, 2.45), 0.01);
        EXPECT_LT(toneLevel(*sound, 1000, 2.55, 2.95) + toneLevel(*sound, 440, 2.55, 2.95), 0.01);
        EXPECT_NEAR(toneLevel(*sound, 440, 3.05, 3.9), 0.25, 0.03);
        // The voice-over's first and last samples sit at its span's start and 1.5 s later.
        const auto [first, last] = loudSpan(*sound, 0.35, 0.5, 3.5);
        EXPECT_NEAR(first, 1.0, 0.003);
        EXPECT_NEAR(last, 2.5, 0.003);
    }
}

// A 12 s take played 0 ... 2, 2 ... 10 at 2x (4 s), 10 ... 12: an 8 s edit. A 4 s voice-over
// recorded at edited speed over source 2 ... 10 fills edited 2 ... 6 at its own pace and pitch,
// in place of the microphone, which plays on either side.
TEST(VoiceoverInTheEdit, OverASpedUpSegmentItPlaysAtItsOwnPaceInsideItsSpan) {
    FileLog::setEnabled(false);
    QTemporaryDir folder;
    const std::filesystem::path package = std::filesystem::path(folder.path().toStdString()) / "take.brivelproj";
    const ProjectManifest manifest = writeTake(package, 12);
    writeVoiceOver(package, 40);
    EditState state = EditState::initial(12, "2026-01-01T00:00:00Z", std::nullopt, std::nullopt, std::nullopt);
    state.segments = {EditSegment("A", 0, 2, 1, false), EditSegment("B", 2, 10, 2, false),
                      EditSegment("C", 10, 12, 1, false)};
    state.trackMediaEdits = std::vector<TrackMediaEdit>{
        {"E", MediaTrackRole::microphone, {2, 10}, 0.0, std::string("voiceovers/TAKE.m4a"), true}};

    const auto [played, exported] = playedAndExported(package, manifest, state, 8);
    for (const auto& [name, sound] : {std::pair{"playback", &played}, std::pair{"export", &exported}}) {
        SCOPED_TRACE(name);
        ASSERT_GE(sound->size(), 8u * 48000 * 2);
        EXPECT_NEAR(toneLevel(*sound, 440, 0.1, 1.9), 0.25, 0.03);
        EXPECT_NEAR(toneLevel(*sound, 1000, 2.05, 5.95), 0.5, 0.05);
        EXPECT_LT(toneLevel(*sound, 440, 2.05, 5.95), 0.01);
        EXPECT_LT(toneLevel(*sound, 2000, 2.05, 5.95), 0.01);  // not raised in pitch
        EXPECT_NEAR(toneLevel(*sound, 440, 6.1, 7.9), 0.25, 0.03);
        // All 4 s of it, from the span's first edited second to its last.
        const auto [first, last] = loudSpan(*sound, 0.35, 1, 7);
        EXPECT_NEAR(first, 2.0, 0.003);
        EXPECT_NEAR(last, 6.0, 0.003);
    }
}

// The microphone as one file on source time, which waveforms and transcripts read through the
// segments, for the 12 s take and a 4 s voice-over at edited speed over source 2 ... 10 whose
// first 2 s say 1 kHz and last 2 s 1.5 kHz. Wherever the edit plays the voice-over, the file
// has it at that source time, its pitch kept; over a cut part, neither it nor the microphone.
TEST(VoiceoverInTheEdit, TheOneFileMicrophoneHasItAtTheSourceTimeTheEditPlaysItAt) {
    FileLog::setEnabled(false);
    struct Case {
        const char* what;
        std::vector<EditSegment> segments;
        TimeRange lowVoice, highVoice;  // source time of each half
        std::optional<TimeRange> nothing;
    };
    const Case cases[] = {
        {"2x over the whole span", {{"A", 0, 2, 1, false}, {"B", 2, 10, 2, false}, {"C", 10, 12, 1, false}},
         {2, 6}, {6, 10}, std::nullopt},
        {"2x, then a cut, then 1x", {{"A", 0, 2, 1, false}, {"B", 2, 6, 2, false}, {"C", 8, 12, 1, false}},
         {2, 6}, {8, 10}, TimeRange{6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::filesystem::path package = std::filesystem::path(folder.path().toStdString()) / "take.brivelproj";
        const ProjectManifest manifest = writeTake(package, 12);
        std::filesystem::create_directories(package / "voiceovers");
        {
            VoiceoverFileWriter writer(package / "voiceovers/TAKE.m4a");
            for (const double frequency : {1000.0, 1500.0})
                for (int i = 0; i < 20; ++i) writer.append(tone(0.1, frequency));
            writer.finish();
        }
        const std::vector<TrackMediaEdit> edits = {
            {"E", MediaTrackRole::microphone, {2, 10}, 0.0, std::string("voiceovers/TAKE.m4a"), true}};
        IdGeneratorLive ids;
        const std::optional<std::filesystem::path> file =
            MicrophoneTimelineMaterializer::url(package, manifest, edits, c.segments, ids);
        ASSERT_TRUE(file);
        const std::vector<float> sound = AudioMixBuilderLive::readTrack(CompositionTrack::wholeFile(*file), 0, 12);

        EXPECT_NEAR(toneLevel(sound, 440, 0.1, 1.9), 0.25, 0.03);
        EXPECT_NEAR(toneLevel(sound, 1000, c.lowVoice.start + 0.05, c.lowVoice.end - 0.05), 0.5, 0.06);
        EXPECT_NEAR(toneLevel(sound, 1500, c.highVoice.start + 0.05, c.highVoice.end - 0.05), 0.5, 0.06);
        for (const TimeRange& voice : {c.lowVoice, c.highVoice}) {
            EXPECT_LT(toneLevel(sound, 440, voice.start + 0.05, voice.end - 0.05), 0.01);
            // Slowed down without keeping the pitch, they would sound an octave lower.
            EXPECT_LT(toneLevel(sound, 500, voice.start + 0.05, voice.end - 0.05), 0.02);
            EXPECT_LT(toneLevel(sound, 750, voice.start + 0.05, voice.end - 0.05), 0.02);
        }
        if (c.nothing) {
            const auto [from, to] = loudSpan(sound, 0.01, c.nothing->start + 0.01, c.nothing->end - 0.01);
            EXPECT_EQ(from, -1) << "sound at " << from << " ... " << to;
        }
        EXPECT_NEAR(toneLevel(sound, 440, 10.1, 11.9), 0.25, 0.03);
        // The tempo change gives its last window as silence: the slowed half ends up to 30 ms short.
        const auto [first, last] = loudSpan(sound, 0.35, 1, 11);
        EXPECT_NEAR(first, 2.0, 0.01);
        EXPECT_NEAR(last, 10.0, 0.03);
    }
}

// A microphone that the test speaks into: blocks are handed on from a thread of its own, as the
// sound server's would be.
class TestMicrophone final : public AudioCapture {
public:
    std::optional<AudioCaptureError::Kind> refusal;

    void start(const Options& options, OnSamples samples, OnLost lost) override {
        if (refusal) throw AudioCaptureError(*refusal, "refused by the test");
        std::lock_guard lock(mutex);
        rate = options.sampleRate;
        onSamples = std::move(samples);
        onLost = std::move(lost);
    }
    void stop() override {
        std::lock_guard lock(mutex);
        onSamples = nullptr;
        onLost = nullptr;
        ++stops;
    }
    // `seconds` of a 440 Hz tone, its peak `left` and `right` on the two channels, in blocks of
    // 10 ms, then the device's loss when asked; false when no take listens.
    bool speak(float left, float right, double seconds, bool thenLose = false) {
        std::jthread device([&] {
            std::lock_guard lock(mutex);
            if (!onSamples) return;
            const int frames = rate / 100;
            for (int block = 0; block < int(seconds * 100); ++block) {
                auto audio = std::make_shared<AudioBlock>();
                audio->sampleRate = rate;
                audio->channels = 2;
                for (int i = 0; i < frames; ++i, ++spoken) {
                    const auto wave = float(std::sin(2 * M_PI * 440 * double(spoken) / rate));
                    audio->samples.insert(audio->samples.end(), {left * wave, right * wave});
                }
                MediaSample sample;
                sample.audio = std::move(audio);
                onSamples(std::move(sample));
            }
            if (thenLose) onLost("unplugged");
            spoke = true;
        });
        device.join();
        return spoke.exchange(false);
    }
    int stopped() {
        std::lock_guard lock(mutex);
        return stops;
    }

private:
    std::mutex mutex;
    int rate = 0;
    std::int64_t spoken = 0;
    OnSamples onSamples;
    OnLost onLost;
    int stops = 0;
    std::atomic<bool> spoke = false;
};

// A take through the microphone capture: stereo blocks are written as their mono average up to
// the span's length or until the device goes, the microphone is let go as the take ends, and a
// microphone that cannot start says why in the interface language.
TEST(VoiceoverRecorderLiveTest, RecordsTheMicrophonesBlocksAsMonoUntilTheSpanEndsOrTheDeviceGoes) {
    QTemporaryDir folder;
    const std::filesystem::path dir = folder.path().toStdString();
    for (const bool lose : {false, true}) {
        SCOPED_TRACE(lose ? "the device goes" : "the span ends");
        auto microphone = std::make_shared<TestMicrophone>();
        VoiceoverRecorderLive recorder(microphone);
        const std::filesystem::path file = dir / (lose ? "lost.m4a" : "whole.m4a");
        std::optional<std::optional<QString>> started;
        std::optional<std::pair<double, std::optional<QString>>> finished;
        recorder.record(file, 1.5, [&](std::optional<QString> failure) { started = failure; },
                        [&](double seconds, std::optional<QString> failure) { finished = {seconds, failure}; });
        ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
        ASSERT_FALSE(*started);
        ASSERT_TRUE(microphone->speak(0.6f, 0.2f, lose ? 1.0 : 2.0, lose));
        ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
        EXPECT_NEAR(finished->first, lose ? 1.0 : 1.5, 0.001);
        EXPECT_FALSE(finished->second);
        EXPECT_EQ(microphone->stopped(), 1);
        const auto length = MediaDurationProbe::duration(file);
        ASSERT_TRUE(length);
        EXPECT_NEAR(*length, lose ? 1.0 : 1.5, 0.05);
        // The mono average's root mean square: a 0.4 sine's is 0.283.
        const std::vector<float> sound = AudioMixBuilderLive::readTrack(CompositionTrack::wholeFile(file), 0.1, 0.8);
        ASSERT_FALSE(sound.empty());
        double squares = 0;
        for (float value : sound) squares += double(value) * value;
        EXPECT_NEAR(std::sqrt(squares / double(sound.size())), 0.283, 0.02);
    }

    const std::vector<std::pair<AudioCaptureError::Kind, const char*>> refusals = {
        {AudioCaptureError::Kind::notFound, "voiceover.permission"},
        {AudioCaptureError::Kind::accessDenied, "voiceover.permission"},
        {AudioCaptureError::Kind::cannotOpen, "voiceover.failed"},
        {AudioCaptureError::Kind::unavailable, "voiceover.failed"},
    };
    for (const auto& [kind, text] : refusals) {
        SCOPED_TRACE(text);
        auto microphone = std::make_shared<TestMicrophone>();
        microphone->refusal = kind;
        VoiceoverRecorderLive recorder(microphone);
        std::optional<std::optional<QString>> started;
        bool finished = false;
        recorder.record(dir / "refused.m4a", 1.5, [&](std::optional<QString> failure) { started = failure; },
                        [&](double, std::optional<QString>) { finished = true; });
        ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
        ASSERT_TRUE(*started);
        EXPECT_EQ(**started, BrivelL10n::tr(text));
        EXPECT_FALSE(finished);
    }
}

// Under scripts/test-env the default source is a virtual microphone fed by a null sink: a
// 1 kHz tone played into that sink is what the take holds, at its level, for the span's length.
TEST(VoiceoverRecorderLiveTest, RecordsTheVirtualMicrophonesSoundForAtMostTheSpan) {
    if (!std::getenv("BRIVEL_TEST_ENV")) GTEST_SKIP() << "needs the test environment's audio";
    VoiceoverRecorderLive recorder(std::make_shared<AudioCaptureLive>());
    ASSERT_TRUE(recorder.inputAvailable());
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "live.m4a";
    const std::string tone = (std::filesystem::path(folder.path().toStdString()) / "tone.wav").string();
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*1000*t):s=48000:c=mono:d=20' '" +
                           tone + "'").c_str()),
              0);
    QProcess speaker;
    speaker.start(QStringLiteral("pacat"), {QStringLiteral("-d"), QStringLiteral("mic_feed"),
                                            QStringLiteral("--latency-msec=100"), QStringLiteral("--file-format"),
                                            QString::fromStdString(tone)});
    ASSERT_TRUE(speaker.waitForStarted());
    waitFor([] { return false; }, 500);  // the tone reaches the microphone

    std::optional<std::optional<QString>> started;
    std::optional<double> finished;
    recorder.record(file, 1.5, [&](std::optional<QString> failure) { started = failure; },
                    [&](double seconds, std::optional<QString>) { finished = seconds; });
    ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
    ASSERT_FALSE(*started) << started->value().toStdString();
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }, 8000));
    speaker.kill();
    speaker.waitForFinished();
    EXPECT_NEAR(*finished, 1.5, 0.01);
    const auto length = MediaDurationProbe::duration(file);
    ASSERT_TRUE(length);
    EXPECT_NEAR(*length, 1.5, 0.1);

    // Level and pitch by measures that a short gap in the feed cannot upset: the root mean
    // square of a 0.5 sine is 0.354, and it crosses zero 2000 times a second.
    const std::vector<float> sound = AudioMixBuilderLive::readTrack(CompositionTrack::wholeFile(file), 0, 1.5);
    double squares = 0;
    int crossings = 0;
    const std::size_t from = 48000 / 10, to = 48000 * 14 / 10;
    for (std::size_t i = from; i < to && 2 * i < sound.size(); ++i) {
        squares += double(sound[2 * i]) * sound[2 * i];
        if (i > from && (sound[2 * i] < 0) != (sound[2 * i - 2] < 0)) ++crossings;
    }
    EXPECT_NEAR(std::sqrt(squares / double(to - from)), 0.354, 0.035);
    EXPECT_NEAR(crossings / 1.3 / 2, 1000, 30);
}

}  // namespace
}  // namespace brivel
