#pragma once
// Real takes with the recorder's floating panels on the test display (scripts/test-env), as the
// panels' screen tests make them: the case's language, a compositing manager or none, another
// program's window beneath the panels, the recorder with its camera bubble and pill, screenshots
// for a person to look at, and the recorded screen read back.

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"
#include "BrivelApp/RecordingControl/CameraBubbleWindowsLive.h"
#include "BrivelApp/RecordingControl/CameraPreviewWindowController.h"
#include "BrivelApp/RecordingControl/RecorderViewModel.h"
#include "BrivelApp/Shell/LiveDependencies.h"
#include "DesktopDriving.h"
#include "EventLoopWait.h"
#include "RecordingControlFakes.h"

#include "Foundation/FileLog.h"
#include "SessionControl/SessionHandleLive.h"

#include <QImage>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brivel::test {

// Lists a case under its name with '-' as '_' (test names take no '-').
struct ListedName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    }
};

// `Case` has the case's `name`, the `language` of its texts and whether a `compositor` runs.
template <class Case>
class DesktopTake : public ::testing::TestWithParam<Case> {
protected:
    using Path = std::filesystem::path;

    // `screenshots`: the folder and the start of the screenshots' names, e.g. "<build>/take-".
    explicit DesktopTake(QString screenshots) : screenshots(std::move(screenshots)) {}

    // Skips without the test display; otherwise sets the case's language and compositing manager.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("BRIVEL_TEST_ENV")) GTEST_SKIP() << "needs scripts/test-env (an X display)";
        FileLog::setEnabled(true);
        BrivelL10n::chooseLanguage(settings, this->GetParam().language);
        QmlEngineSetup::prepareEngine(engine);
        if (this->GetParam().compositor) {
            compositor.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(compositor.waitForStarted());
            ASSERT_TRUE(waitFor([] { return CameraBubbleWindowsLive::compositorRunning(); }, 5000));
        } else {
            ASSERT_FALSE(CameraBubbleWindowsLive::compositorRunning());
        }
    }

    void TearDown() override {
        if (model && !model->isIdle()) {
            model->cancelRecording();
            waitFor([&] { return model->isIdle(); }, 15000);
        }
        bubble.reset();
        model.reset();
        for (QProcess* p : {&beneath, &compositor}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            p->waitForFinished(3000);
        }
    }

    // Another program's window (ImageMagick's display) at `geometry` ("+X+Y"), showing the picture
    // that the shell command `draw` writes to the file its %1 names.
    void showWindowBeneath(const QString& draw, const QString& geometry) {
        const QString backdrop = folder.filePath("backdrop.png");
        ASSERT_EQ(shell(draw.arg(backdrop)), 0);
        beneath.start(QStringLiteral("display"), {QStringLiteral("-geometry"), geometry, backdrop});
        ASSERT_TRUE(beneath.waitForStarted());
        ASSERT_TRUE(waitFor([] { return !shellOutput(QStringLiteral("xdotool search --onlyvisible --class Display")).isEmpty(); }, 10000));
    }

    // The camera bubble's controller over live panels, and the recorder, whose takes go to the
    // temporary folder with sessions made with `dependencies`, and whose opened projects are kept
    // in `opened`. The test sets the recorder up, then connects the bubble to it
    // (connectRecorder).
    void makeRecorder(SessionHandleLive::Dependencies dependencies) {
        CameraPreviewWindowController::Collaborators c = makeLiveCameraPreviewCollaborators(engine);
        panels = static_cast<CameraBubbleWindowsLive*>(c.windows.get());
        bubble = std::make_unique<CameraPreviewWindowController>(std::move(c));

        // The display's own hot keys.
        RecorderViewModel::Collaborators rc = testing::recorderCollaborators(std::make_unique<RecordingToolsHotKey>());
        const auto factory = [dependencies](const RecordingConfiguration& configuration, RecorderViewModel::TakeCamera camera) {
            return std::make_shared<SessionHandleLive>(configuration, std::nullopt, std::nullopt, std::nullopt,
                                                       std::nullopt, std::nullopt, std::move(camera.previewPresenter),
                                                       std::move(camera.frameSink), dependencies);
        };
        model = std::make_unique<RecorderViewModel>(factory, Path(folder.path().toStdString()) / "Brivel", settings,
                                                    std::move(rc));
        QObject::connect(model.get(), &RecorderViewModel::editorRequested,
                         [this](const QString& project) { opened.push_back(Path(project.toStdString())); });
    }

    // "<screenshots><case>-<what>.png"
    QString picturePath(const char* what) const {
        return QStringLiteral("%1%2-%3.png").arg(screenshots, QLatin1String(this->GetParam().name), QLatin1String(what));
    }
    // The whole display, for a person to look at.
    void screenshot(const char* what) const {
        const QString path = picturePath(what);
        EXPECT_EQ(shell(QStringLiteral("import -window root '%1'").arg(path)), 0) << path.toStdString();
    }

    // The screen chunks of a recorded project, in the order of their names.
    static std::vector<Path> screenChunks(const Path& project) {
        std::vector<Path> chunks;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(project))
            if (entry.path().extension() == ".mp4" && entry.path().filename().string().find("screen") != std::string::npos)
                chunks.push_back(entry.path());
        std::sort(chunks.begin(), chunks.end());
        return chunks;
    }
    // One frame of a video, where ffmpeg's input options `seek` (e.g. "-ss 1") put it; a null
    // picture when there is none.
    QImage frameOf(const Path& video, const QString& seek) const {
        const QString still = folder.filePath("still.png");
        shell(QStringLiteral("ffmpeg -v error -y %1 -i '%2' -frames:v 1 '%3'").arg(seek, QString::fromStdString(video.string()), still));
        QImage frame;
        frame.load(still);
        return frame;
    }

    const QString screenshots;
    QTemporaryDir folder;
    AppSettings settings;  // the application's own settings, where the texts read the language
    QQmlEngine engine;
    QProcess compositor;
    QProcess beneath;
    CameraBubbleWindowsLive* panels = nullptr;
    std::unique_ptr<CameraPreviewWindowController> bubble;
    std::unique_ptr<RecorderViewModel> model;
    std::vector<Path> opened;
};

}  // namespace brivel::test
