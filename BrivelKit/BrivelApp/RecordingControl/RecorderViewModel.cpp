// The recorder's construction and the state it keeps between takes: the
// recordings folder, the launcher's choices and their storage, the probe
// recording's approval, the append and replace preparations, and the camera
// background and privacy regions. The take itself: RecorderViewModelStart.cpp
// and RecorderViewModelStop.cpp; the texts it shows: RecorderViewModelMessages.cpp.
#include "RecorderViewModel.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/Wired.h"

#include "Foundation/FileLog.h"
#include "Foundation/NumberFormat.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <cmath>

namespace brivel {

namespace {

// Shortest source range, in seconds, that `prepareToReplaceTake` accepts.
constexpr double minimumReplaceSeconds = 0.5;

// The factory, once every collaborator is known to be given.
RecorderViewModel::SessionFactory wiredFactory(RecorderViewModel::SessionFactory factory,
                                               const RecorderViewModel::Collaborators& c) {
    // The missing factory is listed first, ahead of the collaborators' own empty fields, before
    // `requireWired` checks the list.
    std::vector<const char*> unset = c.unset();
    if (!factory) unset.insert(unset.begin(), "sessionFactory");
    requireWired("RecorderViewModel", unset);
    return factory;
}

}  // namespace

// Pairs each field's name with whether it is set; an empty function or a null pointer counts as
// unset.
std::vector<const char*> RecorderViewModel::Collaborators::unset() const {
    return unsetFields({{"appendProject", bool(appendProject)},
                        {"replaceProject", bool(replaceProject)},
                        {"replaceVideoOnly", bool(replaceVideoOnly)},
                        {"replacementSleep", bool(replacementSleep)},
                        {"now", bool(now)},
                        {"newUuid", bool(newUuid)},
                        {"elementPrivacy", elementPrivacy != nullptr},
                        {"hotKeys", hotKeys != nullptr},
                        {"preRecordingHandoff", bool(preRecordingHandoff)},
                        {"preRecordingRollback", bool(preRecordingRollback)}});
}

// `sessionFactory` is the first declared member, so `wiredFactory` checks the collaborators before
// any of their fields are moved into members. `tools` is declared after `elementPrivacy` and
// receives that member's pointer, not the moved-from one.
RecorderViewModel::RecorderViewModel(SessionFactory sessionFactory, Path projectDirectory, AppSettings& settings,
                                     Collaborators collaborators, QObject* parent)
    : QObject(parent),
      sessionFactory(wiredFactory(std::move(sessionFactory), collaborators)),
      projectDirectory(std::move(projectDirectory)),
      settings(settings),
      choiceWhenGiven(settings.recordingsDirectory()),
      appendProject(std::move(collaborators.appendProject)),
      replaceProject(std::move(collaborators.replaceProject)),
      replaceVideoOnly(std::move(collaborators.replaceVideoOnly)),
      replacementSleep(std::move(collaborators.replacementSleep)),
      now(std::move(collaborators.now)),
      newUuid(std::move(collaborators.newUuid)),
      elementPrivacy(std::move(collaborators.elementPrivacy)),
      preRecordingHandoff(std::move(collaborators.preRecordingHandoff)),
      preRecordingRollback(std::move(collaborators.preRecordingRollback)),
      tools(std::make_unique<RecordingToolsController>(std::move(collaborators.hotKeys), elementPrivacy)) {
    // Ctrl+Alt+S and the toolbar's stop end the take and open its project.
    connect(tools.get(), &RecordingToolsController::stopRequested, this, &RecorderViewModel::stopAndOpenEditor);
    // The picker's count of hidden elements is stored and announced.
    connect(tools.get(), &RecordingToolsController::pickedElementsChanged, this, [this](int count) {
        elementCount = count;
        announce();
    });
    // Read as they are stored; their observers do not run, so nothing is written back.
    shape = fromRawValue<LauncherSelfViewShape>(settings.launcherSelfViewShape().toStdString())
                .value_or(LauncherSelfViewShape::rectangle);
    // An unknown or missing stored text falls back to medium, and the shape above to rectangle.
    size = fromRawValue<LauncherSelfViewSize>(settings.launcherSelfViewSize().toStdString()).value_or(LauncherSelfViewSize::medium);
    target = settings.captureTarget();
    policy = settings.capturePrivacyPolicy();
    // `displayID` is taken from the stored target only when that target is a display.
    if (target && target->kind() == CaptureTargetKind::display)
        displayID = std::get<CaptureDisplayTarget>(target->value).displayID;
}

RecorderViewModel::~RecorderViewModel() = default;

RecorderViewModel::Path RecorderViewModel::defaultProjectDirectory() { return AppSettings::defaultRecordingsDirectory(); }

// Example: given /a while the settings named nothing, this returns /a. If the settings page then
// names /b, it returns /b. If the settings are cleared back to nothing, it returns /a again,
// because the settings match `choiceWhenGiven` once more.
RecorderViewModel::Path RecorderViewModel::projectsDirectory() const {
    const std::optional<Path> chosen = settings.recordingsDirectory();
    if (chosen == choiceWhenGiven) return projectDirectory;
    return chosen ? *chosen : defaultProjectDirectory();
}

void RecorderViewModel::setProjectDirectory(Path folder) {
    projectDirectory = std::move(folder);
    // Snapshots the settings' folder, so that only a later change there overrides the folder given
    // here.
    choiceWhenGiven = settings.recordingsDirectory();
}

// MARK: choices

void RecorderViewModel::setPhase(RecorderPhase value) {
    currentPhase = std::move(value);
    emit phaseChanged();
    emit changed();
}

// Each setter called here announces on its own, so one mode change can emit `changed` several
// times.
void RecorderViewModel::setRecordingMode(RecordingMode value) {
    assign(mode, value);
    // A camera-only take always captures the camera, and 4K is lowered to 1080.
    if (value == RecordingMode::cameraOnly) {
        setCameraEnabled(true);
        if (chosenPreset == QualityPreset::p4k) setPreset(QualityPreset::p1080);
    }
    // Clearing the approval means even switching straight back to the old mode needs a new probe
    // recording.
    invalidateActivePreflightApproval();
}

void RecorderViewModel::setCameraCanvasFormat(CameraCanvasFormat value) {
    assign(canvasFormat, value);
    invalidateActivePreflightApproval();
}

void RecorderViewModel::setLauncherShape(LauncherSelfViewShape value) {
    assign(shape, value);
    // Stored as the enum's raw text, the same text the constructor parses back.
    settings.setLauncherSelfViewShape(QString::fromStdString(std::string(rawValue(value))));
}

void RecorderViewModel::setLauncherSize(LauncherSelfViewSize value) {
    assign(size, value);
    settings.setLauncherSelfViewSize(QString::fromStdString(std::string(rawValue(value))));
}

void RecorderViewModel::setCaptureTarget(std::optional<CaptureTarget> value) {
    // `std::exchange` keeps the old target for the comparison below. The new target is announced
    // and stored even when it is equal to the old one.
    const std::optional<CaptureTarget> previous = std::exchange(target, std::move(value));
    announce();
    settings.setCaptureTarget(target);
    if (previous != target) {
        // Privacy regions drawn for the old target do not apply to a new one, so they are dropped.
        regions.clear();
        announce();
    }
}

void RecorderViewModel::setCapturePrivacyPolicy(CapturePrivacyPolicy value) {
    assign(policy, std::move(value));
    settings.setCapturePrivacyPolicy(policy);
    // A take under way keeps out what is hidden now, from its next picture on.
    if (session) session->updateCapturePrivacyPolicy(policy, nullptr);
}

void RecorderViewModel::setSelectedDisplayID(std::optional<std::uint32_t> value) {
    assign(displayID, value);
    // An empty value only clears `displayID`; the capture target stays as it was.
    if (value) setCaptureTarget(CaptureTarget{CaptureDisplayTarget{*value, std::nullopt}});
}

RecordingConfiguration RecorderViewModel::currentRecordingConfiguration() const {
    const bool screenMode = mode == RecordingMode::screen;
    RecordingConfiguration c;
    c.preset = chosenPreset;
    // The frame rate is fixed at 30.
    c.fps = 30;
    c.mode = mode;
    c.cameraCanvasFormat = canvasFormat;
    // Only screen takes follow the camera toggle; every other mode captures the camera.
    c.captureCamera = screenMode ? camera : true;
    c.captureMic = mic;
    // A background effect applies only to a screen take with the camera on; otherwise none is
    // sent.
    c.cameraBackground = screenMode && camera ? background : std::nullopt;
    c.cursorEnabled = screenMode && cursor;
    c.cameraShape = cameraShape(shape);
    c.captureTarget = target;
    c.capturePrivacyPolicy = policy;
    // Regions are set only when there are some, so an empty list leaves the configuration's own
    // default.
    if (!regions.empty()) c.privacyRegions = regions;
    return c;
}

// MARK: preflight approval

RecordingPreflightFingerprint RecorderViewModel::currentFingerprint() const {
    // The fingerprint includes the camera and mic IDs, so choosing another device changes it even
    // without an explicit invalidation.
    return {currentRecordingConfiguration(), cameraID, micID};
}

bool RecorderViewModel::hasFreshActivePreflightApproval(const QDateTime& at) const {
    return preflightApprovalCache.isFresh(currentFingerprint(), at);
}

// The fingerprint and the time are stored together, for `isFresh` to check against later.
void RecorderViewModel::rememberActivePreflightApproval(const QDateTime& at) {
    preflightApprovalCache.approvedFingerprint = currentFingerprint();
    preflightApprovalCache.approvedAt = at;
}

void RecorderViewModel::invalidateActivePreflightApproval() {
    preflightApprovalCache.approvedFingerprint.reset();
    preflightApprovalCache.approvedAt.reset();
}

// MARK: preparations

void RecorderViewModel::prepareToAppendClip(const Path& project) {
    // Ignored unless idle. An append clears any replace preparation, so at most one of the two is
    // pending at a time.
    if (!isIdle()) return;
    replacePreparation.reset();
    appendTarget = project;
    announce();
    FileLog::log("RecorderViewModel.prepareToAppendClip: target=" + project.string());
}

void RecorderViewModel::prepareToReplaceTake(const Path& project, const TimeRange& sourceRange, bool videoOnly,
                                             double editedStart) {
    // Non-finite ends are rejected, and `!(length >= min)` also rejects a NaN length. For example,
    // 10.0..10.4 (0.4 s) is ignored, while 10.0..10.5 is accepted.
    if (!isIdle() || !std::isfinite(sourceRange.start) || !std::isfinite(sourceRange.end) ||
        !(sourceRange.end - sourceRange.start >= minimumReplaceSeconds))
        return;
    appendTarget.reset();
    replacePreparation = ReplaceTakePreparation{project, sourceRange, videoOnly, editedStart};
    announce();
    FileLog::log("RecorderViewModel.prepareToReplaceTake: target=" + project.string() +
                 " range=" + NumberFormat::shortest(sourceRange.start) + "..." + NumberFormat::shortest(sourceRange.end));
}

// A replace preparation wins; otherwise this is the append target, or none.
std::optional<RecorderViewModel::Path> RecorderViewModel::preparedEditorProjectURL() const {
    if (replacePreparation) return replacePreparation->projectURL;
    return appendTarget;
}

void RecorderViewModel::cancelAppendPreparation() {
    // Refused while a take's handle exists or a start is in flight; it still works in the error
    // phase.
    if (session || startInFlight) return;
    if (appendTarget) FileLog::log("RecorderViewModel.cancelAppendPreparation: target=" + appendTarget->string());
    if (replacePreparation)
        FileLog::log("RecorderViewModel.cancelReplacePreparation: target=" + replacePreparation->projectURL.string());
    appendTarget.reset();
    replacePreparation.reset();
    announce();
}

// MARK: camera background and privacy regions

QString RecorderViewModel::describe(const std::optional<CameraBackgroundEffect>& effect) {
    // A short text of the effect for the log.
    if (!effect) return QStringLiteral("none");
    if (const auto* colour = effect->asColor())
        return "color(" + QString::fromStdString(colour->hex) + ")";
    if (const auto* blur = effect->asBlur())
        return "blur(" + QString::fromStdString(NumberFormat::shortest(blur->intensity)) + ")";
    return QStringLiteral("none");
}

void RecorderViewModel::setCameraBackground(std::optional<CameraBackgroundEffect> effect) {
    // Logged before the change, then passed on to a running take.
    FileLog::log("RecorderViewModel.setCameraBackground: " + describe(effect).toStdString());
    assign(background, std::move(effect));
    if (session) session->updateCameraBackground(background);
}

void RecorderViewModel::setRecordingPrivacyRegions(std::vector<PrivacyRegion> list, Done done) {
    // The QPointer lets a late completion skip the update once the model is gone; `done` is still
    // called.
    QPointer<RecorderViewModel> self(this);
    auto publish = [self, list, done = std::move(done)]() mutable {
        if (self) {
            self->regions = std::move(list);
            self->announce();
        }
        if (done) done();
    };
    // With a running take, the regions are published only after the session's completion runs.
    // Without one, they are published at once.
    if (session)
        session->updatePrivacyRegions(list, std::move(publish));
    else
        publish();
}

}  // namespace brivel
