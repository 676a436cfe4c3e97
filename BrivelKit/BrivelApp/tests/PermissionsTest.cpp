/*
 * Tests the live permission service and the onboarding view model built on it. The service turns
 * each probe answer into a state and a reason key, and answers requests later from the event loop
 * rather than inside the call. These tests drive it through fake probes. Tests on the live probes
 * run only in the scripted test desktop, and they change environment variables for the length of a
 * scope. The onboarding tests use a fake permission service, which queues its answers on the
 * application's event loop, and an INI settings file in a temporary folder.
 */
#include "BrivelApp/AppCore/OnboardingViewModel.h"
#include "BrivelApp/AppCore/PermissionProbesLive.h"
#include "BrivelApp/AppCore/PermissionsServiceLive.h"
#include "BrivelApp/AppCore/SettingsKeys.h"
#include "PrivateSessionBus.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace brivel {
namespace {

using Probe = PermissionProbing;
// Short names for the states, to keep the case table and the checks readable.
constexpr auto granted = PermissionState::granted;
constexpr auto denied = PermissionState::denied;
constexpr auto notDetermined = PermissionState::notDetermined;

TEST(PermissionsServiceLive, ProbeAnswersGiveStatesAndReasons) {
    // One row per probe answer: the status that statusOf gives for it, and the state and reason
    // expected. An empty reason means the status must carry no reason key.
    struct Case {
        const char* name;
        PermissionStatus status;
        PermissionState state;
        const char* reason;
    };
    const Case cases[] = {
        {"display with extensions", PermissionsServiceLive::statusOf(Probe::Screen::available), granted, ""},
        {"no display", PermissionsServiceLive::statusOf(Probe::Screen::noDisplay), denied, "noDisplay"},
        {"wayland", PermissionsServiceLive::statusOf(Probe::Screen::waylandSession), denied, "wayland"},
        {"refused display", PermissionsServiceLive::statusOf(Probe::Screen::connectionRefused), denied, "displayRefused"},
        {"extensions missing", PermissionsServiceLive::statusOf(Probe::Screen::missingExtensions), denied, "displayExtensions"},
        {"no camera at all", PermissionsServiceLive::statusOf(Probe::Cameras{0, 0, 0}), granted, ""},
        {"one of two cameras opens", PermissionsServiceLive::statusOf(Probe::Cameras{2, 1, 1}), granted, ""},
        {"every camera refused for rights", PermissionsServiceLive::statusOf(Probe::Cameras{2, 0, 2}), denied, "cameraRights"},
        {"a busy camera is not a denial", PermissionsServiceLive::statusOf(Probe::Cameras{1, 0, 0}), granted, ""},
        {"sound server ready", PermissionsServiceLive::statusOf(Probe::Microphone::ready), granted, ""},
        {"no sound server", PermissionsServiceLive::statusOf(Probe::Microphone::noServer), denied, "noSoundServer"},
        {"sound server refuses", PermissionsServiceLive::statusOf(Probe::Microphone::refused), denied, "soundServerRefused"},
        {"accessibility on", PermissionsServiceLive::statusOf(Probe::Accessibility::enabled), granted, ""},
        {"accessibility off", PermissionsServiceLive::statusOf(Probe::Accessibility::disabled), denied, "accessibilityOff"},
        {"no accessibility bus", PermissionsServiceLive::statusOf(Probe::Accessibility::busUnreachable), denied, "accessibilityBus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status.state, c.state);
        // An empty reason expects an empty QString; any other is expected as "permissions.reason."
        // followed by it, e.g. "wayland" gives "permissions.reason.wayland".
        EXPECT_EQ(c.status.reasonKey, *c.reason ? QStringLiteral("permissions.reason.") + c.reason : QString());
    }
}

// Probe answers the test sets as it goes. enableAccessibility counts its calls and turns disabled
// into enabled; it leaves busUnreachable as it is and then returns false. openSettings only
// records the kind it was given.
class FakeProbes : public PermissionProbing {
public:
    Screen screen() override { return screenAnswer; }
    Cameras cameras() override { return camerasAnswer; }
    Microphone microphone() override { return microphoneAnswer; }
    Accessibility accessibility() override { return accessibilityAnswer; }
    bool enableAccessibility() override {
        ++enables;
        if (accessibilityAnswer == Accessibility::disabled) accessibilityAnswer = Accessibility::enabled;
        return accessibilityAnswer == Accessibility::enabled;
    }
    void openSettings(PermissionKind kind) override { opened.push_back(kind); }

    std::atomic<Screen> screenAnswer = Screen::available;
    Cameras camerasAnswer;
    std::atomic<Microphone> microphoneAnswer = Microphone::ready;
    std::atomic<Accessibility> accessibilityAnswer = Accessibility::disabled;
    std::atomic<int> enables = 0;
    std::vector<PermissionKind> opened;
};

// Makes a request, checks that the callback did not run within the call, then runs the event loop
// for up to 5 s until the answer comes. On a timeout it returns a default status, so the failure
// is already recorded and the test can go on.
PermissionStatus requested(PermissionsChecking& service, PermissionKind kind) {
    std::optional<PermissionStatus> answer;
    service.request(kind, [&](const PermissionStatus& status) { answer = status; });
    EXPECT_FALSE(answer) << "answered inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    return answer.value_or(PermissionStatus{});
}

// The fake starts with accessibility disabled, so the state is denied before any request. Each
// request calls enableAccessibility and opens the settings, even when accessibility is already on:
// two requests give two enables and two openings.
TEST(PermissionsServiceLive, RequestingAccessibilityEnablesTheBusAndOpensItsSettingsEveryTime) {
    auto probes = std::make_shared<FakeProbes>();
    PermissionsServiceLive service(probes);
    EXPECT_EQ(service.state(PermissionKind::accessibility), denied);
    EXPECT_EQ(requested(service, PermissionKind::accessibility).state, granted);
    EXPECT_EQ(requested(service, PermissionKind::accessibility).state, granted);
    EXPECT_EQ(probes->opened, (std::vector{PermissionKind::accessibility, PermissionKind::accessibility}));
    EXPECT_EQ(probes->enables.load(), 2);

    // Now enabling cannot help: the request still opens the settings (the third opening) and
    // answers denied with the bus reason.
    probes->accessibilityAnswer = Probe::Accessibility::busUnreachable;
    const PermissionStatus unreachable = requested(service, PermissionKind::accessibility);
    EXPECT_EQ(unreachable.state, denied);
    EXPECT_EQ(unreachable.reasonKey, QStringLiteral("permissions.reason.accessibilityBus"));

    // Other kinds are probed again and never answer notDetermined; none opens settings by itself.
    probes->camerasAnswer = {1, 0, 1};
    // One camera refused for rights, the same pattern as the table's "every camera refused" row.
    EXPECT_EQ(requested(service, PermissionKind::camera).state, denied);
    probes->screenAnswer = Probe::Screen::waylandSession;
    EXPECT_EQ(requested(service, PermissionKind::screen).reasonKey, QStringLiteral("permissions.reason.wayland"));
    // The camera and screen requests add no opening, so the count stays at the three accessibility
    // ones.
    EXPECT_EQ(probes->opened.size(), 3u);
}

// The service is destroyed before its queued answer can run, and the callback must never be
// called.
TEST(PermissionsServiceLive, AnAnswerArrivingAfterTheServiceIsGoneIsDropped) {
    auto probes = std::make_shared<FakeProbes>();
    bool called = false;
    {
        PermissionsServiceLive service(probes);
        service.request(PermissionKind::microphone, [&](const PermissionStatus&) { called = true; });
    }
    QTest::qWait(100);  // room for a late answer, which must not reach the gone service's caller
    EXPECT_FALSE(called);
}

// The probes of this machine's desktop: under scripts/test-env that is Xvfb, PulseAudio and a
// private session bus whose accessibility bus starts on demand.
class LiveProbes : public ::testing::Test {
protected:
    void SetUp() override {
        // These probes read the real desktop, so any other environment skips the tests.
        if (qgetenv("BRIVEL_TEST_ENV") != "1") GTEST_SKIP() << "needs scripts/test-env";
    }
};

// Sets or unsets (for a null value) one environment variable, and on destruction puts back what
// was there before. It keeps `had` apart from `old` because a variable that is unset and one that
// is set but empty both read back as empty. Nested scopes restore in reverse order.
struct ScopedEnvironment {
    ScopedEnvironment(const char* name, const char* value) : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
        if (value) qputenv(name, value);
        else qunsetenv(name);
    }
    ~ScopedEnvironment() {
        if (had) qputenv(name, old);
        else qunsetenv(name);
    }
    const char* name;
    bool had;
    QByteArray old;
};

TEST_F(LiveProbes, TheTestDesktopGrantsScreenAndMicrophone) {
    PermissionsServiceLive service;
    // Granted with an empty reason key.
    EXPECT_EQ(service.status(PermissionKind::screen), (PermissionStatus{granted, {}}));
    EXPECT_EQ(service.status(PermissionKind::microphone), (PermissionStatus{granted, {}}));
    EXPECT_EQ(service.state(PermissionKind::camera), granted);  // no camera node refuses us
}

// With XDG_SESSION_TYPE unset, only DISPLAY and WAYLAND_DISPLAY decide the first three cases:
// neither gives noDisplay, only a Wayland socket gives waylandSession, and a display nobody serves
// gives connectionRefused.
TEST_F(LiveProbes, ScreenIsDeniedWithoutAUsableX11Display) {
    PermissionProbesLive probes;
    ScopedEnvironment session("XDG_SESSION_TYPE", nullptr);
    {
        ScopedEnvironment display("DISPLAY", nullptr);
        ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
        EXPECT_EQ(probes.screen(), Probe::Screen::noDisplay);
    }
    {
        ScopedEnvironment display("DISPLAY", nullptr);
        ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_EQ(probes.screen(), Probe::Screen::waylandSession);
    }
    {
        ScopedEnvironment display("DISPLAY", ":4242");
        EXPECT_EQ(probes.screen(), Probe::Screen::connectionRefused);
    }
    {
        // Although the variable is named wayland, it sets XDG_SESSION_TYPE. With DISPLAY left as
        // the environment has it, the session type alone gives waylandSession.
        ScopedEnvironment wayland("XDG_SESSION_TYPE", "wayland");
        EXPECT_EQ(probes.screen(), Probe::Screen::waylandSession);
    }
}

TEST_F(LiveProbes, MicrophoneIsDeniedWithoutASoundServer) {
    // The sound server address points at a socket path that does not exist.
    ScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/brivel-no-pulse");
    EXPECT_EQ(PermissionProbesLive().microphone(), Probe::Microphone::noServer);
}

TEST_F(LiveProbes, CamerasAreCountedFromTheDeviceFolder) {
    QTemporaryDir folder;
    // A plain file named like a camera is not a device node, so nothing is counted. Zero nodes
    // counts as granted, as in the table's "no camera at all" row.
    QFile(folder.filePath(QStringLiteral("video0"))).open(QIODevice::WriteOnly);  // not a device node
    const Probe::Cameras none = PermissionProbesLive(folder.path().toStdString()).cameras();
    EXPECT_EQ(none.nodes, 0);
    EXPECT_EQ(PermissionsServiceLive::statusOf(none).state, granted);
}

TEST_F(LiveProbes, RequestingAccessibilityTurnsTheAccessibilityBusOn) {
    // A session bus of this test's own, so that turning accessibility on reaches no other test.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());

    PermissionsServiceLive service;
    const PermissionStatus before = service.status(PermissionKind::accessibility);
    // Accessibility must start off on the private bus, otherwise the request that follows proves
    // nothing.
    EXPECT_EQ(before.reasonKey, QStringLiteral("permissions.reason.accessibilityOff")) << "no AT-SPI bus, or already on";
    EXPECT_EQ(requested(service, PermissionKind::accessibility).state, granted);
    EXPECT_EQ(service.state(PermissionKind::accessibility), granted);
    bus.stop();

    // With the private bus stopped and the address pointing at no socket, the probe must report
    // the bus as unreachable.
    ScopedEnvironment gone("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brivel-bus");
    EXPECT_EQ(PermissionProbesLive().accessibility(), Probe::Accessibility::busUnreachable);
}

// ---- onboarding ----

class FakePermissions : public PermissionsChecking {
public:
    // Counts each status call and answers with the state the test set, or notDetermined.
    PermissionStatus status(PermissionKind kind) override {
        std::lock_guard lock(mutex);
        ++probes;
        return {states.value(kind, notDetermined), {}};
    }
    // Records the kind and queues the answer from `answers` (denied when none is set) on the
    // application's event loop, so it arrives after request returns.
    void request(PermissionKind kind, std::function<void(PermissionStatus)> done) override {
        std::lock_guard lock(mutex);
        requests.push_back(kind);
        const PermissionState answer = answers.value(kind, denied);
        QMetaObject::invokeMethod(qApp, [answer, done = std::move(done)] { done({answer, {}}); }, Qt::QueuedConnection);
    }
    void openSettings(PermissionKind kind) override { opened.push_back(kind); }
    void set(std::initializer_list<std::pair<PermissionKind, PermissionState>> now) {
        std::lock_guard lock(mutex);
        for (auto [kind, state] : now) states[kind] = state;
    }

    std::mutex mutex;
    QMap<PermissionKind, PermissionState> states;
    QMap<PermissionKind, PermissionState> answers;
    std::vector<PermissionKind> requests;
    std::vector<PermissionKind> opened;
    int probes = 0;
};

class Onboarding : public ::testing::Test {
protected:
    // A new QSettings on the same INI file each time, so storedFlag reads what the model wrote
    // through its own object.
    std::shared_ptr<QSettings> scope() {
        return std::make_shared<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    }
    // The refresh answers through the refreshed signal; this waits up to 5 s for it.
    void refresh(OnboardingViewModel& model) {
        QSignalSpy refreshed(&model, &OnboardingViewModel::refreshed);
        model.refresh();
        ASSERT_TRUE(refreshed.wait(5000));
    }
    bool storedFlag() { return scope()->value(SettingsKeys::onboardingHasCompletedOnce, false).toBool(); }

    QTemporaryDir folder;
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
};

// Screen recording alone decides completion: camera and microphone being denied still leave
// requiredGranted true, and the flag is stored and announced once.
TEST_F(Onboarding, CompletesForGoodAtTheFirstRefreshThatFindsScreenRecordingGranted) {
    using K = PermissionKind;
    OnboardingViewModel model(permissions, scope());
    EXPECT_TRUE(model.shouldShowOnboarding());
    EXPECT_FALSE(model.requiredGranted());
    EXPECT_TRUE(model.states().isEmpty());
    // Construction must not ask for any status; states stay empty until the first refresh.
    EXPECT_EQ(permissions->probes, 0) << "construction asked the system";

    permissions->set({{K::screen, denied}, {K::camera, granted}, {K::microphone, granted}});
    refresh(model);
    // Four entries, accessibility among them, though the test set no state for it.
    EXPECT_EQ(model.states().size(), 4);
    EXPECT_FALSE(model.hasCompletedOnce());
    EXPECT_FALSE(storedFlag());

    permissions->set({{K::screen, granted}, {K::camera, denied}, {K::microphone, denied}});
    QSignalSpy completed(&model, &OnboardingViewModel::hasCompletedOnceChanged);
    refresh(model);
    EXPECT_TRUE(model.requiredGranted());
    EXPECT_FALSE(model.allOnboardingGranted());
    EXPECT_TRUE(model.hasCompletedOnce());
    EXPECT_FALSE(model.shouldShowOnboarding());
    EXPECT_TRUE(storedFlag());
    EXPECT_EQ(completed.count(), 1);

    // Revoking it later neither shows the onboarding again nor clears the stored flag.
    permissions->set({{K::screen, denied}});
    refresh(model);
    EXPECT_FALSE(model.requiredGranted());
    EXPECT_TRUE(model.hasCompletedOnce());
    EXPECT_TRUE(storedFlag());
    // statesValue gives each state as a string keyed by the kind's name.
    EXPECT_EQ(model.statesValue().value("screen").toString(), QStringLiteral("denied"));
}

// The stored flag alone hides the onboarding. requiredGranted stays false because no refresh has
// filled the states yet.
TEST_F(Onboarding, AStoredFlagHidesTheOnboardingBeforeAnyRefresh) {
    scope()->setValue(SettingsKeys::onboardingHasCompletedOnce, true);
    OnboardingViewModel model(permissions, scope());
    EXPECT_FALSE(model.shouldShowOnboarding());
    EXPECT_FALSE(model.requiredGranted());
}

// Only the requested kinds change: a name that is no kind ("warp drive") reaches the service as no
// request, so two answers mean two statesChanged signals. The screen answer makes requiredGranted
// true, yet completion waits for a refresh. allOnboardingGranted holds while accessibility is
// still notDetermined.
TEST_F(Onboarding, ARequestRecordsOnlyItsOwnAnswerAndDoesNotComplete) {
    using K = PermissionKind;
    OnboardingViewModel model(permissions, scope());
    permissions->set({{K::screen, denied}, {K::camera, denied}, {K::microphone, granted}});
    refresh(model);
    permissions->set({{K::screen, granted}});  // granted meanwhile, seen only by the next refresh
    permissions->answers = {{K::camera, granted}, {K::screen, granted}};

    QSignalSpy changed(&model, &OnboardingViewModel::statesChanged);
    model.request(K::camera);
    model.request(QStringLiteral("screen"));
    model.request(QStringLiteral("warp drive"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }, 5000));
    EXPECT_EQ(permissions->requests, (std::vector{K::camera, K::screen}));
    EXPECT_EQ(model.states().value(K::camera).state, granted);
    EXPECT_EQ(model.states().value(K::microphone).state, granted);
    EXPECT_EQ(model.states().value(K::accessibility).state, notDetermined);
    EXPECT_TRUE(model.requiredGranted());
    EXPECT_FALSE(model.hasCompletedOnce()) << "a request completed the onboarding";
    EXPECT_TRUE(model.allOnboardingGranted());

    // A kind given by name reaches the service as that kind.
    model.openSettings(QStringLiteral("microphone"));
    EXPECT_EQ(permissions->opened, std::vector{K::microphone});
    // This refresh sees screen granted and completes the onboarding.
    refresh(model);
    EXPECT_TRUE(model.hasCompletedOnce());
}

}  // namespace
}  // namespace brivel
