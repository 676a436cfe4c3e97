// The editor window's rules: which tools a project offers, the panel widths, the privacy tool
// and editor in step, the playhead kept on the recorded moment after a cut, the audio tool's
// mix, and the editor published to the top bar while the window is shown.
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/Editor/EditorWindowModel.h"
#include "BrivelApp/Shell/MainWindowModel.h"
#include "CounterProject.h"
#include "EditorServicesFakes.h"
#include "EventLoopWait.h"

#include "Foundation/FileLog.h"
#include "RenderEngine/RenderError.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace brivel {
namespace {

namespace fs = std::filesystem;

// The cases show cut, layout, zoom and privacy always present, style and cursor with camera and
// cursor, audio with a microphone, in a fixed order.
TEST(EditorTools, OfferedByWhatWasRecorded) {
    using T = EditorTool;
    struct Case {
        bool camera, cursor, mic;
        std::vector<EditorTool> tools;
    };
    const Case cases[] = {
        {false, false, false, {T::cut, T::layout, T::zoom, T::privacy}},
        {true, true, false, {T::cut, T::layout, T::zoom, T::style, T::cursor, T::privacy}},
        {false, false, true, {T::cut, T::layout, T::zoom, T::audio, T::privacy}},
        {true, true, true, {T::cut, T::layout, T::zoom, T::style, T::cursor, T::audio, T::privacy}},
    };
    for (const Case& c : cases) EXPECT_EQ(EditorTools::available(c.camera, c.cursor, c.mic), c.tools);
    EXPECT_EQ(EditorTools::fromRawValue("privacy"), T::privacy);
    // Raw values match case-sensitively, and an empty string gives no tool.
    EXPECT_EQ(EditorTools::fromRawValue("Privacy"), std::nullopt);
    EXPECT_EQ(EditorTools::fromRawValue(""), std::nullopt);
    EXPECT_EQ(EditorTools::titleKey(T::privacy), "privacy.title");
}

TEST(EditorLayout, PanelWidthsFollowTheWindowWidth) {
    // The panel widens from 280 to 320 at a window width of 1100, the script panel at 1300.
    EXPECT_EQ(EditorWindowModel::panelWidth(1099), 280);
    EXPECT_EQ(EditorWindowModel::panelWidth(1100), 320);
    EXPECT_EQ(EditorWindowModel::scriptPanelWidthFor(1299), 280);
    EXPECT_EQ(EditorWindowModel::scriptPanelWidthFor(1300), 320);
}

// A 3-second screen of counter frames, played silently.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // File logging is switched off, then a 3 s, 192 by 108 counter project is written and
        // loaded with the model's default ids, clock and writer, and a player is built over it.
        FileLog::setEnabled(false);
        package = fs::path(folder.path().toStdString()) / "take.brivelproj";
        test::writeCounterProject(package, 3, 192, 108);
        editor = EditorViewModel::load(package);
        player = test::playerOver(*editor, package);
    }
    // Every window here gets the quiet services, so exports, speech and the save panel do nothing
    // unless a test replaces them.
    std::unique_ptr<EditorWindowModel> makeWindow(std::optional<EditorTool> initial = std::nullopt) {
        return std::make_unique<EditorWindowModel>(&mainWindow, *editor, *player, test::quietWindowServices(), initial);
    }

    QTemporaryDir folder;
    fs::path package;
    MainWindowModel mainWindow;
    std::unique_ptr<EditorViewModel> editor;
    std::unique_ptr<PlayerController> player;
};

// Neither an editor window nor the editor pages' services are made without what they need; the
// refusal names each missing piece.
TEST_F(EditorWindow, IsNotMadeWithoutEachOfItsServices) {
    try {
        EditorWindowModel unwired(&mainWindow, *editor, *player, EditorWindowModel::Services{}, std::nullopt);
        ADD_FAILURE() << "an editor window made without its services";
    } catch (const std::invalid_argument& error) {
        // Default-made services leave every service empty, and the message lists each missing one
        // in a single line.
        EXPECT_STREQ(error.what(), "EditorWindowModel is made without exporter speechEngine savePanel now onExportCompleted");
    }
    try {
        EditorPageServices unwired(EditorPageServices::Dependencies{});
        ADD_FAILURE() << "the editor pages' services made without theirs";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "EditorPageServices is made without playback audioOutputs windowServices");
    }
}

TEST_F(EditorWindow, TheScriptPanelShowsWhereTheWidthAllows) {
    auto window = makeWindow();
    struct Case {
        std::optional<EditorTool> tool;
        bool open;
        double width;
        bool shown;
    };
    // With a tool open the script panel needs a width of at least 1180, with none at least 920; a
    // closed panel is never shown.
    const Case cases[] = {
        {EditorTool::zoom, true, 1180, true}, {EditorTool::zoom, true, 1179, false}, {std::nullopt, true, 920, true},
        {std::nullopt, true, 919, false},     {std::nullopt, false, 1400, false},
    };
    for (const Case& c : cases) {
        window->setSelectedTool(c.tool);
        window->setScriptPanelOpen(c.open);
        EXPECT_EQ(window->scriptPanelShown(c.width), c.shown) << c.width;
    }
}

TEST_F(EditorWindow, ThePrivacyToolAndThePrivacyEditorMoveTogether) {
    auto window = makeWindow(EditorTool::privacy);
    EXPECT_TRUE(editor->showPrivacyEditor());

    // Switching to another tool closes the privacy editor and also ends privacy creation mode.
    editor->setCreatingPrivacy(true);
    window->toggleTool("zoom");
    EXPECT_EQ(window->selectedTool(), EditorTool::zoom);
    EXPECT_FALSE(editor->showPrivacyEditor());
    EXPECT_FALSE(editor->isCreatingPrivacy());

    window->toggleTool("zoom");  // the selected tool again closes the panel
    EXPECT_EQ(window->selectedTool(), std::nullopt);

    // Opening the privacy editor from the editor's side selects the privacy tool in the window.
    editor->setShowPrivacyEditor(true);  // opened elsewhere (the timeline)
    EXPECT_EQ(window->selectedTool(), EditorTool::privacy);
}

TEST_F(EditorWindow, ACutKeepsThePlayheadOnTheRecordedMomentAndAMuteDoesNot) {
    auto window = makeWindow();
    player->seek(1.5);  // source 1.5
    // The 0.6 s removed before source 1.5 moves the edited playhead to 1.5 - 0.6 = 0.9, still on
    // the same recorded moment.
    ASSERT_TRUE(editor->removeSourceRanges({{0.6, 1.2}}));
    EXPECT_NEAR(editor->playheadEdited(), 0.9, 1e-9);

    const std::string first = editor->state().segments.front().id;
    // Muting changes no timing, so the playhead stays at 0.9.
    editor->setSegmentMuted(first, true);
    EXPECT_NEAR(editor->playheadEdited(), 0.9, 1e-9);
}

TEST_F(EditorWindow, TheAudioToolWritesTheWholeMixAndShowsPercent) {
    auto window = makeWindow();
    EXPECT_EQ(window->microphoneGain(), 1.0);
    // With no mix stored, setting the microphone mute writes a whole mix with gain 1.0 on both
    // sides and adds an undo step.
    window->setMicrophoneMuted(true);
    ASSERT_TRUE(editor->state().audioMix.has_value());
    EXPECT_EQ(*editor->state().audioMix, (AudioMixState{1.0, 1.0, false, true}));
    EXPECT_TRUE(editor->canUndo());

    // A system gain above range is clamped to 2.
    window->setSystemGain(2.7);
    EXPECT_EQ(window->systemGain(), 2.0);

    // Gain times 100 rounds to the nearest whole percent: 0.005 gives 0.5, which rounds to 1 %,
    // and 0.004 gives 0.4, which rounds to 0 %.
    const std::pair<double, const char*> texts[] = {{1, "100 %"}, {0.35, "35 %"}, {0.005, "1 %"}, {0.004, "0 %"}, {2, "200 %"}};
    for (const auto& [gain, text] : texts) EXPECT_EQ(EditorWindowModel::volumeText(gain), QString::fromLatin1(text));
}

TEST_F(EditorWindow, PublishesTheEditorToTheTopBarWhileShown) {
    auto window = makeWindow();
    EXPECT_EQ(mainWindow.editorViewModel(), nullptr);
    // Appearing publishes both the editor and this window's export model to the main window;
    // disappearing clears both.
    window->appear();
    EXPECT_EQ(mainWindow.editorViewModel(), editor.get());
    EXPECT_EQ(mainWindow.editorExportViewModel(), window->exportModel());
    window->disappear();
    EXPECT_EQ(mainWindow.editorViewModel(), nullptr);
    EXPECT_EQ(mainWindow.editorExportViewModel(), nullptr);
}

TEST_F(EditorWindow, ReplaceActionsNeedAResolvableSelection) {
    auto window = makeWindow();
    std::vector<TimeRange> replaced;
    std::vector<double> editedStarts;
    QObject::connect(window.get(), &EditorWindowModel::replaceTakeRequested,
                     [&](TimeRange range, double editedStart, bool videoOnly) {
                         EXPECT_FALSE(videoOnly);
                         replaced.push_back(range);
                         editedStarts.push_back(editedStart);
                     });

    // With no range selected, replacing emits nothing and the action reports it cannot run.
    window->replaceSelection();  // nothing selected
    EXPECT_TRUE(replaced.empty());
    EXPECT_FALSE(window->canReplaceSelection());

    window->selectReplaceRange(1.0, 1.2);  // shorter than half a second
    window->replaceSelection();
    EXPECT_TRUE(replaced.empty());

    // In an uncut project the edited start equals the source start, 1.0.
    window->selectReplaceRange(1.0, 2.0);
    window->replaceSelection();
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0], (TimeRange{1.0, 2.0}));
    EXPECT_EQ(editedStarts[0], 1.0);
}

// Writes a partial file and then fails, or finishes, as told; remembers where it wrote.
class ScratchExporter final : public Exporting {
public:
    bool fail = false;
    bool untilCancelled = false;
    std::atomic<bool> started = false;
    // Records the output path under the lock before writing, writes a marker so a leftover file
    // can be detected, polls for cancellation every 5 ms when asked, and throws a writer failure
    // after writing when `fail` is set.
    void exportVideo(const ExportRequest& request, const Progress&, const IsCancelled& isCancelled) override {
        {
            std::lock_guard lock(mutex);
            written.push_back(request.outputURL);
        }
        std::ofstream(request.outputURL) << "partial";
        started = true;
        while (untilCancelled && !isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fail) throw RenderError::writerFailed("disk full");
    }
    // Read on the test's thread while renders run on workers.
    std::vector<fs::path> outputs() {
        std::lock_guard lock(mutex);
        return written;
    }

private:
    std::mutex mutex;
    std::vector<fs::path> written;
};

TEST_F(EditorWindow, AWindowThatGoesStopsItsCloudRenderWithoutWaiting) {
    auto exporter = std::make_shared<ScratchExporter>();
    exporter->untilCancelled = true;
    EditorWindowModel::Services services = test::quietWindowServices();
    services.exporter = exporter;
    auto window = std::make_unique<EditorWindowModel>(&mainWindow, *editor, *player, services, std::nullopt);
    // The exporter loops until it is cancelled, so the render is still running when the window
    // goes.
    QFuture<QString> future = window->prepareCloudVideo({});
    ASSERT_TRUE(waitFor([&] { return exporter->started.load(); }));
    window.reset();  // returns at once: the render is only asked to stop
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    ASSERT_TRUE(future.isFinished());
    // The window's destruction cancels the render, the future ends with RenderCancelled, and the
    // partial file is removed.
    EXPECT_THROW(future.result(), RenderCancelled);
    EXPECT_FALSE(fs::exists(exporter->outputs().back()));
}

TEST_F(EditorWindow, TheCloudUploadRendersEachTimeIntoANewFileAndLeavesNoneOnFailure) {
    auto exporter = std::make_shared<ScratchExporter>();
    EditorWindowModel::Services services = test::quietWindowServices();
    services.exporter = exporter;
    EditorWindowModel window(&mainWindow, *editor, *player, services, std::nullopt);

    QFuture<QString> first = window.prepareCloudVideo({});
    ASSERT_TRUE(waitFor([&] { return first.isFinished(); }));
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));  // the render's thread has ended
    QFuture<QString> second = window.prepareCloudVideo({});
    ASSERT_TRUE(waitFor([&] { return second.isFinished(); }));
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));  // the render's thread has ended
    // Two renders write to two different files, both named with the Brivel- prefix; the test
    // deletes them itself.
    const QString a = first.result(), b = second.result();
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("Brivel-"));
    EXPECT_TRUE(fs::exists(a.toStdString()) && fs::exists(b.toStdString()));
    fs::remove(a.toStdString());
    fs::remove(b.toStdString());

    exporter->fail = true;
    QFuture<QString> failing = window.prepareCloudVideo({});
    ASSERT_TRUE(waitFor([&] { return failing.isFinished(); }));
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));  // the render's thread has ended
    EXPECT_THROW(failing.result(), RenderError);
    // A failing render surfaces as RenderError and its partial file does not remain.
    EXPECT_FALSE(fs::exists(exporter->outputs().back()));
}

TEST_F(EditorWindow, AFailedSaveStopsTheCloudUploadBeforeAnyRender) {
    auto exporter = std::make_shared<ScratchExporter>();
    // The writer always throws, so the save that comes before a cloud render fails.
    auto refusing = EditorViewModel::load(package, {}, {}, [](const EditState&, const fs::path&) {
        throw std::runtime_error("read-only disk");
    });
    EditorWindowModel::Services services = test::quietWindowServices();
    services.exporter = exporter;
    EditorWindowModel window(&mainWindow, *refusing, *player, services, std::nullopt);
    refusing->setPadding(12);
    QFuture<QString> future = window.prepareCloudVideo({});
    ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));  // the render's thread has ended
    EXPECT_THROW(future.result(), std::runtime_error);
    // The future fails with the save's error, and the exporter was never called.
    EXPECT_TRUE(exporter->outputs().empty());
}

// Waits at its start until the test opens the gate, then writes its file.
class GatedExporter final : public Exporting {
public:
    std::atomic<bool> started = false;
    std::atomic<bool> open = false;
    void exportVideo(const ExportRequest& request, const Progress& progress, const IsCancelled& isCancelled) override {
        started = true;
        // Reports progress before waiting so the test can see the export model move past zero.
        progress(0.4);
        while (!open) {
            if (isCancelled()) throw RenderCancelled();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ofstream(request.outputURL) << "movie";
    }
};

// Leaving the editor while it exports: the export runs on under the main window, its progress
// and end shown there, and goes when the user closes its end.
TEST_F(EditorWindow, AnExportRunsOnToItsFileWhenTheEditorGoes) {
    auto exporter = std::make_shared<GatedExporter>();
    const fs::path output = fs::path(folder.path().toStdString()) / "out.mp4";
    EditorWindowModel::Services services = test::quietWindowServices();
    services.exporter = exporter;
    // The save panel answers at once with a fixed path, and the completion callback counts how
    // often it runs.
    services.savePanel = [output](const QString&, ExportViewModel::Answer answer) { answer(output); };
    int completions = 0;
    services.onExportCompleted = [&completions] { ++completions; };
    auto window = std::make_unique<EditorWindowModel>(&mainWindow, *editor, *player, services, std::nullopt);
    window->appear();
    window->startExport();
    // Waits until the export is both running and showing progress, so the editor is torn down in
    // the middle of an export.
    ASSERT_TRUE(waitFor([&] { return exporter->started.load() && window->exportModel()->progress() > 0; }));

    window.reset();
    player.reset();
    editor.reset();  // the whole editor goes, as when the window shows the library
    // Once window, player and editor are gone, the export lives on as the main window's single
    // background export.
    ASSERT_EQ(mainWindow.backgroundExports().size(), 1);
    auto* running = qobject_cast<ExportViewModel*>(mainWindow.backgroundExports().front());
    ASSERT_TRUE(running);
    EXPECT_EQ(running->phaseName(), QStringLiteral("exporting"));
    EXPECT_EQ(running->fileName(), QStringLiteral("out.mp4"));
    EXPECT_EQ(mainWindow.editorExportViewModel(), nullptr);
    // Without an editor, starting again begins no new export.
    running->start();  // no editor any more: nothing new starts

    exporter->open = true;
    ASSERT_TRUE(waitFor([&] { return running->phase() == ExportViewModel::Phase::done; }));
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(completions, 1);
    // The finished export stays listed until it is dismissed.
    EXPECT_EQ(mainWindow.backgroundExports().size(), 1) << "the end stays shown until closed";
    running->dismiss();
    EXPECT_TRUE(mainWindow.backgroundExports().isEmpty());
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
}

}  // namespace
}  // namespace brivel
