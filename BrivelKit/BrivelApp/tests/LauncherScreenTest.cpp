// The launcher page as the user meets it: its arrangement, menus, Esc and Return, the countdown
// and the preflight overlay, over the launcher's model with fakes.
#include "LauncherFixtures.h"
#include "QmlFixture.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/OnboardingViewModel.h"

#include <QQmlContext>
#include <QSettings>
#include <QTest>

#include <set>

namespace brivel {
namespace {

class LauncherScreenTest : public testing::LauncherHarness, public test::QmlFixture {
protected:
    // The harness's tickMs is set to 1000 before any test body runs. The interface language is
    // pinned to English so that the literal English strings the tests compare against match.
    LauncherScreenTest() {
        tickMs = 1000;
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
    }
    // The language key is removed again so that later tests do not inherit a language one test
    // switched to. languageSettingChanged() is called after each write so BrivelL10n picks up the
    // new setting.
    ~LauncherScreenTest() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }

    // The whole record page over the launcher, with the permissions onboarding of its gate.
    bool showRecordPage() {
        // open() runs first. The onboarding model is then given the harness's fake permissions and
        // its own ini file in the test folder, so its saved state stays out of the default
        // settings.
        open();
        onboardingModel = std::make_unique<OnboardingViewModel>(
            permissions, std::make_shared<QSettings>(folder.filePath("onboarding.ini"), QSettings::IniFormat));
        // Both context properties must exist before load(), because the QML binds to launcherModel
        // and onboardingModel by name.
        engine.rootContext()->setContextProperty(QStringLiteral("launcherModel"), model.get());
        engine.rootContext()->setContextProperty(QStringLiteral("onboardingModel"), onboardingModel.get());
        return load(QStringLiteral("RecordScreen { model: launcherModel; onboarding: onboardingModel;"
                                   " width: 1040; height: 620 }"),
                    QSize(1040, 620)) != nullptr;
    }
    // Whether the item named `name` comes to be shown.
    bool shows(const char* name) {
        // Polls until the item appears. Each poll first runs settle(20) so bindings and Loaders
        // can catch up. An empty findAll() counts as not shown, and only the first match's
        // visibility is checked.
        return waitFor([&] {
            settle(20);
            const auto items = findAll(name);
            return !items.isEmpty() && items.front()->isVisible();
        });
    }

    // Loads the launcher panel alone at the given size, without the record page's onboarding gate
    // around it. It returns null when loading fails, which the tests turn into an ASSERT failure.
    QQuickItem* show(QSize size) {
        open();
        engine.rootContext()->setContextProperty(QStringLiteral("launcherModel"), model.get());
        QQuickItem* panel = load(QStringLiteral("LauncherPanel { model: launcherModel; width: %1; height: %2 }")
                                     .arg(size.width())
                                     .arg(size.height()),
                                 size);
        // The panel takes active focus so that the Esc and Return presses sent by key() reach its
        // handlers.
        if (panel) panel->forceActiveFocus();
        settle(100);
        return panel;
    }
    void key(int k) {
        // Keys go to the window, not to an item, so they land wherever focus currently is. The 50
        // ms settle lets QML handlers and bindings run before the next assertion.
        QTest::keyClick(window.get(), Qt::Key(k));
        settle(50);
    }
    // Tab (or Shift+Tab) pressed `presses` times over an overlay's `card`: once the focus is in the
    // card it stays there, and each control it reaches in `list` shows whole in the list's frame.
    // Says how many different controls of the list it reached, and how far the list scrolled.
    struct Round {
        // reached is the number of distinct focused controls inside the list. deepest is the
        // largest contentY seen, so any value above 0 means the list scrolled.
        std::size_t reached = 0;
        double deepest = 0;
    };
    Round tabThrough(QQuickItem* card, QQuickItem* list, int presses, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        std::set<QQuickItem*> reached;
        double deepest = 0;
        // Presses before the focus first enters the card are not checked. After that, every press
        // must keep the focus inside the card.
        bool entered = false;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(window.get(), Qt::Key_Tab, modifiers);
            settle(30);
            QQuickItem* focused = window->activeFocusItem();
            const bool inCard = focused && card->isAncestorOf(focused);
            if (entered) EXPECT_TRUE(inCard) << "Tab leaves the card for " << focused;
            entered = entered || inCard;
            // Focus on card controls outside the list, such as its buttons, is allowed but is
            // neither counted nor checked against the list's frame.
            if (!inCard || !list->isAncestorOf(focused)) continue;
            reached.insert(focused);
            deepest = std::max(deepest, read<double>(list, "contentY"));
            const QRectF control = sceneRect(focused);
            // The frame is widened by half a pixel on each side to absorb fractional layout
            // positions. For example, a frame at y 100..400 becomes 99.5..400.5, so a row ending
            // at 400.3 still counts as whole.
            const QRectF frame = sceneRect(list).adjusted(-0.5, -0.5, 0.5, 0.5);
            EXPECT_TRUE(frame.contains(control)) << "the focus rests on " << focused << " at y " << control.top()
                                                 << ".." << control.bottom() << ", outside the list's frame "
                                                 << frame.top() << ".." << frame.bottom();
        }
        return {reached.size(), deepest};
    }
    // The controls of `item` that Tab can reach now.
    static std::size_t tabStops(QQuickItem* item) {
        // Counts the item itself and then recurses into its children. An item counts only if it
        // takes Tab focus and is visible and enabled at the moment of the call.
        std::size_t count = item->activeFocusOnTab() && item->isVisible() && item->isEnabled() ? 1 : 0;
        for (QQuickItem* child : item->childItems()) count += tabStops(child);
        return count;
    }

    // Owned by the fixture so that the pointer given to the QML context stays valid for the whole
    // test body. It stays null for tests that use show() rather than showRecordPage().
    std::unique_ptr<OnboardingViewModel> onboardingModel;  // the record page's, once shown
};

TEST_F(LauncherScreenTest, StageAndSettingsSitSideBySideOrStacked) {
    ASSERT_TRUE(show(QSize(1040, 620)));
    const QRectF stage = sceneRect(find("previewStage"));
    const QRectF settings = sceneRect(find("settingsPanel"));
    // At 1040 px wide the settings panel takes 340 and the stage 640, which leaves 60 px for
    // whatever separates and surrounds them.
    EXPECT_NEAR(settings.width(), 340, 1);
    EXPECT_NEAR(stage.width(), 640, 1);
    EXPECT_LT(stage.right(), settings.left());
    EXPECT_NEAR(stage.top(), settings.top(), 1);
    EXPECT_EQ(read<QString>(find("statusLine"), "text"), BrivelL10n::tr("launcher.ready"));
    // The rows keep the panel's padding on both sides.
    for (const char* name : {"qualityPicker", "screenRow", "microphoneRow", "backgroundPicker"}) {
        SCOPED_TRACE(name);
        const QRectF row = sceneRect(find(name));
        EXPECT_NEAR(row.left(), settings.left() + 21, 1);
        EXPECT_NEAR(row.right(), settings.right() - 21, 1);
    }

    // Both the window and the root item are resized, because the loaded root does not follow the
    // window by itself. At 800 wide the stage is expected to shrink to 228 px high and stack above
    // the settings.
    window->resize(800, 600);
    root->setSize(QSizeF(800, 600));
    settle(100);
    const QRectF compactStage = sceneRect(find("previewStage"));
    EXPECT_NEAR(compactStage.height(), 228, 1);
    EXPECT_LT(compactStage.bottom(), sceneRect(find("settingsPanel")).top());
}

// The record page's gate: the onboarding until screen recording is allowed, unless the user
// records the camera only.
TEST_F(LauncherScreenTest, TheRecordPageFollowsTheModeAndTheGrant) {
    // Screen permission is denied before the page loads, so the gate starts on the onboarding. The
    // launcher panel is then not merely hidden: findAll() finds no instance of it at all.
    permissions->states[PermissionKind::screen] = PermissionState::denied;
    ASSERT_TRUE(showRecordPage());
    OnboardingViewModel& onboarding = *onboardingModel;
    ASSERT_TRUE(shows("cameraOnlyButton"));
    EXPECT_TRUE(findAll("launcherPanel").isEmpty());

    click(find("cameraOnlyButton"));
    EXPECT_TRUE(model->cameraOnly());
    ASSERT_TRUE(shows("launcherPanel")) << "camera only opens the launcher at once";

    // Back to the screen before any grant: the onboarding again, and the preview switched off.
    recorder->setCameraPreviewEnabled(true);
    // The camera preview is switched on first, so the test can check that leaving camera-only mode
    // for the gated screen mode turns it off.
    model->setCameraOnly(false);
    ASSERT_TRUE(shows("cameraOnlyButton"));
    EXPECT_FALSE(recorder->cameraPreviewEnabled());

    // Screen recording allowed: the launcher, for good.
    permissions->states[PermissionKind::screen] = PermissionState::granted;
    // The fake's state changes silently, so the onboarding is refreshed for the gate to see the
    // grant.
    onboarding.refresh();
    ASSERT_TRUE(shows("launcherPanel"));
}

// A screen error's "Open settings" on a desktop without a settings application: the page says
// what to do instead, under the button, in the interface language.
TEST_F(LauncherScreenTest, AScreenErrorSaysHowWhereTheDesktopHasNoSettings) {
    desktopHasSettings = false;
    // With a countdown of 0, the press goes straight to starting the take, and no countdown
    // overlay sits in the way.
    settings.setCountdownSeconds(0);
    ASSERT_TRUE(showRecordPage());
    ASSERT_TRUE(pressAndSettle());
    finishProbe(allReady());
    ASSERT_TRUE(waitFor([&] { return !handles.empty(); }));
    // The harness holds each start. The failure is set on the newest handle before releaseStart(),
    // so the held start fails with a screen permission error.
    handles.back()->startFailure = std::make_exception_ptr(RecordingError::permissionDenied("screen"));
    handles.back()->releaseStart();
    ASSERT_TRUE(shows("openScreenSettings"));
    // The help text stays hidden until the button has been tried and the desktop has reported that
    // it has no settings application.
    EXPECT_FALSE(find("screenSettingsHelp")->isVisible());

    click(find("openScreenSettings"));
    EXPECT_EQ(screenSettingsOpened, 1);
    ASSERT_TRUE(shows("screenSettingsHelp"));
    // The expected text is looked up explicitly in "en" rather than through the current language,
    // so the comparison does not depend on the lookup it checks.
    EXPECT_EQ(find("screenSettingsHelp")->property("text").toString(),
              BrivelL10n::tr(QStringLiteral("launcher.screenSettingsMissing"), QStringLiteral("en")));
}

TEST_F(LauncherScreenTest, RowsOpenTheirMenusAndEscClosesThem) {
    ASSERT_TRUE(show(QSize(1040, 620)));
    // Several rows have a rowOpener, so the search is scoped to the screen row.
    click(find("rowOpener", find("screenRow")));
    EXPECT_TRUE(find("bottomMenu")->isVisible());
    EXPECT_EQ(read<QString>(find("rowDetail", find("screenRow")), "text"), "Display 1 (1920×1080)");
    key(Qt::Key_Escape);
    EXPECT_FALSE(find("bottomMenu")->isVisible());
    click(find("advancedMenuButton"));
    EXPECT_TRUE(find("advancedMenu")->isVisible());
    EXPECT_NEAR(sceneRect(find("menuCard", find("advancedMenu"))).width(), 304, 1);
    key(Qt::Key_Escape);
    EXPECT_FALSE(find("advancedMenu")->isVisible());
}

// A picker that remembers its session and reports what the test says.
struct FakePicker final : ElementPrivacyControlling {
    // begins counts calls to begin(). The two callbacks are kept so the test itself can report a
    // count and end the session.
    int begins = 0;
    std::function<void(int)> countChanged;
    std::function<void()> onDone;
    std::shared_ptr<ScreenElementPrivacyProviding> tracker() const override { return nullptr; }
    void begin(std::function<void(int)> c, std::function<void()> d) override {
        ++begins;
        countChanged = std::move(c);
        onDone = std::move(d);
    }
    // Picking lasts exactly as long as the done callback is held. Both finishCancelled() and the
    // test clearing onDone end it.
    bool isPicking() const override { return bool(onDone); }
    void finishCancelled() override { onDone = nullptr; }
    void stopPreview() override {}
    void setIgnoredWindows(std::set<std::uint32_t>) override {}
    // Answers at once with no element under the point.
    void probe(Point, std::function<void(std::optional<Rect>)> c) override { c(std::nullopt); }
    void toggle(Point, std::function<void(ElementToggleAnswer)>) override {}
    void clearPicked() override {}
    bool accessibilityTrusted() const override { return true; }
    void presentAccessAlert() override {}
};

TEST_F(LauncherScreenTest, ThePrivacyControlStartsPickingAndShowsTheCount) {
    auto picker = std::make_shared<FakePicker>();
    // The fake must be installed before show(), because the panel is built over the model the
    // harness creates at that point.
    elementPrivacy = picker;
    ASSERT_TRUE(show(QSize(1040, 900)));
    QQuickItem* control = find("privacyControl");
    ASSERT_TRUE(control->isVisible());
    EXPECT_LT(sceneRect(find("cameraRow")).bottom(), sceneRect(control).top()) << "first of the screen take's blocks";
    EXPECT_LT(sceneRect(control).bottom(), sceneRect(find("selfViewControls")).top());
    QQuickItem* button = find("pickElementsButton");
    EXPECT_EQ(accessible(button, "name"), BrivelL10n::tr("privacy.pickElements"));
    EXPECT_FALSE(find("selectedElementsLabel")->isVisible());

    click(button);
    EXPECT_EQ(picker->begins, 1);
    click(button);
    // The fake is still picking, since onDone is set, so a second press must not start another
    // session.
    EXPECT_EQ(picker->begins, 1) << "a second press while picking";
    ASSERT_TRUE(picker->countChanged);
    picker->countChanged(2);
    picker->onDone();
    // The test clears onDone itself after calling it, which ends picking in the fake. That lets
    // the keyboard press below begin a second session.
    picker->onDone = nullptr;
    settle(50);
    EXPECT_TRUE(find("selectedElementsLabel")->isVisible());
    // After countChanged(2) the label reads the translated caption followed by ": 2".
    EXPECT_EQ(read<QString>(find("selectedElementsLabel"), "text"), BrivelL10n::tr("privacy.selectedElements") + ": 2");

    // From the keyboard as well.
    button->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_EQ(picker->begins, 2);

    model->setCameraOnly(true);
    settle(50);
    EXPECT_FALSE(control->isVisible());
}

TEST_F(LauncherScreenTest, ReturnRecordsThroughTheCountdownAndEscCancelsIt) {
    ASSERT_TRUE(show(QSize(1040, 620)));
    settings.setCountdownSeconds(5);
    // A remembered preflight approval lets Return lead to the countdown. The countdown starts at
    // the configured 5.
    recorder->rememberActivePreflightApproval(clock);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("countdownOverlay")->isVisible(); }, 2000));
    EXPECT_EQ(read<QString>(find("countdownNumber"), "text"), "5");
    key(Qt::Key_Escape);
    settle(250);
    EXPECT_FALSE(find("countdownOverlay")->isVisible());
    // No handle means Esc during the countdown kept any take from starting.
    EXPECT_TRUE(handles.empty());
}

// While the take is prepared, the panel's heading and the status line say so, not "Ready".
TEST_F(LauncherScreenTest, TheHeadingFollowsThePreparingTake) {
    ASSERT_TRUE(show(QSize(1040, 620)));
    EXPECT_EQ(read<QString>(find("statusHeading"), "text"), QStringLiteral("Ready to record"));
    settings.setCountdownSeconds(0);
    recorder->rememberActivePreflightApproval(clock);
    key(Qt::Key_Return);
    // The start stays held, so the page remains in its preparing state while the text is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handles.empty(); }, 2000));  // its start is held
    settle(50);
    EXPECT_EQ(read<QString>(find("statusHeading"), "text"), QStringLiteral("Preparing…"));
    EXPECT_EQ(read<QString>(find("statusLine"), "text"), QStringLiteral("Preparing…"));
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    // Switching the language retranslates the model's status live, without reloading the page. The
    // destructor switches it back.
    EXPECT_EQ(model->statusText(), QStringLiteral("Подготовка…"));
}

// Prepared to record a part again, the page says which part, how long, and that the take stops by itself.
TEST_F(LauncherScreenTest, AReplacementSaysWhichPartAndThatTheTakeStopsOnItsOwn) {
    ASSERT_TRUE(show(QSize(1040, 620)));
    // The part runs from 30 to 34.5, so it is 4.5 s long. The heading's position, 1:21, comes from
    // 81.4 s (81 s is 1 min 21 s), not from the range's start.
    recorder->prepareToReplaceTake("/r/a.brivelproj", {30, 34.5}, false, 81.4);
    settle(50);
    EXPECT_EQ(read<QString>(find("statusHeading"), "text"), QStringLiteral("Ready to re-record the part at 1:21, 4.5 s long"));
    EXPECT_EQ(read<QString>(find("statusLine"), "text"), read<QString>(find("statusHeading"), "text"));
    EXPECT_EQ(read<QString>(find("stopHint"), "text"),
              QStringLiteral("The take stops on its own after 4.5 s, the length of the part. To stop earlier, use the "
                             "recording panel or Ctrl+Alt+S."));
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    // The Russian text writes the length with a decimal comma, 4,5.
    EXPECT_EQ(model->statusText(), QString::fromUtf8("Готово к перезаписи фрагмента с 1:21 длиной 4,5 с"));
    EXPECT_TRUE(model->stopHintText().startsWith(QString::fromUtf8("Дубль остановится сам через 4,5 с")));
    recorder->cancelAppendPreparation();  // drops the replacement too
    // Once the preparation is cancelled, the stop hint falls back to the ordinary translated hint.
    EXPECT_EQ(model->stopHintText(), BrivelL10n::tr("launcher.stopHint"));
}

TEST_F(LauncherScreenTest, ReturnRecordsAfterAMenuWasClosedWithEsc) {
    ASSERT_TRUE(show(QSize(1040, 620)));
    settings.setCountdownSeconds(5);
    recorder->rememberActivePreflightApproval(clock);
    for (const char* opener : {"rowOpener", "advancedMenuButton"}) {
        SCOPED_TRACE(opener);
        // The row opener is searched within the screen row. The advanced menu button is unique, so
        // it is found by name alone.
        click(std::string(opener) == "rowOpener" ? find(opener, find("screenRow")) : find(opener));
        key(Qt::Key_Escape);
        EXPECT_FALSE(find("bottomMenu")->isVisible());
        EXPECT_FALSE(find("advancedMenu")->isVisible());
    }
    // After Esc, focus may be back on the opener. Return must still record and must not press the
    // opener again.
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("countdownOverlay")->isVisible(); }, 2000));
    EXPECT_FALSE(find("bottomMenu")->isVisible()) << "Return records instead of opening the menu again";
    // Cancels the running countdown before the test ends.
    key(Qt::Key_Escape);
}

TEST_F(LauncherScreenTest, ABlockedCheckShowsItsFix) {
    // Only the microphone is blocked. So "allow" should request exactly that one permission, and
    // recording from the overlay stays disabled until it is granted.
    permissions->states[PermissionKind::microphone] = PermissionState::denied;
    ASSERT_TRUE(show(QSize(1040, 620)));
    click(find("recordButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("preflightOverlay")->isVisible(); }, 2000));
    settle(100);
    QQuickItem* allow = find("allow", find("preflightList"));
    EXPECT_TRUE(allow->isVisible());
    EXPECT_FALSE(read<bool>(find("recordFromPreflight"), "enabled"));
    click(allow);
    // A new entry in probes means allowing led to a fresh check after the permission request, and
    // the overlay is expected to close meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probes.empty(); }, 2000));
    EXPECT_EQ(permissions->requests, (std::vector{PermissionKind::microphone}));
    EXPECT_FALSE(find("preflightOverlay")->isVisible());
}

// Up to six rows show whole, the spacing between them included; a seventh scrolls.
TEST_F(LauncherScreenTest, ADeviceListOfSixRowsShowsItsLastRowWhole) {
    // The cameras are kept from the default devices and only the microphones are replaced.
    LauncherPanelModel::Devices six{devices.cameras, {}};
    for (int i = 1; i <= 6; ++i) six.microphones.push_back({"mic-" + std::to_string(i), "Mic " + std::to_string(i)});
    setDevices(six);
    ASSERT_TRUE(show(QSize(1040, 900)));
    ASSERT_TRUE(waitFor([&] { return model->microphoneRows().size() == 6; }));
    for (int rows : {2, 6}) {
        SCOPED_TRACE(rows);
        six.microphones.resize(rows);
        setDevices(six);
        model->disappear();
        // Leaving and reappearing makes the model list the devices again from the fakes, so the
        // row count follows the resize.
        model->appear();  // lists the devices again
        ASSERT_TRUE(waitFor([&] { return model->microphoneRows().size() == std::size_t(rows); }));
        click(find("rowOpener", find("microphoneRow")));
        ASSERT_TRUE(find("bottomMenu")->isVisible());
        settle(100);
        QQuickItem* list = find("deviceList", find("bottomMenu"));
        QQuickItem* last = nullptr;
        // itemAtIndex is a QML method, so it is called through the meta-object to get the delegate
        // of the last row.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, last), Q_ARG(int, rows - 1));
        ASSERT_TRUE(last);
        const QRectF frame = sceneRect(list).adjusted(-0.5, -0.5, 0.5, 0.5);
        EXPECT_TRUE(frame.contains(sceneRect(last))) << "the last row ends at " << sceneRect(last).bottom()
                                                     << ", the list at " << frame.bottom();
        // With six rows or fewer, the list must not be interactive, so it cannot be dragged or
        // scrolled.
        EXPECT_FALSE(read<bool>(list, "interactive"));
        key(Qt::Key_Escape);
    }
}

TEST_F(LauncherScreenTest, TheMenusAndThePreflightListsScrollToTheFocusedRow) {
    // A device list longer than its six rows in sight.
    LauncherPanelModel::Devices many{devices.cameras, {}};
    for (int i = 1; i <= 14; ++i) many.microphones.push_back({"mic-" + std::to_string(i), "Mic " + std::to_string(i)});
    setDevices(many);
    ASSERT_TRUE(show(QSize(1040, 900)));
    ASSERT_TRUE(waitFor([&] { return model->microphoneRows().size() == 14; }));
    click(find("rowOpener", find("microphoneRow")));
    ASSERT_TRUE(find("bottomMenu")->isVisible());
    settle(100);
    QQuickItem* devices = find("deviceList", find("bottomMenu"));
    QQuickItem* menu = find("menuCard", find("bottomMenu"));
    // 40 presses are enough to visit all 14 microphone rows once the focus is in the menu.
    // Shift+Tab then has to reach all 14 again going backwards.
    const Round down = tabThrough(menu, devices, 40);
    EXPECT_EQ(down.reached, 14u);
    EXPECT_GT(down.deepest, 0) << "the list scrolled down with the focus";
    EXPECT_EQ(tabThrough(menu, devices, 20, Qt::ShiftModifier).reached, 14u);
    key(Qt::Key_Escape);

    // A preflight overlay whose rows of fixes overflow its list.
    for (PermissionKind kind : allPermissionKinds) permissions->states[kind] = PermissionState::denied;
    model->setCameraSwitchOn(true);
    click(find("recordButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("preflightOverlay")->isVisible(); }, 2000));
    settle(100);
    QQuickItem* rows = find("preflightList");
    ASSERT_GT(read<double>(rows, "contentHeight"), rows->height()) << "the rows overflow the list";
    // fixes is counted before tabbing, from the controls that can take Tab focus right now.
    const std::size_t fixes = tabStops(rows);
    EXPECT_GE(fixes, 4u);
    QQuickItem* card = find("preflightCard");
    // 2 × fixes + 6 presses pass every fix at least once, with room for the card's controls
    // outside the list. For example, 4 fixes give 14 presses.
    const Round forward = tabThrough(card, rows, 2 * int(fixes) + 6);
    EXPECT_EQ(forward.reached, fixes);
    EXPECT_GT(forward.deepest, 0) << "the list scrolled down with the focus";
    EXPECT_EQ(tabThrough(card, rows, 2 * int(fixes) + 6, Qt::ShiftModifier).reached, fixes);
}

}  // namespace
}  // namespace brivel
