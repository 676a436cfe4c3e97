// The eleven button styles drawn by BrivelButton: metrics, colours by state, press and hover.
#include "BrivelApp/InterfaceKit/Theme.h"
#include "ManualAnimationDriver.h"
#include "QmlFixture.h"

#include <QFontInfo>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using test::colorNear;

// One expected row per style: the style string is QML placed as the button's style, minHeight is
// the exact width and height for styles whose name contains "Circular" or "Destructive" and only a
// lower bound for the rest, and a cornerRadius of -1 means the fill's radius must equal half the
// button's height.
struct StyleMetrics {
    const char* style;
    qreal fontPixels;
    int weight;
    bool fillsWidth;
    qreal minHeight;    // or the fixed side
    qreal cornerRadius;
    qreal disabledOpacity;
};

// Each test builds its own scene through the fixture, and the loops below delete root after every
// row so that the next load starts from an empty scene.
class ButtonStyles : public test::QmlFixture {
protected:
    // A button in a 400-wide column, so that full-width styles show it.
    QQuickItem* loadButton(const QString& style, const QString& extra = {}) {
        // %1 takes the style and %2 takes any extra QML, which sits on its own line before the
        // style; the clicks property counts onClicked, so tests can check that a press and release
        // gave exactly one click.
        load(QStringLiteral("ColumnLayout { width: 400; x: 20; y: 20; BrivelButton { objectName: 'button'; "
                            "text: 'Save'; property int clicks: 0; onClicked: clicks++; %2\n style: %1 } }")
                 .arg(style, extra));
        return find("button");
    }
    // Font and colour checks read the child named "caption" inside the given button, not the
    // button itself.
    QQuickItem* caption(QQuickItem* button) { return find("caption", button); }
};

TEST_F(ButtonStyles, EachStyleHasItsFontFrameAndShape) {
    const StyleMetrics table[] = {
        {"PrimaryButtonStyle {}", 13, QFont::DemiBold, true, 38, 8, 0.38},
        {"SecondaryButtonStyle {}", 13, QFont::Medium, true, 38, 8, 0.38},
        {"TonalButtonStyle {}", 13, QFont::DemiBold, true, 38, 8, 0.38},
        {"DestructiveIconButtonStyle {}", 12, QFont::DemiBold, false, 30, 8, 0.38},
        {"CompactButtonStyle {}", 12, QFont::DemiBold, false, 30, 9, 0.38},
        {"CircularAccentButtonStyle { diameter: 28 }", 14, QFont::DemiBold, false, 28, 14, 0.4},
        {"CircularSecondaryButtonStyle { diameter: 32 }", 12, QFont::Medium, false, 32, 16, 0.4},
        {"ScriptPanelActionButtonStyle {}", 13, QFont::DemiBold, true, 38, 10, 0.38},
        {"LauncherPrimaryButtonStyle {}", 15, QFont::DemiBold, true, 46, 12, 0.38},
        {"LauncherSecondaryButtonStyle {}", 13, QFont::Medium, false, 38, 10, 0.38},
        {"RecordButtonStyle {}", 13, QFont::DemiBold, false, 0, -1, 0.4},
    };
    // SCOPED_TRACE tags every failure in this loop with the style string, so a failing row can be
    // told apart from the others.
    for (const StyleMetrics& row : table) {
        SCOPED_TRACE(row.style);
        QQuickItem* button = loadButton(QString::fromLatin1(row.style));
        const QFont font = read<QFont>(caption(button), "font");
        EXPECT_EQ(font.pixelSize(), row.fontPixels);
        EXPECT_EQ(font.weight(), row.weight);
        // Both the requested family and the family that QFontInfo resolves are checked, so the row
        // fails if Inter is not available to the process as well as when the wrong name is set.
        EXPECT_EQ(font.family(), QStringLiteral("Inter"));
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QStringLiteral("Inter"));

        // Full-width styles must take the whole 400 of the column; the others must stay under half
        // of it.
        if (row.fillsWidth) EXPECT_EQ(button->width(), 400);
        else EXPECT_LT(button->width(), 200);
        // Fixed-size styles are picked by substring, e.g. "CircularAccentButtonStyle { diameter:
        // 28 }" must be exactly 28 by 28 with radius 14.
        const bool fixed = QByteArray(row.style).contains("Circular") || QByteArray(row.style).contains("Destructive");
        if (fixed) {
            EXPECT_EQ(button->width(), row.minHeight);
            EXPECT_EQ(button->height(), row.minHeight);
        } else {
            EXPECT_GE(button->height(), row.minHeight);
        }
        // The radius is read from the child named "fill" inside the button.
        const qreal radius = read<qreal>(find("fill", button), "radius");
        if (row.cornerRadius >= 0) EXPECT_EQ(radius, row.cornerRadius);
        else EXPECT_EQ(radius, button->height() / 2);  // the record button is a capsule

        button->setEnabled(false);
        // The tolerance of 1e-9 only allows for floating-point rounding, so each style must hit
        // its listed disabled opacity (0.38 or 0.4).
        EXPECT_NEAR(button->opacity(), row.disabledOpacity, 1e-9);
        // Clearing root after deleting it keeps the next load from seeing a dangling scene.
        delete root;
        root = nullptr;
    }
}

TEST_F(ButtonStyles, RecordButtonFitsItsLabelWithItsPaddingAndCastsAShadow) {
    QQuickItem* button = loadButton(QStringLiteral("RecordButtonStyle {}"));
    QQuickItem* text = caption(button);
    // The width is the caption's width rounded up plus 20 on each side, e.g. a caption 37.3 wide
    // gives 38 + 40 = 78; the height adds 8 above and below in the same way.
    EXPECT_NEAR(button->width(), std::ceil(text->implicitWidth()) + 2 * 20, 0.01);
    EXPECT_NEAR(button->height(), std::ceil(text->implicitHeight()) + 2 * 8, 0.01);
    // The shadow shows two points under the capsule.
    const QColor below = pixelAt(button, {button->width() / 2, button->height() + 1});
    EXPECT_LT(below.red(), 250);
}

// The expected fill and label colours at rest and under the pointer for one style.
struct StateColours {
    const char* style;
    QColor fillRest, fillHover, labelRest, labelHover;
};

TEST_F(ButtonStyles, HoverChangesFillAndLabelOnlyWhileEnabled) {
    const QColor white = Qt::white;
    // The primary row overrides the tint with danger, so its hover fill is that tint at 0.86
    // opacity and not the default accent.
    const StateColours table[] = {
        {"PrimaryButtonStyle { tint: Theme.light.danger }", Theme::Light::danger(),
         Theme::withOpacity(Theme::Light::danger(), 0.86), white, white},
        {"SecondaryButtonStyle {}", Theme::Light::background(), Theme::withOpacity(Theme::Light::accentSoft(), 0.72),
         Theme::Light::textPrimary(), Theme::Light::accentDark()},
        {"TonalButtonStyle {}", Theme::withOpacity(Theme::Light::accentSoft(), 0.62), Theme::Light::accentSoft(),
         Theme::Light::accent(), Theme::Light::accentDark()},
        {"DestructiveIconButtonStyle {}", Theme::withOpacity(Theme::Light::danger(), 0.08), Theme::Light::danger(),
         Theme::Light::danger(), white},
        {"CompactButtonStyle {}", Theme::Light::background(), Theme::Light::accentSoft(), Theme::Light::textPrimary(),
         Theme::Light::accentDark()},
        {"CircularAccentButtonStyle {}", Theme::accent(), Theme::Light::accentDark(), white, white},
        {"CircularSecondaryButtonStyle {}", Theme::Light::surface(), Theme::Light::accentSoft(),
         Theme::Light::textPrimary(), Theme::Light::textPrimary()},
        {"LauncherPrimaryButtonStyle {}", Theme::Light::accent(), Theme::Light::accentDark(), white, white},
        {"RecordButtonStyle {}", Theme::accent(), Theme::accent(), white, white},
    };
    for (const StateColours& row : table) {
        SCOPED_TRACE(row.style);
        QQuickItem* button = loadButton(QString::fromLatin1(row.style));
        QQuickItem* fill = find("fill", button);
        // The lambdas read the property again on every call, so each check sees the colour after
        // the latest mouse move.
        const auto fillColour = [&] { return read<QColor>(fill, "color"); };
        const auto labelColour = [&] { return read<QColor>(caption(button), "color"); };
        // colorNear allows a difference of 1, which absorbs rounding when opacity is blended into
        // a colour.
        EXPECT_TRUE(colorNear(fillColour(), row.fillRest, 1));
        EXPECT_TRUE(colorNear(labelColour(), row.labelRest, 1));

        moveMouse(button, {button->width() / 2, button->height() / 2});
        EXPECT_TRUE(colorNear(fillColour(), row.fillHover, 1));
        EXPECT_TRUE(colorNear(labelColour(), row.labelHover, 1));

        // The pointer leaves before the button is disabled, so the hover from the enabled pass
        // ends first; moving back while disabled must then leave isHovered false, the rest fill,
        // and a scale of 1.
        moveMouseAway();
        button->setEnabled(false);
        moveMouse(button, {button->width() / 2, button->height() / 2});
        EXPECT_FALSE(read<bool>(button, "isHovered"));
        EXPECT_TRUE(colorNear(fillColour(), row.fillRest, 1));
        EXPECT_EQ(button->scale(), 1);
        moveMouseAway();
        delete root;
        root = nullptr;
    }
}

TEST_F(ButtonStyles, PressingShrinksWithAnEaseOutAndReleasingGrowsBack) {
    // With the manual driver, animations advance only through step(), so each scale read below is
    // taken at a known time.
    test::ManualAnimationDriver animations;
    QQuickItem* button = loadButton(QStringLiteral("SecondaryButtonStyle {}"));
    // QTest sends events to the window, so the button's centre is mapped to scene coordinates
    // first.
    const QPoint centre = button->mapToScene({button->width() / 2, button->height() / 2}).toPoint();
    QTest::mouseMove(window.get(), centre);
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    // After 32 ms the shrink is under way but not finished: the scale sits strictly between 0.985
    // and 1.
    animations.step(32);
    const qreal during = button->scale();
    EXPECT_LT(during, 1);
    EXPECT_GT(during, 0.985);
    // Eased out: the next frame covers less than half of what the first two did.
    animations.step(16);
    // If the shrink were linear, 32 ms would cover exactly twice what the next 16 ms covers, so
    // the strict comparison fails; e.g. 0.990 then 0.988 passes, because 0.010 > 2 × 0.002.
    EXPECT_GT(1 - during, 2 * (during - button->scale())) << "no ease-out";
    animations.step(200);
    // Once settled, a press rests at 0.985 and leaves opacity at 1, unlike the circular styles,
    // which fade on press.
    EXPECT_NEAR(button->scale(), 0.985, 1e-9);
    EXPECT_EQ(button->opacity(), 1);
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
    // One 16 ms frame after release, the scale has started back up but has not yet reached 1.
    animations.step(16);
    EXPECT_GT(button->scale(), 0.985);
    EXPECT_LT(button->scale(), 1);
    animations.step(200);
    EXPECT_EQ(button->scale(), 1);
    EXPECT_EQ(read<int>(button, "clicks"), 1);
}

TEST_F(ButtonStyles, APressWhoseActionDisablesTheButtonShowsTheDisabledLookAtOnce) {
    // Record becoming "Preparing…": no release animation keeps the window drawing.
    test::ManualAnimationDriver animations;
    // The extra QML disables the button in response to the click itself, so the release both
    // clicks and disables.
    QQuickItem* button = loadButton(QStringLiteral("RecordButtonStyle {}"), QStringLiteral("onClicksChanged: enabled = false"));
    QQuickItem* pressedFill = find("pressedFill", button);
    press(button);
    // 200 ms lets the press animation finish, so the button is fully shrunk and pressedFill is
    // fully shown before the release.
    animations.step(200);
    ASSERT_LT(button->scale(), 1);
    ASSERT_EQ(pressedFill->opacity(), 1);
    // The driver is not stepped after release, so scale 1, pressedFill 0 and opacity 0.4 (the
    // record style's disabled value in the first table) must all hold at once, with no animation
    // left running.
    release(button);
    EXPECT_EQ(read<int>(button, "clicks"), 1);
    EXPECT_EQ(button->scale(), 1);
    EXPECT_EQ(pressedFill->opacity(), 0);
    EXPECT_NEAR(button->opacity(), 0.4, 1e-9);
}

TEST_F(ButtonStyles, CircularButtonsGrowOnHoverWithoutMovingAndFadeWhilePressed) {
    QQuickItem* button = loadButton(QStringLiteral("CircularAccentButtonStyle { diameter: 28 }"));
    // The layout geometry is saved before hovering, so the test can check that the hover growth
    // comes only from scale.
    const QRectF layoutRect(button->x(), button->y(), button->width(), button->height());
    // The point (14, 14) is the centre of the 28-point circle.
    moveMouse(button, {14, 14});
    EXPECT_NEAR(button->scale(), 1.04, 1e-9);
    EXPECT_EQ(QRectF(button->x(), button->y(), button->width(), button->height()), layoutRect);
    press(button);
    // No animation driver is used here: the press fade to 0.85 and its reset to 1 on release are
    // read directly.
    EXPECT_NEAR(button->opacity(), 0.85, 1e-9);
    release(button);
    EXPECT_EQ(button->opacity(), 1);
}

TEST_F(ButtonStyles, LongCaptionsShrinkThenCutOffExceptInTheScriptPanelStyle) {
    const QString longCaption = QStringLiteral("Remove every filler word from the whole transcript now");
    // The primary and compact buttons are held at 160 wide, while the script-panel button sits in
    // a RowLayout with no width of its own, so it takes its implicit width.
    load(QStringLiteral("Item { width: 160; height: 300\n"
                        "  BrivelButton { objectName: 'primary'; y: 0; width: 160; text: '%1'; style: PrimaryButtonStyle {} }\n"
                        "  BrivelButton { objectName: 'compact'; y: 60; width: 160; text: '%1'; style: CompactButtonStyle {} }\n"
                        "  RowLayout { y: 120; width: 160\n"
                        "    BrivelButton { objectName: 'script'; text: '%1'; style: ScriptPanelActionButtonStyle {} } } }")
             .arg(longCaption));
    QQuickItem* primary = caption(find("primary"));
    // Primary shrinks its font to fit but stops at 12 pixels, and this caption is still too long
    // at that size, so it ends up truncated too.
    EXPECT_TRUE(read<bool>(primary, "truncated"));
    EXPECT_EQ(read<int>(primary, "fontSizeMode"), 1 /* Text.HorizontalFit */);
    EXPECT_EQ(read<int>(primary, "minimumPixelSize"), 12);  // 13 x 0.88, rounded up

    QQuickItem* compact = caption(find("compact"));
    EXPECT_TRUE(read<bool>(compact, "truncated"));
    // Compact never shrinks: fixed size means the caption is only cut off.
    EXPECT_EQ(read<int>(compact, "fontSizeMode"), 0 /* Text.FixedSize */);

    QQuickItem* script = find("script");
    // The script-panel button grows past the row's 160 to fit the whole caption instead of
    // truncating it.
    EXPECT_GT(script->width(), 160);
    EXPECT_FALSE(read<bool>(caption(script), "truncated"));
}

}  // namespace
}  // namespace brivel
