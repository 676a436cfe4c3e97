// Navigation of the main window and the editor's requests for a new clip or take.
#include "BrivelApp/Shell/MainWindowModel.h"
#include "BrivelApp/Shell/RecorderPreparingLive.h"
#include "RecordingControlFakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

// Stands in for the recorder. Every request raises `requests`, even a refused one, but only an
// idle fake takes it. Taking one kind of target clears the other, so these two methods leave at
// most one of appendTarget and replacement set.
class FakeRecorder : public RecorderPreparing {
public:
    bool idle = true;
    std::optional<QUrl> appendTarget;
    std::optional<ReplaceTakePreparation> replacement;
    // Lets a test tell a request the model refused before asking (0) from one that reached the
    // recorder and was ignored.
    int requests = 0;

    void prepareToAppendClip(const QUrl& project) override {
        ++requests;
        if (!idle) return;
        replacement.reset();
        appendTarget = project;
    }
    std::optional<QUrl> appendTargetProjectURL() const override { return appendTarget; }
    void prepareToReplaceTake(const QUrl& project, TimeRange range, bool videoOnly, double editedStart) override {
        ++requests;
        if (!idle) return;
        appendTarget.reset();
        replacement = ReplaceTakePreparation{project, range, videoOnly, editedStart};
    }
    std::optional<ReplaceTakePreparation> replaceTakePreparation() const override { return replacement; }
};

const QUrl projectA = QUrl::fromLocalFile(QStringLiteral("/r/a.brivelproj"));
const QUrl projectB = QUrl::fromLocalFile(QStringLiteral("/r/b.brivelproj"));

// An open editor that counts how often it is left and saves as told.
struct CountingEditor : EditorLeaving {
    int leaves = 0;
    bool saves = true;
    // Returning false is the editor refusing to let go, which makes the model hold the screen
    // asked for instead of showing it.
    bool leave() override {
        ++leaves;
        return saves;
    }
};

TEST(MainWindowModel, NavigationRunsTheTeardownOfTheScreenItLeaves) {
    MainWindowModel model;
    int recordTeardowns = 0;
    CountingEditor editor;
    model.setOpenEditor(&editor);
    const int& editorTeardowns = editor.leaves;
    QObject::connect(&model, &MainWindowModel::recordPageLeft, [&] { ++recordTeardowns; });
    QSignalSpy published(&model, &MainWindowModel::screenChanged);
    // A new model starts on the library, so the first move to the library below changes nothing
    // and publishes nothing.
    EXPECT_EQ(model.screenIdentity(), QStringLiteral("library"));

    model.go(MainScreen::library());
    EXPECT_EQ(published.count(), 0);

    model.go(MainScreen::editor(projectA));
    model.go(MainScreen::editor(projectA));
    EXPECT_EQ(published.count(), 1) << "the same editor is the same screen";
    EXPECT_EQ(model.screenIdentity(), QStringLiteral("editor:/r/a.brivelproj"));

    // Moving from editor A to editor B leaves A once, so the count goes from 0 to 1.
    model.go(MainScreen::editor(projectB));
    EXPECT_EQ(editorTeardowns, 1);
    EXPECT_EQ(model.editorProject(), projectB);

    model.go(MainScreen::record());
    // Record to record is no change, so recordPageLeft fires only on the move to about below.
    model.go(MainScreen::record());
    EXPECT_EQ(editorTeardowns, 2);
    EXPECT_EQ(recordTeardowns, 0);
    model.go(MainScreen::about());
    EXPECT_EQ(recordTeardowns, 1);
    model.go(MainScreen::settings());
    // Two editor leaves (to B, then to record) plus one record leave (to about) make 3; about to
    // settings adds none.
    EXPECT_EQ(editorTeardowns + recordTeardowns, 3) << "leaving about runs no hook";

    MainWindowModel bare;
    bare.go(MainScreen::record());
    // A model with no open editor and no recordPageLeft connection still moves; it just tears
    // nothing down.
    bare.go(MainScreen::library());  // no teardown installed: nothing happens
    EXPECT_EQ(bare.screenIdentity(), QStringLiteral("library"));
}

// An editor whose edit cannot be saved keeps the window: the screen asked for waits for the
// user's choice (saved after all, or left without saving), or is forgotten when the user stays.
TEST(MainWindowModel, AnEditorThatCannotSaveHoldsTheWindowUntilItLetsGo) {
    MainWindowModel model;
    CountingEditor editor;
    editor.saves = false;
    model.setOpenEditor(&editor);
    bool& saves = editor.saves;
    const int& teardowns = editor.leaves;
    model.go(MainScreen::editor(projectA));
    QSignalSpy published(&model, &MainWindowModel::screenChanged);

    // The editor refuses the first leave the model asks for (leaves 1), so library is held and
    // editor A stays shown.
    model.go(MainScreen::library());
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(model.editorProject(), projectA);
    EXPECT_EQ(model.heldScreen(), MainScreen::library());
    model.go(MainScreen::settings());
    EXPECT_EQ(model.heldScreen(), MainScreen::settings()) << "the latest request is the one held";

    model.dropHeldNavigation();  // the user stays
    // After the drop nothing is held, so resuming publishes nothing.
    model.resumeHeldNavigation();
    EXPECT_EQ(published.count(), 0);

    model.go(MainScreen::about());
    saves = true;  // the editor let go (saved on a retry, or left without saving)
    // Leaves counted 1 (library), 2 (settings) and 3 (about); resuming publishes the held about
    // without a fourth call.
    model.resumeHeldNavigation();
    EXPECT_EQ(model.screenIdentity(), QStringLiteral("about"));
    EXPECT_EQ(teardowns, 3) << "a held screen is published without tearing the editor down again";
    EXPECT_EQ(model.heldScreen(), std::nullopt);
}

TEST(MainWindowModel, ReplacingATakeNeedsAUsableRangeAndAnIdleRecorder) {
    const double inf = std::numeric_limits<double>::infinity();
    // Each range is refused: 0.4 s is too short (0.5 s is accepted below), a negative start, an
    // empty span, a reversed span and an endless one.
    const TimeRange refused[] = {{1.0, 1.4}, {-0.1, 2.0}, {3.0, 3.0}, {2.0, 1.0}, {1.0, inf}};
    for (const TimeRange& range : refused) {
        MainWindowModel model;
        FakeRecorder recorder;
        model.startReplacingTake(projectA, range, 0, recorder, false);
        // Zero requests shows the model refused the range itself, without reaching the recorder.
        EXPECT_EQ(recorder.requests, 0) << range.start << "–" << range.end;
        EXPECT_EQ(model.screenIdentity(), QStringLiteral("library"));
    }
    MainWindowModel model;
    FakeRecorder recorder;
    // The last argument comes back as videoOnly and the third (0) as editedStart.
    model.startReplacingTake(projectA, {0.0, 0.5}, 0, recorder, true);
    EXPECT_EQ(model.screenIdentity(), QStringLiteral("record"));
    EXPECT_EQ(recorder.replacement, (ReplaceTakePreparation{projectA, {0.0, 0.5}, true, 0}));

    MainWindowModel busyModel;
    FakeRecorder busy;
    busy.idle = false;
    // The busy fake counts the request but prepares nothing, and the model stays on the library.
    busyModel.startReplacingTake(projectA, {0.0, 2.0}, 0, busy, false);
    EXPECT_EQ(busyModel.screenIdentity(), QStringLiteral("library"));
}

TEST(MainWindowModel, AddingAClipOpensTheRecordPageOnlyWhenTheRecorderTookIt) {
    MainWindowModel model;
    FakeRecorder busy;
    busy.idle = false;
    model.startAddingClip(projectA, busy);
    EXPECT_EQ(model.screenIdentity(), QStringLiteral("library"));
    // The record page opens once the recorder's append target is the project asked for, although
    // this busy fake still took nothing.
    busy.appendTarget = projectA;  // already preparing that very project
    model.startAddingClip(projectA, busy);
    EXPECT_EQ(model.screenIdentity(), QStringLiteral("record"));
}

// The application's recorder behind the editor's requests: a file URL in, the package path held.
class RecorderPreparingLiveTest : public ::testing::Test, protected testing::RecorderWithFakeSessions {};

TEST_F(RecorderPreparingLiveTest, TheEditorsRequestsPrepareTheApplicationsRecorder) {
    RecorderPreparingLive live(*model);
    MainWindowModel window;
    window.setRecorder(&live);
    ASSERT_EQ(window.recorder(), &live);

    window.startAddingClip(projectA, live);
    EXPECT_EQ(window.screenIdentity(), QStringLiteral("record"));
    // The recorder holds project A's file URL as the filesystem path /r/a.brivelproj.
    EXPECT_EQ(model->appendTargetProjectURL(), std::filesystem::path("/r/a.brivelproj"));

    window.go(MainScreen::editor(projectB));
    window.startReplacingTake(projectB, {1.0, 3.0}, 0.5, live, true);
    EXPECT_EQ(window.screenIdentity(), QStringLiteral("record"));
    const auto replacement = model->replaceTakePreparation();
    ASSERT_TRUE(replacement);
    EXPECT_EQ(replacement->projectURL, std::filesystem::path("/r/b.brivelproj"));
    EXPECT_EQ(replacement->sourceRange, (TimeRange{1.0, 3.0}));
    EXPECT_TRUE(replacement->videoOnly);
    // Preparing the replacement cleared the append target set above.
    EXPECT_EQ(model->appendTargetProjectURL(), std::nullopt) << "one target at a time";
    EXPECT_EQ(replacement->editedStart, 0.5);
    EXPECT_EQ(live.replaceTakePreparation(), (ReplaceTakePreparation{projectB, {1.0, 3.0}, true, 0.5}));

    // While a take records, the editor's request leaves the recorder and the screen alone.
    model->cancelAppendPreparation();
    // The recorder is recording from here on, so the next request must be turned away.
    model->startRecording();
    ASSERT_TRUE(model->isRecording());
    window.go(MainScreen::editor(projectA));
    window.startAddingClip(projectA, live);
    EXPECT_EQ(window.screenIdentity(), QStringLiteral("editor:/r/a.brivelproj"));
    EXPECT_EQ(live.appendTargetProjectURL(), std::nullopt);
}

}  // namespace
}  // namespace brivel
