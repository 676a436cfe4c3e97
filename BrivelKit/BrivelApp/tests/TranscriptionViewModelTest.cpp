// The editor's transcript: saved transcripts moved onto session time once, runs of the
// engine shifted by the microphone's lead-in and saved, and cancelled runs that leave
// nothing behind.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/Editor/TranscriptionViewModel.h"
#include "EditorTestPackage.h"
#include "EventLoopWait.h"
#include "EngineTextLeak.h"

#include "Foundation/FileLog.h"
#include "Transcription/SpeechEngineLive.h"

#include <QCoreApplication>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using Phase = TranscriptionViewModel::Phase;

// Builds a transcript with one half-second "hello" segment and a matching word, both starting at
// `at`. With no timebase, the model treats a saved copy as still on microphone-file time and
// shifts it once (see ASavedTranscriptIsMovedOntoSessionTimeOnce); passing "session" marks it as
// already moved.
Transcript oneWord(double at, std::optional<std::string> timebase = std::nullopt) {
    TranscriptSegment segment{at, at + 0.5, "hello", std::vector<TranscriptWord>{{at, at + 0.5, "hello"}}};
    return Transcript{"en", {segment}, "2026-12-12T03:00:00Z", std::move(timebase)};
}

// Answers `result` on microphone-file time. While `held`, it waits for release() and then
// answers even when its stop was requested, as an engine past its last check point does.
class FakeEngine final : public TranscriptionEngine {
public:
    // Read only when a call returns, not when it starts, so a test that changes it while a call is
    // held changes that call's answer too.
    Transcript result = oneWord(1.0);
    // When set, each call throws a SpeechRecognitionFailure carrying this text, after it has
    // reported progress.
    std::optional<std::string> failure;
    // Set before start() to catch a run mid-transcription: each call then blocks until release().
    bool held = false;

    // The stop_token is never looked at, so cancelling or dropping the model never cuts a call
    // short. That lets the tests check that a late answer is thrown away by the model itself.
    Transcript transcribe(const fs::path& audio, const std::string&, const Progress& progress, std::stop_token) override {
        {
            // The counters are changed under the lock so that callCount() and audioFiles() on the
            // test thread see a consistent pair. notify_all also wakes any other waiter on the
            // same condition.
            std::unique_lock lock(mutex);
            ++calls;
            heard.push_back(audio);
            wake.notify_all();
            // The predicate guards against spurious wakeups. Since `released` is never reset, one
            // release() frees the call that is waiting and lets every later call pass straight
            // through.
            wake.wait(lock, [&] { return !held || released; });
        }
        // Called after the lock is dropped, so a progress callback into the model never runs while
        // the engine's mutex is held.
        progress(0.4);
        if (failure) throw SpeechRecognitionFailure(*failure);
        return result;
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        wake.notify_all();
    }
    // Both accessors take the lock and return copies, because the engine's calls run on another
    // thread.
    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::vector<fs::path> audioFiles() {
        std::lock_guard lock(mutex);
        return heard;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    int calls = 0;
    std::vector<fs::path> heard;
};

// Each test gets a fresh package, store and fake engine. Models built with model() share that
// store and engine, so call counts and saved files carry across several models within one test.
class TranscriptionModel : public ::testing::Test {
protected:
    // Turns the file log off so these runs leave nothing in it.
    void SetUp() override { FileLog::setEnabled(false); }

    // Copies the package's manifest and overrides only the two host times. A word at microphone
    // time w lands at w + micStart - sessionStart, for example 1.0 + 100.0 - 100.4 = 0.6. If
    // either time is missing, no shift is applied.
    std::unique_ptr<TranscriptionViewModel> model(std::optional<double> micStart = std::nullopt,
                                                  std::optional<double> sessionStart = std::nullopt) {
        ProjectManifest manifest = package.manifest;
        manifest.micStartHostTime = micStart;
        manifest.sessionStartHostTime = sessionStart;
        return std::make_unique<TranscriptionViewModel>(package.path(), manifest, store, engine, "auto",
                                                        package.path() / "mic.m4a");
    }
    fs::path transcriptFile() const { return package.path() / ProjectStore::transcriptFileName; }
    // Returns false if the model is still busy when waitFor's default timeout ends, so callers
    // assert on it rather than read a half-finished state.
    static bool settled(TranscriptionViewModel& m) {
        return waitFor([&] { return !m.isBusy(); });
    }

    test::EditorTestPackage package{20};
    ProjectStore store;
    // Shared by every model in a test: callCount() counts the runs of all of them together.
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
};

TEST_F(TranscriptionModel, ARunIsShiftedByTheMicrophoneLeadInAndSaved) {
    struct Case {
        std::optional<double> micStart, sessionStart;
        double expected;
    };
    // Lead-ins 0.4, -0.5, -1.5 (a late microphone) and unknown (no shift).
    const Case cases[] = {{100.0, 100.4, 0.6}, {101.5, 101.0, 1.5}, {102.5, 101.0, 2.5}, {std::nullopt, 101.0, 1.0}};
    // Each case removes the file the previous case saved. Otherwise that file, already marked
    // "session", would load in place of a run and skip the shift being checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::error_code ignored;
        fs::remove(transcriptFile(), ignored);
        // Third case traced: 1.0 + 102.5 - 101.0 = 2.5, so a microphone that starts late pushes
        // words later on session time.
        auto m = model(c.micStart, c.sessionStart);
        m->start();
        ASSERT_TRUE(settled(*m));
        ASSERT_EQ(m->phase(), Phase::done);
        EXPECT_NEAR(m->transcript()->segments[0].words->at(0).start, c.expected, 1e-9);
        const Transcript saved = store.loadTranscript(package.path());
        EXPECT_EQ(saved, *m->transcript());
        // The "session" mark is what stops a later open from shifting the saved words a second
        // time.
        EXPECT_EQ(saved.timebase, std::optional<std::string>("session"));
    }
}

TEST_F(TranscriptionModel, ASavedTranscriptIsMovedOntoSessionTimeOnce) {
    // Saved with no timebase, so it still counts as microphone time: 1.0 with a 0.4 s lead-in
    // becomes 0.6.
    store.saveTranscript(oneWord(1.0), package.path());
    auto first = model(100.0, 100.4);
    first->start();
    ASSERT_TRUE(settled(*first));
    ASSERT_EQ(first->phase(), Phase::done);
    EXPECT_NEAR(first->transcript()->segments[0].start, 0.6, 1e-9);
    EXPECT_EQ(store.loadTranscript(package.path()), *first->transcript());  // written back shifted

    // Loads the file the first model wrote back with the "session" mark, so the 0.6 stays as it
    // is. Because a saved transcript is enough, the engine is never called by either model.
    auto second = model(100.0, 100.4);
    second->start();
    ASSERT_TRUE(settled(*second));
    EXPECT_NEAR(second->transcript()->segments[0].start, 0.6, 1e-9);  // not shifted again
    EXPECT_EQ(engine->callCount(), 0);
}

TEST_F(TranscriptionModel, HearsTheMicrophoneFileOfTheEditOnceItIsMade) {
    // While the file is being made a run waits for it, then hears it, not the recording.
    auto m = model();
    // No path and a file still being made: the run goes to running but has nothing to hear yet.
    m->setMicrophone(std::nullopt, MicrophoneFileState::making);
    m->start();
    ASSERT_TRUE(waitFor([&] { return m->phase() == Phase::running; }));
    // The predicate is never true, so this is just a 200 ms pause that keeps events flowing,
    // giving a wrongly started engine call time to appear.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(engine->callCount(), 0);
    const fs::path edited = package.path() / "derived" / "microphone-timeline-0123456789abcdef.m4a";
    // Once the file is ready, the waiting run hears that exact path and not mic.m4a.
    m->setMicrophone(edited, MicrophoneFileState::ready);
    ASSERT_TRUE(settled(*m));
    EXPECT_EQ(m->phase(), Phase::done);
    EXPECT_EQ(engine->audioFiles(), std::vector<fs::path>{edited});

    // A saved transcript needs no microphone: it shows while the file is still being made.
    auto reopened = model();
    // The first part of the test left a saved transcript, so this model finishes from the file
    // even though the microphone file is still being made.
    reopened->setMicrophone(std::nullopt, MicrophoneFileState::making);
    reopened->start();
    ASSERT_TRUE(settled(*reopened));
    EXPECT_EQ(reopened->phase(), Phase::done);

    // A file that could not be made: the unedited recording is not transcribed in its place.
    fs::remove(transcriptFile());
    auto failing = model();
    failing->setMicrophone(package.path() / "mic.m4a", MicrophoneFileState::making);
    failing->start();
    ASSERT_TRUE(waitFor([&] { return failing->phase() == Phase::running; }));
    // The path stays the unedited recording. Reporting failure ends the run failed instead of
    // transcribing that recording.
    failing->setMicrophone(package.path() / "mic.m4a", MicrophoneFileState::failed);
    ASSERT_TRUE(settled(*failing));
    EXPECT_EQ(failing->phase(), Phase::failed);
    // The single call is the one from the first part of this test: the failing model added none.
    EXPECT_EQ(engine->callCount(), 1);
    EXPECT_FALSE(fs::exists(transcriptFile()));
}

TEST_F(TranscriptionModel, StartsOnceAndOnlyForAProjectWithAMicrophone) {
    auto m = model();
    m->start();
    // A second start while the first run is busy starts nothing new.
    m->start();
    ASSERT_TRUE(settled(*m));
    EXPECT_EQ(engine->callCount(), 1);
    m->start();  // done: nothing more
    ASSERT_TRUE(settled(*m));
    EXPECT_EQ(engine->callCount(), 1);

    // A manifest without a microphone file, and no microphone path: start() leaves the model idle
    // and not busy, even with a saved transcript on disk.
    ProjectManifest silent = package.manifest;
    silent.micFile.reset();
    store.saveTranscript(oneWord(1.0, "session"), package.path());
    TranscriptionViewModel withoutMicrophone(package.path(), silent, store, engine, "auto", std::nullopt);
    withoutMicrophone.start();
    EXPECT_FALSE(withoutMicrophone.isBusy());
    EXPECT_EQ(withoutMicrophone.phase(), Phase::idle);
}

TEST_F(TranscriptionModel, FailuresShowTheirTextAndACorruptFileIsTranscribedAgain) {
    {
        // A file that doesn't parse as JSON, so loading fails and the run falls through to the
        // engine.
        std::ofstream(transcriptFile()) << "{ not json";
    }
    // The marker lets propertiesShowingEngineText find any property that shows the engine's raw
    // text.
    engine->failure = test::engineTextMarker;
    auto failing = model();
    failing->start();
    ASSERT_TRUE(settled(*failing));
    EXPECT_EQ(failing->phase(), Phase::failed);
    // In the interface language, a sentence of ours by the failure's kind: the library's own
    // detail reaches no property the panel can show.
    EXPECT_EQ(failing->failureMessage(),
              QString::fromUtf8("Could not transcribe the speech: a file it needs is damaged or cannot be read"));
    EXPECT_EQ(test::propertiesShowingEngineText(*failing), QStringList());
    // Switching the language setting and announcing it changes failureMessage() on a model that
    // has already failed, without running it again.
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    EXPECT_EQ(failing->failureMessage(),
              QString::fromUtf8("Не удалось расшифровать речь: нужный файл повреждён или не читается"));
    EXPECT_EQ(test::propertiesShowingEngineText(*failing), QStringList());
    // Removes the setting so the cases that follow, and later tests, start in English.
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();

    // The engine's own failures read as sentences of ours, by their case and kind; the download
    // address and the network library's words stay in the log.
    using Failure = TranscriptionViewModel::Failure;
    const std::string engineText = test::engineTextMarker;
    struct Case {
        SpeechEngineError error;
        const char* english;
        const char* russian;
    };
    // Each SpeechEngineError carries the marker as its detail. Only the failure's case and kind
    // choose the sentence, and the marker must not appear in it.
    const Case cases[] = {
        {SpeechEngineError::modelUnavailableDownload(engineText, FailureKind::networkUnreachable),
         "Could not transcribe the speech: Could not load the speech recognition model (check the internet connection on "
         "first use): the server cannot be reached; check the internet connection",
         "Не удалось расшифровать речь: Не удалось загрузить модель распознавания речи (проверьте подключение к интернету "
         "при первом запуске): сервер недоступен; проверьте подключение к интернету"},
        {SpeechEngineError::modelUnavailableDownload(engineText, FailureKind::serverRefused),
         "Could not transcribe the speech: Could not load the speech recognition model (check the internet connection on "
         "first use): the server refused the request",
         "Не удалось расшифровать речь: Не удалось загрузить модель распознавания речи (проверьте подключение к интернету "
         "при первом запуске): сервер отклонил запрос"},
        {SpeechEngineError::modelUnavailableDownload(engineText, FailureKind::diskFull),
         "Could not transcribe the speech: Could not load the speech recognition model (check the internet connection on "
         "first use): the disk is full",
         "Не удалось расшифровать речь: Не удалось загрузить модель распознавания речи (проверьте подключение к интернету "
         "при первом запуске): на диске нет свободного места"},
        {SpeechEngineError::modelUnavailableBundled(engineText, FailureKind::mediaDamaged),
         "Could not transcribe the speech: Could not load the built-in speech recognition model: a file it needs is "
         "damaged or cannot be read",
         "Не удалось расшифровать речь: Не удалось загрузить встроенную модель распознавания речи: нужный файл повреждён "
         "или не читается"},
        {SpeechEngineError::emptyResult(), "Could not transcribe the speech: Speech recognition returned no result",
         "Не удалось расшифровать речь: Распознавание речи не вернуло результат"},
    };
    // Each case is checked in English, then in Russian, then the setting is removed so the next
    // case starts in English again.
    for (const Case& c : cases) {
        EXPECT_EQ(Failure::of(c.error).text(), QString::fromUtf8(c.english));
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
        BrivelL10n::languageSettingChanged();
        EXPECT_EQ(Failure::of(c.error).text(), QString::fromUtf8(c.russian));
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }
    // A Failure whose first field is true and whose other fields are empty reads as the
    // microphone-track sentence.
    EXPECT_EQ((Failure{true, {}, {}}).text(), QString::fromUtf8("Could not prepare the microphone track"));

    // With the failure cleared, a new model runs the engine again, and the corrupt file is
    // replaced by a transcript that loads back equal.
    engine->failure.reset();
    auto m = model();
    m->start();
    ASSERT_TRUE(settled(*m));
    ASSERT_EQ(m->phase(), Phase::done);
    EXPECT_EQ(store.loadTranscript(package.path()), *m->transcript());
}

TEST_F(TranscriptionModel, ACancelledRunPublishesAndWritesNothing) {
    engine->held = true;
    auto m = model();
    m->start();
    // The run is held inside the engine, so cancel() below happens mid-call.
    ASSERT_TRUE(waitFor([&] { return engine->callCount() == 1 && m->phase() == Phase::running; }));
    // Cancelling returns the phase to idle at once, without waiting for the engine.
    m->cancel();
    EXPECT_EQ(m->phase(), Phase::idle);
    // The freed call returns a full result, but the cancelled run neither publishes it nor saves
    // it.
    engine->release();  // the engine answers after all
    waitFor([] { return false; }, 300);
    EXPECT_EQ(m->phase(), Phase::idle);
    EXPECT_FALSE(fs::exists(transcriptFile()));
}

TEST_F(TranscriptionModel, AModelThatGoesMidRunStopsItWithoutWaitingAndHearsNothingMore) {
    engine->held = true;
    auto m = model();
    m->start();
    ASSERT_TRUE(waitFor([&] { return engine->callCount() == 1 && m->phase() == Phase::running; }));
    // The model is destroyed while its run is still inside the engine, and destruction doesn't
    // wait for it.
    m.reset();  // returns at once although the engine is still busy
    engine->release();
    // Waits up to 5 s for the orphaned run to finish. processEvents then delivers anything it
    // posted, which must not write the file for a model that no longer exists.
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(transcriptFile()));  // the stopped run wrote nothing
}

TEST_F(TranscriptionModel, ARestartDropsTheRunningTranscriptionAndTheSavedFile) {
    // Marked "session" and the model has no host times, so nothing is shifted and start values are
    // compared as written.
    store.saveTranscript(oneWord(5.0, "session"), package.path());
    engine->held = true;
    auto m = model();
    // Deletes the saved file and starts a run, even though a transcript was already there.
    m->restartWithFreshTranscript();
    ASSERT_TRUE(waitFor([&] { return engine->callCount() == 1; }));
    EXPECT_FALSE(fs::exists(transcriptFile()));

    engine->result = oneWord(2.0);  // what the second run answers
    // A second restart while the first call is still held drops that run and starts another.
    // release() then frees both calls, which gives the count of 2.
    m->restartWithFreshTranscript();
    engine->release();
    ASSERT_TRUE(settled(*m));
    ASSERT_EQ(m->phase(), Phase::done);
    EXPECT_EQ(engine->callCount(), 2);
    // Only the second run's answer is published and saved. The dropped run writes nothing over it.
    EXPECT_NEAR(m->transcript()->segments[0].start, 2.0, 1e-9);
    EXPECT_EQ(store.loadTranscript(package.path()), *m->transcript());
}

TEST_F(TranscriptionModel, AReloadPublishesTheSavedFileAndIgnoresAMissingOne) {
    engine->held = true;
    auto m = model();
    m->start();
    ASSERT_TRUE(waitFor([&] { return m->phase() == Phase::running; }));
    // Without a saved file a reload changes nothing, and the held run stays running.
    m->reloadSavedTranscript();  // no file: the run goes on
    waitFor([] { return false; }, 200);
    EXPECT_EQ(m->phase(), Phase::running);

    store.saveTranscript(oneWord(3.0, "session"), package.path());
    // With a file present, the reload publishes it at once and replaces the running transcription.
    m->reloadSavedTranscript();
    ASSERT_TRUE(waitFor([&] { return m->phase() == Phase::done; }));
    // The replaced run's answer (a word at 1.0) is ignored, so 3.0 stays in both the model and the
    // file.
    engine->release();  // the replaced run stays silent
    waitFor([] { return false; }, 300);
    EXPECT_NEAR(m->transcript()->segments[0].start, 3.0, 1e-9);
    EXPECT_EQ(store.loadTranscript(package.path()), *m->transcript());
}


// The speech engine itself, with no model on the computer and its download failing: each kind of
// failure reads as its sentence in either language, and the download's address and the network
// library's words reach no property the panel can show.
TEST_F(TranscriptionModel, AFailedModelDownloadSaysWhyInEitherLanguageAndNeverTheNetworksText) {
    // Every download attempt fails with the marker plus an address built from the file name.
    // `kind` is switched per case to pick the sentence.
    struct FailingDownloader final : ModelDownloading {
        FailureKind kind = FailureKind::unexpected;
        void download(const std::string& fileName, const fs::path&, std::stop_token) override {
            throw ModelDownloadError(std::string(test::engineTextMarker) + " https://models.example/" + fileName, kind);
        }
    };
    // Gives the engine a clock that reads the same instant on every run.
    struct FixedClock final : Clock {
        SystemTime now() const override { return SystemTime(std::chrono::seconds(1772357400)); }
    };
    // An empty models folder: the engine finds no model and must download one, which always fails.
    const QTemporaryDir models;
    auto downloader = std::make_shared<FailingDownloader>();
    auto live = std::make_shared<SpeechEngineLive>("base", fs::path(models.path().toStdString()), std::nullopt,
                                                   SpeechEngineLive::defaultComputeOptions(),
                                                   std::make_shared<FixedClock>(), downloader);
    // The shared start of each message, English first and Russian second. The case's reason is
    // appended to it.
    const char* lead[] = {"Could not transcribe the speech: Could not load the speech recognition model (check the "
                          "internet connection on first use): ",
                          "Не удалось расшифровать речь: Не удалось загрузить модель распознавания речи (проверьте "
                          "подключение к интернету при первом запуске): "};
    struct Case {
        FailureKind kind;
        const char* english;
        const char* russian;
    };
    const Case cases[] = {
        {FailureKind::networkUnreachable, "the server cannot be reached; check the internet connection",
         "сервер недоступен; проверьте подключение к интернету"},
        {FailureKind::serverRefused, "the server refused the request", "сервер отклонил запрос"},
        {FailureKind::diskFull, "the disk is full", "на диске нет свободного места"},
        {FailureKind::unexpected, "an unexpected error occurred", "произошла непредвиденная ошибка"},
    };
    for (const Case& c : cases) {
        for (const char* language : {"english", "russian"}) {
            const bool english = std::string(language) == "english";
            SCOPED_TRACE(std::string(c.english) + " in " + language);
            test::showInterfaceIn(language);
            downloader->kind = c.kind;
            // A new model for each language and kind, so each run starts from idle. The live
            // engine and the downloader are shared across all of them.
            TranscriptionViewModel m(package.path(), package.manifest, store, live, "auto", package.path() / "mic.m4a");
            m.start();
            ASSERT_TRUE(settled(m));
            ASSERT_EQ(m.phase(), Phase::failed);
            EXPECT_EQ(m.failureMessage(), QString::fromUtf8(english ? lead[0] : lead[1]) +
                                              QString::fromUtf8(english ? c.english : c.russian));
            // Neither the marker nor the address reaches any property the panel reads.
            EXPECT_EQ(test::propertiesShowingEngineText(m), QStringList());
        }
    }
    test::showInterfaceIn();
    // None of the failed downloads left a transcript file behind.
    EXPECT_FALSE(fs::exists(transcriptFile()));
}

}  // namespace
}  // namespace brivel
