// Opening a project page, its failure page, and leaving it (also when the last save fails);
// the microphone file made again when the microphone's edits change, and the page's
// background work when the page goes first.
#include "Playback/PlaybackLive.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/Editor/AudioOutputNull.h"
#include "BrivelApp/Editor/EditorPageHost.h"
#include "BrivelApp/Editor/EditorScreenModel.h"
#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/Inspectors/CutSectionModel.h"
#include "BrivelApp/Inspectors/ScriptPanelModel.h"
#include "Playback/MicrophoneTimelineMaterializer.h"
#include "BrivelApp/Timeline/TimelineDock.h"
#include "BrivelApp/Timeline/VoiceoverFileWriter.h"
#include "EditorServicesFakes.h"
#include "EditorTestPackage.h"
#include "EventLoopWait.h"

#include "Foundation/FileLog.h"
#include "Foundation/IdGenerator.h"
#include "RenderEngine/tests/ExportTestMedia.h"
#include "Transcription/AudioFileDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>

namespace brivel {
namespace {

AudioOutputFactory nullOutputs() {
    return [] { return std::make_unique<AudioOutputNull>(); };
}

bool settle(EditorScreenModel& page) {
    QElapsedTimer timer;
    timer.start();
    while (page.phase() == EditorScreenModel::Phase::loading && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return page.phase() != EditorScreenModel::Phase::loading;
}

// Microphone derivations that each wait until the test lets them end; each answers the file
// named after its microphone edits.
class HeldMicrophone {
public:
    EditorScreenModel::MicrophoneDeriving deriving() const {
        return [state = state](const std::filesystem::path& project, const ProjectManifest&,
                               const std::vector<TrackMediaEdit>& edits, const std::vector<EditSegment>& segments,
                               const std::function<bool()>& isCancelled) -> std::optional<std::filesystem::path> {
            std::unique_lock lock(state->mutex);
            const int call = state->calls++;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released.count(call) > 0; });
            state->cancelled[call] = isCancelled();
            return project / "derived" / MicrophoneTimelineMaterializer::fileName(edits, segments);
        };
    }
    void release(int call) {
        std::lock_guard lock(state->mutex);
        state->released[call] = true;
        state->changed.notify_all();
    }
    int calls() const {
        std::lock_guard lock(state->mutex);
        return state->calls;
    }
    bool startedCall(int count, int milliseconds = 5000) {
        return waitFor([&] { return calls() >= count; }, milliseconds);
    }
    std::optional<bool> wasCancelled(int call) const {
        std::lock_guard lock(state->mutex);
        const auto it = state->cancelled.find(call);
        return it == state->cancelled.end() ? std::nullopt : std::optional<bool>(it->second);
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
        std::map<int, bool> released;
        std::map<int, bool> cancelled;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

// The editor page of `package` opened in `window` with `services` as the main window opens it;
// the editor window is made once the page has loaded.
std::unique_ptr<EditorPageHost> openPage(MainWindowModel& window, EditorPageServices& services,
                                         const std::filesystem::path& package) {
    const QUrl project = QUrl::fromLocalFile(QString::fromStdString(package.string()));
    window.go(MainScreen::editor(project));
    auto host = std::make_unique<EditorPageHost>();
    host->setWindowModel(&window);
    host->setServices(&services);
    host->setProject(project);
    host->componentComplete();
    return host;
}

// Keeps what it was asked to transcribe, as 16 kHz mono, and hears no words.
class ListeningEngine final : public TranscriptionEngine {
public:
    Transcript transcribe(const std::filesystem::path& audio, const std::string&, const Progress&,
                          std::stop_token) override {
        std::vector<float> samples = AudioFileDecoder::decodeMono16k(audio);
        std::lock_guard lock(mutex);
        heard.emplace_back(audio, std::move(samples));
        return Transcript{"en", {}, "2026-12-14T03:00:00Z", std::nullopt};
    }
    std::vector<std::pair<std::filesystem::path, std::vector<float>>> files() {
        std::lock_guard lock(mutex);
        return heard;
    }

private:
    std::mutex mutex;
    std::vector<std::pair<std::filesystem::path, std::vector<float>>> heard;
};

// Hears the word "voice" in each half second of the file where a 1 kHz voice speaks, timed there.
class VoiceHearingEngine final : public TranscriptionEngine {
public:
    Transcript transcribe(const std::filesystem::path& audio, const std::string&, const Progress&,
                          std::stop_token) override {
        const std::vector<float> samples = AudioFileDecoder::decodeMono16k(audio);
        constexpr std::size_t window = 8000;
        std::vector<TranscriptSegment> heard;
        for (std::size_t first = 0; first + window <= samples.size(); first += window) {
            double re = 0, im = 0;
            for (std::size_t i = first; i < first + window; ++i) {
                re += samples[i] * std::cos(2 * M_PI * 1000 * double(i) / 16000);
                im += samples[i] * std::sin(2 * M_PI * 1000 * double(i) / 16000);
            }
            if (2 * std::hypot(re, im) / window > 0.2)
                heard.push_back({double(first) / 16000, double(first + window) / 16000, "voice", std::nullopt});
        }
        return Transcript{"en", heard, "2026-12-14T03:00:00Z", std::nullopt};
    }
};

// The loudest sample between two file times of 16 kHz sound.
float peak(const std::vector<float>& samples, double from, double to) {
    float loudest = 0;
    for (auto i = static_cast<std::size_t>(from * 16000); i < std::min(samples.size(), std::size_t(to * 16000)); ++i)
        loudest = std::max(loudest, std::abs(samples[i]));
    return loudest;
}

class EditorScreen : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        QSettings().setValue("settings.appLanguage.v1", "english");
        BrivelL10n::languageSettingChanged();
    }
    void TearDown() override {
        QSettings().remove("settings.appLanguage.v1");
        BrivelL10n::languageSettingChanged();
    }
    // The editor page of `package` in `window`, once its editor window is made (no sound, no
    // live services).
    std::unique_ptr<EditorPageHost> readyPage(MainWindowModel& window, const std::filesystem::path& package) {
        auto host = openPage(window, *pages, package);
        EXPECT_TRUE(waitFor([&] { return host->editorWindow() != nullptr; }, 10000));
        return host;
    }

    std::unique_ptr<EditorPageServices> pages = test::silentEditorPages();
};

TEST_F(EditorScreen, LoadsOnceOrShowsWhyItCannot) {
    test::EditorTestPackage package;
    EditorScreenModel page(package.path(), std::make_shared<PlaybackLive>(), nullOutputs());
    page.load();
    page.load();
    ASSERT_TRUE(settle(page));
    ASSERT_EQ(page.phase(), EditorScreenModel::Phase::ready);
    ASSERT_TRUE(page.viewModel());
    ASSERT_TRUE(page.player());
    EXPECT_FALSE(page.player()->isPlaying());
    EXPECT_EQ(page.viewModel()->playheadEdited(), 0);

    // A package the library shows as damaged is refused with the library's own sentence; any
    // other failure says the recording could not be opened, and why.
    const std::filesystem::path manifest = package.path() / "project.json";
    const std::string whole = [&] {
        std::ifstream in(manifest);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    struct Case {
        const char* what;
        std::optional<std::string> manifestText;
        bool journal;
        QString starts;
    };
    const Case cases[] = {
        {"project.json cut short", whole.substr(0, whole.size() / 2), false, "The project file of this recording is damaged"},
        {"a folder named like a package", std::nullopt, false, "This item is not a Brivel recording."},
        {"a take without its manifest yet", std::nullopt, true, "This recording couldn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(manifest);
        if (c.manifestText) std::ofstream(manifest) << *c.manifestText;
        if (c.journal) std::ofstream(package.path() / "recording.json") << "{}";
        EditorScreenModel broken(package.path(), std::make_shared<PlaybackLive>(), nullOutputs());
        broken.load();
        ASSERT_TRUE(settle(broken));
        EXPECT_EQ(broken.phase(), EditorScreenModel::Phase::failed);
        EXPECT_TRUE(broken.message().startsWith(c.starts)) << broken.message().toStdString();
        // Why, in a sentence: never the error's own token and path.
        for (const char* token : {"corruptManifest", "notAProject", "("})
            EXPECT_FALSE(broken.message().contains(QLatin1String(token))) << broken.message().toStdString();
        EXPECT_FALSE(broken.viewModel());
    }
    EXPECT_TRUE(std::filesystem::exists(package.path() / "recording.json")) << "nothing of a refused package is removed";
}

TEST_F(EditorScreen, LeavingSavesAndAFailedSaveOffersRetryOrLeave) {
    test::EditorTestPackage package;
    EditorScreenModel page(package.path(), std::make_shared<PlaybackLive>(), nullOutputs());
    QSignalSpy left(&page, &EditorScreenModel::left);
    page.load();
    ASSERT_TRUE(settle(page));
    page.viewModel()->setPadding(12);

    // edit.json cannot be replaced: the page stays, with the edit, and says why in the
    // interface language, whatever language the desktop's C library speaks.
    std::filesystem::remove(package.path() / "edit.json");
    std::filesystem::create_directories(package.path() / "edit.json" / "blocker");
    const std::pair<const char*, const char*> languages[] = {
        {"english", "Your latest changes couldn’t be saved: a folder stands where the file should be"},
        {"russian", "Не удалось сохранить последние изменения: на месте файла находится папка"},
    };
    for (const auto& [language, expected] : languages) {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
        BrivelL10n::languageSettingChanged();
        EXPECT_FALSE(page.leave());
        EXPECT_EQ(page.phase(), EditorScreenModel::Phase::leaveSaveFailed);
        EXPECT_EQ(page.message(), QString::fromUtf8(expected));
    }
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();
    EXPECT_TRUE(page.viewModel()->isDirty());
    EXPECT_EQ(left.count(), 0);

    // Once the file can be written again, trying again saves and leaves.
    std::filesystem::remove_all(package.path() / "edit.json");
    EXPECT_TRUE(page.retryLeave());
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(ProjectStore().loadEditState(package.path()).videoPadding, 12);
}

// The editor page in the main window: leaving with an edit that cannot be saved keeps the window
// on the editor, which shows why; the user stays, saves after all, or leaves without saving.
TEST_F(EditorScreen, TheWindowWaitsOnAnEditorThatCouldNotSave) {
    test::EditorTestPackage package;
    MainWindowModel window;
    auto host = readyPage(window, package.path());
    ASSERT_TRUE(host->editorWindow());
    host->screen()->viewModel()->setPadding(12);
    const std::filesystem::path edit = package.path() / "edit.json";
    std::filesystem::remove(edit);
    std::filesystem::create_directories(edit / "blocker");

    window.go(MainScreen::library());
    EXPECT_TRUE(window.isEditorScreen());
    EXPECT_EQ(host->phaseName(), QStringLiteral("leaveSaveFailed"));
    EXPECT_TRUE(host->message().contains(QStringLiteral("couldn"))) << host->message().toStdString();
    host->keepEditing();
    EXPECT_EQ(host->phaseName(), QStringLiteral("ready"));
    EXPECT_TRUE(window.isEditorScreen());
    EXPECT_EQ(window.heldScreen(), std::nullopt);

    window.go(MainScreen::settings());
    host->retryLeaving();  // still blocked
    EXPECT_EQ(host->phaseName(), QStringLiteral("leaveSaveFailed"));
    std::filesystem::remove_all(edit);
    host->retryLeaving();
    EXPECT_EQ(window.screenIdentity(), QStringLiteral("settings"));
    EXPECT_EQ(ProjectStore().loadEditState(package.path()).videoPadding, 12);

    // Left without saving: the window goes where it was asked to, the file keeps the saved edit.
    host = openPage(window, *pages, package.path());
    ASSERT_TRUE(waitFor([&] { return host->editorWindow() != nullptr; }, 10000));
    host->screen()->viewModel()->setPadding(30);
    std::filesystem::remove(edit);
    std::filesystem::create_directories(edit / "blocker");
    window.go(MainScreen::about());
    EXPECT_TRUE(window.isEditorScreen());
    host->leaveWithoutSaving();
    EXPECT_EQ(window.screenIdentity(), QStringLiteral("about"));
    host.reset();
}

// The page's items go in no fixed order: a timeline outliving the page that made the editor
// drops its models with the editor window (a drag under way finished on the editor while it is
// still there), and never reaches the editor after it is gone.
TEST_F(EditorScreen, ATimelineOutlivingItsPageLetsGoOfTheEditorWithTheWindow) {
    test::EditorTestPackage package;
    MainWindowModel window;
    auto host = readyPage(window, package.path());
    ASSERT_TRUE(host->editorWindow());
    TimelineDock dock;
    dock.setEditorWindow(host->editorWindow());
    ASSERT_NE(dock.timeline(), nullptr);
    EditorViewModel& editor = *host->editorWindow()->editor();
    editor.addPrivacyRegion(0.1, 0.1, 0.2, 0.2);
    ASSERT_TRUE(editor.state().privacyRegions && !editor.state().privacyRegions->empty());
    PrivacyRegion dragged = editor.state().privacyRegions->front();
    dragged.x = 0.5;
    editor.setPrivacyDraft(dragged);  // the lane's drag under way
    QSignalSpy models(&dock, &TimelineDock::modelsChanged);

    host.reset();
    EXPECT_EQ(dock.timeline(), nullptr);
    EXPECT_EQ(dock.transportBar(), nullptr);
    EXPECT_EQ(dock.editorWindow(), nullptr);
    EXPECT_EQ(models.count(), 1);
}

// The cut section and the script panel outlive their page as the timeline may: they let go of
// the editor with its window, and what comes late (the microphone's envelope read by a worker, a
// worker's notice that the project's transcript was saved) finds no freed editor to reach.
TEST_F(EditorScreen, InspectorsOutlivingTheirPageLetGoOfTheEditorWithTheWindow) {
    test::EditorTestPackage package(3);
    test::writeTone(package.path() / "mic.m4a", 440, 3);
    MainWindowModel window;
    auto host = readyPage(window, package.path());
    ASSERT_TRUE(host->editorWindow());
    CutSectionModel cut;
    cut.setEditorWindow(host->editorWindow());
    ScriptPanelModel script;
    script.setEditorWindow(host->editorWindow());
    ASSERT_NE(cut.card(), QStringLiteral("noMicrophone"));
    ASSERT_NE(script.transcriptionModel(), nullptr);
    QSignalSpy cutChanged(&cut, &CutSectionModel::changed);
    QSignalSpy scriptAttached(&script, &ScriptPanelModel::attached);

    host.reset();
    EXPECT_EQ(cut.card(), QStringLiteral("noMicrophone"));
    EXPECT_EQ(script.transcriptionModel(), nullptr);
    EXPECT_FALSE(script.hasMicTrack());
    EXPECT_GE(cutChanged.count(), 1);
    EXPECT_EQ(scriptAttached.count(), 1);
    // What was under way when the window went arrives now, and the actions find nothing to act on.
    AppNotifications::postTranscriptDidChange(QString::fromStdString(package.path().string()));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    cut.removeSilences();
    cut.removeFillers();
    script.refreshTranscript();
    script.startTranscription();
    EXPECT_EQ(cut.card(), QStringLiteral("noMicrophone"));
    EXPECT_EQ(cut.fillerSummary(), QString());
}

TEST_F(EditorScreen, TheFirstTranscriptionHearsTheMicrophoneAsTheEditPlaysIt) {
    // A spoken take whose microphone is silenced from 1 s to 2 s: the page shown for the first
    // time transcribes the microphone file made with that silence, not the recording as it was.
    test::EditorTestPackage package(3);
    test::writeTone(package.path() / "mic.m4a", 440, 3);
    IdGeneratorLive ids;
    const TrackMediaEdit silence = TrackMediaEdit::silencedMicrophone({1, 2}, ids);
    EditState state = ProjectStore().loadEditState(package.path());
    state.trackMediaEdits = std::vector<TrackMediaEdit>{silence};
    ProjectStore().saveEditState(state, package.path());

    const auto engine = std::make_shared<ListeningEngine>();
    const auto listening = test::silentEditorPages([engine] {
        EditorWindowModel::Services services = test::quietWindowServices();
        services.speechEngine = engine;
        return services;
    });
    MainWindowModel window;
    auto host = openPage(window, *listening, package.path());
    ASSERT_TRUE(waitFor([&] { return host->editorWindow() != nullptr; }, 10000));
    host->editorWindow()->appear();  // the page on screen, with its first picture
    host->editorWindow()->player()->markFirstPictureShown();
    TranscriptionViewModel& transcription = *host->editorWindow()->transcription();
    ASSERT_TRUE(waitFor([&] { return transcription.phase() == TranscriptionViewModel::Phase::done; }, 20000))
        << transcription.failureMessage().toStdString();

    const auto heard = engine->files();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, package.path() / "derived" / MicrophoneTimelineMaterializer::fileName({silence}, {}));
    EXPECT_GT(peak(heard[0].second, 0.2, 0.8), 0.3f);
    EXPECT_LT(peak(heard[0].second, 1.1, 1.9), 0.01f);
    EXPECT_GT(peak(heard[0].second, 2.2, 2.8), 0.3f);
    host.reset();
}

TEST_F(EditorScreen, AVoiceOverOverASpedUpSegmentShowsAndIsHeardOverItsWholeSpan) {
    // A 6 s take played 0 ... 1, 1 ... 5 at 2x, 5 ... 6 (4 s in the edit), its microphone a
    // quiet 440 Hz, and a 2 s voice-over (1 kHz) recorded at edited speed over source 1 ... 5:
    // the edit plays it over edited 1 ... 3, so there its waveform and its words must lie.
    test::EditorTestPackage package(6);
    test::writeTone(package.path() / "mic.m4a", 440, 6, 0, 0.1);
    std::filesystem::create_directories(package.path() / "voiceovers");
    {
        VoiceoverFileWriter writer(package.path() / "voiceovers/TAKE.m4a");
        std::vector<float> voice(VoiceoverFileWriter::sampleRate);
        for (std::size_t i = 0; i < voice.size(); ++i)
            voice[i] = 0.5f * float(std::sin(2 * M_PI * 1000 * double(i) / VoiceoverFileWriter::sampleRate));
        for (int second = 0; second < 2; ++second) writer.append(voice);
        writer.finish();
    }
    EditState state = ProjectStore().loadEditState(package.path());
    state.segments = {EditSegment("A", 0, 1, 1, false), EditSegment("B", 1, 5, 2, false),
                      EditSegment("C", 5, 6, 1, false)};
    state.trackMediaEdits = std::vector<TrackMediaEdit>{
        {"TAKE", MediaTrackRole::microphone, {1, 5}, 0.0, std::string("voiceovers/TAKE.m4a"), true}};
    ProjectStore().saveEditState(state, package.path());

    const auto hearing = test::silentEditorPages([] {
        EditorWindowModel::Services services = test::quietWindowServices();
        services.speechEngine = std::make_shared<VoiceHearingEngine>();
        return services;
    });
    MainWindowModel window;
    auto host = openPage(window, *hearing, package.path());
    ASSERT_TRUE(waitFor([&] { return host->editorWindow() != nullptr; }, 10000));
    host->editorWindow()->appear();
    host->editorWindow()->player()->markFirstPictureShown();
    TimelineDock dock;
    dock.setEditorWindow(host->editorWindow());
    TimelineViewModel& timeline = *dock.timeline();
    timeline.setContentWidth(400);  // 100 points a second of the edit
    // The microphone file is made at low priority: on a busy machine it may take a while.
    TranscriptionViewModel& transcription = *host->editorWindow()->transcription();
    ASSERT_TRUE(waitFor([&] { return transcription.phase() == TranscriptionViewModel::Phase::done; }, 60000))
        << transcription.failureMessage().toStdString();
    ASSERT_TRUE(waitFor([&] { return !timeline.waveformSamples().empty(); }, 20000));

    // Under the sped-up segment (x 100 ... 300) every bar stands at the voice's full height.
    int bars = 0;
    std::vector<double> low;
    for (const WaveformLanePlan::Bar& bar : timeline.waveformBars(0, 400)) {
        if (bar.centerX < 100 || bar.centerX > 300) continue;
        ++bars;
        if (bar.height < 0.6 * WaveformLanePlan::height) low.push_back(bar.centerX);
    }
    EXPECT_GT(bars, 60);
    EXPECT_TRUE(low.empty()) << low.size() << " low bars from x " << low.front() << " to " << low.back();

    // Its words are heard from the span's start to its end in the edit, and nowhere else.
    const std::vector<WordTokenPlan::Chip>& chips = timeline.wordChips();
    ASSERT_FALSE(chips.empty());
    double first = 1e9, last = -1;
    for (const WordTokenPlan::Chip& chip : chips) {
        first = std::min(first, chip.seekEditedTime);
        last = std::max(last, chip.seekEditedTime);
    }
    // Half a second of source is a quarter of a second here: the first word's middle is at 1.125.
    EXPECT_NEAR(first, 1.125, 0.13);
    EXPECT_NEAR(last, 2.875, 0.13);
    EXPECT_GE(chips.size(), 7u);
    host.reset();
}

TEST_F(EditorScreen, LeavingWithoutSavingDropsOnlyWhatTheUserChoseToDrop) {
    test::EditorTestPackage package;
    EditorScreenModel page(package.path(), std::make_shared<PlaybackLive>(), nullOutputs());
    page.load();
    ASSERT_TRUE(settle(page));
    page.viewModel()->setPadding(12);
    page.leaveWithoutSaving();
    EXPECT_EQ(page.phase(), EditorScreenModel::Phase::left);
    EXPECT_EQ(ProjectStore().loadEditState(package.path()).videoPadding, 0);
}

TEST_F(EditorScreen, MicrophoneFileFollowsTheMicrophoneEditsAndOnlyTheLatestLands) {
    test::EditorTestPackage package;
    HeldMicrophone microphone;
    EditorScreenModel page(package.path(), std::make_shared<PlaybackLive>(), nullOutputs(), microphone.deriving());
    page.load();
    ASSERT_TRUE(settle(page));
    // Its encode waits for the first picture to be on screen, and is shown as being made meanwhile.
    EXPECT_EQ(page.viewModel()->microphonePlaybackState(), MicrophoneFileState::making);
    EXPECT_FALSE(microphone.startedCall(1, 300));
    page.player()->markFirstPictureShown();
    ASSERT_TRUE(microphone.startedCall(1));
    microphone.release(0);
    const std::filesystem::path derived = package.path() / "derived";
    const auto named = [&](const std::vector<TrackMediaEdit>& edits) {
        return derived / MicrophoneTimelineMaterializer::fileName(edits, page.viewModel()->state().segments);
    };
    ASSERT_TRUE(waitFor([&] { return page.viewModel()->microphonePlaybackURL() == named({}); }));

    // Edits that leave the microphone alone do not make it again.
    IdGeneratorLive ids;
    page.viewModel()->setPadding(12);
    page.viewModel()->addTrackMediaEdit(TrackMediaEdit::replacedScreen({1, 2}, 5, ids));
    QCoreApplication::processEvents();
    EXPECT_EQ(microphone.calls(), 1);

    // A voice-over: its file replaces the previous one, which stays shown until then.
    const TrackMediaEdit first = TrackMediaEdit::voiceOver({2, 4}, ids);
    page.viewModel()->addTrackMediaEdit(first);
    ASSERT_TRUE(microphone.startedCall(2));
    EXPECT_EQ(page.viewModel()->microphonePlaybackURL(), named({}));
    microphone.release(1);
    const std::filesystem::path withFirst = named({first});
    ASSERT_TRUE(waitFor([&] { return page.viewModel()->microphonePlaybackURL() == withFirst; }));

    // Two quick changes: the later one ends first, the earlier one after it; the later one stays.
    const TrackMediaEdit second = TrackMediaEdit::voiceOver({6, 8}, ids);
    const TrackMediaEdit third = TrackMediaEdit::voiceOver({9, 10}, ids);
    page.viewModel()->addTrackMediaEdit(second);
    ASSERT_TRUE(microphone.startedCall(3));
    page.viewModel()->addTrackMediaEdit(third);
    ASSERT_TRUE(microphone.startedCall(4));
    microphone.release(3);
    const std::filesystem::path latest = named({first, second, third});
    ASSERT_TRUE(waitFor([&] { return page.viewModel()->microphonePlaybackURL() == latest; }));
    microphone.release(2);
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    EXPECT_EQ(microphone.wasCancelled(2), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.viewModel()->microphonePlaybackURL(), latest);

    // The voice-overs sound where the edit plays them: a new speed under them makes the file anew.
    const std::string segment = page.viewModel()->state().segments.front().id;
    page.viewModel()->setSegmentSpeed(segment, 2);
    ASSERT_TRUE(microphone.startedCall(5));
    microphone.release(4);
    const std::filesystem::path faster = named({first, second, third});
    EXPECT_NE(faster, latest);
    ASSERT_TRUE(waitFor([&] { return page.viewModel()->microphonePlaybackURL() == faster; }));
}

TEST_F(EditorScreen, APageThatGoesWhileItLoadsOrMakesItsMicrophoneHearsNothingMore) {
    test::EditorTestPackage package;
    {
        EditorScreenModel loading(package.path(), std::make_shared<PlaybackLive>(), nullOutputs());
        loading.load();
    }  // gone before its load ends
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    QCoreApplication::processEvents();

    HeldMicrophone microphone;
    auto page = std::make_unique<EditorScreenModel>(package.path(), std::make_shared<PlaybackLive>(), nullOutputs(), microphone.deriving());
    page->load();
    ASSERT_TRUE(settle(*page));
    page->player()->markFirstPictureShown();
    ASSERT_TRUE(microphone.startedCall(1));
    QPointer<EditorViewModel> model(page->viewModel());
    page.reset();  // returns at once although the derivation still runs
    EXPECT_FALSE(model);
    microphone.release(0);
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    EXPECT_EQ(microphone.wasCancelled(0), true);
    QCoreApplication::processEvents();  // the result, had it been posted, would land here
}

}  // namespace
}  // namespace brivel
