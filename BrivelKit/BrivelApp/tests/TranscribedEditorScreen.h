#pragma once
// The editor window's real models over a 12-second take with a microphone (a tone, silent from
// 4 s to 6 s) and a saved transcript, for QML snippets, which name them `testWindow` (the editor
// window) and `testMainWindow` (the main window model the editor publishes itself on).

#include "BrivelApp/Editor/EditorWindowModel.h"
#include "BrivelApp/Shell/MainWindowModel.h"
#include "CounterProject.h"
#include "InspectorFixture.h"
#include "QmlFixture.h"

#include <QQmlContext>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace brivel::test {

class TranscribedEditorScreen : public QmlFixture, protected EnglishTexts {
protected:
    explicit TranscribedEditorScreen(std::optional<EditorTool> initialTool = EditorTool::cut)
        : initialTool(initialTool) {}

    void SetUp() override {
        package = std::filesystem::path(folder.path().toStdString()) / "take.brivelproj";
        const ProjectManifest manifest = writeCounterProject(package, 12, 192, 108, 1, true);
        ProjectStore store;
        writeMicrophone(package / *manifest.micFile, 12, "between(t,4,6)");
        store.saveTranscript({"en",
                              {spoken({{0.5, 1, "so"}, {1.1, 1.6, "we"}, {1.7, 2.3, "begin"}}),
                               spoken({{3, 3.5, "uh"}}),
                               spoken({{7, 7.5, "one"}, {7.6, 8, "two"}, {8.1, 8.6, "three"}, {8.7, 9.2, "four"}})},
                              "2026-12-12T03:00:00Z", std::string("session")},
                             package);

        editor = EditorViewModel::load(package, countedIds("N"));
        player = playerOver(*editor, package);
        // As the preview says once its first picture is on screen: the whole window is made.
        if (previewShown) player->markFirstPictureShown();
        EditorWindowModel::Services services = quietWindowServices();
        if (exporter) services.exporter = exporter;
        services.savePanel = [this](const QString&, ExportViewModel::Answer answer) { answer(exportTo); };
        windowModel = std::make_unique<EditorWindowModel>(&mainWindow, *editor, *player, services, initialTool);
        windowModel->transcription()->start();
        ASSERT_TRUE(waitFor([&] { return windowModel->transcription()->transcript().has_value(); }));
        engine.rootContext()->setContextProperty("testWindow", windowModel.get());
        engine.rootContext()->setContextProperty("testMainWindow", &mainWindow);
    }
    void TearDown() override { close(); }
    std::vector<TimeRange> keptSpans() const {
        std::vector<TimeRange> spans;
        for (const EditSegment& s : editor->state().segments) spans.push_back({s.start, s.end});
        return spans;
    }
    static QString text(QQuickItem* item) { return read<QString>(item, "text"); }

    std::optional<EditorTool> initialTool;
    bool previewShown = true;
    // What an export started from the window runs (none: an exporter that is never started), and
    // the file its save panel answers (none: the user cancels).
    std::shared_ptr<Exporting> exporter;
    std::optional<std::filesystem::path> exportTo;
    QTemporaryDir folder;
    std::filesystem::path package;
    MainWindowModel mainWindow;
    std::unique_ptr<EditorViewModel> editor;
    std::unique_ptr<PlayerController> player;
    std::unique_ptr<EditorWindowModel> windowModel;
};

}  // namespace brivel::test
