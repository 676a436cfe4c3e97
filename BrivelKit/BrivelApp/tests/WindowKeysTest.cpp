// The main window's keys and Edit menu over an open editor, as one window holds them: the menu
// bar owns every shortcut, and the editor's plain keys reach it only after the focused control
// (a text field, the transcript's words, a timeline segment, zoom badge or privacy bar) had its
// turn. Each case is a clash a user met: undo that did nothing, menu items that did nothing when
// clicked, Delete that removed a segment instead of the selected words, Space that played
// instead of selecting.
#include "TranscribedEditorScreen.h"

#include <QAccessible>
#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QtTest/QTest>

#include <map>

namespace brivel {
namespace {

class WindowKeys : public test::TranscribedEditorScreen {
protected:
    WindowKeys() : TranscribedEditorScreen(std::nullopt) {}
    void SetUp() override {
        TranscribedEditorScreen::SetUp();
        if (HasFatalFailure()) return;
        EditState state = editor->state();
        test::addZoomAndPrivacyRegion(state);
        editor->commit(state);
        mainWindow.showEditor(QUrl::fromLocalFile(QString::fromStdString(package.string())));
        ASSERT_TRUE(load("Item {\n"
                         "  MainMenuBar { id: bar; objectName: \"menuBar\"; width: parent.width\n"
                         "                model: testMainWindow; window: Window.window }\n"
                         "  EditorWindow { y: bar.height; width: parent.width; height: parent.height - bar.height\n"
                         "                 windowModel: testMainWindow; model: testWindow }\n"
                         "  anchors.fill: parent }",
                         QSize(1300, 860)));
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle(100);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window.get(), k, modifiers);
        settle();
    }
    // Opens the Edit menu and clicks one of its items with the pointer once the menu has opened
    // (its items where they show), then waits until it has closed.
    void chooseFromEditMenu(const char* title) {
        click(find("menu-Edit", window->contentItem()));
        QQuickItem* item = find((std::string("menuItem-") + title).c_str(), window->contentItem());
        ASSERT_TRUE(item);
        QObject* menu = item->property("menu").value<QObject*>();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); })) << "the Edit menu did not open";
        click(item);
        ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); })) << "the Edit menu stayed open";
    }
    std::size_t segmentCount() const { return editor->state().segments.size(); }
    std::string firstSegment() const { return "segment-" + editor->state().segments.front().id; }
};

TEST_F(WindowKeys, UndoAndRedoFromTheKeysAndTheEditMenuStepTheEdit) {
    const EditState before = editor->state();
    editor->setPlayheadEdited(4);
    key(Qt::Key_S);
    ASSERT_EQ(segmentCount(), 2u) << "S splits at the playhead";
    const EditState split = editor->state();

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->state(), before);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor->state(), split);

    chooseFromEditMenu("Undo");
    EXPECT_EQ(editor->state(), before);
    chooseFromEditMenu("Redo");
    EXPECT_EQ(editor->state(), split);

    // The editor's keys still reach it after the menu gave the focus back.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->state(), before);
}

TEST_F(WindowKeys, InATextFieldTheEditCommandsActOnItsText) {
    // The colour field of the background, in the layout tool.
    EditState solid = editor->state();
    solid.background.type = BackgroundType::solid;
    editor->commit(solid);
    windowModel->setSelectedTool(EditorTool::layout);
    settle(100);
    QQuickItem* input = find("backgroundHexField", window->contentItem());
    click(input);
    QTest::keyClick(window.get(), Qt::Key_End);
    for (Qt::Key k : {Qt::Key_A, Qt::Key_B, Qt::Key_C}) QTest::keyClick(window.get(), k);
    settle();
    ASSERT_TRUE(input->hasActiveFocus());
    ASSERT_TRUE(input->property("text").toString().endsWith("abc"));
    const QString typed = input->property("text").toString();
    const EditState before = editor->state();

    chooseFromEditMenu("Select All");
    chooseFromEditMenu("Cut");
    EXPECT_EQ(input->property("text").toString(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), typed);
    chooseFromEditMenu("Paste");
    EXPECT_EQ(input->property("text").toString(), typed);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(input->property("text").toString(), "") << "the key undoes the paste in the field";
    chooseFromEditMenu("Undo");
    EXPECT_NE(input->property("text").toString(), "") << "the menu's Undo undoes the cut in the field";
    EXPECT_EQ(editor->state().segments, before.segments) << "the undo is the field's, not the editor's";
    EXPECT_TRUE(input->hasActiveFocus()) << "each menu gives the focus back to the field";
}

TEST_F(WindowKeys, DeleteWithWordsSelectedCutsTheWordsAndLeavesTheSelectedSegment) {
    click(find(firstSegment().c_str(), window->contentItem()));
    settle();
    ASSERT_TRUE(windowModel->selectedSegmentID().has_value());
    // The word "two" (7.6 s to 8 s) chosen in the transcript, which has the keys.
    QQuickItem* transcript = find("scriptPanelSlot", window->contentItem());
    find("wordList", transcript)->forceActiveFocus(Qt::TabFocusReason);
    QAccessibleInterface* word = QAccessible::queryAccessibleInterface(find("word-2-1", transcript));
    ASSERT_TRUE(word && word->actionInterface());
    word->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_TRUE(find("wordList", transcript)->hasActiveFocus());
    key(Qt::Key_Delete);
    const auto kept = keptSpans();
    ASSERT_EQ(kept.size(), 2u) << "the word is cut out, the segment stays";
    EXPECT_NEAR(kept[0].start, 0, 1e-9);
    EXPECT_NEAR(kept[0].end, 7.56, 0.05);
    EXPECT_NEAR(kept[1].start, 8.05, 0.05);
    EXPECT_NEAR(kept[1].end, 12, 0.05);
}

TEST_F(WindowKeys, SpaceOnAFocusedTimelineItemSelectsItAndElsewherePlays) {
    struct Case {
        const char* item;
        std::function<bool()> selected;
    };
    const std::string segment = firstSegment();
    const Case cases[] = {
        {segment.c_str(), [&] { return windowModel->selectedSegmentID().has_value(); }},
        {"zoom-z", [&] { return editor->selectedZoomRegionID() == "z"; }},
        {"privacyBar-p", [&] { return editor->selectedPrivacyRegionID() == "p"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        find(c.item, window->contentItem())->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        EXPECT_TRUE(c.selected());
        EXPECT_FALSE(player->isPlaying());
    }
    // Away from them, Space plays and pauses.
    find("toolRail", window->contentItem())->parentItem()->forceActiveFocus();
    key(Qt::Key_Space);
    EXPECT_TRUE(player->isPlaying());
    key(Qt::Key_Space);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(WindowKeys, TheTranscriptsCloseButtonClosesIt) {
    ASSERT_TRUE(find("scriptPanelSlot", window->contentItem())->isVisible());
    click(find("closeScript", window->contentItem()));
    settle();
    EXPECT_FALSE(windowModel->isScriptPanelOpen());
    EXPECT_FALSE(find("scriptPanelSlot", window->contentItem())->isVisible());
}

// The key sequences an object of the window claims: a Shortcut's, or an Action's.
QList<QKeySequence> claimedSequences(const QObject* object) {
    QVariantList values;
    if (object->inherits("QQuickShortcut")) {
        values = object->property("sequences").toList();
        values.append(object->property("sequence"));
    } else if (object->inherits("QQuickAction")) {
        values.append(object->property("shortcut"));
    }
    QList<QKeySequence> sequences;
    for (const QVariant& value : values) {
        if (value.typeId() == QMetaType::QString) {
            if (!value.toString().isEmpty()) sequences.append(QKeySequence::fromString(value.toString()));
        } else if (value.isValid() && value.canConvert<int>()) {
            sequences.append(QKeySequence::keyBindings(QKeySequence::StandardKey(value.toInt())));
        }
    }
    return sequences;
}

void collect(QObject* object, QSet<QObject*>& seen) {
    if (!object || seen.contains(object)) return;
    seen.insert(object);
    for (QObject* child : object->children()) collect(child, seen);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) collect(child, seen);
    }
}

bool within(const QObject* object, const QObject* ancestor) {
    for (; object; object = object->parent()) {
        if (object == ancestor) return true;
    }
    return false;
}

// Every shortcut of the window with the editor open belongs to the menu bar, holds a modifier (a
// plain key belongs to the focused control first) and is claimed once.
TEST_F(WindowKeys, TheMenuBarAloneOwnsTheWindowsShortcutsEachOnce) {
    QSet<QObject*> objects;
    collect(window->contentItem(), objects);
    QObject* bar = find("menuBar");
    std::map<QString, int> claims;
    int owned = 0;
    for (QObject* object : objects) {
        const QList<QKeySequence> sequences = claimedSequences(object);
        if (sequences.isEmpty()) continue;
        EXPECT_TRUE(within(object, bar)) << object->metaObject()->className() << " claims "
                                         << sequences.front().toString().toStdString() << " outside the menu bar";
        ++owned;
        for (const QKeySequence& sequence : sequences) {
            ++claims[sequence.toString()];
            EXPECT_NE(sequence[0].keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier), Qt::NoModifier)
                << sequence.toString().toStdString();
        }
    }
    EXPECT_GE(owned, 10);
    for (const auto& [sequence, count] : claims) EXPECT_EQ(count, 1) << sequence.toStdString();
}

// No other file of the application declares a shortcut: a new one goes into the menu bar, where
// the test above sees it beside the others.
TEST(WindowKeysSources, OnlyTheMenuBarDeclaresShortcuts) {
    const QRegularExpression declaration(QStringLiteral(R"(\bShortcut\s*\{|(?<![.\w])(shortcut|sequences?)\s*:)"));
    QDirIterator files(QStringLiteral(BRIVEL_APP_SOURCE_DIR "/qml"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++scanned;
        if (path.endsWith(QStringLiteral("/Shell/MainMenuBar.qml"))) continue;
        EXPECT_FALSE(declaration.match(QString::fromUtf8(file.readAll())).hasMatch()) << path.toStdString();
    }
    EXPECT_GT(scanned, 50);
}

}  // namespace
}  // namespace brivel
