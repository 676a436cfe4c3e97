/*
 * Builds the application's recording side once. An environment switch decides whether the single
 * camera hub runs the synthetic camera or V4L2 devices. The hub is created first and is then
 * handed to the self preview, the probe dependencies, and every take's session handle. The
 * destructor releases the models in a fixed order, and the hub outlives them. A static helper
 * removes leftover probe folders.
 */
#include "LauncherAssembly.h"

#include "BrivelApp/PrivacyDrawing/ElementPrivacyController.h"
#include "BrivelApp/Shell/LiveDependencies.h"
#include "SessionControl/SessionHandleLive.h"

#include "Platform/SyntheticCameraDevice.h"
#include "Platform/V4L2CameraDevice.h"

namespace brivel {
namespace {

// Only the exact value "1" turns on the synthetic camera; any other value or an unset variable
// uses the real cameras.
bool usesSyntheticCamera() { return qEnvironmentVariable("BRIVEL_SYNTHETIC_CAMERA") == QLatin1String("1"); }

std::shared_ptr<CameraDeviceProvider> cameraDevices(bool synthetic) {
    if (synthetic) return std::make_shared<SyntheticCameraProvider>(std::make_shared<SyntheticCameraDevice>());
    return std::make_shared<V4L2CameraProvider>();
}

}  // namespace

LauncherAssembly::LauncherAssembly(std::filesystem::path recordingsFolder, QQmlEngine& engine)
    : syntheticCamera(usesSyntheticCamera()),
      cameras(std::make_unique<CameraSessionHubLive>(cameraDevices(syntheticCamera))) {

    picker = std::make_shared<ElementPrivacyController>(makeLiveElementPickerDependencies(engine));
    // The self preview hands its camera over to each take.
    preview = std::make_unique<SelfPreviewController>(makeLiveSelfPreviewDependencies(*cameras));

    // Each take's handle records the recorder's chosen devices on the launcher's camera hub.
    recorderModel = std::make_unique<RecorderViewModel>(
        [this](const RecordingConfiguration& configuration, RecorderViewModel::TakeCamera camera) {
            // The camera, microphone and display are read from the model each time a take starts,
            // so every take uses the devices chosen at that moment.
            RecorderViewModel* model = recorderModel.get();
            SessionHandleLive::Dependencies d = SessionHandleLive::liveDependencies(*cameras);
            return std::static_pointer_cast<SessionHandle>(std::make_shared<SessionHandleLive>(
                configuration, model->selectedCameraID(), model->selectedMicID(), model->selectedDisplayID(),
                configuration.captureTarget, configuration.capturePrivacyPolicy, std::move(camera.previewPresenter),
                std::move(camera.frameSink), d));
        },
        std::move(recordingsFolder), settings, makeLiveRecorderCollaborators(*preview, picker));

    probes = makeLiveActivePreflightDependencies(*cameras);
    panel = std::make_unique<LauncherPanelModel>(*recorderModel, *preview, settings,
                                                 makeLiveLauncherPanelDependencies(probes, syntheticCamera));
}

LauncherAssembly::~LauncherAssembly() {
    // The panel is released first because it holds references to the recorder model and the self
    // preview, which are released after it.
    panel.reset();
    preview.reset();
    recorderModel.reset();
    picker.reset();
}

int LauncherAssembly::removeStaleProbeFolders(const std::filesystem::path& folder) {
    int removed = 0;
    std::error_code error;
    // With the error_code overload, a missing or unreadable folder yields no entries, so the
    // function returns 0.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // is_directory follows symlinks, so the is_symlink test is what leaves links to
        // directories untouched.
        if (name.rfind(".Brivel-Preflight-", 0) != 0 || !entry.is_directory(error) || entry.is_symlink(error)) continue;
        std::error_code ignored;
        // Errors are ignored, so one folder that cannot be removed does not stop the loop.
        if (std::filesystem::remove_all(entry.path(), ignored) > 0) ++removed;
    }
    return removed;
}

}  // namespace brivel
