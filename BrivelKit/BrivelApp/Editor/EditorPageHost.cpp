#include "EditorPageHost.h"

#include "BrivelApp/Library/RecordingsLibrary.h"

#include "MainWindowModel.h"
#include "RecorderMerges.h"
#include "UsageMeasurement.h"

#include "Foundation/FileLog.h"
#include "RenderEngine/Exporter.h"

namespace brivel {

namespace {

EditorPageHost::ServicesFactory& servicesFactory() {
    static EditorPageHost::ServicesFactory factory;
    return factory;
}

struct PagePlayback {
    std::shared_ptr<Playback> engine;
    AudioOutputFactory outputs;
};

PagePlayback& pagePlayback() {
    static PagePlayback playback;
    return playback;
}

}  // namespace

EditorPageHost::EditorPageHost(QObject* parent) : QObject(parent) {}

EditorPageHost::~EditorPageHost() {
    // The page goes: the window leaves it no more (another editor's page sets itself).
    if (window && window->openEditor() == this) window->setOpenEditor(nullptr);
    if (windowModelForEditor) windowModelForEditor->disappear();
    // The window's models go before the editor and player they watch.
    windowModelForEditor.reset();
    screenModel.reset();
}

void EditorPageHost::setServicesFactory(ServicesFactory factory) { servicesFactory() = std::move(factory); }

void EditorPageHost::setPlayback(std::shared_ptr<Playback> playback, AudioOutputFactory audioOutputs) {
    pagePlayback() = {std::move(playback), std::move(audioOutputs)};
}

EditorWindowModel::Services EditorPageHost::defaultServices() {
    EditorWindowModel::Services services;
    services.exporter = std::make_shared<Exporter>();
    services.speechEngine = RecorderMerges::defaultEngine();
    services.onExportCompleted = [] { UsageMeasurement::shared()->record(UsageMeasurement::Milestone::firstExport); };
    return services;
}

bool EditorPageHost::leave() { return !screenModel || screenModel->leave(); }

void EditorPageHost::setWindowModel(MainWindowModel* model) {
    if (window == model) return;
    window = model;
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
    open();
}

void EditorPageHost::open() {
    if (!complete || screenModel || projectUrl.isEmpty()) return;
    const PagePlayback& playback = pagePlayback();
    if (!playback.engine || !playback.outputs) {
        FileLog::log("EditorPageHost.open: no playback engine was set");
        return;
    }
    screenModel = std::make_unique<EditorScreenModel>(std::filesystem::path(projectUrl.toLocalFile().toStdString()),
                                                      playback.engine, playback.outputs);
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
    EditorWindowModel::Services services = servicesFactory() ? servicesFactory()() : defaultServices();
    if (!services.driveController) services.driveController = drive;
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
