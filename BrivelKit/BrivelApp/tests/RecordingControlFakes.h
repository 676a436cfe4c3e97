#pragma once
// Fakes of the recorder's seams: a session handle whose completions the test
// releases, a key grabber whose presses the test makes and an element picker
// whose answers the test gives; and a recorder over them.

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/RecordingControl/RecorderMerges.h"
#include "BrivelApp/RecordingControl/RecorderViewModel.h"
#include "SessionControl/SessionHandle.h"
#include "Platform/GlobalKeyGrabber.h"
#include "Recorder/RecordingError.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>

namespace brivel::testing {

class FakeSessionHandle final : public SessionHandle {
public:
    // Completions run at once unless `holdStart` / `holdStop` / `holdCancel` keep them for the test to release.
    bool holdStart = false;
    bool holdStop = false;
    bool holdCancel = false;
    std::exception_ptr startFailure;
    std::exception_ptr stopFailure;
    std::optional<RecordingStopVerdict> partialStop;
    double elapsedSeconds = 0;
    bool paused = false;
    bool makesPackage = false;  // the start makes the package's folders, as a live handle's does

    std::vector<std::string> calls;
    std::optional<std::filesystem::path> startedAt;
    std::function<void()> pendingStart;
    std::function<void()> pendingStop;
    std::function<void()> pendingCancel;
    HealthSnapshotHandler health;
    std::shared_ptr<ScreenAnnotationProviding> annotations;
    RecorderViewModel::TakeCamera camera;  // where the recorder asked this take's camera to go

    void start(const std::filesystem::path& projectURL, Dimensions dimensions, StartDone done) override {
        calls.push_back("start");
        EXPECT_EQ(dimensions, (Dimensions{0, 0}));
        startedAt = projectURL;
        if (makesPackage) std::filesystem::create_directories(projectURL);
        pendingStart = [this, done] {
            running = !startFailure;
            done(startFailure);
        };
        if (!holdStart) releaseStart();
    }
    void releaseStart() {
        if (auto f = std::exchange(pendingStart, nullptr)) f();
    }
    void stop(StopDone done) override {
        calls.push_back("stop");
        pendingStop = [this, done] {
            running = false;
            if (stopFailure)
                done(std::nullopt, stopFailure);
            else
                done(startedAt, nullptr);
        };
        if (!holdStop) releaseStop();
    }
    void releaseStop() {
        if (auto f = std::exchange(pendingStop, nullptr)) f();
    }
    void cancel(Done done) override {
        calls.push_back("cancel");
        running = false;
        pendingCancel = done;
        if (!holdCancel) releaseCancel();
    }
    void releaseCancel() {
        if (auto f = std::exchange(pendingCancel, nullptr)) f();
    }
    double elapsed() const override { return running ? elapsedSeconds : 0; }
    void feedCursorMove(double, double, double) override {}
    void feedCursorClick(double, double, double, bool) override {}
    std::shared_ptr<CameraCaptureSession> cameraPreviewSession() const override { return nullptr; }
    void pause(Done done) override {
        calls.push_back("pause");
        paused = true;
        done();
    }
    void resume(Done done) override {
        calls.push_back("resume");
        paused = false;
        done();
    }
    bool isPaused() const override { return paused; }
    void updateCameraBackground(const std::optional<CameraBackgroundEffect>&) override { calls.push_back("background"); }
    void setAnnotationProvider(std::shared_ptr<ScreenAnnotationProviding> provider, Done done) override {
        annotations = provider;
        done();
    }
    std::optional<RecordingStopVerdict> lastStopVerdict() const override { return partialStop; }
    void setHealthSnapshotHandler(HealthSnapshotHandler handler) override { health = std::move(handler); }

    bool running = false;
};

class FakeKeyGrabber final : public GlobalKeyGrabber {
public:
    struct State {
        std::vector<KeyChord> grabbed;
        std::vector<KeyChord> refused;  // chords another client holds
        std::vector<KeyChord> presses;
    };
    explicit FakeKeyGrabber(std::shared_ptr<State> state) : state(std::move(state)) {}

    Result<void, KeyGrabError> grab(const KeyChord& chord) override {
        if (std::find(state->refused.begin(), state->refused.end(), chord) != state->refused.end())
            return fail(KeyGrabError{KeyGrabError::Kind::taken, "held by another client"});
        state->grabbed.push_back(chord);
        return {};
    }
    void ungrab(const KeyChord& chord) override { std::erase(state->grabbed, chord); }
    void ungrabAll() override { state->grabbed.clear(); }
    int fileDescriptor() const override { return -1; }
    std::vector<KeyChord> takePresses() override {
        std::vector<KeyChord> presses;
        for (const KeyChord& chord : std::exchange(state->presses, {}))
            if (std::find(state->grabbed.begin(), state->grabbed.end(), chord) != state->grabbed.end()) presses.push_back(chord);
        return presses;
    }

    std::shared_ptr<State> state;
};

// The recorder as the panels' tests drive it: takes go to a temporary folder on fake session
// handles (`handle` is the newest take's), hot keys to a fake grabber (`keys`), settings to a file
// of its own, and no transcription.
// Remembers what the drawing tools ask of it: probes wait for the test's answer (`answerProbe`),
// toggles answer at once with `toggleAnswer` while the accessibility bus is `trusted`.
class FakeElementPicker final : public ElementPrivacyControlling {
public:
    std::vector<std::set<std::uint32_t>> ignored;  // each setIgnoredWindows()
    std::vector<Point> probed;
    std::function<void(std::optional<Rect>)> pendingProbe;
    std::vector<Point> toggled;
    ElementToggleAnswer toggleAnswer{ElementToggleAnswer::Kind::picked, 1};
    bool trusted = true;
    int accessAlerts = 0;
    int clears = 0;

    void answerProbe(std::optional<Rect> frame) {
        if (auto f = std::exchange(pendingProbe, nullptr)) f(frame);
    }

    std::shared_ptr<ScreenElementPrivacyProviding> tracker() const override { return nullptr; }
    void begin(std::function<void(int)>, std::function<void()>) override {}
    bool isPicking() const override { return false; }
    void finishCancelled() override {}
    void stopPreview() override {}
    void setIgnoredWindows(std::set<std::uint32_t> windows) override { ignored.push_back(std::move(windows)); }
    void probe(Point at, std::function<void(std::optional<Rect>)> completion) override {
        probed.push_back(at);
        pendingProbe = std::move(completion);
    }
    void toggle(Point at, std::function<void(ElementToggleAnswer)> completion) override {
        toggled.push_back(at);
        completion(toggleAnswer);
    }
    void clearPicked() override { ++clears; }
    bool accessibilityTrusted() const override { return trusted; }
    void presentAccessAlert() override { ++accessAlerts; }
};

// The recorder's collaborators as a test has them unless it says otherwise: the project store's
// merges without transcription, a timer, the system clock, random UUIDs, a fake element picker,
// `hotKeys`, and starts that go on at once.
inline RecorderViewModel::Collaborators recorderCollaborators(std::unique_ptr<RecordingToolsHotKey> hotKeys) {
    RecorderViewModel::Collaborators c;
    QObject* gui = QCoreApplication::instance();
    c.appendProject = RecorderMerges::append(gui);
    c.replaceProject = RecorderMerges::replace(gui);
    c.replaceVideoOnly = RecorderMerges::replaceVideoOnly(gui);
    c.replacementSleep = [gui](std::uint64_t nanoseconds, RecorderViewModel::Done wake) {
        QTimer::singleShot(std::chrono::milliseconds(nanoseconds / 1000000), gui, std::move(wake));
    };
    c.now = [] { return QDateTime::currentDateTime(); };
    c.newUuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    c.elementPrivacy = std::make_shared<FakeElementPicker>();
    c.hotKeys = std::move(hotKeys);
    c.preRecordingHandoff = [](RecorderViewModel::Done done) { done(); };
    c.preRecordingRollback = [](RecorderViewModel::Done done) { done(); };
    return c;
}

class RecorderWithFakeSessions {
protected:
    RecorderWithFakeSessions() {
        RecorderViewModel::Collaborators c =
            recorderCollaborators(std::make_unique<RecordingToolsHotKey>(std::make_unique<FakeKeyGrabber>(keys)));
        const auto factory = [this](const RecordingConfiguration&,
                                    RecorderViewModel::TakeCamera camera) -> std::shared_ptr<SessionHandle> {
            handle = std::make_shared<FakeSessionHandle>();
            handle->camera = std::move(camera);
            if (prepareHandle) prepareHandle(*handle);
            return handle;
        };
        model = std::make_unique<RecorderViewModel>(factory, std::filesystem::path(folder.path().toStdString()),
                                                    settings, std::move(c));
    }

    QTemporaryDir folder;
    std::shared_ptr<QSettings> stored = std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat);
    AppSettings settings{stored};
    std::shared_ptr<FakeKeyGrabber::State> keys = std::make_shared<FakeKeyGrabber::State>();
    std::unique_ptr<RecorderViewModel> model;
    std::shared_ptr<FakeSessionHandle> handle;
    // Adjusts each new handle before its take starts (holds its start or stop, say).
    std::function<void(FakeSessionHandle&)> prepareHandle;
};

}  // namespace brivel::testing
