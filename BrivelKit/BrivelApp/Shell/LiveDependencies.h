#pragma once
// The composition root's live collaborators: one maker for each Dependencies struct of a view
// model or controller, each filling every field (its unset() lists none). The application's
// start-up (AppDelegate, LauncherAssembly) makes its graph with these; the tests give fakes.
// GUI thread.

#include "BrivelApp/AppCore/UsageMeasurement.h"
#include "BrivelApp/Editor/EditorPageServices.h"
#include "BrivelApp/Launcher/ActivePreflight.h"
#include "BrivelApp/Launcher/LauncherPanelModel.h"
#include "BrivelApp/Launcher/SelfPreviewController.h"
#include "BrivelApp/PrivacyDrawing/ElementPrivacyController.h"
#include "BrivelApp/RecordingControl/CameraPreviewWindowController.h"
#include "BrivelApp/RecordingControl/RecorderViewModel.h"
#include "BrivelApp/Upload/GoogleDriveController.h"

class QQmlEngine;

namespace brivel {

class CameraSessionHub;

// The floating bubble and pill of a take as windows of `engine`, on the steady clock, masking
// with the selfie model at the fast level, frames bounded to 200 pixels.
CameraPreviewWindowController::Collaborators makeLiveCameraPreviewCollaborators(QQmlEngine& engine);
// Probes record on `cameras`; their folders go to the system's temporary folder unless the
// launcher names one.
ActiveRecordingPreflightLive::Dependencies makeLiveActivePreflightDependencies(CameraSessionHub& cameras);
// The usage measurement over the default settings scope, sending to the service over HTTPS and
// retrying on a Qt timer.
UsageMeasurement::Options makeLiveUsageMeasurementOptions();
// The editor pages' one playback engine, sound through the sound device and, for each editor
// window, a new exporter, the shipped or downloaded speech model, the desktop's save dialog, the
// local clock, and each finished export noted in `usage`.
EditorPageServices::Dependencies makeLiveEditorPageDependencies(UsageMeasurement& usage);
// The Google Drive account over the live services: the application's client ID and secret,
// HTTPS through libcurl, tokens in the Secret Service, the browser through the desktop and the
// sign-in's answer on the loopback interface, lines in the file log, the retry wait of the client,
// the UTC clock and the kernel's random source; the service origins of configuredGoogleServices().
GoogleDriveController::Dependencies makeLiveGoogleDriveDependencies();
// The element picker's panels as windows of `engine`, a tracker on the session's accessibility
// bus, and the desktop's accessibility settings.
ElementPrivacyController::Dependencies makeLiveElementPickerDependencies(QQmlEngine& engine);
// The recorder's collaborators: the project store's merges on a worker (each followed by the
// transcription of the new clip with the application's speech engine), a timer, the system
// clock, new random UUIDs, the element picker `picker`, the X display's hot keys, and the
// hand-over of the launcher's self preview `preview` (held weakly) around each start.
RecorderViewModel::Collaborators makeLiveRecorderCollaborators(SelfPreviewController& preview,
                                                               std::shared_ptr<ElementPrivacyControlling> picker);
// The self preview on `cameras`, with the selfie model at balanced quality, 384 px.
SelfPreviewController::Dependencies makeLiveSelfPreviewDependencies(CameraSessionHub& cameras);
// The launcher over X11's sources, the machine's devices (the synthetic test camera first when
// `syntheticCamera`), the live permissions and probes made with `probe`.
LauncherPanelModel::Dependencies makeLiveLauncherPanelDependencies(ActiveRecordingPreflightLive::Dependencies probe,
                                                                   bool syntheticCamera);

}  // namespace brivel
