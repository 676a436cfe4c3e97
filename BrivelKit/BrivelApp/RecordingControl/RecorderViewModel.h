#pragma once
// The application side of recording: one long-lived model whose state
// redraws the launcher, the main window, the camera bubble and the recording
// pill. It holds the launcher's choices (persisting the capture target, the
// privacy policy and the self view's shape and size), remembers a passed
// probe recording, prepares appended clips and replaced takes, and runs each
// take through a new session handle: start, pause, resume, stop, cancel,
// restart, the low-disk stop, the automatic stop of a replace-take and the
// merge into the prepared project.
//
// Threads. Lives on the main thread; every operation is called there and
// every completion comes back there. A field's change is announced through
// changed() on every assignment (also of an equal value), the phase also
// through phaseChanged(). The handle's work and the merges run elsewhere.
//
// Takes in flight. A start refuses while another start has not settled. A
// stop or cancel asked for while a start is in flight is remembered: when the
// handle's start returns, that take is cancelled and the model settles in
// idle. Every start and cancel begins a new take generation; what a stop's
// handle or merge reports back is applied only while its generation is still
// the current one, so a cancel during a merge never clobbers a newer take.

#include "LauncherSelfView.h"
#include "RecorderPhase.h"
#include "RecordingPreflightApprovalCache.h"

#include "BrivelApp/PrivacyDrawing/ElementPrivacyControlling.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"
#include "SessionControl/SessionHandle.h"
#include "Transcription/TranscriptionEngine.h"

#include "EditModel/TimeRange.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace brivel {

class AppSettings;

class RecorderViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one recorder.")
    Q_PROPERTY(bool isIdle READ isIdle NOTIFY phaseChanged)
    Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY phaseChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY phaseChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY phaseChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY changed)
    Q_PROPERTY(QString healthMessage READ healthMessage NOTIFY changed)
    Q_PROPERTY(QString lastWarning READ lastWarning NOTIFY changed)
    Q_PROPERTY(int privateElementCount READ privateElementCount NOTIFY changed)

public:
    using Path = std::filesystem::path;
    using Done = std::function<void()>;
    using StopDone = std::function<void(std::optional<Path>)>;
    // Where a take's handle sends its camera: the running camera session once it is up (on the
    // main thread), which shows the bubble while the take prepares or records
    // (cameraBubbleRequested), and each frame (on the camera's capture thread), which reaches
    // cameraFrameArrived() on the main thread. The recorder makes them for each take.
    struct TakeCamera {
        std::function<void(std::shared_ptr<CameraCaptureSession>)> previewPresenter;
        std::function<void(const SharedVideoFrame&)> frameSink;
    };
    // Makes the handle of one take, its camera sent to `camera`; throws when it cannot.
    using SessionFactory =
        std::function<std::shared_ptr<SessionHandle>(const RecordingConfiguration&, TakeCamera camera)>;
    using MergeDone = std::function<void(std::optional<Path> project, std::exception_ptr failure)>;
    using AppendProject = std::function<void(const Path& take, const Path& target, MergeDone done)>;
    using ReplaceProject = std::function<void(const Path& take, const Path& target, const TimeRange& range, MergeDone done)>;
    // Calls `wake` after the given nanoseconds, on the main thread.
    using ReplacementSleep = std::function<void(std::uint64_t nanoseconds, Done wake)>;
    using Now = std::function<QDateTime()>;
    using AsyncStep = std::function<void(Done done)>;

    struct ReplaceTakePreparation {
        Path projectURL;
        TimeRange sourceRange;
        bool videoOnly = false;
        double editedStart = 0;  // where the part plays in the edit, in seconds
        bool operator==(const ReplaceTakePreparation&) const = default;
    };

    // Every field is required (the composition root's makeLiveRecorderCollaborators; tests give
    // fakes): the merges of a take into a prepared project, the replace-take's sleep, the clock,
    // the package names' UUIDs, the element picker, the drawing tools' hot keys, and the two steps
    // around each start, each calling its `done` on the main thread: `preRecordingHandoff`
    // before the take's handle is made (the launcher's self preview lets its camera run on for
    // the take), `preRecordingRollback` when the start fails, before the error shows (the camera
    // is stopped).
    struct Collaborators {
        AppendProject appendProject;
        ReplaceProject replaceProject;
        ReplaceProject replaceVideoOnly;
        ReplacementSleep replacementSleep;
        Now now;
        std::function<QString()> newUuid;
        std::shared_ptr<ElementPrivacyControlling> elementPrivacy;
        std::unique_ptr<RecordingToolsHotKey> hotKeys;
        AsyncStep preRecordingHandoff;
        AsyncStep preRecordingRollback;
        // The names of the fields left empty.
        std::vector<const char*> unset() const;
    };

    // Throws std::invalid_argument when a collaborator is missing.
    RecorderViewModel(SessionFactory sessionFactory, Path projectDirectory, AppSettings& settings,
                      Collaborators collaborators, QObject* parent = nullptr);
    ~RecorderViewModel() override;

    // ~/Videos/Brivel: the folder takes go to unless the settings name another.
    static Path defaultProjectDirectory();

    // MARK: state
    const RecorderPhase& phase() const { return currentPhase; }
    bool isIdle() const { return currentPhase.kind == RecorderPhase::Kind::idle; }
    bool isPreparing() const { return currentPhase.kind == RecorderPhase::Kind::preparing; }
    bool isRecording() const { return currentPhase.kind == RecorderPhase::Kind::recording; }
    QString errorMessage() const { return currentPhase.message; }
    bool isPaused() const { return paused; }
    std::optional<RecordingErrorKind> lastErrorKind() const { return failureKind; }
    std::optional<QString> lastRecordingWarning() const { return warning; }
    QString lastWarning() const { return warning.value_or(QString()); }
    // The user has read the warning: it goes from the screen.
    Q_INVOKABLE void dismissWarning() {
        if (warning) assign(warning, std::optional<QString>());
    }
    std::optional<Path> lastProjectURL() const { return lastProject; }
    // The package of the take being started or recorded (its stop included), which is no
    // finished recording yet; none otherwise.
    std::optional<Path> packageInProgress() const {
        return isPreparing() || isRecording() ? takePackage : std::nullopt;
    }
    std::optional<Path> appendTargetProjectURL() const { return appendTarget; }
    std::optional<ReplaceTakePreparation> replaceTakePreparation() const { return replacePreparation; }
    std::optional<CaptureHealthSnapshot> captureHealth() const { return health; }
    int privateElementCount() const { return elementCount; }
    bool hasSession() const { return session != nullptr; }
    RecordingToolsController& recordingTools() { return *tools; }
    // The folder the next take goes to: the one given (at construction or here) while the
    // settings name the same recordings folder as when it was given, else the folder they name,
    // or the default one when they name none. Read at each start, so a change on the settings
    // page reaches the next take.
    Path projectsDirectory() const;
    void setProjectDirectory(Path folder);

    // MARK: choices (each setter announces the change; some have observers)
    QualityPreset preset() const { return chosenPreset; }
    void setPreset(QualityPreset value) { assign(chosenPreset, value); }
    RecordingMode recordingMode() const { return mode; }
    void setRecordingMode(RecordingMode value);
    CameraCanvasFormat cameraCanvasFormat() const { return canvasFormat; }
    void setCameraCanvasFormat(CameraCanvasFormat value);
    bool cameraEnabled() const { return camera; }
    void setCameraEnabled(bool value) { assign(camera, value); }
    bool cameraPreviewEnabled() const { return cameraPreview; }
    void setCameraPreviewEnabled(bool value) { assign(cameraPreview, value); }
    bool micEnabled() const { return mic; }
    void setMicEnabled(bool value) { assign(mic, value); }
    std::optional<std::string> selectedCameraID() const { return cameraID; }
    void setSelectedCameraID(std::optional<std::string> value) { assign(cameraID, std::move(value)); }
    std::optional<std::string> selectedMicID() const { return micID; }
    void setSelectedMicID(std::optional<std::string> value) { assign(micID, std::move(value)); }
    std::optional<CameraBackgroundEffect> cameraBackground() const { return background; }
    std::optional<LauncherSettingsSection> expandedLauncherSection() const { return expandedSection; }
    void setExpandedLauncherSection(std::optional<LauncherSettingsSection> value) { assign(expandedSection, value); }
    bool cursorEnabled() const { return cursor; }
    void setCursorEnabled(bool value) { assign(cursor, value); }
    LauncherSelfViewShape launcherShape() const { return shape; }
    void setLauncherShape(LauncherSelfViewShape value);
    LauncherSelfViewSize launcherSize() const { return size; }
    void setLauncherSize(LauncherSelfViewSize value);
    std::optional<CaptureTarget> captureTarget() const { return target; }
    void setCaptureTarget(std::optional<CaptureTarget> value);
    const std::vector<PrivacyRegion>& privacyRegions() const { return regions; }
    const CapturePrivacyPolicy& capturePrivacyPolicy() const { return policy; }
    void setCapturePrivacyPolicy(CapturePrivacyPolicy value);
    std::optional<std::uint32_t> selectedDisplayID() const { return displayID; }
    void setSelectedDisplayID(std::optional<std::uint32_t> value);

    RecordingConfiguration currentRecordingConfiguration() const;

    // MARK: preparations
    void prepareToAppendClip(const Path& project);
    void prepareToReplaceTake(const Path& project, const TimeRange& sourceRange, bool videoOnly, double editedStart);
    std::optional<Path> preparedEditorProjectURL() const;
    void cancelAppendPreparation();

    // MARK: preflight approval
    bool hasFreshActivePreflightApproval(const QDateTime& now) const;
    void rememberActivePreflightApproval(const QDateTime& now);

    // MARK: the take
    void startRecording(Done done = {});
    void stopRecording(StopDone done = {});
    void cancelRecording(Done done = {});
    void restartRecording(Done done = {});
    void pauseRecording(Done done = {});
    void resumeRecording(Done done = {});
    // Starts picking interface elements to hide (screen takes only); a second call while picking does nothing.
    Q_INVOKABLE void choosePrivacyElements();
    void setCameraBackground(std::optional<CameraBackgroundEffect> effect);
    void setRecordingPrivacyRegions(std::vector<PrivacyRegion> list, Done done = {});
    std::optional<QString> activeCaptureHealthMessage() const;
    QString healthMessage() const { return activeCaptureHealthMessage().value_or(QString()); }
    double currentElapsed() const;

    // For QML: the same operations; a stop opens the editor on the project it ended in.
    Q_INVOKABLE void start() { startRecording(); }
    Q_INVOKABLE void stopAndOpenEditor();
    // The pill's delete, once confirmed: the take is discarded and the launcher comes back.
    void cancelAndShowLauncher();
    Q_INVOKABLE void cancel() { cancelRecording(); }
    Q_INVOKABLE void restart() { restartRecording(); }
    Q_INVOKABLE void pause() { pauseRecording(); }
    Q_INVOKABLE void resume() { resumeRecording(); }
    Q_INVOKABLE double elapsedSeconds() const { return currentElapsed(); }

    static QString errorMessage(const std::exception_ptr& error);
    static RecordingErrorKind errorKind(const std::exception_ptr& error);
    static QString describe(const std::optional<CameraBackgroundEffect>& effect);

    // Asks for the editor of `project` (editorRequested).
    void openEditor(const Path& project) { emit editorRequested(QString::fromStdString(project.string())); }

signals:
    void changed();
    void phaseChanged();
    // A take has been written whole (before any merge into an earlier project).
    void recordingCompleted();
    // The editor of the package at the local path `project` is to be shown: a take stopped, or a
    // recent recording was chosen.
    void editorRequested(const QString& project);
    // A take the user deleted: the launcher comes back, ready for the next take.
    void launcherRequested();
    // The floating camera bubble shows (the take's camera runs while the take prepares or
    // records) or goes (the take ends, or never began).
    void cameraBubbleRequested(bool shown);
    // The recording pill's own panel shows (a take records; the bubble carries the pill when it
    // is up) or goes.
    void recordingHUDRequested(bool shown);
    // A frame of the take's camera, on the main thread.
    void cameraFrameArrived(const brivel::SharedVideoFrame& frame);

private:
    // Pauses or resumes the running take through `change`; the phase follows the handle.
    void changePause(void (SessionHandle::*change)(SessionHandle::Done), Done done);
    void setPhase(RecorderPhase phase);
    void announce() { emit changed(); }
    // Stores a published field and announces the change.
    template <class T>
    void assign(T& field, T value) {
        field = std::move(value);
        announce();
    }
    void invalidateActivePreflightApproval();
    RecordingPreflightFingerprint currentFingerprint() const;
    QString projectFileName() const;
    void continueStart(std::uint64_t generation, RecordingConfiguration configuration, Path folder, Done done);
    void startFailed(std::exception_ptr error, Done done);
    void settleAbortedStart(const std::shared_ptr<SessionHandle>& handle, Done done);
    void fail(const std::exception_ptr& error);
    void tearDownPickerAndTools();
    // Takes the running take's handle out of the model and closes its camera preview and pill.
    std::shared_ptr<SessionHandle> releaseSession();
    // Takes down the camera bubble and the pill's panel (a take that ends, or never began: the
    // handle shows the bubble as soon as its camera runs, before the start can still fail).
    void closeFloatingPanels();
    // The handle's warning about the take just finished becomes the model's, and is logged.
    void keepWarningOf(const SessionHandle& handle);
    void healthSnapshot(const std::weak_ptr<SessionHandle>& reporter, const CaptureHealthSnapshot& snapshot);
    // Where the next take's handle sends its camera: to this recorder's signals.
    TakeCamera takeCamera();
    void finishOwnTake(const Path& take, const std::shared_ptr<SessionHandle>& handle, StopDone done);
    void mergeTake(const Path& take, const std::shared_ptr<SessionHandle>& handle, std::uint64_t generation, StopDone done);
    void armReplacementAutoStopIfNeeded();
    void replacementAutoStopStep(std::uint64_t token, double length);
    void cancelReplacementAutoStop() { ++autoStopToken; autoStopArmed = false; }

    // Collaborators (fixed).
    const SessionFactory sessionFactory;
    Path projectDirectory;
    AppSettings& settings;
    std::optional<Path> choiceWhenGiven;  // the settings' recordings folder when projectDirectory was given
    AppendProject appendProject;
    ReplaceProject replaceProject;
    ReplaceProject replaceVideoOnly;
    ReplacementSleep replacementSleep;
    Now now;
    std::function<QString()> newUuid;
    std::shared_ptr<ElementPrivacyControlling> elementPrivacy;
    AsyncStep preRecordingHandoff;
    AsyncStep preRecordingRollback;
    std::unique_ptr<RecordingToolsController> tools;

    // Published state.
    RecorderPhase currentPhase;
    QualityPreset chosenPreset = QualityPreset::p1080;
    RecordingMode mode = RecordingMode::screen;
    CameraCanvasFormat canvasFormat = CameraCanvasFormat::portrait;
    bool camera = true;
    bool cameraPreview = false;
    bool mic = true;
    std::optional<std::string> cameraID;
    std::optional<std::string> micID;
    std::optional<CameraBackgroundEffect> background;
    std::optional<LauncherSettingsSection> expandedSection;
    bool cursor = true;
    LauncherSelfViewShape shape = LauncherSelfViewShape::rectangle;
    LauncherSelfViewSize size = LauncherSelfViewSize::medium;
    std::optional<CaptureTarget> target;
    int elementCount = 0;
    std::vector<PrivacyRegion> regions;
    CapturePrivacyPolicy policy;
    std::optional<std::uint32_t> displayID;
    std::optional<Path> lastProject;
    std::optional<Path> takePackage;  // the package the last start asked the handle for
    std::optional<Path> appendTarget;
    std::optional<ReplaceTakePreparation> replacePreparation;
    std::optional<RecordingErrorKind> failureKind;
    std::optional<QString> warning;
    bool paused = false;
    std::optional<CaptureHealthSnapshot> health;

    // Private state.
    bool choosingPrivacyElements = false;
    RecordingPreflightApprovalCache preflightApprovalCache;
    bool autoStopInProgress = false;
    std::shared_ptr<SessionHandle> session;
    bool startInFlight = false;
    QElapsedTimer startClock;         // from the start's first step, for its log line
    bool abortRequested = false;      // a stop or cancel arrived while the start was in flight
    std::uint64_t takeGeneration = 0;
    std::uint64_t autoStopToken = 0;  // a pending automatic stop acts only while its token is current
    bool autoStopArmed = false;
};

}  // namespace brivel
