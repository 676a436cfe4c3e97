// The launcher's model: devices and sources, the source picker, menus and Esc, the record flow
// with preflight, probe and countdown, and the self preview's hand-over to a take.
#include "BrivelApp/Launcher/LauncherPanelModel.h"

#include "LauncherFixtures.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QTest>

#include <QSettings>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using testing::LauncherHarness;

class LauncherPanelModelTest : public ::testing::Test, public LauncherHarness {
protected:
    void SetUp() override { open(); }
};

TEST_F(LauncherPanelModelTest, FirstAppearanceChoosesTheMainDisplayAndListsDevices) {
    EXPECT_EQ(recorder->captureTarget(), (CaptureTarget{CaptureDisplayTarget{70, std::string("Display 1 (1920×1080)")}}));
    EXPECT_EQ(model->capturePickerModeName(), "display");
    EXPECT_EQ(model->screenChipTitle(), "Display 1 (1920×1080)");
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    EXPECT_EQ(model->screenChipTitle(), QStringLiteral("Дисплей 1 (1920×1080)"));
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();
    EXPECT_EQ(model->microphoneChipTitle(), "Desk Mic");  // no choice: the first microphone
    recorder->setSelectedMicID("mic-b");
    EXPECT_EQ(model->microphoneChipTitle(), "Headset");
    recorder->setSelectedMicID("gone");  // a device never listed: named by its id, never as another
    EXPECT_EQ(model->microphoneChipTitle(), BrivelL10n::format("launcher.deviceMissing", {"gone"}));
    recorder->setMicEnabled(false);
    EXPECT_EQ(model->microphoneChipTitle(), BrivelL10n::tr("launcher.offLower"));
}

TEST_F(LauncherPanelModelTest, ThePickerLeavesOutOwnAndExcludedSourcesAndWritesTheTarget) {
    model->presentMenu("screen");
    model->setCapturePickerModeName("window");
    const QVariantList windows = model->sourceRows();
    ASSERT_EQ(windows.size(), 2);  // not Brivel's own window, not the excluded application's
    EXPECT_EQ(windows[0].toMap()["title"], "notes.txt");
    EXPECT_EQ(windows[1].toMap()["title"], "org.example.Chat");  // untitled: its application
    model->chooseSource(0);
    EXPECT_EQ(recorder->captureTarget(),
              (CaptureTarget{CaptureWindowTarget{1, "org.example.Editor", std::string("notes.txt")}}));
    EXPECT_EQ(model->openBottomMenuName(), "");
    EXPECT_EQ(model->screenChipTitle(), "notes.txt");

    model->setCapturePickerModeName("application");
    const QVariantList apps = model->sourceRows();
    ASSERT_EQ(apps.size(), 1);  // Chat spans two displays, Secret is excluded, Brivel is us
    EXPECT_EQ(apps[0].toMap()["title"], "Editor");

    // A preset chosen over a display target only changes the preset; over an area it moves the area.
    model->chooseAreaPreset(int(CaptureAreaPreset::rightHalf));
    EXPECT_EQ(recorder->captureTarget()->kind(), CaptureTargetKind::window);
    model->setCapturePickerModeName("area");
    model->chooseSource(1);
    EXPECT_EQ(recorder->captureTarget(), CaptureTarget::area(71, CaptureAreaPreset::rightHalf));
    model->chooseAreaPreset(int(CaptureAreaPreset::topHalf));
    EXPECT_EQ(recorder->captureTarget(), CaptureTarget::area(71, CaptureAreaPreset::topHalf));
    EXPECT_TRUE(model->sourceRows()[1].toMap()["selected"].toBool());

    // A target set elsewhere brings the picker in line.
    recorder->setCaptureTarget(CaptureTarget::area(70, CaptureAreaPreset::leftHalf));
    EXPECT_EQ(model->capturePickerModeName(), "area");
    EXPECT_EQ(model->areaPreset(), CaptureAreaPreset::leftHalf);
}

TEST_F(LauncherPanelModelTest, TheOpenScreenMenuOffersAWindowOpenedSince) {
    addWindow({5, "org.example.Paint", std::string("sketch.png"), CaptureDesktopRect{0, 0, 640, 480}});
    model->presentMenu("screen");
    model->setCapturePickerModeName("window");
    ASSERT_TRUE(waitFor([&] { return model->sourceRows().size() == 3; }, 1000)) << "read as the menu opens";
    addWindow({6, "org.example.Mail", std::string("Inbox"), CaptureDesktopRect{0, 0, 640, 480}});
    ASSERT_TRUE(waitFor([&] { return model->sourceRows().size() == 4; }, 1000)) << "and again while it is open";
    EXPECT_EQ(model->sourceRows()[3].toMap()["title"], "Inbox");
    model->chooseSource(3);
    EXPECT_EQ(recorder->captureTarget(), (CaptureTarget{CaptureWindowTarget{6, "org.example.Mail", std::string("Inbox")}}));
}

TEST_F(LauncherPanelModelTest, EscClosesOneLayerAtATime) {
    int closes = 0;
    QObject::connect(model.get(), &LauncherPanelModel::closeRequested, [&] { ++closes; });
    model->toggleAdvancedMenu();
    model->presentMenu("microphone");  // switches menus
    EXPECT_FALSE(model->showAdvancedMenu());
    EXPECT_EQ(model->openBottomMenuName(), "microphone");
    model->presentMenu("camera");
    EXPECT_EQ(model->openBottomMenuName(), "camera");
    model->handleExitCommand();
    EXPECT_EQ(model->openBottomMenuName(), "");
    model->toggleAdvancedMenu();
    model->handleExitCommand();
    EXPECT_FALSE(model->showAdvancedMenu());
    EXPECT_EQ(closes, 0);
    model->handleExitCommand();
    EXPECT_EQ(closes, 1);
}

TEST_F(LauncherPanelModelTest, ABlockedCheckOpensTheOverlayWithoutAProbe) {
    permissions->states[PermissionKind::camera] = PermissionState::denied;
    ASSERT_TRUE(pressAndSettle());
    EXPECT_TRUE(probes.empty());
    ASSERT_TRUE(model->preflightShown());
    const QVariantList rows = model->preflightRows();
    ASSERT_EQ(rows.size(), 2);  // the camera and the reminder, ready rows left out
    EXPECT_EQ(rows[0].toMap()["action"], "allow");
    EXPECT_EQ(rows[1].toMap()["action"], "focus");
    EXPECT_FALSE(model->overlayCanRecord());

    // Allowing re-runs the checks; the reminder alone never stops a take.
    model->allowPermission("cameraPermission");
    ASSERT_TRUE(waitFor([&] { return !probes.empty(); }));
    EXPECT_FALSE(model->preflightShown());
}

TEST_F(LauncherPanelModelTest, APassedProbeCountsDownAndIsRememberedForTheSameSetup) {
    settings.setCountdownSeconds(3);
    ASSERT_TRUE(pressAndSettle());
    ASSERT_EQ(probes.size(), 1u);
    model->record();  // a second press while the probe runs does nothing
    QTest::qWait(30);  // room for a second probe, which must not start
    EXPECT_EQ(probes.size(), 1u);
    finishProbe(allReady());
    ASSERT_EQ(model->countdownRemaining(), 3);
    std::vector<int> seen{3};
    ASSERT_TRUE(waitFor([&] {
        if (model->countdownRemaining() && *model->countdownRemaining() != seen.back()) seen.push_back(*model->countdownRemaining());
        return !handles.empty();
    }));
    EXPECT_EQ(seen, (std::vector{3, 2, 1}));
    EXPECT_TRUE(recorder->isPreparing());  // the hand-over was not cancelled by the phase change

    // The same setup within 15 minutes skips the probe; another quality probes again.
    handles.back()->releaseStart();
    recorder->cancelRecording();
    clock = clock.addSecs(900);
    settings.setCountdownSeconds(0);
    ASSERT_TRUE(pressAndSettle());
    EXPECT_EQ(probes.size(), 1u);
    EXPECT_EQ(handles.size(), 2u);
    handles.back()->releaseStart();
    recorder->cancelRecording();
    recorder->setPreset(QualityPreset::p720);
    ASSERT_TRUE(pressAndSettle());
    EXPECT_EQ(probes.size(), 2u);
}

// "Open settings" beside a screen-permission error opens the desktop's settings; on a desktop
// without any, our own sentence says what to do instead, until the error goes.
TEST_F(LauncherPanelModelTest, OpenSettingsOfAScreenErrorOpensTheDesktopsOrSaysHow) {
    settings.setCountdownSeconds(0);
    ASSERT_TRUE(pressAndSettle());
    finishProbe(allReady());
    ASSERT_TRUE(waitFor([&] { return !handles.empty(); }));
    handles.back()->startFailure = std::make_exception_ptr(RecordingError::permissionDenied("screen"));
    handles.back()->releaseStart();
    ASSERT_TRUE(waitFor([&] { return model->errorIsPermission(); }));

    model->openScreenSettings();
    EXPECT_EQ(screenSettingsOpened, 1);
    EXPECT_TRUE(model->screenSettingsHelp().isEmpty());

    desktopHasSettings = false;
    model->openScreenSettings();
    EXPECT_EQ(screenSettingsOpened, 2);
    for (const char* language : {"en", "ru"}) {
        const QString sentence = BrivelL10n::tr(QStringLiteral("launcher.screenSettingsMissing"), QString::fromLatin1(language));
        EXPECT_NE(sentence, QStringLiteral("launcher.screenSettingsMissing")) << language;
    }
    EXPECT_EQ(model->screenSettingsHelp(), BrivelL10n::tr(QStringLiteral("launcher.screenSettingsMissing")));

    model->retryStart();
    EXPECT_TRUE(model->screenSettingsHelp().isEmpty()) << "the sentence outlived its error";
}

// The view's bindings run on the GUI thread: the probe recording is asked for first, and the
// view is told of the checks' outcome once.
TEST_F(LauncherPanelModelTest, TheProbeIsAskedForBeforeTheViewHearsOfTheChecks) {
    std::vector<std::size_t> probesWhenTold;
    QObject::connect(model.get(), &LauncherPanelModel::changed, [&] { probesWhenTold.push_back(probes.size()); });
    model->record();
    // The press shows the preparing state at once; the checks' outcome, which may arrive before
    // record() returns on a busy machine, is told once, after the probe began.
    ASSERT_TRUE(waitFor([&] { return probesWhenTold.size() >= 2 && probes.size() == 1; }));
    EXPECT_EQ(probesWhenTold, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(model->isActivePreflightRunning());
    EXPECT_TRUE(model->preparing());
}

TEST_F(LauncherPanelModelTest, AFailedProbeShowsItsTracksAndStoresNoApproval) {
    ASSERT_TRUE(pressAndSettle());
    std::vector<ActivePreflightItem> items = allReady();
    items[2].status = ActivePreflightStatus::blocked;
    finishProbe(items);
    ASSERT_TRUE(model->preflightShown());
    const QVariantList live = model->liveRows();
    ASSERT_EQ(live.size(), 2);  // the silent system audio and the camera
    EXPECT_EQ(live[1].toMap()["title"], BrivelL10n::tr("preflight.liveCamera"));
    EXPECT_FALSE(model->overlayCanRecord());
    EXPECT_TRUE(handles.empty());
    EXPECT_FALSE(recorder->hasFreshActivePreflightApproval(clock));

    finishProbe({}, ActivePreflightFailure::diskSpace(CaptureDiskEstimate{CaptureDiskStatus::critical, 1000, 0, 0, 0, 0}));
    EXPECT_EQ(model->liveRows()[0].toMap()["title"], BrivelL10n::tr("preflight.disk"));
    model->handleExitCommand();
    EXPECT_FALSE(model->preflightShown());
    EXPECT_TRUE(model->liveReport().has_value());  // kept until the next press
}

TEST_F(LauncherPanelModelTest, EscDuringTheCountdownStartsNothing) {
    settings.setCountdownSeconds(5);
    recorder->rememberActivePreflightApproval(clock);
    ASSERT_TRUE(pressAndSettle());
    ASSERT_EQ(model->countdownRemaining(), 5);
    model->record();  // ignored while counting
    model->handleExitCommand();
    EXPECT_FALSE(model->countdownRemaining());
    QTest::qWait(150);  // room for a take, which must not start
    EXPECT_TRUE(handles.empty());
    EXPECT_TRUE(recorder->isIdle());
}

// Leaving the record page drops the press under way: its checks or its probe start nothing
// when they end, and the self preview stays off.
TEST_F(LauncherPanelModelTest, LeavingThePageDuringThePreflightStartsNoTake) {
    recorder->setSelectedCameraID("synthetic-test-pattern");
    recorder->setCameraPreviewEnabled(true);
    ASSERT_TRUE(waitFor([&] { return model->previewContent() == "frame"; }));

    // During the probe: it is cancelled, and a report that comes anyway is dropped.
    ASSERT_TRUE(pressAndSettle());
    ASSERT_EQ(probes.size(), 1u);
    model->disappear();
    EXPECT_TRUE(probes.back().cancelled);
    EXPECT_FALSE(model->preparing());
    finishProbe(allReady());
    EXPECT_FALSE(model->countdownRemaining());
    EXPECT_FALSE(recorder->hasFreshActivePreflightApproval(clock));
    QTest::qWait(100);  // room for a take, which must not start
    EXPECT_TRUE(handles.empty());
    EXPECT_TRUE(recorder->isIdle());
    EXPECT_FALSE(preview->isRunning());

    // During the checks before it: the checks end off the page, and no probe runs on. (Checks
    // that end before the page is left ask for their probe, which leaving cancels.)
    model->appear();
    model->record();
    model->disappear();
    QTest::qWait(200);  // room for a probe or a take, which must not run on
    for (std::size_t i = 1; i < probes.size(); ++i) EXPECT_TRUE(probes[i].cancelled) << "probe " << i;
    EXPECT_TRUE(handles.empty());
    EXPECT_FALSE(model->preparing());

    // Back on the page, Record works again.
    const std::size_t before = probes.size();
    model->appear();
    ASSERT_TRUE(pressAndSettle());
    EXPECT_EQ(probes.size(), before + 1);
    EXPECT_FALSE(probes.back().cancelled);
}

TEST_F(LauncherPanelModelTest, ThePreviewRunsWhileIdleAndHandsTheCameraToTheTake) {
    recorder->setSelectedCameraID("synthetic-test-pattern");
    EXPECT_EQ(model->previewContent(), "enablePreview");
    recorder->setCameraPreviewEnabled(true);
    ASSERT_TRUE(waitFor([&] { return model->previewContent() == "frame"; }));
    recorder->rememberActivePreflightApproval(clock);
    ASSERT_TRUE(pressAndSettle());
    ASSERT_TRUE(waitFor([&] { return !handles.empty(); }));
    EXPECT_TRUE(recorder->isPreparing());
    EXPECT_FALSE(preview->isRunning());
    EXPECT_TRUE(hub.isRunning());  // warm for the take
    // A take turns the preview switch off.
    EXPECT_EQ(model->previewContent(), "enablePreview");

    recorder->setCameraEnabled(false);
    EXPECT_EQ(model->previewContent(), "cameraOff");
    model->setCameraOnly(true);
    EXPECT_TRUE(model->cameraSwitchOn());
    EXPECT_EQ(model->previewWidth(), 220);  // the portrait canvas, not the bubble

    // The take's camera track takes the running camera; once the take records, the preview lets
    // go of the lease it kept for it, and the camera is the take's alone.
    const std::unique_ptr<CameraLease> takeCamera = hub.acquire(std::string("synthetic-test-pattern"));
    ASSERT_TRUE(takeCamera);
    EXPECT_EQ(hub.startGeneration(), 1) << "the take reopened the camera";
    handles.back()->releaseStart();
    ASSERT_TRUE(waitFor([&] { return recorder->isRecording(); }));
    EXPECT_TRUE(waitFor([&] { return hub.leaseCount() == 1; }));
    EXPECT_TRUE(hub.isRunning());
}

TEST_F(LauncherPanelModelTest, BackgroundSegmentsSetFixedEffects) {
    recorder->setCameraBackground(CameraBackgroundEffect::blur(0.2));
    EXPECT_EQ(model->backgroundChoice(), 1);
    model->setBackgroundChoice(2);
    EXPECT_EQ(recorder->cameraBackground(), CameraBackgroundEffect::color("#1A1A2E"));
    model->setBackgroundChoice(1);
    EXPECT_EQ(recorder->cameraBackground(), CameraBackgroundEffect::blur(0.7));
    model->setBackgroundChoice(0);
    EXPECT_FALSE(recorder->cameraBackground());
}

// Devices that are not there: none at all, or the chosen one unplugged while the launcher shows.
class LauncherDevicesTest : public ::testing::Test, public LauncherHarness {};

TEST_F(LauncherDevicesTest, WithoutACameraTheScreenTakeRecordsWithoutOne) {
    devices.cameras.clear();
    open();
    EXPECT_FALSE(model->cameraSwitchOn());
    EXPECT_EQ(model->cameraChipTitle(), BrivelL10n::tr("launcher.noCamera"));
    EXPECT_EQ(model->previewContent(), "cameraOff");
    ASSERT_TRUE(pressAndSettle());
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_FALSE(probes[0].configuration.captureCamera);
    EXPECT_TRUE(probes[0].configuration.captureMic);
    finishProbe({item(CaptureTrack::screen, ActivePreflightStatus::blocked)});
    model->closePreflight();

    // Turned on by hand, or a camera-only take: the preflight says there is no camera.
    for (const bool cameraOnly : {false, true}) {
        model->setCameraOnly(cameraOnly);
        model->setCameraSwitchOn(true);
        EXPECT_EQ(model->cameraChipTitle(), BrivelL10n::tr("launcher.noCamera"));
        ASSERT_TRUE(pressAndSettle());
        EXPECT_EQ(probes.size(), 1u) << cameraOnly;
        ASSERT_TRUE(model->preflightShown());
        const QVariantMap row = model->preflightRows()[0].toMap();
        EXPECT_EQ(row["check"], "cameraDevice");
        EXPECT_EQ(row["status"], "blocked");
        EXPECT_EQ(row["detail"], BrivelL10n::tr("preflight.noCamera"));
        model->closePreflight();
    }
}

// A desktop without a do-not-disturb mode gets no reminder of one.
TEST_F(LauncherDevicesTest, TheChecksLeaveOutTheDoNotDisturbReminderWhereTheDesktopHasNone) {
    desktopHasFocusMode = false;
    open();
    permissions->states[PermissionKind::camera] = PermissionState::denied;
    ASSERT_TRUE(pressAndSettle());
    ASSERT_TRUE(model->preflightShown());
    const QVariantList rows = model->preflightRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap()["check"], "cameraPermission");
    model->openFocusSettings();  // nothing to open
    EXPECT_EQ(focusSettingsOpened, 0);
}

// Unplugged or plugged in while the launcher shows, with no press: the rows follow.
TEST_F(LauncherDevicesTest, TheRowsFollowDevicesUnpluggedAndPluggedInWhileTheLauncherShows) {
    open();
    const auto headsetOnly = LauncherPanelModel::Devices{devices.cameras, {{"mic-b", "Headset"}}};
    setDevices(headsetOnly);  // the first microphone, used without a choice, is unplugged
    EXPECT_TRUE(waitFor([&] { return model->microphoneChipTitle() == "Headset"; })) << model->microphoneChipTitle().toStdString();
    EXPECT_EQ(model->microphoneRows().size(), 1);
    model->selectMicrophone("mic-b");
    setDevices({devices.cameras, {}});
    const QString missing = BrivelL10n::format("launcher.deviceMissing", {"Headset"});
    EXPECT_TRUE(waitFor([&] { return model->microphoneChipTitle() == missing; })) << model->microphoneChipTitle().toStdString();
    EXPECT_EQ(model->microphoneRows().size(), 0);
    setDevices(headsetOnly);
    EXPECT_TRUE(waitFor([&] { return model->microphoneChipTitle() == "Headset"; })) << model->microphoneChipTitle().toStdString();
}

TEST_F(LauncherDevicesTest, AChosenMicrophoneThatWentAwayIsNamedAndNeverReplaced) {
    open();
    model->selectMicrophone("mic-b");
    setDevices({devices.cameras, {{"mic-a", "Desk Mic"}}});  // the headset is unplugged
    ASSERT_TRUE(pressAndSettle());
    EXPECT_TRUE(probes.empty());
    ASSERT_TRUE(model->preflightShown());
    const QVariantMap row = model->preflightRows()[0].toMap();
    EXPECT_EQ(row["check"], "microphoneDevice");
    EXPECT_EQ(row["title"], BrivelL10n::tr("launcher.microphone"));
    EXPECT_EQ(row["detail"], BrivelL10n::format("preflight.microphoneMissing", {"Headset"}));
    // The press listed the devices again: the row and the menu show what is there.
    EXPECT_EQ(model->microphoneChipTitle(), BrivelL10n::format("launcher.deviceMissing", {"Headset"}));
    EXPECT_EQ(model->microphoneRows().size(), 1);

    // Another microphone chosen, or the microphone off: the take goes ahead.
    model->closePreflight();
    model->selectMicrophone("mic-a");
    ASSERT_TRUE(pressAndSettle());
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(model->microphoneChipTitle(), "Desk Mic");
}

}  // namespace
}  // namespace brivel
