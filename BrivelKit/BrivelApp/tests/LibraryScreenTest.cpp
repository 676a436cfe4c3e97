// The library page as the user meets it: cards with their texts, the empty and no-results states,
// rename through the card's field and deletion through the confirmation.
#include "LibraryFixtures.h"
#include "QmlFixture.h"

#include "BrivelApp/Library/LibraryScreenModel.h"
#include "BrivelApp/Library/RecordingThumbnailProvider.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace brivel {
namespace {

// Loads LibraryScreen into the QML fixture's engine with English forced. The thumbnail provider is
// registered under its own id before any screen loads, and the engine takes ownership of it.
class LibraryScreenTest : public test::QmlFixture {
protected:
    LibraryScreenTest() {
        engine.addImageProvider(QLatin1String(RecordingThumbnailProvider::id), new RecordingThumbnailProvider);
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
    }
    ~LibraryScreenTest() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }

    // The directory is put inside quotes in the QML source. Returns null when loading fails;
    // otherwise it takes the model from the screen's model property, waits up to five seconds for
    // listing to end, and lets layout settle.
    LibraryScreenModel* open(const QString& directory) {
        QQuickItem* screen = load(QStringLiteral("LibraryScreen { width: 1100; height: 700; directory: \"%1\" }").arg(directory),
                                  QSize(1100, 700));
        if (!screen) return nullptr;
        auto* model = screen->property("model").value<LibraryScreenModel*>();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isLoading(); }, 5000));
        settle(100);
        return model;
    }

    QTemporaryDir folder;
};

// A folder that does not exist lists as empty: the empty state shows and the count and select
// button are hidden.
TEST_F(LibraryScreenTest, EmptyFolderOffersTheFirstRecording) {
    LibraryScreenModel* model = open(folder.filePath(QStringLiteral("missing")));
    ASSERT_TRUE(model);
    EXPECT_TRUE(find("emptyState")->isVisible());
    EXPECT_FALSE(find("resultCount")->isVisible());
    EXPECT_FALSE(find("selectModeButton")->isVisible());
    QSignalSpy record(model, &LibraryScreenModel::recordNewRequested);
    // The empty state's own action button asks for a new recording, exactly once.
    click(find("actionButton", find("emptyState")));
    EXPECT_EQ(record.count(), 1);
}

// One finished 75-second recording titled Demo and one take killed mid-recording, with only a
// journal.
TEST_F(LibraryScreenTest, CardsShowTheRecordingsAndActThroughTheModel) {
    test::makePackage(folder.path(), {.name = QStringLiteral("20240305-141500-aaaaaaaa.brivelproj"), .displayName = "Demo", .duration = 75});
    const QString killed = test::makePackage(folder.path(), {.name = QStringLiteral("20240306-090000-bbbbbbbb.brivelproj"),
                                                             .lifecycle = ProjectLifecycle::recording, .manifest = false});
    LibraryScreenModel* model = open(folder.path());
    ASSERT_TRUE(model);
    QQuickItem* grid = find("recordingGrid");
    ASSERT_TRUE(grid->isVisible());
    EXPECT_EQ(read<QString>(find("resultCount"), "text"), QStringLiteral("2 shown"));
    // Laid out in columns of real cards, side by side.
    EXPECT_EQ(read<int>(grid, "columns"), LibraryScreenModel::columnCount(1100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !findAll("thumbnailBox", grid).isEmpty(); }, 3000));
    for (QQuickItem* box : findAll("thumbnailBox", grid)) {
        EXPECT_GT(box->width(), 200);
        // Each thumbnail keeps a 1.6 width-to-height ratio to within a pixel.
        EXPECT_NEAR(box->height(), box->width() / 1.6, 1);
    }

    // Newest first: the interrupted take, titled by its date, badge and no duration.
    ASSERT_TRUE(QTest::qWaitFor([&] { return findAll("title", grid).size() == 2; }, 3000));
    // A copy of the entries, so the ids and paths used below stay valid after the deletion relists
    // the model.
    const auto cards = model->recordings()->entries();
    EXPECT_EQ(cards[0].path(), killed);
    EXPECT_EQ(cards[1].title, QStringLiteral("Demo"));
    QStringList durations;
    QStringList badges;
    // Only visible durations count: 75 s shows as 1:15, and the interrupted take shows none.
    for (QQuickItem* d : findAll("duration", grid)) {
        if (d->isVisible()) durations << read<QString>(d, "text");
    }
    for (QQuickItem* b : findAll("badge", grid)) {
        // The badge's text sits on its first child item.
        if (b->isVisible()) badges << b->findChild<QQuickItem*>()->property("text").toString();
    }
    EXPECT_EQ(durations, QStringList{QStringLiteral("1:15")});
    EXPECT_EQ(badges.size(), 1);

    // A click in the middle of the search field gives it the keys.
    QQuickItem* input = find("searchInput");
    // A click on the field's centre must pass focus to the inner input.
    click(find("searchField"));
    EXPECT_TRUE(input->hasActiveFocus());

    // A search that matches nothing shows its state; its button clears the search.
    input->setProperty("text", QStringLiteral("zzz"));
    settle(50);
    EXPECT_TRUE(find("noResultsState")->isVisible());
    EXPECT_EQ(read<QString>(find("resultCount"), "text"), QStringLiteral("0 shown"));
    // The no-results button clears the text and leaves focus in the input.
    click(find("actionButton", find("noResultsState")));
    settle(50);
    EXPECT_EQ(read<QString>(input, "text"), QString());
    EXPECT_TRUE(input->hasActiveFocus());
    EXPECT_EQ(model->visibleCount(), 2);

    // A deletion request opens the confirmation with the one-recording title.
    QSignalSpy listed(model, &LibraryScreenModel::reloaded);
    // Asks to delete Demo, the second card, which opens the one-recording confirmation.
    model->requestDeletion(cards[1].id);
    settle(50);
    QObject* dialog = root->findChild<QObject*>(QStringLiteral("deletionDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(read<bool>(dialog, "visible"));
    EXPECT_EQ(read<QString>(dialog, "title"), BrivelL10n::tr(QStringLiteral("library.deleteQuestion")));
    // Its panel holds the question and the three answers.
    auto* panel = dialog->property("background").value<QQuickItem*>();
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(panel && content);
    for (const char* name : {"dialogTitle", "deletePermanentlyButton", "moveToTrashButton", "cancelDeletionButton"}) {
        // Each named part lies inside the panel's scene rectangle, so nothing is drawn outside the
        // dialog.
        EXPECT_TRUE(sceneRect(panel).contains(sceneRect(find(name, content)))) << name;
    }
    // Demo's package is removed from disk and the relisted model shows only the interrupted take.
    model->deletePending(true);
    ASSERT_TRUE(listed.wait(5000));
    settle(50);
    EXPECT_EQ(model->visibleCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(cards[1].path()));
}

// The card makes its delete button, selection check and rename field only while they show; made
// late, they still act: hover shows delete, selecting shows the check, a double-click renames.
TEST_F(LibraryScreenTest, CardControlsAppearWhenNeededAndAct) {
    // One finished package; its card starts with none of the lazily made controls.
    const QString package =
        test::makePackage(folder.path(), {.name = QStringLiteral("20240305-141500-aaaaaaaa.brivelproj"), .displayName = "Demo"});
    LibraryScreenModel* model = open(folder.path());
    ASSERT_TRUE(model);
    QQuickItem* grid = find("recordingGrid");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !findAll("title", grid).isEmpty(); }, 3000));
    QQuickItem* box = findAll("thumbnailBox", grid).value(0);
    QQuickItem* title = findAll("title", grid).value(0);
    // QList::value returns null past the end, so made gives null while a control does not exist.
    const auto made = [&](const char* name) { return findAll(name, grid).value(0); };
    EXPECT_FALSE(made("deleteButton"));
    EXPECT_FALSE(made("selectionCheck"));
    EXPECT_FALSE(made("renameField"));

    // Hovering the thumbnail's centre makes and shows the delete button.
    moveMouse(box, QPointF(box->width() / 2, box->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return made("deleteButton") && made("deleteButton")->isVisible(); }, 2000));
    QSignalSpy listed(model, &LibraryScreenModel::reloaded);
    click(made("deleteButton"));
    settle(50);
    EXPECT_TRUE(model->deletionIsPresented());
    model->dismissDeletion();
    moveMouseAway();
    // After the mouse leaves, the button is destroyed, not merely hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !made("deleteButton"); }, 2000));

    model->toggleSelecting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return made("selectionCheck") != nullptr; }, 2000));
    settle(100);  // the selection bar's arrival moves the cards down at the next layout
    // A click on the check selects this card's recording.
    click(made("selectionCheck"));
    settle(50);
    EXPECT_EQ(model->selectedCount(), 1);
    model->toggleSelecting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !made("selectionCheck"); }, 2000));

    // A double-click at the title's scene centre opens the rename field with focus.
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, sceneRect(title).center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return made("renameField") && made("renameField")->hasActiveFocus(); }, 2000));
    QQuickItem* field = made("renameField");
    EXPECT_EQ(read<QString>(field, "text"), QStringLiteral("Demo"));
    // All of the old text is selected, so typing replaces it: "Intro" replaces "Demo".
    EXPECT_EQ(read<QString>(field, "selectedText"), QStringLiteral("Demo"));
    for (const char key : {'I', 'n', 't', 'r', 'o'}) QTest::keyClick(window.get(), key);
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(listed.wait(5000));
    EXPECT_FALSE(made("renameField"));
    EXPECT_EQ(model->recordings()->entries().at(0).title, QStringLiteral("Intro"));
    // Renaming changes the title only; the package keeps its folder name.
    EXPECT_EQ(model->recordings()->entries().at(0).path(), package);
}

TEST_F(LibraryScreenTest, HoverDimsTheCardTheCheckLeavesTheBadgeAndTheTwoDeletionsLookApart) {
    // The recovered lifecycle is what gives this card its badge.
    test::makePackage(folder.path(), {.name = QStringLiteral("20240305-141500-aaaaaaaa.brivelproj"),
                                      .lifecycle = ProjectLifecycle::recovered});
    LibraryScreenModel* model = open(folder.path());
    ASSERT_TRUE(model);
    QQuickItem* grid = find("recordingGrid");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !findAll("cardContent", grid).isEmpty(); }, 3000));
    const auto made = [&](const char* name) { return findAll(name, grid).value(0); };
    QQuickItem* content = made("cardContent");
    // The entrance has played.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(content->parentItem()->opacity(), 1.0); }, 2000));

    moveMouse(made("thumbnailBox"), QPointF(40, 60));
    // Hover dims the card content to 0.94, within 0.005; leaving restores full opacity.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(content->opacity() - 0.94) < 0.005; }, 2000));
    moveMouseAway();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(content->opacity(), 1.0); }, 2000));

    model->toggleSelecting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return made("selectionCheck") != nullptr; }, 2000));
    settle(50);
    QQuickItem* badge = made("badge");
    ASSERT_TRUE(badge && badge->isVisible());
    // The check shown in selection mode must not cover the recovered badge.
    EXPECT_FALSE(sceneRect(badge).intersects(sceneRect(made("selectionCheck"))));
    EXPECT_EQ(read<QString>(made("badgeText"), "text"), BrivelL10n::tr(QStringLiteral("library.recovered")));
    model->toggleSelecting();

    // A single-recording deletion shows both choices, trash and permanent.
    model->requestDeletion(model->allEntries().front().id);
    settle(50);
    QQuickItem* trash = find("moveToTrashButton");
    QQuickItem* permanent = find("deletePermanentlyButton");
    const QRectF trashRect = sceneRect(trash);
    const QRectF permanentRect = sceneRect(permanent);
    // The recoverable choice first (above, or to the left), and they are drawn differently.
    EXPECT_TRUE(trashRect.top() < permanentRect.top() || trashRect.left() < permanentRect.left());
    auto* trashStyle = trash->property("style").value<QObject*>();
    auto* permanentStyle = permanent->property("style").value<QObject*>();
    ASSERT_TRUE(trashStyle && permanentStyle);
    // The two buttons differ in both fill and label colour.
    EXPECT_NE(trashStyle->property("fillColor"), permanentStyle->property("fillColor"));
    EXPECT_NE(trashStyle->property("labelColor"), permanentStyle->property("labelColor"));
    model->dismissDeletion();
}

// A take still recording shows a picture from its video without writing a cached thumbnail; once
// it is recovered, the thumbnail is written into the package.
TEST_F(LibraryScreenTest, AnInterruptedTakeShowsItsFirstChunkAndIsCachedOnlyOnceRecovered) {
    const QString name = QStringLiteral("20240306-090000-bbbbbbbb.brivelproj");
    const QString package = test::makePackage(folder.path(), {.name = name, .lifecycle = ProjectLifecycle::recording, .manifest = false});
    // Needs the ffmpeg command; a one-second 320×200 video stands in for the take's first chunk.
    ASSERT_TRUE(test::writeScreenVideo(package + QStringLiteral("/screen.mp4"), 320, 200));
    LibraryScreenModel* model = open(folder.path());
    ASSERT_TRUE(model);
    const auto pictureShown = [&] {
        QQuickItem* cell = nullptr;
        // itemAtIndex is a QML method, so it is called through the meta-object; the picture counts
        // as shown once its image is ready with a real width.
        QMetaObject::invokeMethod(find("recordingGrid"), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, cell), Q_ARG(int, 0));
        QQuickItem* picture = cell ? cell->findChild<QQuickItem*>(QStringLiteral("thumbnail")) : nullptr;
        return picture && read<int>(picture, "status") == 1 /* Image.Ready */ && read<double>(picture, "implicitWidth") > 1;
    };
    // Its first chunk is sealed and readable: the card shows it, but nothing is written into a
    // package the recovery has yet to rebuild.
    EXPECT_TRUE(QTest::qWaitFor(pictureShown, 5000));
    // No thumbnail.jpg may be written into a package whose journal still says recording.
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/thumbnail.jpg")));

    // The start-up recovery rebuilt the take and the library lists again.
    test::makePackage(folder.path(), {.name = name, .lifecycle = ProjectLifecycle::recovered});
    QSignalSpy listed(model, &LibraryScreenModel::reloaded);
    model->reload();
    ASSERT_TRUE(listed.wait(5000));
    EXPECT_TRUE(QTest::qWaitFor(pictureShown, 5000));
    // Once recovered, the thumbnail is cached in the package.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(package + QStringLiteral("/thumbnail.jpg")); }, 5000));
}

}  // namespace
}  // namespace brivel
