#pragma once
// The recording side of the application as the main window uses it: the
// settings, the camera hub, the recorder view model with its live session
// factory, the launcher's self preview and the launcher's model, built once
// for the life of the process. It owns the process's one camera hub, which
// every take, probe and the self preview are handed; the hub goes last.
//
// The element picker's panels are made in the QML engine of the application's windows.
//
// With BRIVEL_SYNTHETIC_CAMERA=1 in the environment (the test environment
// sets it for end-to-end checks) the camera hub runs the synthetic test
// camera instead of the machine's cameras, and the launcher offers it.

#include "LauncherPanelModel.h"
#include "SelfPreviewController.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include <filesystem>

class QQmlEngine;
#include <memory>

namespace brivel {

class CameraSessionHubLive;
class ElementPrivacyController;

class LauncherAssembly {
public:
    LauncherAssembly(std::filesystem::path recordingsFolder, QQmlEngine& engine);
    ~LauncherAssembly();

    RecorderViewModel& recorder() { return *recorderModel; }
    LauncherPanelModel& launcher() { return *panel; }
    SelfPreviewController& selfPreview() { return *preview; }
    // What each probe recording of the launcher is made with.
    const ActiveRecordingPreflightLive::Dependencies& probeDependencies() const { return probes; }
    CameraSessionHub& cameraHub() { return *cameras; }
    ElementPrivacyController& elementPicker() const { return *picker; }

    // Removes the probe folders (".Brivel-Preflight-…") that a crash left in `folder`; blocking.
    static int removeStaleProbeFolders(const std::filesystem::path& folder);

private:
    AppSettings settings;
    const bool syntheticCamera;
    const std::unique_ptr<CameraSessionHubLive> cameras;  // before everything that uses it
    std::shared_ptr<ElementPrivacyController> picker;
    std::unique_ptr<RecorderViewModel> recorderModel;
    std::unique_ptr<SelfPreviewController> preview;
    ActiveRecordingPreflightLive::Dependencies probes;
    std::unique_ptr<LauncherPanelModel> panel;
};

}  // namespace brivel
