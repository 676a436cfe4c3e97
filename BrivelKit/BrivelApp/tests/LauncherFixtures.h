/*
 * Builds a LauncherPanelModel over fakes so that tests drive it the way the launcher window would.
 * open() must be called first: it creates the self preview, then a RecorderViewModel whose takes
 * all wait to be released, then the model with every outside call pointed back at harness fields.
 * The test changes those fields to stage the world: devices, windows, free space, clock,
 * permissions. It then finishes the recorded probes and releases the recorded session handles by
 * hand. sources and devices are guarded by devicesLock because the model reads them through its
 * callbacks while the test may change them.
 */
#pragma once
// The launcher's model over fakes, shared by the model and page tests.

#include "BrivelApp/Launcher/LauncherPanelModel.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/PermissionsChecking.h"
#include "BrivelApp/Shell/LiveDependencies.h"

#include "EventLoopWait.h"
#include "RecordingControlFakes.h"

#include "Platform/SyntheticCameraDevice.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace brivel::testing {

// Kinds absent from states read as granted. request() records the kind, grants it and calls done
// before returning, so an "allow" re-runs the checks at once.
class FakePermissions : public PermissionsChecking {
public:
    std::map<PermissionKind, PermissionState> states;
    std::vector<PermissionKind> requests;
    PermissionStatus status(PermissionKind kind) override {
        const auto found = states.find(kind);
        return {found == states.end() ? PermissionState::granted : found->second, {}};
    }
    void request(PermissionKind kind, std::function<void(PermissionStatus)> done) override {
        requests.push_back(kind);
        states[kind] = PermissionState::granted;
        done(status(kind));
    }
    void openSettings(PermissionKind) override {}
};

// One probe the model asked for; the test completes it through done, and the model's cancel
// function only sets cancelled.
struct PendingProbe {
    RecordingConfiguration configuration;
    ActiveRecordingPreflightLive::Done done;
    bool cancelled = false;
};

// Two 1920×1080 displays side by side: id 70 at x 0 and id 71 at x (71−70)×1920 = 1920, named with
// indexes 0 and 1. Window 3 has no title, and Chat is the only application listing both displays.
inline CaptureSourceCatalog catalogue() {
    CaptureSourceCatalog c;
    for (std::uint32_t id : {70u, 71u}) {
        CaptureDisplaySource d;
        d.displayID = id;
        d.widthInPoints = 1920;
        d.heightInPoints = 1080;
        d.backingScaleFactor = 1;
        d.displayName = CaptureSourceCatalog::defaultDisplayName(id, 1920, 1080, int(id - 70));
        d.desktopFrame = CaptureDesktopRect{double(id - 70) * 1920, 0, 1920, 1080};
        c.displays.push_back(d);
    }
    c.windows = {{1, "org.example.Editor", std::string("notes.txt"), CaptureDesktopRect{0, 0, 800, 600}},
                 {2, "app.brivel.Brivel", std::string("Brivel"), CaptureDesktopRect{0, 0, 900, 600}},
                 {3, "org.example.Chat", std::nullopt, CaptureDesktopRect{10, 10, 400, 300}},
                 {4, "org.example.Secret", std::string("vault"), CaptureDesktopRect{10, 10, 400, 300}}};
    c.applications = {{"org.example.Editor", "Editor", 70u, {70u}},
                      {"app.brivel.Brivel", "Brivel", 70u, {70u}},
                      {"org.example.Chat", "Chat", std::nullopt, {70u, 71u}},
                      {"org.example.Secret", "Secret", 70u, {70u}}};
    return c;
}

// A launcher over a recorder of fake takes, a fake catalogue of two displays and four windows,
// fake devices and permissions, probes the test finishes, and the synthetic camera.
struct LauncherHarness {
    // A start the test held holds the recorder's completion, which holds the handle: let go of it.
    ~LauncherHarness() {
        // Each handle was added by the session factory in open(); clearing both pending callbacks
        // breaks the cycle before the handles are released.
        for (const auto& handle : handles) {
            handle->pendingStart = nullptr;
            handle->pendingStop = nullptr;
        }
    }

    void open() {
        // The preview must exist before the recorder, whose collaborators take it by reference.
        preview = std::make_unique<SelfPreviewController>(SelfPreviewController::Dependencies{
            &hub, [] { return std::unique_ptr<PersonSegmentation>(); }, [](std::string_view) {}});
        // The application's recorder, with the self preview's hand-over, over fake takes.
        RecorderViewModel::Collaborators c = makeLiveRecorderCollaborators(
            *preview, elementPrivacy ? elementPrivacy : std::make_shared<FakeElementPicker>());
        c.now = [this] { return clock; };
        c.hotKeys = std::make_unique<RecordingToolsHotKey>(std::make_unique<FakeKeyGrabber>(keys));
        // Every take's handle holds its start and is kept in handles, so a test decides when a
        // take begins or fails.
        recorder = std::make_unique<RecorderViewModel>(
            [this](const RecordingConfiguration&, RecorderViewModel::TakeCamera) -> std::shared_ptr<SessionHandle> {
                auto handle = std::make_shared<FakeSessionHandle>();
                handle->holdStart = true;
                handles.push_back(handle);
                return handle;
            },
            std::filesystem::path(folder.path().toStdString()) / "Brivel", settings, std::move(c));
        // Excludes org.example.Secret, which is why the picker never offers its window or
        // application.
        recorder->setCapturePrivacyPolicy(CapturePrivacyPolicy({"org.example.Secret"}, {}));
        LauncherPanelModel::Dependencies d;
        // Returns a copy of sources under the lock with 70 as the second value.
        d.loadSources = [this] {
            std::lock_guard lock(devicesLock);
            return LauncherPanelModel::LoadedSources{sources, 70u};
        };
        d.listDevices = [this] {
            std::lock_guard lock(devicesLock);
            return devices;
        };
        d.permissions = permissions;
        d.availableBytes = [this](const std::filesystem::path&) { return freeBytes; };
        // The cancel function captures the index rather than a reference, because later push_backs
        // may reallocate probes.
        d.runProbe = [this](const RecordingConfiguration& configuration, const auto&, const auto&, const auto&, double,
                            ActiveRecordingPreflightLive::Done done) {
            probes.push_back({configuration, std::move(done)});
            const std::size_t index = probes.size() - 1;
            return std::function<void()>([this, index] { probes[index].cancelled = true; });
        };
        d.now = [this] { return clock; };
        d.quit = [this] { ++quits; };
        d.openFocusSettings = [this] { ++focusSettingsOpened; };
        d.openScreenSettings = [this] {
            ++screenSettingsOpened;
            return desktopHasSettings;
        };
        d.tickMs = tickMs;
        d.sourceRefreshMs = 200;
        d.deviceRefreshMs = 50;
        d.desktopHasFocusMode = desktopHasFocusMode;
        // Built last since it takes the recorder, preview and settings by reference; appear() then
        // starts its loading.
        model = std::make_unique<LauncherPanelModel>(*recorder, *preview, settings, d);
        model->appear();
        // A timeout is recorded as a failure but open() still returns, leaving the test to fail on
        // its own checks.
        EXPECT_TRUE(waitFor([&] { return recorder->captureTarget().has_value() && model->devicesListed(); }));
    }

    void finishProbe(std::vector<ActivePreflightItem> items, std::optional<ActivePreflightFailure> failure = {}) {
        // With no probe there is nothing to finish; the non-fatal failure is reported and the call
        // returns.
        if (probes.empty()) return ADD_FAILURE() << "no probe runs";
        // Only the most recent probe is answered; earlier ones stay pending.
        probes.back().done(ActivePreflightReport{std::move(items), std::move(failure)});
    }
    static ActivePreflightItem item(CaptureTrack track, ActivePreflightStatus status) { return {track, status, 3, {}}; }
    std::vector<ActivePreflightItem> allReady() const {
        // System audio only warns, so this report still lets a take start.
        return {item(CaptureTrack::screen, ActivePreflightStatus::ready),
                item(CaptureTrack::systemAudio, ActivePreflightStatus::warning),
                item(CaptureTrack::camera, ActivePreflightStatus::ready),
                item(CaptureTrack::microphone, ActivePreflightStatus::ready)};
    }
    bool pressAndSettle() {
        const std::size_t before = probes.size();
        model->record();
        // Settles when the press ends or a new probe is asked for, whichever comes first; false on
        // timeout.
        return waitFor([&] { return !model->busy() || probes.size() > before; });
    }

    // What the machine has connected and shows; a test may change it (a device unplugged, a
    // window opened).
    void setDevices(LauncherPanelModel::Devices connected) {
        std::lock_guard lock(devicesLock);
        devices = std::move(connected);
    }
    void addWindow(CaptureWindowSource window) {
        std::lock_guard lock(devicesLock);
        sources.windows.push_back(std::move(window));
    }

    std::mutex devicesLock;
    // The second camera's id matches the synthetic camera below, so choosing it gives the preview
    // real frames.
    LauncherPanelModel::Devices devices{{{"cam-a", "Front Camera"}, {"synthetic-test-pattern", "Test Pattern"}},
                                        {{"mic-a", "Desk Mic"}, {"mic-b", "Headset"}}};
    CaptureSourceCatalog sources = catalogue();
    QTemporaryDir folder;
    // Declared after folder, whose path it needs, and before settings, which it backs.
    std::shared_ptr<QSettings> stored = std::make_shared<QSettings>(folder.filePath("settings.ini"), QSettings::IniFormat);
    AppSettings settings{stored};
    std::shared_ptr<FakeKeyGrabber::State> keys = std::make_shared<FakeKeyGrabber::State>();
    QDateTime clock{QDate(2026, 12, 12), QTime(10, 0)};
    // 2^40 bytes, enough for any disk check.
    std::optional<std::int64_t> freeBytes = std::int64_t(1) << 40;
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<SyntheticCameraDevice> camera = std::make_shared<SyntheticCameraDevice>(
        SyntheticCameraDevice::Options{"synthetic-test-pattern", "Test Pattern", 320, 180, 30, "test.camera"});
    // Declared after camera, which it is built over; preview keeps a pointer to it.
    CameraSessionHubLive hub{std::make_shared<SyntheticCameraProvider>(camera), [](std::string_view) {}};
    std::vector<std::shared_ptr<FakeSessionHandle>> handles;
    std::vector<PendingProbe> probes;
    int quits = 0;
    int focusSettingsOpened = 0;
    int screenSettingsOpened = 0;
    bool desktopHasSettings = true;  // whether opening the desktop's settings succeeds
    int tickMs = 20;  // one countdown second
    // The desktop's do-not-disturb settings; an empty function: a desktop without such a mode.
    bool desktopHasFocusMode = true;
    std::shared_ptr<ElementPrivacyControlling> elementPrivacy;  // none: picking does nothing
    std::unique_ptr<RecorderViewModel> recorder;
    std::unique_ptr<SelfPreviewController> preview;
    // Declared last so it is destroyed first, before the recorder and preview it refers to.
    std::unique_ptr<LauncherPanelModel> model;
};

}  // namespace brivel::testing
