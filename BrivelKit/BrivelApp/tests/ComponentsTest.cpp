// The shared components: panel header, group label, setting row, labeled slider, progress bar,
// empty state, and the theme's section header and separator.
#include "BrivelApp/InterfaceKit/Theme.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/BrivelL10nSingleton.h"
#include "QmlFixture.h"

#include <QAccessible>
#include <QSettings>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using test::colorNear;

// Fixture for tests that change the interface language. TearDown deletes the stored language
// setting and sends both change notifications, so a later test does not start in the language this
// one left behind.
class PanelHeader : public test::QmlFixture {
protected:
    void TearDown() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
        BrivelL10nSingleton::postLanguageDidChange();
    }
};

// Without a count or closeAction the header shows its title alone. The 20-point offset is the side
// padding, which the close button also keeps at the trailing side.
TEST_F(PanelHeader, WithoutCountOrCloseShowsTheTitleAloneAt48High) {
    load(QStringLiteral("BrivelPanelHeader { width: 360; title: 'Zoom' }"));
    EXPECT_EQ(root->height(), 48);
    EXPECT_EQ(find("title")->mapToItem(root, {0, 0}).x(), 20);  // side padding
    EXPECT_FALSE(find("count")->isVisible());
    EXPECT_FALSE(find("closeButton")->isVisible());
}

TEST_F(PanelHeader, TheCloseButtonCallsTheActionOnceAndCarriesTheLocalizedHelp) {
    // The language is fixed to English before loading, so the close help is read in a known
    // language.
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
    BrivelL10n::languageSettingChanged();
    // closes counts the calls, so a close action that fires twice would read 2 instead of 1.
    load(QStringLiteral("BrivelPanelHeader { width: 360; title: 'Zoom'; count: '3'; property int closes: 0; "
                        "closeAction: () => closes++ }"));
    EXPECT_EQ(root->height(), 48);
    QQuickItem* count = find("count");
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(read<QString>(count, "text"), QStringLiteral("3"));
    EXPECT_EQ(read<QFont>(count, "font").family(), QStringLiteral("JetBrains Mono"));

    QQuickItem* close = find("closeButton");
    ASSERT_TRUE(close->isVisible());
    EXPECT_EQ(close->width(), 32);
    EXPECT_EQ(close->height(), 32);
    // The button's right edge (x 32 of a 32-wide button) maps to 340 in the root, the same
    // 20-point padding the title keeps on the leading side.
    EXPECT_NEAR(close->mapToItem(root, {32, 0}).x(), 360 - 20, 0.01);  // at the trailing end
    EXPECT_EQ(read<QString>(close, "symbol"), QStringLiteral("xmark"));
    click(close);
    EXPECT_EQ(read<int>(root, "closes"), 1);
    EXPECT_EQ(accessible(close, "description"), QStringLiteral("Close panel"));

    // Switches to Russian after loading: the setting, its change notice and the language event,
    // then settle so the change reaches the header that is already on screen.
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    BrivelL10nSingleton::postLanguageDidChange();
    settle();
    EXPECT_EQ(read<QString>(close, "helpText"), QStringLiteral("Закрыть панель"));
}

using Components = test::QmlFixture;

TEST_F(Components, GroupLabelShowsItsTitleInCapitalsInEveryScript) {
    load(QStringLiteral("BrivelGroupLabel { title: 'Камера and mic' }"));
    EXPECT_EQ(read<QString>(root, "text"), QStringLiteral("КАМЕРА AND MIC"));
    const QFont font = read<QFont>(root, "font");
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_NEAR(font.letterSpacing(), 0.8, 0.01);
    // A tolerance of 0 requires exactly the theme's textMuted colour.
    EXPECT_TRUE(colorNear(read<QColor>(root, "color"), Theme::Light::textMuted(), 0));
}

TEST_F(Components, SettingRowKeepsALongValueOnOneLineAndGrowsWithItsControl) {
    load(QStringLiteral(
        "BrivelSettingRow { width: 300; title: 'Folder'; "
        "value: '/home/user/Videos/Brivel/a/very/long/path/that/does/not/fit/into/the/row/at/all/final-part'\n"
        "  Rectangle { objectName: 'control'; width: 80; height: 24 } }"));
    // The row keeps its 40-point height despite the overlong value, because the value is elided in
    // the middle onto one line instead of wrapping.
    EXPECT_EQ(root->height(), 40);
    QQuickItem* value = find("value");
    EXPECT_TRUE(read<bool>(value, "truncated"));
    EXPECT_EQ(read<int>(value, "elide"), int(Qt::ElideMiddle));
    EXPECT_EQ(read<int>(value, "lineCount"), 1);
    QQuickItem* control = root->findChild<QQuickItem*>(QStringLiteral("control"));
    ASSERT_TRUE(control);
    // The control's right edge at x 80 maps to 300, the row's full width, so it sits flush at the
    // trailing end at its own 80-point width.
    EXPECT_NEAR(control->mapToItem(root, {80, 0}).x(), 300, 0.01);  // at the trailing end, its own size
    EXPECT_EQ(control->width(), 80);

    // A control taller than 40 points makes the row take the control's height, 64 here.
    control->setHeight(64);
    settle();
    EXPECT_EQ(root->height(), 64);
}

TEST_F(Components, SettingRowWithoutValueCentresItsTitle) {
    load(QStringLiteral("BrivelSettingRow { width: 300; title: 'Countdown' }"));
    EXPECT_EQ(root->height(), 40);
    EXPECT_FALSE(find("value")->isVisible());
    const QRectF title = sceneRect(find("title"));
    // With the value line hidden, the title's vertical centre must match the row's within one
    // point.
    EXPECT_NEAR(title.center().y(), sceneRect(root).center().y(), 1);
}

TEST_F(Components, LabeledSliderKeepsItsValueInABoxAtLeast52Wide) {
    // lastMoved starts at -1, so the test can tell whether moved ever fired.
    load(QStringLiteral("BrivelLabeledSlider { width: 300; title: 'Level'; valueText: '5 %'; from: 0; to: 2; "
                        "step: 0.05; value: 1; property real lastMoved: -1; onMoved: value => lastMoved = value }"));
    QQuickItem* value = find("valueText");
    // The short '5 %' is narrower than the minimum, so the box holds at 52 wide with its right
    // edge at the row's 300.
    EXPECT_EQ(value->width(), 52);
    EXPECT_NEAR(value->mapToItem(root, {52, 0}).x(), 300, 0.01);
    EXPECT_EQ(read<int>(value, "horizontalAlignment"), int(Qt::AlignRight));
    QQuickItem* slider = find("slider");
    EXPECT_EQ(slider->width(), 300);
    EXPECT_EQ(accessible(slider, "name"), QStringLiteral("Level"));
    EXPECT_EQ(accessible(slider, "description"), QStringLiteral("5 %"));

    // A value text wider than 52 widens the box toward the leading side, while its trailing edge
    // stays at 300.
    root->setProperty("valueText", QStringLiteral("1234567890 dB"));
    settle();
    EXPECT_GT(value->width(), 52);
    EXPECT_NEAR(value->mapToItem(root, {value->width(), 0}).x(), 300, 0.01);

    // A drag reaches the owner through moved(value), in steps.
    const QPoint from = slider->mapToScene({slider->width() / 2, slider->height() / 2}).toPoint();
    // The drag goes from the centre (value 1 on a 0 to 2 range) to 76 % of the width, about 1.52,
    // so the reported value must exceed 1.4.
    const QPoint to = slider->mapToScene({slider->width() * 0.76, slider->height() / 2}).toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window.get(), to);
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to);
    settle();
    const double moved = read<double>(root, "lastMoved");
    EXPECT_GT(moved, 1.4);
    // The moved value must be a whole number of 0.05 steps: dividing by the step and rounding must
    // change nothing.
    EXPECT_NEAR(moved / 0.05, std::round(moved / 0.05), 1e-6);
}

TEST_F(Components, ProgressBarFillsToTheHeldProgressWritesTheRoundedPercentageAndGivesScreenReadersItsValue) {
    struct Case {
        double progress;
        double fillFraction;
        const char* text;
    };
    // The fill is clamped to 0..1, while the text is the unclamped percentage, rounded. 0.125
    // gives 12.5, written 13 %. 1.5 gives 150 % with a full bar. -0.005 gives -0.5, written -1 %,
    // and -0.004 gives 0 %. NaN draws no fill and writes a dash.
    const Case cases[] = {
        {0.125, 0.125, "13 %"}, {1.5, 1, "150 %"}, {-0.2, 0, "-20 %"}, {0, 0, "0 %"},
        {1, 1, "100 %"},        {-0.005, 0, "-1 %"}, {-0.004, 0, "0 %"}, {std::nan(""), 0, "– %"},
    };
    load(QStringLiteral("BrivelProgressBar { width: 400; title: 'Rendering frames' }"));
    QQuickItem* track = find("track");
    QQuickItem* fill = find("fill");
    EXPECT_EQ(track->height(), 6);
    EXPECT_EQ(track->width(), 400);
    // On the bus: a progress bar in the window's tree whose value is the shown bar's percentage.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(root);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Rendering frames"));
    ASSERT_NE(bar->parent(), nullptr);
    EXPECT_GE(bar->parent()->indexOfChild(bar), 0);
    // The accessible rectangle must match the item's size: 400 wide by the root's height.
    EXPECT_EQ(bar->rect().size(), QSize(400, int(root->height())));
    EXPECT_EQ(bar->valueInterface()->minimumValue().toDouble(), 0);
    EXPECT_EQ(bar->valueInterface()->maximumValue().toDouble(), 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        root->setProperty("progress", c.progress);
        EXPECT_NEAR(fill->width(), 400 * c.fillFraction, 1e-9);
        EXPECT_EQ(read<QString>(find("percent"), "text"), QString::fromUtf8(c.text));
        EXPECT_EQ(accessible(root, "description"), QString::fromUtf8(c.text));
        EXPECT_EQ(bar->text(QAccessible::Description), QString::fromUtf8(c.text));
        // The accessible value follows the clamped fill on a 0 to 100 scale, not the written
        // percentage, so a progress of 1.5 reads 100.
        EXPECT_NEAR(bar->valueInterface()->currentValue().toDouble(), 100 * c.fillFraction, 1e-9);
    }
    EXPECT_EQ(accessible(root, "name"), QStringLiteral("Rendering frames"));
}

TEST_F(Components, EmptyStateWrapsItsMessageAndKeepsTheWholeButtonCaption) {
    // A 200-wide clipped container inside an 800 by 600 window. The message must wrap within 360,
    // and the button caption must stay whole even though the column overflows the container.
    load(QStringLiteral("Item { width: 200; height: 500; clip: true\n"
                        "  BrivelEmptyState { objectName: 'empty'; icon: 'film'; title: 'No recordings yet'; "
                        "actionTitle: 'Start a new recording now'; property int actions: 0; onAction: actions++; "
                        "message: 'Your recordings appear here after you stop a take. Start one from the launcher, "
                        "or choose another recordings folder in the settings.' } }"),
         QSize(800, 600));
    QQuickItem* empty = find("empty");
    QQuickItem* message = find("message");
    EXPECT_LE(message->width(), 360);
    EXPECT_GT(read<int>(message, "lineCount"), 1);
    EXPECT_EQ(read<int>(message, "horizontalAlignment"), int(Qt::AlignHCenter));
    QQuickItem* button = find("actionButton");
    QQuickItem* caption = find("caption", button);
    EXPECT_FALSE(read<bool>(caption, "truncated"));
    EXPECT_GE(button->width(), std::ceil(caption->implicitWidth()) + 28);
    EXPECT_NEAR(sceneRect(button).center().x(), sceneRect(empty).center().x(), 1);
    // The column is wider than the clipped container, so the action is used from the keyboard.
    button->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_Space);
    settle();
    EXPECT_EQ(read<int>(empty, "actions"), 1);
}

TEST_F(Components, SectionHeaderTitleStarts27PointsInWhateverTheSymbol) {
    // The unknown symbol name checks that the title's 27-point start does not depend on whether a
    // symbol is drawn.
    for (const char* icon : {"xmark", "person.crop.circle", "no.such.symbol"}) {
        SCOPED_TRACE(icon);
        load(QStringLiteral("SectionHeader { title: 'Camera'; icon: '%1' }").arg(QLatin1String(icon)));
        EXPECT_EQ(find("title")->mapToItem(root, {0, 0}).x(), 27);
        // The root is deleted and cleared, so the next iteration's load starts with no item
        // loaded.
        delete root;
        root = nullptr;
    }
}

// Inside a ColumnLayout the separator fills the layout's 250-point width at one point high, in the
// theme's line colour.
TEST_F(Components, SeparatorIsAOnePointLineAsWideAsItsColumn) {
    load(QStringLiteral("ColumnLayout { width: 250; Separator { objectName: 'line' } }"));
    QQuickItem* line = find("line");
    EXPECT_EQ(line->height(), 1);
    EXPECT_EQ(line->width(), 250);
    EXPECT_TRUE(colorNear(read<QColor>(line, "color"), Theme::Light::line(), 0));
}

}  // namespace
}  // namespace brivel
