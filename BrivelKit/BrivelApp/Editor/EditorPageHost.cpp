#include "EditorPageHost.h"

#include "BrivelApp/Library/RecordingsLibrary.h"

#include "MainWindowModel.h"

#include "Foundation/FileLog.h"

namespace brivel {

EditorPageHost::EditorPageHost(QObject* parent) : QObject(parent) {}

EditorPageHost::~EditorPageHost() {
    // The page goes: the window leaves it no more (another editor's page sets itself).
    if (window && window->openEditor() == this) window->setOpenEditor(nullptr);
    if (windowModelForEditor) windowModelForEditor->disappear();
    // The window's models go before the editor and player they watch.
    windowModelForEditor.reset();
    screenModel.reset();
}

bool EditorPageHost::leave() { return !screenModel || screenModel->leave(); }

void EditorPageHost::setWindowModel(MainWindowModel* model) {
    if (window == model) return;
    window = model;
    emit changed();
    open();
}

void EditorPageHost::setServices(EditorPageServices* value) {
    if (pageServices == value) return;
    pageServices = value;
    emit changed();
    open();
}

void EditorPageHost::setDriveController(GoogleDriveController* controller) {
    if (drive == controller) return;
    drive = controller;  // read when the editor window is made
    emit changed();
}

void EditorPageHost::setProject(const QUrl& url) {
    if (projectUrl == url) return;
    projectUrl = url;
    emit changed();
    open();
}

void EditorPageHost::componentComplete() {
    complete = true;
    if (!pageServices) FileLog::log("EditorPageHost: the page is made without the application's services");
    open();
}

void EditorPageHost::open() {
    if (!complete || screenModel || projectUrl.isEmpty() || !pageServices) return;
    const EditorPageServices::Dependencies& given = pageServices->dependencies();
    screenModel = std::make_unique<EditorScreenModel>(std::filesystem::path(projectUrl.toLocalFile().toStdString()),
                                                      given.playback, given.audioOutputs);
    connect(screenModel.get(), &EditorScreenModel::phaseChanged, this, &EditorPageHost::screenPhaseChanged);
    // A page that held the window over a failed save goes on to the screen asked for once it lets go.
    connect(screenModel.get(), &EditorScreenModel::left, this, [this] {
        if (window) window->resumeHeldNavigation();
    });
    emit changed();
    RecordingsLibrary::readDisplayTitle(projectUrl.toLocalFile(), this, [this](const QString& title) {
        projectTitle = title;
        emit changed();
    });
    screenModel->load();
}

QString EditorPageHost::phaseName() const {
    if (!screenModel) return QStringLiteral("loading");
    switch (screenModel->phase()) {
    case EditorScreenModel::Phase::loading: return QStringLiteral("loading");
    case EditorScreenModel::Phase::failed: return QStringLiteral("failed");
    case EditorScreenModel::Phase::leaveSaveFailed: return QStringLiteral("leaveSaveFailed");
    default: return QStringLiteral("ready");
    }
}

void EditorPageHost::retryLeaving() {
    if (screenModel) screenModel->retryLeave();
}

void EditorPageHost::leaveWithoutSaving() {
    if (screenModel) screenModel->leaveWithoutSaving();
}

void EditorPageHost::keepEditing() {
    if (screenModel) screenModel->stay();
    if (window) window->dropHeldNavigation();
}

void EditorPageHost::screenPhaseChanged() {
    emit changed();
    if (screenModel->phase() != EditorScreenModel::Phase::ready || windowModelForEditor) return;
    if (!pageServices) {
        FileLog::log("EditorPageHost: the application's services went before the page");
        return;
    }
    EditorWindowModel::Services services = pageServices->dependencies().windowServices();
    services.driveController = drive;
    std::optional<EditorTool> initialTool;
    if (window && window->debugForcedInitialTool) initialTool = EditorTools::fromRawValue(*window->debugForcedInitialTool);
    windowModelForEditor = std::make_unique<EditorWindowModel>(window, *screenModel->viewModel(), *screenModel->player(),
                                                               std::move(services), initialTool);
    if (window) {
        // Leaving the editor saves the edit and stops playback; a failed save keeps the window here
        // while the page shows it and offers the choices.
        window->setOpenEditor(this);
        // The top bar's "Add clip" and the segment panel's "Replace take" and "Replace video"
        // are the window's requests for this project; the start-up prepares the recorder.
        const QUrl project = projectUrl;
        MainWindowModel* model = window;
        connect(windowModelForEditor.get(), &EditorWindowModel::addClipRequested, model,
                [model, project] { model->requestAddClip(project); });
        connect(windowModelForEditor.get(), &EditorWindowModel::replaceTakeRequested, model,
                [model, project](TimeRange range, double editedStart, bool videoOnly) {
                    model->requestReplaceTake(project, range, editedStart, videoOnly);
                });
    }
    emit editorWindowChanged();
}

}  // namespace brivel
