// The toggle, slider, segmented picker, cursor modifier and progress bar, on the offscreen platform.
#include "BrivelApp/InterfaceKit/InterfacePreferences.h"
#include "BrivelApp/InterfaceKit/Theme.h"
#include "ManualAnimationDriver.h"
#include "QmlFixture.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using test::colorNear;

class Toggle : public test::QmlFixture {
protected:
    void SetUp() override { InterfacePreferences::instance()->setReduceMotion(false); }
    void TearDown() override { InterfacePreferences::instance()->setReduceMotion(false); }

    QQuickItem* loadToggle(const QString& extra = {}) {
        return load(QStringLiteral("BrivelToggle { x: 10; y: 10; width: 300; text: \"Show cursor\"; "
                                   "property int toggles: 0; onToggled: toggles++; %1 }")
                        .arg(extra));
    }
};

TEST_F(Toggle, IsAFullWidthRowWithTheSwitchAtTheTrailingEnd) {
    loadToggle();
    QQuickItem* track = find("track");
    QQuickItem* knob = find("knob");
    EXPECT_EQ(track->width(), 38);
    EXPECT_EQ(track->height(), 22);
    EXPECT_EQ(knob->width(), 16);
    EXPECT_EQ(knob->height(), 16);
    EXPECT_EQ(sceneRect(track).right(), sceneRect(root).right());
    EXPECT_EQ(knob->x(), 3);  // off: at the leading end
    EXPECT_EQ(knob->y(), 3);
    EXPECT_EQ(root->opacity(), 1);

    // An empty label still keeps the switch at the trailing end.
    root->setProperty("text", QString());
    settle();
    EXPECT_EQ(sceneRect(track).right(), sceneRect(root).right());
}

TEST_F(Toggle, ClickingAnywhereInTheRowFlipsItAndTheAccessibleValueFollows) {
    loadToggle(QStringLiteral("reduceMotion: true"));
    EXPECT_EQ(read<QString>(root, "text"), QStringLiteral("Show cursor"));
    moveMouse(root, {20, root->height() / 2});  // over the label, far from the switch
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, root->mapToScene({20, root->height() / 2}).toPoint());
    settle();
    EXPECT_TRUE(read<bool>(root, "checked"));
    EXPECT_EQ(read<int>(root, "toggles"), 1);
    EXPECT_EQ(find("knob")->x(), 19);  // on: at the trailing end, 16 points further
    EXPECT_EQ(find("trackOn")->opacity(), 1);
}

TEST_F(Toggle, HoverShowsTheRowBackgroundAndTheHoverTrackOnlyWhileEnabled) {
    loadToggle();
    // In the 10-point gap between the label and the switch, and on the track beside the knob.
    const QPointF labelPoint(root->width() - 38 - 5, root->height() / 2);
    const QPointF trackPoint = find("track")->mapToItem(root, {30, 11});
    EXPECT_TRUE(colorNear(pixelAt(root, labelPoint), Qt::white));

    moveMouse(root, labelPoint);
    EXPECT_TRUE(read<bool>(root, "isHovered"));
    // sunken #EEF0F4 at 0.65 over white
    EXPECT_TRUE(colorNear(pixelAt(root, labelPoint), QColor(0xF3, 0xF5, 0xF7), 3));
    // textMuted #656B77 at 0.28 over the hover background
    const QColor trackHovered = pixelAt(root, trackPoint);
    EXPECT_LT(trackHovered.red(), 0xD4);

    moveMouseAway();
    root->setProperty("enabled", false);
    settle();
    EXPECT_NEAR(root->opacity(), 0.42, 1e-9);
    moveMouse(root, labelPoint);
    EXPECT_FALSE(read<bool>(root, "isHovered"));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, root->mapToScene(labelPoint).toPoint());
    settle();
    EXPECT_FALSE(read<bool>(root, "checked"));
    EXPECT_EQ(read<int>(root, "toggles"), 0);
}

TEST_F(Toggle, TheSwitchSlidesInAboutASixthOfASecondUnlessMotionIsReduced) {
    test::ManualAnimationDriver animations;
    loadToggle();
    root->setProperty("checked", true);
    animations.step(64);
    const qreal midway = find("knob")->x();
    EXPECT_GT(midway, 3);
    EXPECT_LT(midway, 19);
    animations.step(64);
    EXPECT_LT(find("knob")->x(), 19) << "at 128 ms";
    animations.step(64);
    EXPECT_EQ(find("knob")->x(), 19) << "at 192 ms";

    InterfacePreferences::instance()->setReduceMotion(true);
    root->setProperty("checked", false);
    EXPECT_EQ(find("knob")->x(), 3);
}

using IndeterminateBar = Toggle;

TEST_F(IndeterminateBar, TheSweepStepsOnlyOnceTheLastStepIsOnScreen) {
    load(QStringLiteral("IndeterminateBar { x: 10; y: 10 }"));
    QSignalSpy steps(find("sweep"), SIGNAL(stepChanged()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.count() >= 3; }, 60000));  // a dozen a second while the window draws

    // A window that draws nothing (a render thread still busy with the last frame, here one
    // hidden) gets no further step after the one it has not shown.
    window->hide();
    steps.clear();
    QTest::qWait(800);  // room for the steps that must not come while nothing is drawn
    EXPECT_LE(steps.count(), 1);
}

TEST_F(Toggle, AccessibleValueIsTheLocalizedOnOrOff) {
    loadToggle();
    // The description carries the value: Qt Quick has no textual accessible value.
    const auto description = [this] { return accessible(root, "description"); };
    EXPECT_EQ(description(), QStringLiteral("Off"));
    root->setProperty("checked", true);
    EXPECT_EQ(description(), QStringLiteral("On"));
}

using Slider = test::QmlFixture;

TEST_F(Slider, HasItsMinimumSizeAndMovesInStepsFromTheLowerBound) {
    load(QStringLiteral("BrivelSlider { x: 10; y: 10; from: 0.3; to: 1; step: 0.25; value: 0.3 }"));
    EXPECT_GE(root->implicitWidth(), 70);
    EXPECT_GE(root->implicitHeight(), 24);
    EXPECT_EQ(accessible(root, "name"), QStringLiteral("Value"));

    // Steps count from 0.3: 0.3, 0.55, 0.8, (1). A drag to 65 % lands on 0.8.
    const QPointF start(root->width() * 0.02, root->height() / 2);
    const QPointF target(root->width() * 0.68, root->height() / 2);
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, root->mapToScene(start).toPoint());
    QTest::mouseMove(window.get(), root->mapToScene(target).toPoint());
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, root->mapToScene(target).toPoint());
    settle();
    EXPECT_NEAR(read<double>(root, "value"), 0.8, 1e-9);

    // Without a step (0 or negative) it moves continuously.
    root->setProperty("step", -1.0);
    root->setProperty("value", 0.3);
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, root->mapToScene(start).toPoint());
    QTest::mouseMove(window.get(), root->mapToScene(target).toPoint());
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, root->mapToScene(target).toPoint());
    settle();
    const double value = read<double>(root, "value");
    EXPECT_GT(value, 0.7);
    EXPECT_LT(value, 0.95);
    EXPECT_GT(std::abs(value - 0.8), 0.005);  // not on a step
}

class SegmentedPicker : public test::QmlFixture {
protected:
    QQuickItem* loadPicker(const QString& options, const QString& extra) {
        return load(QStringLiteral("BrivelSegmentedPicker { x: 10; y: 10; width: 400; options: %1; "
                                   "property var picked: []; onActivated: value => picked = picked.concat([value]); %2 }")
                        .arg(options, extra));
    }
    QQuickItem* segment(int index) { return find(QStringLiteral("segment%1").arg(index).toLatin1().constData()); }
    QColor captionColor(int index) { return read<QColor>(segment(index)->property("contentItem").value<QQuickItem*>(), "color"); }
};

const QString fiveOptions = QStringLiteral(
    "[{value: 'a', title: 'A'}, {value: 'b', title: 'B'}, {value: 'c', title: 'C'}, "
    "{value: 'd', title: 'D'}, {value: 'e', title: 'E'}]");

TEST_F(SegmentedPicker, LaysOutOneRowOrAGridOfColumns) {
    for (const char* columns : {"", "columns: 0", "columns: -2"}) {
        SCOPED_TRACE(columns);
        loadPicker(fiveOptions, QString::fromLatin1(columns));
        const qreal top = sceneRect(segment(0)).top();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(sceneRect(segment(i)).top(), top) << i;
        // Equal widths sharing the row, 4 apart, 3 inside the well.
        EXPECT_EQ(sceneRect(segment(0)).left(), sceneRect(root).left() + 3);
        EXPECT_NEAR(sceneRect(segment(1)).left() - sceneRect(segment(0)).right(), 4, 0.01);
        EXPECT_NEAR(sceneRect(segment(4)).right(), sceneRect(root).right() - 3, 0.01);
        EXPECT_GE(segment(0)->height(), 30);
        EXPECT_EQ(root->height(), segment(0)->height() + 6);
        delete root;
        root = nullptr;
    }

    loadPicker(fiveOptions, QStringLiteral("columns: 2"));
    const QRectF first = sceneRect(segment(0)), second = sceneRect(segment(1)), fifth = sceneRect(segment(4));
    EXPECT_EQ(second.top(), first.top());
    EXPECT_NEAR(second.left() - first.right(), 4, 0.01);
    EXPECT_NEAR(sceneRect(segment(2)).top() - first.bottom(), 4, 0.01);
    EXPECT_EQ(fifth.left(), first.left());  // the third row holds one segment, in the first column
    EXPECT_NEAR(fifth.top(), first.top() + 2 * (first.height() + 4), 0.01);
    EXPECT_NEAR(root->height(), 3 * first.height() + 2 * 4 + 6, 0.01);
}

TEST_F(SegmentedPicker, ShowsTheSelectionAndReportsEveryPickIncludingTheSelectedOne) {
    const QString options = QStringLiteral("[{value: 1, title: 'One'}, {value: 2, title: 'Two'}, {value: 2, title: 'Also two'}]");
    loadPicker(options, QStringLiteral("selection: 7"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(read<bool>(segment(i), "isSelected")) << i;
        EXPECT_TRUE(colorNear(captionColor(i), Theme::Light::textSecondary(), 0)) << i;
    }

    root->setProperty("selection", 2);
    EXPECT_FALSE(read<bool>(segment(0), "isSelected"));
    EXPECT_TRUE(read<bool>(segment(1), "isSelected"));
    EXPECT_TRUE(read<bool>(segment(2), "isSelected"));  // equal values are both selected
    EXPECT_TRUE(colorNear(captionColor(1), Theme::Light::textPrimary(), 0));
    EXPECT_TRUE(colorNear(pixelAt(segment(1), {3, segment(1)->height() / 2}), Qt::white));

    click(segment(1));
    click(segment(0));
    const QVariantList picked = root->property("picked").value<QJSValue>().toVariant().toList();
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[0].toInt(), 2);  // the selected segment reports its value again
    EXPECT_EQ(picked[1].toInt(), 1);
    // The owner writes the selection back; the picker itself does not change it.
    EXPECT_EQ(read<int>(root, "selection"), 2);
}

TEST_F(SegmentedPicker, HoverAndPressChangeOnlyTheUnselectedLook) {
    loadPicker(fiveOptions, QStringLiteral("selection: 'a'"));
    QQuickItem* b = segment(1);
    moveMouse(b, {b->width() / 2, 4});
    EXPECT_TRUE(read<bool>(b, "isHovered"));
    QQuickItem* background = find("segmentBackground", b);
    EXPECT_TRUE(colorNear(read<QColor>(background, "color"), Theme::withOpacity(Theme::Light::surface(), 0.58), 1));
    press(b);
    EXPECT_NEAR(b->opacity(), 0.78, 1e-9);
    release(b);
    EXPECT_EQ(b->opacity(), 1);
}

using CursorModifier = test::QmlFixture;

TEST_F(CursorModifier, ShowsItsCursorOverAnEnabledItemAndTheArrowOtherwise) {
    load(QStringLiteral("Rectangle { width: 100; height: 40; BrivelCursorModifier { objectName: 'modifier' } }"));
    QObject* modifier = root->findChild<QObject*>(QStringLiteral("modifier"));
    ASSERT_TRUE(modifier);
    EXPECT_EQ(read<int>(modifier, "cursorShape"), int(Qt::PointingHandCursor));
    root->setEnabled(false);
    EXPECT_EQ(read<int>(modifier, "cursorShape"), int(Qt::ArrowCursor));
    root->setEnabled(true);
    EXPECT_EQ(read<int>(modifier, "cursorShape"), int(Qt::PointingHandCursor));

    moveMouse(root, {50, 20});
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
    moveMouseAway();
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

// The accessibility bus's press action does what a click does on every kind of button the
// application builds on the kit's base, and Tab shows a focus ring on each.
class AccessiblePress : public test::QmlFixture {
protected:
    static bool press(QQuickItem* item) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        if (!accessible || !accessible->actionInterface()) return false;
        const QStringList actions = accessible->actionInterface()->actionNames();
        if (!actions.contains(QAccessibleActionInterface::pressAction())) return false;
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }

    // What every control reads on the bus beside the states of its kind: its role, whether it can
    // be used now, whether it shows and takes the focus, its actions, and its place in the tree
    // where Qt Quick's items are (its parent counts it among its children) at its own size.
    // Null (and a failure) when the control is not on the bus.
    QAccessibleInterface* expectOnTheBus(const char* name, QAccessible::Role role, bool disabled,
                                         const QStringList& actions) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(find(name));
        if (!accessible || !accessible->actionInterface() || !accessible->parent()) {
            ADD_FAILURE() << name << " is not on the bus with actions and a parent";
            return nullptr;
        }
        EXPECT_EQ(accessible->role(), role);
        EXPECT_EQ(accessible->state().disabled, disabled);
        EXPECT_EQ(accessible->state().focusable, actions.contains(QAccessibleActionInterface::setFocusAction()));
        EXPECT_FALSE(accessible->state().invisible);
        EXPECT_EQ(accessible->actionInterface()->actionNames(), actions);
        EXPECT_GE(accessible->parent()->indexOfChild(accessible), 0);
        EXPECT_EQ(accessible->rect().size(), find(name)->size().toSize());
        return accessible;
    }
};

TEST_F(AccessiblePress, EveryKindOfButtonClicksOnceAndShowsItsFocusRing) {
    ASSERT_TRUE(load(R"(Column {
        property int clicks: 0
        property int toggles: 0
        BrivelButton { objectName: "button"; text: "Back"; style: SecondaryButtonStyle {}
                       onClicked: parent.clicks++ }
        BrivelButton { objectName: "symbolButton"; symbol: "xmark"; style: CircularSecondaryButtonStyle { diameter: 28 }
                       Accessible.name: "Close"; onClicked: parent.clicks++ }
        BrivelToggle { objectName: "toggle"; width: 200; text: "Mute"; onToggled: parent.toggles++ }
        BrivelAbstractButton { objectName: "row"; width: 100; height: 20; text: "Row"; onClicked: parent.clicks++ }
        BrivelButton { objectName: "disabled"; text: "Off"; enabled: false; style: SecondaryButtonStyle {}
                       onClicked: parent.clicks += 100 }
    })"));
    int expectedClicks = 0;
    for (const char* name : {"button", "symbolButton", "row"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(press(find(name)));
        EXPECT_EQ(read<int>(root, "clicks"), ++expectedClicks);
    }
    QQuickItem* toggle = find("toggle");
    ASSERT_TRUE(press(toggle));
    EXPECT_TRUE(read<bool>(toggle, "checked"));
    EXPECT_EQ(read<int>(root, "toggles"), 1);
    press(find("disabled"));
    EXPECT_EQ(read<int>(root, "clicks"), expectedClicks);

    // Tab from nothing reaches the first button with its ring showing; a click shows none.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Tab);
    settle();
    EXPECT_TRUE(find("button")->hasActiveFocus());
    EXPECT_TRUE(find("focusRing", find("button"))->isVisible());
    click(find("row"));
    EXPECT_TRUE(find("row")->hasActiveFocus());
    EXPECT_FALSE(find("focusRing", find("row"))->isVisible());
}

// Return and Enter press a focused button, switch, chip, segment or menu item once, as Space does: a
// switch changes its state, a menu item is chosen and closes its menu. Return with a
// modifier, and Return where no button has the keyboard, are left to the items below.
TEST_F(AccessiblePress, ReturnAndEnterPressAFocusedControlAsSpaceDoes) {
    ASSERT_TRUE(load(R"(Column {
        property int clicks: 0
        property int toggles: 0
        property int actions: 0
        property int passedOn: 0
        Keys.onReturnPressed: passedOn++
        BrivelButton { objectName: "button"; text: "Back"; style: SecondaryButtonStyle {}
                       onClicked: parent.clicks++ }
        BrivelToggle { objectName: "toggle"; width: 200; text: "Mute"; onToggled: parent.toggles++ }
        SpeedChip { objectName: "chip"; text: "2x"; onClicked: parent.clicks++ }
        InlineSegmentedRow { items: [{value: 1, label: "Full screen"}]; onActivated: parent.clicks++ }
        Item { objectName: "plain"; width: 10; height: 10; focus: true }
        MainMenu {
            id: menu
            objectName: "menu"
            MainMenuEntry { text: "Undo"; onTriggered: menu.parent.actions++ }
        }
    })"));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto key = [&](QQuickItem* item, Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        item->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), which, modifiers);
        settle();
    };
    int clicks = 0;
    for (const Qt::Key which : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(static_cast<int>(which));
        key(find("button"), which);
        EXPECT_EQ(read<int>(root, "clicks"), ++clicks);
        key(find("chip"), which);
        EXPECT_EQ(read<int>(root, "clicks"), ++clicks);
        key(find("inlineSegment0"), which);
        EXPECT_EQ(read<int>(root, "clicks"), ++clicks);
    }
    key(find("toggle"), Qt::Key_Return);
    EXPECT_TRUE(read<bool>(find("toggle"), "checked"));
    EXPECT_EQ(read<int>(root, "toggles"), 1);
    key(find("toggle"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(read<bool>(find("toggle"), "checked"));
    EXPECT_EQ(read<int>(root, "toggles"), 2);

    QObject* menu = root->findChild<QObject*>(QStringLiteral("menu"));
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(menu, "open");
    QMetaObject::invokeMethod(menu, "setCurrentIndex", Q_ARG(int, 0));  // as the Down key does
    settle();
    QQuickItem* entry = window->activeFocusItem();
    ASSERT_TRUE(entry && entry->inherits("QQuickMenuItem"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return read<int>(root, "actions") > 0 && !read<bool>(menu, "visible"); }, 60000))
        << "the menu stayed open or did nothing";
    EXPECT_EQ(read<int>(root, "actions"), 1);

    key(find("button"), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(read<int>(root, "clicks"), clicks);
    key(find("plain"), Qt::Key_Return);
    EXPECT_EQ(read<int>(root, "passedOn"), 2);
}

// What a screen reader reads of the kit's buttons: the role each declares (Qt Quick's own
// interface reads links as push buttons), whether it can be used now (Qt Quick's reads every
// control as enabled), focus, checks, and one press action that a disabled control ignores.
TEST_F(AccessiblePress, TheBusReadsEachButtonsRoleStateAndActions) {
    ASSERT_TRUE(load(R"(Column {
        property int clicks: 0
        BrivelButton { objectName: "undo"; text: "Undo"; enabled: false; style: SecondaryButtonStyle {}
                       onClicked: parent.clicks++ }
        BrivelButton { objectName: "link"; text: "brivel.app"; accessibleRole: Accessible.Link
                       style: SecondaryButtonStyle {} onClicked: parent.clicks++ }
        BrivelToggle { objectName: "toggle"; width: 200; text: "Mute"; checked: true }
        BrivelAbstractButton { objectName: "option"; width: 100; height: 20; text: "Window"
                               accessibleRole: Accessible.RadioButton; accessibleChecked: true }
        BrivelAbstractButton { objectName: "row"; width: 100; height: 20; text: "Row"; focusPolicy: Qt.NoFocus }
        EditorMenuItem { objectName: "menuUndo"; text: "Undo"; enabled: false; focusPolicy: Qt.NoFocus }
    })"));
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString setFocus = QAccessibleActionInterface::setFocusAction();
    struct Case {
        const char* name;
        QAccessible::Role role;
        bool disabled;
        bool checked;
        QStringList actions;
    } cases[] = {
        {"undo", QAccessible::Button, true, false, {press, setFocus}},
        {"link", QAccessible::Link, false, false, {press, setFocus}},
        {"toggle", QAccessible::CheckBox, false, true, {toggle, press, setFocus}},
        {"option", QAccessible::RadioButton, false, true, {toggle, press, setFocus}},
        {"row", QAccessible::Button, false, false, {press}},
        {"menuUndo", QAccessible::MenuItem, true, false, {press}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (QAccessibleInterface* accessible = expectOnTheBus(c.name, c.role, c.disabled, c.actions)) {
            EXPECT_EQ(accessible->state().checked, c.checked);
        }
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find("link"))->text(QAccessible::Name),
              QStringLiteral("brivel.app"));

    // Once the bus is on, the button template writes its own check (none) over the attached
    // one; the chosen option still reads as checked.
    for (QObject* attached : find("option")->children()) {
        if (attached->inherits("QQuickAccessibleAttached"))
            attached->setProperty("checked", false);
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(find("option"))->state().checked);

    // The disabled button ignores the press; enabled again, it reads so and takes one.
    QAccessibleInterface* undo = QAccessible::queryAccessibleInterface(find("undo"));
    undo->actionInterface()->doAction(press);
    EXPECT_EQ(read<int>(root, "clicks"), 0);
    find("undo")->setEnabled(true);
    EXPECT_FALSE(undo->state().disabled);
    undo->actionInterface()->doAction(press);
    EXPECT_EQ(read<int>(root, "clicks"), 1);

    // Focus given through the bus is the control's keyboard focus, and read as focused.
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(find("link"));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    link->actionInterface()->doAction(setFocus);
    EXPECT_TRUE(find("link")->hasActiveFocus());
    EXPECT_TRUE(link->state().focused);
    EXPECT_FALSE(undo->state().focused);
}

// What a screen reader reads of text fields and sliders, which Qt Quick reads as enabled however
// they are: whether each can be used now, whether its text can be changed, the text itself (a
// password only as the dots the field shows), and a slider's value that the reader can set.
TEST_F(AccessiblePress, TheBusReadsEachFieldAndSlidersStateTextAndValue) {
    ASSERT_TRUE(load(R"(Column {
        property real gain: 1
        property int moves: 0
        BrivelField { objectName: "field"; width: 200; text: "#FF8800"; Accessible.name: "Colour" }
        BrivelField { objectName: "disabledField"; width: 200; text: "#000000"; enabled: false
                      Accessible.name: "Colour" }
        CloudTextField { objectName: "password"; width: 200; text: "secret"; echoMode: TextInput.Password }
        TextEdit { objectName: "status"; width: 200; text: "Signed in"; readOnly: true
                   Accessible.role: Accessible.StaticText; Accessible.name: text }
        BrivelSlider { objectName: "slider"; width: 200; from: 0; to: 2; step: 0.05; value: parent.gain
                       onMoved: { parent.gain = value; parent.moves++ } }
        BrivelSlider { objectName: "disabledSlider"; width: 200; from: 0; to: 2; value: 1; enabled: false
                       onMoved: parent.moves += 100 }
    })"));
    const QString setFocus = QAccessibleActionInterface::setFocusAction();
    const QString increase = QAccessibleActionInterface::increaseAction();
    const QString decrease = QAccessibleActionInterface::decreaseAction();
    struct Case {
        const char* name;
        QAccessible::Role role;
        bool disabled;
        bool editable;
        QString text;  // through the text interface; none for a slider
        QStringList actions;
    } cases[] = {
        {"field", QAccessible::EditableText, false, true, "#FF8800", {setFocus}},
        {"disabledField", QAccessible::EditableText, true, true, "#000000", {setFocus}},
        {"password", QAccessible::EditableText, false, true, QString(6, QChar(0x25CF)), {setFocus}},
        {"status", QAccessible::StaticText, false, false, "Signed in", {setFocus}},
        {"slider", QAccessible::Slider, false, false, {}, {increase, decrease, setFocus}},
        {"disabledSlider", QAccessible::Slider, true, false, {}, {increase, decrease, setFocus}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* accessible = expectOnTheBus(c.name, c.role, c.disabled, c.actions);
        if (!accessible)
            continue;
        EXPECT_EQ(accessible->state().editable, c.editable);
        EXPECT_EQ(accessible->textInterface() != nullptr, !c.text.isNull());
        EXPECT_EQ(accessible->valueInterface() != nullptr, c.role == QAccessible::Slider);
        if (QAccessibleTextInterface* text = accessible->textInterface()) {
            EXPECT_EQ(text->text(0, text->characterCount()), c.text);
            EXPECT_EQ(accessible->text(QAccessible::Value), c.text);
        }
        EXPECT_EQ(accessible->childCount(), 0);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find("field"))->text(QAccessible::Name), QStringLiteral("Colour"));

    // The reader finds each character where it is drawn, and selects as the pointer does.
    QAccessibleTextInterface* field = QAccessible::queryAccessibleInterface(find("field"))->textInterface();
    const QRect second = field->characterRect(1);
    EXPECT_GT(second.width(), 0);
    // Past the field's padding, on its line, and within the field.
    EXPECT_GE(second.left(), find("field")->mapToGlobal(QPointF(12, 0)).x());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(find("field"))->rect().contains(second));
    EXPECT_EQ(field->offsetAtPoint(second.center() - QPoint(second.width() / 4, 0)), 1);
    field->setSelection(0, 1, 3);
    EXPECT_EQ(read<QString>(find("field"), "selectedText"), QStringLiteral("FF"));
    int start = 0, end = 0;
    field->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(1, 3));

    // The value, its bounds and step; a value set lands on a step and reaches the owner as a
    // drag does, and so do increase and decrease. A disabled slider moves for none of them.
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(find("slider"));
    QAccessibleValueInterface* value = slider->valueInterface();
    EXPECT_EQ(value->currentValue().toDouble(), 1.0);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 0.05);
    value->setCurrentValue(1.52);
    EXPECT_NEAR(read<double>(root, "gain"), 1.5, 1e-9);
    slider->actionInterface()->doAction(increase);
    EXPECT_NEAR(read<double>(root, "gain"), 1.55, 1e-9);
    EXPECT_EQ(read<int>(root, "moves"), 2);
    QAccessibleInterface* disabledSlider = QAccessible::queryAccessibleInterface(find("disabledSlider"));
    disabledSlider->valueInterface()->setCurrentValue(1.5);
    disabledSlider->actionInterface()->doAction(decrease);
    EXPECT_EQ(read<double>(find("disabledSlider"), "value"), 1.0);
    EXPECT_EQ(read<int>(root, "moves"), 2);

    // Enabled again, the field reads so; focus given through the bus is the keyboard's.
    QAccessibleInterface* disabledField = QAccessible::queryAccessibleInterface(find("disabledField"));
    find("disabledField")->setEnabled(true);
    EXPECT_FALSE(disabledField->state().disabled);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    disabledField->actionInterface()->doAction(setFocus);
    EXPECT_TRUE(find("disabledField")->hasActiveFocus());
    EXPECT_TRUE(disabledField->state().focused);
}

}  // namespace
}  // namespace brivel
