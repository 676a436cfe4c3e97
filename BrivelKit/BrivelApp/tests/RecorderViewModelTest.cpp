// The recorder's state, choices and take lifecycle over a fake session handle,
// a manual clock, a fake sleep and fake merges.

#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Shell/SettingsScreenModel.h"
#include "EngineTextLeak.h"
#include "RecordingControlFakes.h"

#include "Foundation/FileLog.h"

#include "Recorder/CaptureTargetResolver.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace brivel {
namespace {

using testing::FakeKeyGrabber;
using testing::FakeSessionHandle;
using Path = std::filesystem::path;

// Looks up localized text by key in the current interface language, so an expectation follows the
// same tables the model reads instead of copying sentences.
QString tr(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }
// Pins the locale, so one case can hold both the English and the Russian sentence and compare
// whichever language the loop has set.
QString tr(const char* key, const char* locale) { return BrivelL10n::tr(QString::fromLatin1(key), QString::fromLatin1(locale)); }
// Fills the single placeholder of a keyed message, as the model does for its failure and health
// texts.
QString format(const char* key, const QString& argument) { return BrivelL10n::format(QString::fromLatin1(key), {argument}); }

// A merge the model asked for, held here rather than run, so the test decides when it ends and
// whether it succeeds by calling done with a project or an exception.
struct PendingMerge {
    std::string kind;  // "append", "replace", "videoOnly"
    Path take, target;
    RecorderViewModel::MergeDone done;
};

// Builds a RecorderViewModel whose every collaborator is a fake that records what it was asked, so
// each test can drive time, sleeps, merges and the session handle's answers by hand.
class RecorderViewModelTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    // Rebuilds the model from the current fixture state; tests call it again after writing
    // settings to see what a freshly made model reads from the store.
    void make() {
        // The previous model is destroyed before the new one is built, so only one model is alive
        // over the shared settings and fake key state.
        model.reset();
        RecorderViewModel::Collaborators c =
            testing::recorderCollaborators(std::make_unique<RecordingToolsHotKey>(std::make_unique<FakeKeyGrabber>(keys)));
        // The model's idea of now is the manual clock, so start times and package names are fixed:
        // 2026-12-12 10:15:07 gives the prefix "20261212-101507".
        c.now = [this] { return clock; };
        // Queued identifiers are handed out first in, first out; once the queue is empty a fixed
        // identifier is returned, so a name can always be made.
        c.newUuid = [this] { return uuids.empty() ? QStringLiteral("ABCDEF12-0000-0000-0000-000000000000") : uuids.takeFirst(); };
        // A requested wait is only recorded with its length in nanoseconds; nothing sleeps, and
        // the test calls the wake callback itself when it wants the time to have passed.
        c.replacementSleep = [this](std::uint64_t ns, RecorderViewModel::Done wake) { sleeps.push_back({ns, wake}); };
        c.preRecordingHandoff = [this](RecorderViewModel::Done done) {
            // Records how many handles existed at the hand-over, so a 0 proves the self preview
            // gave up the camera before the factory made the take's handle.
            handoffs.push_back(handles.size());
            done();
        };
        c.preRecordingRollback = [this](RecorderViewModel::Done done) {
            // A test can hold or inspect the rollback by setting this hook; with no hook the
            // rollback finishes at once.
            if (rollback)
                rollback(std::move(done));
            else
                done();
        };
        // Append, replace and picture-only replace are queued with their kind, take and target so
        // a test can check which merge a prepared take asked for.
        c.appendProject = [this](const Path& take, const Path& target, RecorderViewModel::MergeDone done) {
            merges.push_back({"append", take, target, done});
        };
        c.replaceProject = [this](const Path& take, const Path& target, const TimeRange&, RecorderViewModel::MergeDone done) {
            merges.push_back({"replace", take, target, done});
        };
        c.replaceVideoOnly = [this](const Path& take, const Path& target, const TimeRange&, RecorderViewModel::MergeDone done) {
            merges.push_back({"videoOnly", take, target, done});
        };
        // The session factory first records the configuration, so a failing factory still leaves
        // it visible; then it throws the stored failure, or makes a fake handle that carries the
        // take's camera.
        const auto factory = [this](const RecordingConfiguration& configuration,
                                    RecorderViewModel::TakeCamera camera) -> std::shared_ptr<SessionHandle> {
            configurations.push_back(configuration);
            if (factoryFailure) std::rethrow_exception(factoryFailure);
            auto handle = std::make_shared<FakeSessionHandle>();
            handle->camera = std::move(camera);
            // The hook runs before the handle is returned, so hold flags and start or stop
            // failures are in place when the model first uses the handle.
            if (prepareHandle) prepareHandle(*handle);
            handles.push_back(handle);
            return handle;
        };
        // Takes go under the temporary folder's "Brivel" directory unless the settings name
        // another one.
        model = std::make_unique<RecorderViewModel>(factory, Path(folder.path().toStdString()) / "Brivel", settings, std::move(c));
        // Each editor the model asks to open is recorded, so a test can tell which project a take
        // ended in.
        QObject::connect(model.get(), &RecorderViewModel::editorRequested,
                         [this](const QString& project) { openedEditors.push_back(Path(project.toStdString())); });
        // The phase is read at the moment of completion, which shows whether the signal came
        // before the model left recording.
        QObject::connect(model.get(), &RecorderViewModel::recordingCompleted,
                         [this] { completions.push_back(model->phase().kind); });
    }

    FakeSessionHandle& handle() { return *handles.back(); }
    // The result is seen only if the callback runs before stopRecording returns; a held stop or a
    // pending merge leaves nullopt here.
    std::optional<Path> stop() {
        std::optional<Path> result;
        model->stopRecording([&](std::optional<Path> project) { result = project; });
        return result;
    }
    // The fake grabber's list of chords is empty exactly when nothing is grabbed.
    bool hotKeysGrabbed() const { return !keys->grabbed.empty(); }

    QTemporaryDir folder;
    // Settings live in an INI file inside the temporary folder, so nothing from the machine's own
    // settings leaks in and a second AppSettings can open the same file.
    std::shared_ptr<QSettings> stored = std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat);
    AppSettings settings{stored};
    std::shared_ptr<FakeKeyGrabber::State> keys = std::make_shared<FakeKeyGrabber::State>();
    // Fixed start of the manual clock; tests that need another time compute it from this value.
    QDateTime clock{QDate(2026, 12, 12), QTime(10, 15, 7)};
    QStringList uuids;
    std::vector<std::pair<std::uint64_t, RecorderViewModel::Done>> sleeps;
    std::vector<PendingMerge> merges;
    std::vector<std::shared_ptr<FakeSessionHandle>> handles;
    std::function<void(FakeSessionHandle&)> prepareHandle;
    std::vector<std::size_t> handoffs;  // the number of handles made before each hand-over
    std::function<void(RecorderViewModel::Done)> rollback;  // none: done at once
    // When set, the factory rethrows it instead of making a handle.
    std::exception_ptr factoryFailure;
    std::vector<RecordingConfiguration> configurations;
    std::vector<Path> openedEditors;
    // One entry per recordingCompleted signal, holding the phase kind at that moment.
    std::vector<RecorderPhase::Kind> completions;
    std::unique_ptr<RecorderViewModel> model;
};

// Made with empty collaborators, the model must refuse to exist and name every missing one in a
// single message, in a fixed order.
TEST_F(RecorderViewModelTest, IsNotMadeWithoutEachOfItsCollaborators) {
    const auto factory = [](const RecordingConfiguration&, RecorderViewModel::TakeCamera) {
        return std::shared_ptr<SessionHandle>();
    };
    try {
        RecorderViewModel unwired(factory, Path(folder.path().toStdString()), settings, RecorderViewModel::Collaborators{});
        // Reached only if the constructor returned, which means the missing collaborators went
        // unnoticed.
        ADD_FAILURE() << "made without its collaborators";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "RecorderViewModel is made without appendProject replaceProject replaceVideoOnly "
                                   "replacementSleep now newUuid elementPrivacy hotKeys preRecordingHandoff "
                                   "preRecordingRollback");
    }
}

// MARK: state and choices

TEST_F(RecorderViewModelTest, StartsFromItsDefaultsAndTheStoredChoices) {
    EXPECT_TRUE(model->isIdle());
    EXPECT_EQ(model->preset(), QualityPreset::p1080);
    EXPECT_EQ(model->recordingMode(), RecordingMode::screen);
    EXPECT_EQ(model->cameraCanvasFormat(), CameraCanvasFormat::portrait);
    EXPECT_TRUE(model->cameraEnabled() && model->micEnabled() && model->cursorEnabled());
    EXPECT_FALSE(model->cameraPreviewEnabled());
    EXPECT_EQ(model->launcherShape(), LauncherSelfViewShape::rectangle);
    EXPECT_EQ(model->launcherSize(), LauncherSelfViewSize::medium);
    EXPECT_EQ(model->captureTarget(), std::nullopt);
    EXPECT_EQ(model->selectedDisplayID(), std::nullopt);
    // No approval has been remembered yet, so none can be fresh.
    EXPECT_FALSE(model->hasFreshActivePreflightApproval(clock));

    struct Case {
        const char* shape;
        const char* size;
        std::optional<CaptureTarget> target;
        LauncherSelfViewShape expectedShape;
        LauncherSelfViewSize expectedSize;
        std::optional<std::uint32_t> expectedDisplay;
    };
    // The first case is a known shape and size with a display target; the second stores an unknown
    // shape and size, which fall back to rectangle and medium, and an area target, which names
    // display 7 yet yields no selected display.
    const Case cases[] = {
        {"circle", "large", CaptureTarget{CaptureDisplayTarget{7, std::nullopt}}, LauncherSelfViewShape::circle,
         LauncherSelfViewSize::large, 7u},
        {"hexagon", "huge", CaptureTarget{CaptureAreaTarget{7, NormalizedRect::make(0, 0, 0.5, 0.5)}},
         LauncherSelfViewShape::rectangle, LauncherSelfViewSize::medium, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        settings.setLauncherSelfViewShape(c.shape);
        settings.setLauncherSelfViewSize(c.size);
        settings.setCaptureTarget(c.target);
        // Rebuilt so the model reads the values just written to the store.
        make();
        EXPECT_EQ(model->launcherShape(), c.expectedShape);
        EXPECT_EQ(model->launcherSize(), c.expectedSize);
        EXPECT_EQ(model->captureTarget(), c.target);
        EXPECT_EQ(model->selectedDisplayID(), c.expectedDisplay);
        // The fallback stays in memory only; the unknown stored strings are left as they were.
        EXPECT_EQ(stored->value("launcherSelfViewShape").toString(), QString(c.shape)) << "nothing is written back";
    }
}

TEST_F(RecorderViewModelTest, ObserversPersistChoicesAndDropWhatDependsOnThem) {
    // 4K with the camera off, then camera-only: entering that mode sets the preset back to 1080
    // and turns the camera on again.
    model->setPreset(QualityPreset::p4k);
    model->setCameraEnabled(false);
    model->setRecordingMode(RecordingMode::cameraOnly);
    EXPECT_EQ(model->preset(), QualityPreset::p1080);
    EXPECT_TRUE(model->cameraEnabled());
    // Native, unlike 4K, survives the switch into camera-only.
    model->setPreset(QualityPreset::native);
    model->setRecordingMode(RecordingMode::cameraOnly);
    EXPECT_EQ(model->preset(), QualityPreset::native);
    model->setRecordingMode(RecordingMode::screen);

    const CaptureTarget display{CaptureDisplayTarget{1, std::string("Main")}};
    const PrivacyRegion region{"r", 0.1, 0.1, 0.2, 0.2, PrivacyRegion::Mode::blur, 24, 0, std::nullopt};
    model->setCaptureTarget(display);
    // Privacy regions belong to the target, so they are set after it and must be dropped when it
    // changes.
    model->setRecordingPrivacyRegions({region});
    model->setCaptureTarget(display);
    EXPECT_EQ(model->privacyRegions().size(), 1u) << "an equal target keeps the regions";
    // Display 1 named "Main" and display 1 with no name compare unequal, so the regions go and the
    // unnamed target is written to the settings.
    model->setSelectedDisplayID(1u);  // the same display without its name still counts as a change
    EXPECT_TRUE(model->privacyRegions().empty());
    EXPECT_EQ(settings.captureTarget(), (CaptureTarget{CaptureDisplayTarget{1, std::nullopt}}));
    // Clearing only the display choice leaves the stored target in place.
    model->setSelectedDisplayID(std::nullopt);
    EXPECT_TRUE(model->captureTarget().has_value());
    // Clearing the target itself is persisted as no target.
    model->setCaptureTarget(std::nullopt);
    EXPECT_EQ(settings.captureTarget(), std::nullopt);

    model->setLauncherShape(LauncherSelfViewShape::square);
    model->setLauncherSize(LauncherSelfViewSize::small);
    EXPECT_EQ(settings.launcherSelfViewShape(), "square");
    EXPECT_EQ(settings.launcherSelfViewSize(), "small");
}

TEST_F(RecorderViewModelTest, TheConfigurationFollowsTheMode) {
    // With default choices the configuration asks for 30 fps and the camera, the square launcher
    // maps to a rounded camera shape, and no privacy regions are set.
    model->setCameraBackground(CameraBackgroundEffect::blur(0.5));
    model->setLauncherShape(LauncherSelfViewShape::square);
    RecordingConfiguration c = model->currentRecordingConfiguration();
    EXPECT_EQ(c.fps, 30);
    EXPECT_TRUE(c.captureCamera);
    EXPECT_EQ(c.cameraBackground, CameraBackgroundEffect::blur(0.5));
    EXPECT_EQ(c.cameraShape, CameraShape::rounded);
    EXPECT_EQ(c.privacyRegions, std::nullopt);

    // With the camera off there is nothing to put a background behind, so it is left out.
    model->setCameraEnabled(false);
    EXPECT_EQ(model->currentRecordingConfiguration().cameraBackground, std::nullopt);

    // A camera-only take always records the camera, whatever the camera switch says, and never the
    // cursor, whatever the cursor switch says.
    model->setRecordingMode(RecordingMode::cameraOnly);
    model->setCameraEnabled(false);
    model->setCursorEnabled(true);
    c = model->currentRecordingConfiguration();
    EXPECT_TRUE(c.captureCamera);
    EXPECT_EQ(c.cameraBackground, std::nullopt);
    EXPECT_FALSE(c.cursorEnabled);
}

// An approval counts for 0 to 900 seconds after it was given; 901 seconds later, or any time
// before it, it does not.
TEST_F(RecorderViewModelTest, AnApprovalIsFreshForFifteenMinutesOfTheSameSetup) {
    const QDateTime approved = clock;
    model->rememberActivePreflightApproval(approved);
    const struct {
        qint64 seconds;
        bool fresh;
    } ages[] = {{0, true}, {900, true}, {901, false}, {-1, false}};
    for (const auto& age : ages) EXPECT_EQ(model->hasFreshActivePreflightApproval(approved.addSecs(age.seconds)), age.fresh) << age.seconds;

    // Another microphone makes the approval stale, and choosing the approved microphone again
    // makes it fresh, so freshness is judged against the setup that was approved.
    model->setSelectedMicID("other");
    EXPECT_FALSE(model->hasFreshActivePreflightApproval(approved));
    model->setSelectedMicID(std::nullopt);
    EXPECT_TRUE(model->hasFreshActivePreflightApproval(approved));
    model->setCameraCanvasFormat(model->cameraCanvasFormat());  // the same value still clears it
    EXPECT_FALSE(model->hasFreshActivePreflightApproval(approved));
}

// A replace range needs a finite end and at least half a second: {1, 1.49} is refused, {1, 1.5}
// accepted, {1, inf} refused.
TEST_F(RecorderViewModelTest, PreparationsTakeOneTargetAtATime) {
    const Path project = "/p/a.brivelproj";
    struct Case {
        const char* name;
        TimeRange range;
        bool taken;
    };
    const Case cases[] = {
        {"0.49 s", {1, 1.49}, false},
        {"0.5 s", {1, 1.5}, true},
        {"an infinite end", {1, INFINITY}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case prepared, so each case starts from no preparation;
        // this also shows that it clears a replace preparation.
        model->cancelAppendPreparation();
        model->prepareToReplaceTake(project, c.range, false, 0);
        EXPECT_EQ(model->replaceTakePreparation().has_value(), c.taken);
    }
    // Preparing an append drops a prepared replace, and the reverse below drops the append, so at
    // most one target is prepared.
    model->prepareToAppendClip("/p/b.brivelproj");
    EXPECT_EQ(model->replaceTakePreparation(), std::nullopt);
    // The third argument asks for a picture-only replace; the target also becomes the project the
    // editor is prepared for.
    model->prepareToReplaceTake(project, {0, 2}, true, 0);
    EXPECT_EQ(model->appendTargetProjectURL(), std::nullopt);
    EXPECT_EQ(model->preparedEditorProjectURL(), project);

    model->startRecording();
    // Once a take runs, new preparations are ignored and a cancel leaves the running take's target
    // in place.
    model->prepareToAppendClip("/p/c.brivelproj");
    EXPECT_EQ(model->appendTargetProjectURL(), std::nullopt) << "ignored while recording";
    model->cancelAppendPreparation();
    EXPECT_TRUE(model->replaceTakePreparation().has_value()) << "a running take keeps its target";
}

// MARK: the take

TEST_F(RecorderViewModelTest, AStartGoesThroughPreparingIntoRecordingInANewlyNamedPackage) {
    std::vector<RecorderPhase::Kind> phases;
    QObject::connect(model.get(), &RecorderViewModel::phaseChanged, [&] { phases.push_back(model->phase().kind); });
    std::vector<bool> hud;
    QObject::connect(model.get(), &RecorderViewModel::recordingHUDRequested, [&](bool shown) { hud.push_back(shown); });
    // The first identifier names the package; the second is left in the queue.
    uuids = {"0A1B2C3D-FFFF-4000-8000-000000000000", "DEADBEEF-0000-4000-8000-000000000000"};
    // The handle's start stays pending, so the preparing phase can be seen.
    prepareHandle = [](FakeSessionHandle& h) { h.holdStart = true; };

    model->startRecording();
    EXPECT_TRUE(model->isPreparing());
    model->startRecording();  // refused while preparing
    EXPECT_EQ(handles.size(), 1u);
    // The count of handles at the hand-over is 0, so the hand-over came first.
    EXPECT_EQ(handoffs, std::vector<std::size_t>{0}) << "the self preview hands its camera over before the handle is made";
    EXPECT_FALSE(model->hasSession()) << "the handle joins only after its start";
    // The start now settles, which moves the model into recording and stamps the start with the
    // clock.
    handle().releaseStart();
    EXPECT_TRUE(model->isRecording());
    EXPECT_EQ(model->phase().startedAt, clock);
    EXPECT_EQ(phases, (std::vector<RecorderPhase::Kind>{RecorderPhase::Kind::preparing, RecorderPhase::Kind::recording}));
    // The HUD is asked for once, when recording begins, not while preparing.
    EXPECT_EQ(hud, (std::vector<bool>{true}));
    // The handle draws from the recording tools' annotation store.
    EXPECT_EQ(handle().annotations, model->recordingTools().store());

    const QString name = QString::fromStdString(handle().startedAt->filename().string());
    // Date and time from the clock, then the identifier's first eight characters in lower case:
    // "0A1B2C3D" becomes "0a1b2c3d".
    EXPECT_EQ(name, "20261212-101507-0a1b2c3d.brivelproj");
    EXPECT_TRUE(QRegularExpression("^\\d{8}-\\d{6}-[0-9a-f]{8}\\.brivelproj$").match(name).hasMatch());
    EXPECT_EQ(handle().startedAt->parent_path(), model->projectsDirectory());
    // The projects folder is created for the take.
    EXPECT_TRUE(std::filesystem::is_directory(model->projectsDirectory()));

    // The stop stays pending so the phase in between can be seen.
    handle().holdStop = true;
    std::optional<Path> result;
    model->stopRecording([&](std::optional<Path> p) { result = p; });
    EXPECT_TRUE(model->isRecording()) << "recording until the outcome is known";
    // The first stop has already taken the handle from the model, so this one answers nullopt at
    // once.
    EXPECT_EQ(stop(), std::nullopt) << "a second stop finds no handle";
    handles.front()->releaseStop();
    EXPECT_TRUE(model->isIdle());
    EXPECT_EQ(result, handles.front()->startedAt);
    EXPECT_EQ(model->lastProjectURL(), result);
    // One completion, emitted while the phase was still recording.
    EXPECT_EQ(completions, (std::vector<RecorderPhase::Kind>{RecorderPhase::Kind::recording}));
    // The HUD is hidden once the stop settles.
    EXPECT_EQ(hud, (std::vector<bool>{true, false}));
}

TEST_F(RecorderViewModelTest, EachTakeGoesToTheRecordingsFolderTheSettingsNameWhenItStarts) {
    // The settings page keeps its own settings over the same store, as in the application.
    SettingsScreenModel page(AppSettings(std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat)));
    // The root of the temporary folder; the default "Brivel" and each chosen folder sit under it.
    const Path root = folder.path().toStdString();
    // Records one take and returns the folder its package was made in, checking that the folder
    // exists.
    const auto takeFolder = [&] {
        model->startRecording();
        EXPECT_TRUE(model->isRecording());
        const Path parent = handle().startedAt->parent_path();
        EXPECT_TRUE(std::filesystem::is_directory(parent));
        EXPECT_TRUE(stop().has_value());
        return parent;
    };

    EXPECT_EQ(takeFolder(), root / "Brivel") << "the given folder while the settings are unchanged";
    for (const char* name : {"Chosen", "Other"}) {
        // Choosing through the page writes the shared store, and the model picks the new folder up
        // before its next take.
        page.chooseDirectory(QString::fromStdString((root / name).string()));
        EXPECT_EQ(model->projectsDirectory(), root / name);
        EXPECT_EQ(takeFolder(), root / name);
    }
    page.resetDirectory();
    EXPECT_EQ(model->projectsDirectory(), root / "Brivel") << "named none again, as when it was given";

    // Started with a folder chosen, a reset on the page still leads back to the default folder.
    page.chooseDirectory(QString::fromStdString((root / "Chosen").string()));
    make();
    model->setProjectDirectory(root / "Chosen");
    EXPECT_EQ(takeFolder(), root / "Chosen");
    page.resetDirectory();
    // A model made with a chosen folder goes back to the application default folder, not to the
    // fixture's "Brivel", when the choice is reset.
    EXPECT_EQ(model->projectsDirectory(), RecorderViewModel::defaultProjectDirectory());
}

TEST_F(RecorderViewModelTest, TheStartIsLoggedInPlainEnglishWhateverTheInterfaceLanguage) {
    for (const char* language : {"english", "russian"}) {
        SCOPED_TRACE(language);
        // The interface is switched to each language in turn, so the check covers a translated
        // interface.
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
        BrivelL10n::languageSettingChanged();
        const bool logging = FileLog::isEnabled();
        // Logging is switched on for this take and restored to its earlier state afterwards.
        FileLog::setEnabled(true);
        model->startRecording();
        EXPECT_TRUE(model->isRecording());
        // Flushed so the line written at the start is in the file before it is read.
        FileLog::flush();
        FileLog::setEnabled(logging);
        // The language is reset before the assertions, so a failure here leaves the next case and
        // the next test in the default language.
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();

        QFile log(QString::fromStdString(FileLog::defaultFilePath().string()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        QByteArray started;
        // The last matching start line in the log is kept.
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.contains("RecorderViewModel.startRecording: ") && line.contains("live session")) started = line;
        ASSERT_FALSE(started.isEmpty());
        // Every byte must be printable ASCII, 0x20 to 0x7e, so a Russian interface text in the
        // line would fail the check.
        EXPECT_TRUE(std::all_of(started.begin(), started.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
            << started.toStdString();
        // Ends the take so the next language starts from idle.
        EXPECT_TRUE(stop().has_value());
    }
}

TEST_F(RecorderViewModelTest, EveryTakeGrabsItsHotKeysAndGivesThemBackAtEveryEnd) {
    using Chords = std::vector<KeyChord>;
    // A screen take grabs both the tools chord and the stop chord; a camera-only take grabs only
    // the stop chord.
    const Chords both{RecordingToolsController::toolsChord, RecordingToolsController::stopChord};
    const Chords stopOnly{RecordingToolsController::stopChord};
    struct Case {
        const char* name;
        RecordingMode mode;
        std::function<void(RecorderViewModel&)> end;
        Chords grabbedWhileRecording;
    };
    const Case cases[] = {
        {"screen, stopped", RecordingMode::screen, [](RecorderViewModel& m) { m.stopRecording(); }, both},
        {"screen, cancelled", RecordingMode::screen, [](RecorderViewModel& m) { m.cancelRecording(); }, both},
        // Nothing to draw on in a camera-only take, but it stops by its key like any other.
        {"camera only", RecordingMode::cameraOnly, [](RecorderViewModel& m) { m.stopRecording(); }, stopOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setRecordingMode(c.mode);
        model->startRecording();
        ASSERT_TRUE(model->isRecording());
        // The grabbed chords match the mode while the take runs.
        EXPECT_EQ(keys->grabbed, c.grabbedWhileRecording);
        c.end(*model);
        EXPECT_TRUE(model->isIdle());
        // After a stop or a cancel no chord is held.
        EXPECT_FALSE(hotKeysGrabbed());
    }
}

TEST_F(RecorderViewModelTest, ControlAltSStopsTheTakeAndOpensItsProject) {
    for (const RecordingMode mode : {RecordingMode::screen, RecordingMode::cameraOnly}) {
        SCOPED_TRACE(static_cast<int>(mode));
        openedEditors.clear();
        model->setRecordingMode(mode);
        model->startRecording();
        // The stop chord is queued as if the user pressed it.
        keys->presses.push_back(RecordingToolsController::stopChord);
        // The fake grabber has no descriptor: dispatch as the descriptor's notifier would.
        model->recordingTools().hotKeyRegistry().dispatchPresses();
        EXPECT_TRUE(model->isIdle());
        // The stopped take's own package is opened in the editor, in both modes.
        EXPECT_EQ(openedEditors, (std::vector<Path>{*handle().startedAt}));
    }
}

// Each failure reads as our sentence in either language; the engine's own words (a library's
// detail, a path) reach no property the interface can show.
TEST_F(RecorderViewModelTest, EveryFailureBecomesTheErrorTextAndItsKind) {
    // A marker string that stands for the engine's own words; no property the interface reads may
    // contain it.
    const std::string engineText = test::engineTextMarker;
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString english, russian;
        RecordingErrorKind kind;
    };
    // Only a denied screen permission is the permission kind; any other failure is the other kind.
    // An engine's detail is never shown: it is replaced by a fixed sentence, and a full disk has a
    // sentence of its own.
    const Case cases[] = {
        {"screen permission", std::make_exception_ptr(RecordingError::permissionDenied("screen")),
         tr("recording.screenPermission", "en"), tr("recording.screenPermission", "ru"), RecordingErrorKind::permission},
        {"accessibility", std::make_exception_ptr(RecordingError::permissionDenied("accessibility")),
         tr("recording.accessibilityPermission", "en"), tr("recording.accessibilityPermission", "ru"),
         RecordingErrorKind::other},
        {"microphone permission", std::make_exception_ptr(RecordingError::permissionDenied("mic")),
         QStringLiteral("Recording was not allowed (microphone). Check the permission and try again."),
         QStringLiteral("Запись не разрешена (микрофон). Проверьте разрешение и попробуйте снова."), RecordingErrorKind::other},
        {"device", std::make_exception_ptr(RecordingError::deviceUnavailable("camera: no video frames")),
         QStringLiteral("A device cannot be used: camera: no video frames arrive"), QStringLiteral("Устройство недоступно: камера: нет видеокадров"),
         RecordingErrorKind::other},
        {"device with a library's detail", std::make_exception_ptr(RecordingError::deviceUnavailable("screen: " + engineText)),
         QStringLiteral("A device cannot be used: screen: the device stopped working or did not start"),
         QStringLiteral("Устройство недоступно: экран: устройство перестало работать или не запустилось"), RecordingErrorKind::other},
        {"writer", std::make_exception_ptr(RecordingError::writerFailed(engineText)),
         QStringLiteral("The recording failed: the file could not be written"), QStringLiteral("Запись не удалась: не удалось записать файл"),
         RecordingErrorKind::other},
        {"writer on a full disk", std::make_exception_ptr(RecordingError::writerFailed(engineText, FailureKind::diskFull)),
         QStringLiteral("The recording failed: the disk is full"), QStringLiteral("Запись не удалась: на диске нет свободного места"),
         RecordingErrorKind::other},
        {"disk", std::make_exception_ptr(RecordingError::diskSpace({})), tr("recording.insufficientDisk", "en"),
         tr("recording.insufficientDisk", "ru"), RecordingErrorKind::other},
        {"anything else", std::make_exception_ptr(std::runtime_error(engineText)),
         QStringLiteral("The recording could not start: an unexpected error occurred"),
         QStringLiteral("Не удалось начать запись: произошла непредвиденная ошибка"), RecordingErrorKind::other},
    };
    for (const Case& c : cases) {
        for (const char* language : {"english", "russian"}) {
            SCOPED_TRACE(std::string(c.name) + " in " + language);
            QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
            BrivelL10n::languageSettingChanged();
            // Captured by reference, so each case's failure is in place when the start runs.
            prepareHandle = [&](FakeSessionHandle& h) { h.startFailure = c.error; };
            // Remembered before the start so the end of the case can show a failed start drops it.
            model->rememberActivePreflightApproval(clock);
            bool rolledBack = false;
            // The rollback checks that the model is still preparing, so the error can only show
            // after it has finished.
            rollback = [&](RecorderViewModel::Done done) {
                EXPECT_TRUE(model->isPreparing()) << "the rollback runs before the error shows";
                rolledBack = true;
                done();
            };
            model->startRecording();
            EXPECT_TRUE(rolledBack);
            // The error phase carries the sentence in the language set for this case.
            EXPECT_EQ(model->phase(), RecorderPhase::error(std::string(language) == "english" ? c.english : c.russian));
            EXPECT_EQ(test::propertiesShowingEngineText(*model), QStringList());
            EXPECT_EQ(model->lastErrorKind(), c.kind);
            EXPECT_FALSE(model->hasSession());
            // A failed start leaves no fresh approval, so the next start goes through the check
            // again.
            EXPECT_FALSE(model->hasFreshActivePreflightApproval(clock));
            EXPECT_FALSE(hotKeysGrabbed()) << "a failed start gives the hot keys back";
        }
    }
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();
    rollback = {};  // it holds the loop's locals
    prepareHandle = {};
    // Here the factory itself throws, before any handle exists; the error is still the keyed
    // sentence, not the exception's text.
    factoryFailure = std::make_exception_ptr(RecordingError::writerFailed("no camera"));
    model->startRecording();
    EXPECT_EQ(model->errorMessage(), format("recording.failed", tr("failure.writeFailed")));
    factoryFailure = nullptr;
    // An error phase is not a take, so a new start is accepted and records.
    model->startRecording();  // from error a new take starts
    EXPECT_TRUE(model->isRecording());
}

TEST_F(RecorderViewModelTest, AStopOrCancelWhileStartingDiscardsTheTakeWhenItsStartReturns) {
    // The same ending is checked for a stop and for a cancel.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "stop");
        // The start is held so the stop or cancel arrives while it is in flight.
        prepareHandle = [](FakeSessionHandle& h) { h.holdStart = true; };
        model->startRecording();
        if (cancel)
            model->cancelRecording();
        else
            EXPECT_EQ(stop(), std::nullopt);
        // Refused while the first start is still in flight.
        model->startRecording();
        EXPECT_EQ(handles.size(), 1u) << "no second take while the first is in flight";
        FakeSessionHandle& first = *handles.back();
        first.releaseStart();
        // When the held start returns, the model cancels the handle instead of recording with it.
        EXPECT_EQ(first.calls, (std::vector<std::string>{"start", "cancel"}));
        EXPECT_TRUE(model->isIdle());
        EXPECT_FALSE(model->hasSession());
        EXPECT_FALSE(hotKeysGrabbed());
        // Cleared so handle() in the next round means that round's handle.
        handles.clear();
    }
    prepareHandle = {};
    model->startRecording();
    EXPECT_TRUE(model->isRecording()) << "a start after the settled one goes ahead";
}

TEST_F(RecorderViewModelTest, AStartThatFailsOrIsAbortedLeavesNoFloatingPanel) {
    bool bubbleUp = false;
    bool hudUp = false;
    QObject listening;  // goes before the flags
    // Each flag tracks the last request: true shows the panel, false hides it.
    QObject::connect(model.get(), &RecorderViewModel::cameraBubbleRequested, &listening, [&](bool up) { bubbleUp = up; });
    QObject::connect(model.get(), &RecorderViewModel::recordingHUDRequested, &listening, [&](bool up) { hudUp = up; });
    // The three ways a start can end without a take: the track fails, or a stop or a cancel
    // arrives while the start is held.
    enum class End { trackFails, stopWhileStarting, cancelWhileStarting };
    for (const End end : {End::trackFails, End::stopWhileStarting, End::cancelWhileStarting}) {
        SCOPED_TRACE(int(end));
        prepareHandle = [&](FakeSessionHandle& h) {
            // The handle's camera runs, and shows the bubble, before its start settles.
            h.camera.previewPresenter(std::make_shared<CameraCaptureSession>());
            EXPECT_TRUE(bubbleUp);
            // Only the failing case fails its start; the other two hold it, and the test ends it
            // below.
            if (end == End::trackFails)
                h.startFailure = std::make_exception_ptr(RecordingError::deviceUnavailable("camera"));
            else
                h.holdStart = true;
        };
        model->startRecording();
        if (end == End::stopWhileStarting) {
            EXPECT_EQ(stop(), std::nullopt);
        }
        if (end == End::cancelWhileStarting) model->cancelRecording();
        // Lets a held start return.
        handle().releaseStart();
        // Whichever way the start ended, neither the camera bubble nor the HUD stays up.
        EXPECT_FALSE(bubbleUp);
        EXPECT_FALSE(hudUp);
        EXPECT_FALSE(model->isRecording());
        EXPECT_FALSE(model->hasSession());
    }
    prepareHandle = {};
}

// The pill's delete: the take is discarded and the launcher comes back once the handle has let
// its devices go. The handle answers through itself, so the model holds it until then (the live
// handle, let go of, never answers and the phase would stay "recording").
TEST_F(RecorderViewModelTest, ADeletedTakeBringsTheLauncherBackOnceItsHandleAnswers) {
    int launcherShown = 0;
    QObject::connect(model.get(), &RecorderViewModel::launcherRequested, [&] { ++launcherShown; });
    model->startRecording();
    // The cancel stays pending so the time before the handle answers can be seen.
    handle().holdCancel = true;
    std::weak_ptr<FakeSessionHandle> take = handles.back();
    // The fixture lets go of its handle, so only the model can keep it alive; the weak pointer
    // watches whether it does.
    handles.clear();
    model->cancelAndShowLauncher();
    ASSERT_FALSE(take.expired()) << "the handle is held until it answers";
    // The launcher waits for the handle's answer.
    EXPECT_EQ(launcherShown, 0);
    take.lock()->releaseCancel();
    EXPECT_TRUE(model->isIdle());
    EXPECT_EQ(launcherShown, 1);
    EXPECT_TRUE(openedEditors.empty()) << "a deleted take opens no editor";
    EXPECT_TRUE(take.expired()) << "and let go of once it has";
}

TEST_F(RecorderViewModelTest, StopAndCancelWithoutATake) {
    // An append target is prepared so the test can see which endings touch it.
    model->prepareToAppendClip("/p/a.brivelproj");
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_TRUE(model->appendTargetProjectURL().has_value()) << "a stop without a take changes nothing";
    // A cancel without a take still clears the prepared target.
    model->cancelRecording();
    EXPECT_TRUE(model->isIdle());
    EXPECT_EQ(model->appendTargetProjectURL(), std::nullopt);
    EXPECT_TRUE(completions.empty());
}

TEST_F(RecorderViewModelTest, AStopKeepsTheHandlesWarningAndAFailedStopKeepsTheTarget) {
    // A stop where the camera track failed and the screen track succeeded.
    RecordingStopVerdict cameraLost;
    cameraLost.kind = RecordingStopVerdict::Kind::partial;
    cameraLost.failedTracks = {"camera.mp4"};
    cameraLost.succeededTracks = {"screen.mp4"};
    prepareHandle = [cameraLost](FakeSessionHandle& h) { h.partialStop = cameraLost; };
    model->startRecording();
    stop();
    // The warning names the lost part, then adds the sentence that the screen recording is
    // complete.
    EXPECT_EQ(model->lastRecordingWarning(),
              BrivelL10n::format("recording.stop.partLost", {tr("recording.stop.camera")}) + ' ' +
                  tr("recording.stop.screenComplete"));
    // Counted from here, so only the dismissal's announcement is seen.
    QSignalSpy announced(model.get(), &RecorderViewModel::changed);
    model->dismissWarning();  // the user closed it
    EXPECT_EQ(model->lastWarning(), QString());
    // A dismissal announces the change exactly once.
    EXPECT_EQ(announced.count(), 1);

    // The second take's stop throws.
    prepareHandle = [](FakeSessionHandle& h) { h.stopFailure = std::make_exception_ptr(RecordingError::writerFailed("x")); };
    model->prepareToAppendClip("/p/a.brivelproj");
    model->startRecording();
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_EQ(model->phase().kind, RecorderPhase::Kind::error);
    // A failed stop leaves the append target prepared.
    EXPECT_EQ(model->appendTargetProjectURL(), Path("/p/a.brivelproj"));
    // The one completion is still the first take's.
    EXPECT_EQ(completions.size(), 1u) << "no completion for a failed stop";
}

// A low disk, or a take as long as a recording can be, stops the take once, with a warning.
TEST_F(RecorderViewModelTest, ALowDiskOrTheLongestLengthStopsTheTakeOnce) {
    struct Case {
        CaptureDiskStatus status;
        double elapsed;
        const char* warning;  // none: the take goes on
    };
    // 12 hours, 43200 seconds.
    const double longest = 12 * 60 * 60;
    // Healthy or unknown disk goes on; warning or critical stops. Half a second short of the
    // longest length goes on, reaching it stops; a critical disk past the longest length reports
    // the low disk, so the disk is judged first.
    const Case cases[] = {{CaptureDiskStatus::healthy, 0, nullptr},
                          {CaptureDiskStatus::unknown, 0, nullptr},
                          {CaptureDiskStatus::warning, 0, "recording.lowDiskAutoStopped"},
                          {CaptureDiskStatus::critical, 0, "recording.lowDiskAutoStopped"},
                          {CaptureDiskStatus::healthy, longest - 0.5, nullptr},
                          {CaptureDiskStatus::healthy, longest, "recording.lengthLimitAutoStopped"},
                          {CaptureDiskStatus::critical, longest + 3, "recording.lowDiskAutoStopped"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.status)) + " at " + std::to_string(c.elapsed));
        openedEditors.clear();
        // Clears the previous case's warning, so each expectation sees only its own.
        model->dismissWarning();
        model->startRecording();
        FakeSessionHandle& h = handle();
        h.elapsedSeconds = c.elapsed;
        CaptureHealthSnapshot snapshot;
        snapshot.disk.status = c.status;
        h.health(snapshot);
        // The same snapshot a second time must not stop the take again.
        h.health(snapshot);
        EXPECT_EQ(model->captureHealth(), snapshot);
        // Queued events are run so any automatic stop has happened before the stop calls are
        // counted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // One stop where a stop was due, none otherwise.
        EXPECT_EQ(std::count(h.calls.begin(), h.calls.end(), "stop"), c.warning ? 1 : 0);
        if (c.warning) {
            EXPECT_TRUE(model->isIdle());
            EXPECT_EQ(model->lastRecordingWarning(), tr(c.warning));
            // The stopped take is opened in the editor.
            EXPECT_EQ(openedEditors, (std::vector<Path>{*h.startedAt}));
        } else {
            // The take went on, so it is ended by hand before the next case.
            model->stopRecording();
        }
    }
    // A snapshot from a handle that is no longer the take's updates the health only.
    model->startRecording();
    // Kept after the model has moved on to a newer take.
    const auto old = handles.back();
    model->stopRecording();
    model->startRecording();
    CaptureHealthSnapshot low;
    low.disk.status = CaptureDiskStatus::critical;
    // A critical disk from the old handle must not stop the newer take.
    old->health(low);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->isRecording());
}

TEST_F(RecorderViewModelTest, TheHealthMessageNamesTheFirstIssue) {
    model->startRecording();
    // Builds an issue whose id and localization key are the same key, with an optional track.
    const auto issue = [](std::string key, std::optional<CaptureTrack> track) {
        CaptureHealthIssue i;
        i.id = key;
        i.localizationKey = std::move(key);
        i.track = track;
        return i;
    };
    struct Case {
        CaptureHealthIssue first;
        std::optional<QString> text;
    };
    // Track issues name their track in the message; a critical disk has its own text; a key the
    // model does not know falls back to a general warning.
    const Case cases[] = {
        {issue("capture.track.stale", CaptureTrack::camera), format("capture.health.track.stale", tr("capture.health.track.camera"))},
        {issue("capture.track.disconnected", CaptureTrack::microphone),
         format("capture.health.track.disconnected", tr("capture.health.track.microphone"))},
        {issue("capture.track.drops.degraded", CaptureTrack::screen), format("capture.health.track.drops", tr("capture.health.track.screen"))},
        {issue("capture.disk.critical", std::nullopt), tr("capture.health.disk.critical")},
        {issue("capture.something.new", std::nullopt), tr("capture.health.warning")},
    };
    for (const Case& c : cases) {
        CaptureHealthSnapshot snapshot;
        // The second issue is a disk warning, which never shows while a first issue is present.
        snapshot.issues = {c.first, issue("capture.disk.warning", std::nullopt)};
        handle().health(snapshot);
        EXPECT_EQ(model->activeCaptureHealthMessage(), c.text) << c.first.localizationKey;
    }
    model->pauseRecording();
    // A paused take shows no health message.
    EXPECT_EQ(model->activeCaptureHealthMessage(), std::nullopt) << "none while paused";
}

TEST_F(RecorderViewModelTest, PauseResumeAndRestart) {
    model->startRecording();
    model->pauseRecording();
    EXPECT_TRUE(model->isPaused());
    model->resumeRecording();
    EXPECT_FALSE(model->isPaused());

    // The recording so far is discarded, as the question says: the first take is cancelled, not
    // kept, and nothing of it reaches the library or the editor.
    model->restartRecording();
    // The restart made a second handle after cancelling the first.
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0]->calls.back(), "cancel");
    EXPECT_TRUE(model->isRecording());
    EXPECT_TRUE(openedEditors.empty()) << "a restart opens no editor";
    EXPECT_TRUE(completions.empty()) << "a discarded take is no finished recording";
    EXPECT_EQ(model->lastProjectURL(), std::nullopt);
}

// The background is described as "color(...)", "blur(...)" or "none".
TEST_F(RecorderViewModelTest, TheCameraBackgroundReachesARunningTake) {
    model->setCameraBackground(CameraBackgroundEffect::color("#112233"));
    EXPECT_EQ(RecorderViewModel::describe(model->cameraBackground()), "color(#112233)");
    EXPECT_EQ(RecorderViewModel::describe(CameraBackgroundEffect::blur(0.5)), "blur(0.5)");
    EXPECT_EQ(RecorderViewModel::describe(std::nullopt), "none");
    model->startRecording();
    // Changing the background while recording is passed to the running handle.
    model->setCameraBackground(std::nullopt);
    EXPECT_EQ(handle().calls.back(), "background");
}

// MARK: appending and replacing

TEST_F(RecorderViewModelTest, AMergedTakeEndsInItsTargetAndAFailedOneStaysItsOwnProject) {
    struct Case {
        const char* name;
        std::function<void(RecorderViewModel&)> prepare;
        std::string merge;
        bool succeeds;
        std::optional<QString> warning;
    };
    const Path target = "/p/target.brivelproj";
    // Each case prepares a target, names the merge it expects, and says whether that merge
    // succeeds and which warning follows a failure.
    const Case cases[] = {
        {"append", [&](RecorderViewModel& m) { m.prepareToAppendClip(target); }, "append", true, std::nullopt},
        {"failed append", [&](RecorderViewModel& m) { m.prepareToAppendClip(target); }, "append", false,
         tr("recording.appendFailedSavedSeparately")},
        {"replace", [&](RecorderViewModel& m) { m.prepareToReplaceTake(target, {2, 5}, false, 0); }, "replace", true, std::nullopt},
        {"picture-only replace", [&](RecorderViewModel& m) { m.prepareToReplaceTake(target, {2, 5}, true, 0); }, "videoOnly",
         true, std::nullopt},
        {"failed replace", [&](RecorderViewModel& m) { m.prepareToReplaceTake(target, {2, 5}, false, 0); }, "replace", false,
         tr("recording.replaceFailedSavedSeparately")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        merges.clear();
        completions.clear();
        c.prepare(*model);
        model->startRecording();
        const Path take = *handle().startedAt;
        std::optional<Path> result;
        model->stopRecording([&](std::optional<Path> p) { result = p; });
        ASSERT_EQ(merges.size(), 1u);
        EXPECT_EQ(merges[0].kind, c.merge);
        // The take itself has completed before the merge, yet the model stays recording until the
        // merge answers.
        EXPECT_EQ(completions, (std::vector<RecorderPhase::Kind>{RecorderPhase::Kind::recording})) << "before the merge";
        EXPECT_TRUE(model->isRecording());
        // A success answers with the target; a failure answers with no project and an exception.
        if (c.succeeds)
            merges[0].done(target, nullptr);
        else
            merges[0].done(std::nullopt, std::make_exception_ptr(std::runtime_error("damaged")));
        // A successful merge ends in the target; a failed one leaves the take as its own project.
        const Path expected = c.succeeds ? target : take;
        EXPECT_EQ(result, expected);
        EXPECT_EQ(model->lastProjectURL(), expected);
        EXPECT_EQ(model->lastRecordingWarning(), c.warning);
        EXPECT_TRUE(model->isIdle());
        // A failed merge is a warning, not an error.
        EXPECT_EQ(model->lastErrorKind(), std::nullopt);
        // The editor preparation is used up by the take.
        EXPECT_EQ(model->preparedEditorProjectURL(), std::nullopt);
    }
}

TEST_F(RecorderViewModelTest, AReplaceTakeStopsItselfAfterTheRangesRecordedLength) {
    const Path target = "/p/target.brivelproj";
    model->prepareToReplaceTake(target, {10, 13}, false, 0);
    model->startRecording();
    FakeSessionHandle& take = handle();
    // The {10, 13} range lasts 3 seconds, so the first wait is 3000000000 ns.
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0].first, 3000000000u);

    take.elapsedSeconds = 1.0;  // a pause held the clock back: the rest is waited for again
    std::exchange(sleeps, {})[0].second();
    ASSERT_EQ(sleeps.size(), 1u);
    // With 1 second recorded, 2 seconds remain: 2000000000 ns.
    EXPECT_EQ(sleeps[0].first, 2000000000u);
    take.elapsedSeconds = 2.99;
    std::exchange(sleeps, {})[0].second();
    // With 2.99 seconds recorded, 0.01 s remains, which is raised to the 0.05 s floor: 50000000
    // ns.
    EXPECT_EQ(sleeps[0].first, 50000000u) << "never shorter than 0.05 s";
    take.elapsedSeconds = 3.0;
    // With 3 seconds recorded, the wake stops the take and asks for a replace merge.
    std::exchange(sleeps, {})[0].second();
    ASSERT_EQ(merges.size(), 1u);
    merges[0].done(target, nullptr);
    // The merged target is opened in the editor.
    EXPECT_EQ(openedEditors, (std::vector<Path>{target}));

    // Stopped by hand first: the pending wait wakes to nothing.
    merges.clear();
    model->prepareToReplaceTake(target, {10, 13}, false, 0);
    model->startRecording();
    // The pending wake is kept so it can be fired after a stop by hand.
    const auto wake = sleeps.back().second;
    model->stopRecording();
    merges[0].done(target, nullptr);
    wake();
    // The late wake adds no second stop.
    EXPECT_EQ(handle().calls, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(RecorderViewModelTest, RestartingAPreparedTake) {
    const Path target = "/p/target.brivelproj";
    // A replace over {0, 4}, 4 seconds long.
    model->prepareToReplaceTake(target, {0, 4}, false, 0);
    model->startRecording();
    model->restartRecording();
    // The restart cancels the first take rather than merging it.
    EXPECT_EQ(handles[0]->calls.back(), "cancel") << "the first replace take is discarded";
    EXPECT_TRUE(model->isRecording());
    // The new take keeps the same replace target.
    EXPECT_EQ(model->replaceTakePreparation()->projectURL, target);
    // The new take's wait is for the whole 4 seconds, 4000000000 ns.
    EXPECT_EQ(sleeps.back().first, 4000000000u) << "armed anew for the whole range";
    model->cancelRecording();

    // The same restart with an append prepared instead.
    model->prepareToAppendClip(target);
    model->startRecording();
    model->restartRecording();
    // The new handle has only started; the stop and cancel went to the earlier one.
    EXPECT_EQ(handles.back()->calls, (std::vector<std::string>{"start"}));
    EXPECT_EQ(handles[handles.size() - 2]->calls.back(), "cancel") << "the first clip is discarded, not appended";
    EXPECT_TRUE(merges.empty());
    EXPECT_TRUE(model->isRecording());
    EXPECT_EQ(model->appendTargetProjectURL(), target) << "the new take is the clip to append";
}

TEST_F(RecorderViewModelTest, ACancelDuringAMergeLeavesTheNextTakeAlone) {
    const Path target = "/p/target.brivelproj";
    model->prepareToAppendClip(target);
    model->startRecording();
    std::optional<Path> result;
    // The stop leaves the merge pending.
    model->stopRecording([&](std::optional<Path> p) { result = p; });
    ASSERT_EQ(merges.size(), 1u);
    // A cancel during the merge brings the model back to idle at once.
    model->cancelRecording();
    EXPECT_TRUE(model->isIdle());
    model->startRecording();
    ASSERT_TRUE(model->isRecording());

    // The earlier take's merge answers only now, while a newer take runs.
    merges[0].done(target, nullptr);  // the earlier take's merge ends now
    // Its own callback still gets the merged target.
    EXPECT_EQ(result, target);
    EXPECT_TRUE(model->isRecording()) << "the newer take keeps its phase";
    EXPECT_TRUE(model->hasSession());

    // The same for a take of its own whose handle is still stopping.
    model->cancelRecording();
    // The next take's stop will stay pending.
    prepareHandle = [](FakeSessionHandle& h) { h.holdStop = true; };
    model->startRecording();
    const auto stopping = handles.back();
    model->stopRecording();
    // Cancelled while its stop is still pending.
    model->cancelRecording();
    prepareHandle = {};
    model->startRecording();
    // The old stop settles while the new take runs.
    stopping->releaseStop();
    EXPECT_TRUE(model->isRecording());
    // The late stop leaves the phase and the last project to the newer take.
    EXPECT_NE(model->lastProjectURL(), stopping->startedAt);
}

}  // namespace
}  // namespace brivel
