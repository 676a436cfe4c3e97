#include "RecorderViewModel.h"

#include "RecorderMerges.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/CaptureTargetErrorMessage.h"

#include "Recorder/CaptureTargetResolver.h"
#include "Foundation/FileLog.h"
#include "Recorder/RecordingError.h"

#include "Foundation/NumberFormat.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

constexpr double minimumReplaceSeconds = 0.5;
constexpr double minimumAutoStopWaitSeconds = 0.05;

QString localized(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }
QString formatted(const char* key, const QString& argument) {
    return BrivelL10n::format(QString::fromLatin1(key), {argument});
}

}  // namespace

RecorderViewModel::RecorderViewModel(SessionFactory sessionFactory, Path projectDirectory, AppSettings& settings,
                                     Collaborators collaborators, QObject* parent)
    : QObject(parent),
      sessionFactory(std::move(sessionFactory)),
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
      tools(std::make_unique<RecordingToolsController>(std::move(collaborators.hotKeys))) {
    // Ctrl+Alt+S stops the take and opens its project, until the camera bubble installs its own stop.
    tools->onStop = [this] { stopAndOpenEditor(); };
    const RecorderMerges::EngineFactory engines =
        collaborators.transcriptionEngines ? *collaborators.transcriptionEngines : RecorderMerges::EngineFactory(RecorderMerges::defaultEngine);
    if (!appendProject) appendProject = RecorderMerges::append(this, engines);
    if (!replaceProject) replaceProject = RecorderMerges::replace(this, engines);
    if (!replaceVideoOnly) replaceVideoOnly = RecorderMerges::replaceVideoOnly(this);
    if (!replacementSleep) {
        replacementSleep = [this](std::uint64_t nanoseconds, Done wake) {
            QTimer::singleShot(std::chrono::milliseconds(nanoseconds / 1000000), this, std::move(wake));
        };
    }
    if (!now) now = [] { return QDateTime::currentDateTime(); };
    if (!newUuid) newUuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };

    // Read as they are stored; their observers do not run, so nothing is written back.
    shape = fromRawValue<LauncherSelfViewShape>(settings.launcherSelfViewShape().toStdString())
                .value_or(LauncherSelfViewShape::rectangle);
    size = fromRawValue<LauncherSelfViewSize>(settings.launcherSelfViewSize().toStdString()).value_or(LauncherSelfViewSize::medium);
    target = settings.captureTarget();
    policy = settings.capturePrivacyPolicy();
    if (target && target->kind() == CaptureTargetKind::display)
        displayID = std::get<CaptureDisplayTarget>(target->value).displayID;
}

RecorderViewModel::~RecorderViewModel() = default;

RecorderViewModel::Path RecorderViewModel::defaultProjectDirectory() { return AppSettings::defaultRecordingsDirectory(); }

RecorderViewModel::Path RecorderViewModel::projectsDirectory() const {
    const std::optional<Path> chosen = settings.recordingsDirectory();
    if (chosen == choiceWhenGiven) return projectDirectory;
    return chosen ? *chosen : defaultProjectDirectory();
}

void RecorderViewModel::setProjectDirectory(Path folder) {
    projectDirectory = std::move(folder);
    choiceWhenGiven = settings.recordingsDirectory();
}

// MARK: choices

void RecorderViewModel::setPhase(RecorderPhase value) {
    currentPhase = std::move(value);
    emit phaseChanged();
    emit changed();
}

void RecorderViewModel::setRecordingMode(RecordingMode value) {
    assign(mode, value);
    if (value == RecordingMode::cameraOnly) {
        setCameraEnabled(true);
        if (chosenPreset == QualityPreset::p4k) setPreset(QualityPreset::p1080);
    }
    invalidateActivePreflightApproval();
}

void RecorderViewModel::setCameraCanvasFormat(CameraCanvasFormat value) {
    assign(canvasFormat, value);
    invalidateActivePreflightApproval();
}

void RecorderViewModel::setLauncherShape(LauncherSelfViewShape value) {
    assign(shape, value);
    settings.setLauncherSelfViewShape(QString::fromStdString(std::string(rawValue(value))));
}

void RecorderViewModel::setLauncherSize(LauncherSelfViewSize value) {
    assign(size, value);
    settings.setLauncherSelfViewSize(QString::fromStdString(std::string(rawValue(value))));
}

void RecorderViewModel::setCaptureTarget(std::optional<CaptureTarget> value) {
    const std::optional<CaptureTarget> previous = std::exchange(target, std::move(value));
    announce();
    settings.setCaptureTarget(target);
    if (previous != target) {
        regions.clear();
        announce();
    }
}

void RecorderViewModel::setCapturePrivacyPolicy(CapturePrivacyPolicy value) {
    assign(policy, std::move(value));
    settings.setCapturePrivacyPolicy(policy);
}

void RecorderViewModel::setSelectedDisplayID(std::optional<std::uint32_t> value) {
    assign(displayID, value);
    if (value) setCaptureTarget(CaptureTarget{CaptureDisplayTarget{*value, std::nullopt}});
}

RecordingConfiguration RecorderViewModel::currentRecordingConfiguration() const {
    const bool screenMode = mode == RecordingMode::screen;
    RecordingConfiguration c;
    c.preset = chosenPreset;
    c.fps = 30;
    c.mode = mode;
    c.cameraCanvasFormat = canvasFormat;
    c.captureCamera = screenMode ? camera : true;
    c.captureMic = mic;
    c.cameraBackground = screenMode && camera ? background : std::nullopt;
    c.cursorEnabled = screenMode && cursor;
    c.cameraShape = cameraShape(shape);
    c.captureTarget = target;
    c.capturePrivacyPolicy = policy;
    if (!regions.empty()) c.privacyRegions = regions;
    return c;
}

// MARK: preflight approval

RecordingPreflightFingerprint RecorderViewModel::currentFingerprint() const {
    return {currentRecordingConfiguration(), cameraID, micID};
}

bool RecorderViewModel::hasFreshActivePreflightApproval(const QDateTime& at) const {
    return preflightApprovalCache.isFresh(currentFingerprint(), at);
}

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
    if (!isIdle()) return;
    replacePreparation.reset();
    appendTarget = project;
    announce();
    FileLog::log("RecorderViewModel.prepareToAppendClip: target=" + project.string());
}

void RecorderViewModel::prepareToReplaceTake(const Path& project, const TimeRange& sourceRange, bool videoOnly) {
    if (!isIdle() || !std::isfinite(sourceRange.start) || !std::isfinite(sourceRange.end) ||
        !(sourceRange.end - sourceRange.start >= minimumReplaceSeconds))
        return;
    appendTarget.reset();
    replacePreparation = ReplaceTakePreparation{project, sourceRange, videoOnly};
    announce();
    FileLog::log("RecorderViewModel.prepareToReplaceTake: target=" + project.string() +
                 " range=" + NumberFormat::shortest(sourceRange.start) + "..." + NumberFormat::shortest(sourceRange.end));
}

std::optional<RecorderViewModel::Path> RecorderViewModel::preparedEditorProjectURL() const {
    if (replacePreparation) return replacePreparation->projectURL;
    return appendTarget;
}

void RecorderViewModel::cancelAppendPreparation() {
    if (session || startInFlight) return;
    if (appendTarget) FileLog::log("RecorderViewModel.cancelAppendPreparation: target=" + appendTarget->string());
    if (replacePreparation)
        FileLog::log("RecorderViewModel.cancelReplacePreparation: target=" + replacePreparation->projectURL.string());
    appendTarget.reset();
    replacePreparation.reset();
    announce();
}

// MARK: picking elements, pause and resume

void RecorderViewModel::choosePrivacyElements() {
    if (choosingPrivacyElements || mode == RecordingMode::cameraOnly || !elementPrivacy) return;
    choosingPrivacyElements = true;
    tools->deactivate();
    const bool pausesTake = isRecording() && !paused;
    QPointer<RecorderViewModel> self(this);
    const auto begin = [self, pausesTake] {
        if (!self || !self->elementPrivacy) return;
        self->elementPrivacy->begin(
            [self](int count) {
                if (!self) return;
                self->elementCount = count;
                self->announce();
            },
            [self, pausesTake] {
                if (!self) return;
                self->choosingPrivacyElements = false;
                if (pausesTake && self->isRecording()) self->resumeRecording();
            });
    };
    if (pausesTake)
        pauseRecording(begin);
    else
        begin();
}

void RecorderViewModel::pauseRecording(Done done) { changePause(&SessionHandle::pause, std::move(done)); }

void RecorderViewModel::resumeRecording(Done done) { changePause(&SessionHandle::resume, std::move(done)); }

void RecorderViewModel::changePause(void (SessionHandle::*change)(SessionHandle::Done), Done done) {
    if (!isRecording() || !session) {
        if (done) done();
        return;
    }
    const std::shared_ptr<SessionHandle> handle = session;
    QPointer<RecorderViewModel> self(this);
    ((*handle).*change)([self, handle, done = std::move(done)] {
        if (self) {
            self->paused = handle->isPaused();
            self->announce();
        }
        if (done) done();
    });
}

// MARK: start

QString RecorderViewModel::projectFileName() const {
    return now().toString(QStringLiteral("yyyyMMdd-HHmmss")) + "-" + newUuid().toLower().left(8) + ".brivelproj";
}

void RecorderViewModel::startRecording(Done done) {
    if ((!isIdle() && currentPhase.kind != RecorderPhase::Kind::error) || startInFlight) {
        if (done) done();
        return;
    }
    setPhase(RecorderPhase::preparing());
    health.reset();
    lowDiskStopInProgress = false;
    cameraPreview = false;
    announce();
    startClock.start();
    startInFlight = true;
    abortRequested = false;
    const std::uint64_t generation = ++takeGeneration;
    const RecordingConfiguration configuration = currentRecordingConfiguration();
    Path folder = projectsDirectory();

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        startFailed(std::make_exception_ptr(std::filesystem::filesystem_error("cannot create the recordings folder",
                                                                              folder, error)),
                    std::move(done));
        return;
    }
    QPointer<RecorderViewModel> self(this);
    auto next = [self, generation, configuration, folder = std::move(folder), done = std::move(done)]() mutable {
        if (self) self->continueStart(generation, configuration, std::move(folder), std::move(done));
    };
    if (preRecordingHandoff)
        preRecordingHandoff(std::move(next));
    else
        next();
}

void RecorderViewModel::continueStart(std::uint64_t generation, RecordingConfiguration configuration, Path folder,
                                      Done done) {
    const QElapsedTimer clock = startClock;
    std::shared_ptr<SessionHandle> handle;
    try {
        handle = sessionFactory(configuration);
        if (!handle) throw RecordingError::writerFailed("no session handle");
    } catch (...) {
        startFailed(std::current_exception(), std::move(done));
        return;
    }
    QPointer<RecorderViewModel> self(this);
    const std::shared_ptr<ScreenElementPrivacyProviding> tracker = elementPrivacy ? elementPrivacy->tracker() : nullptr;
    auto afterTracker = [self, handle, generation, configuration, folder = std::move(folder), clock,
                         done = std::move(done)]() mutable {
        if (!self) return;
        self->wireTools(handle);
        handle->setAnnotationProvider(self->tools->store(), [self, handle, generation, configuration, folder, clock,
                                                               done = std::move(done)]() mutable {
            if (!self) return;
            if (configuration.mode == RecordingMode::screen) {
                for (const KeyGrabError& refused : self->tools->beginSession())
                    FileLog::log("RecorderViewModel.startRecording: hot key unavailable: " + refused.message);
            }
            const Path url = folder / self->projectFileName().toStdString();
            handle->start(url, Dimensions{0, 0}, [self, handle, generation, clock, done = std::move(done)](
                                                     std::exception_ptr failure) mutable {
                if (!self) return;
                if (failure) {
                    self->startFailed(failure, std::move(done));
                    return;
                }
                if (self->abortRequested || generation != self->takeGeneration) {
                    self->settleAbortedStart(handle, std::move(done));
                    return;
                }
                self->startInFlight = false;
                const std::weak_ptr<SessionHandle> weakHandle = handle;
                handle->setHealthSnapshotHandler([self, weakHandle](const CaptureHealthSnapshot& snapshot) {
                    if (self) self->healthSnapshot(weakHandle, snapshot);
                });
                self->session = handle;
                self->failureKind.reset();
                self->warning.reset();
                self->health.reset();
                self->paused = false;
                self->setPhase(RecorderPhase::recording(self->now()));
                if (self->recordingHUDPresenter) self->recordingHUDPresenter(true);
                self->armReplacementAutoStopIfNeeded();
                FileLog::log("RecorderViewModel.startRecording: from the start request to a live session in " +
                             std::to_string(clock.elapsed()) + "ms");
                if (done) done();
            });
        });
    };
    if (tracker)
        handle->setElementPrivacyProvider(tracker, std::move(afterTracker));
    else
        afterTracker();
}

void RecorderViewModel::wireTools(const std::shared_ptr<SessionHandle>&) {
    QPointer<RecorderViewModel> self(this);
    tools->onWindowsChanged = [self](std::set<std::uint32_t> windows) {
        if (self && self->elementPrivacy) self->elementPrivacy->setIgnoredWindows(std::move(windows));
    };
    tools->probeElement = [self](Point at, std::function<void(std::optional<Rect>)> completion) {
        if (!self || !self->elementPrivacy) {
            completion(std::nullopt);
            return;
        }
        self->elementPrivacy->probe(at, std::move(completion));
    };
    tools->toggleElement = [self](Point at) {
        if (!self || !self->elementPrivacy) return;
        if (!self->elementPrivacy->accessibilityTrusted()) {
            self->tools->deactivate();
            self->elementPrivacy->presentAccessAlert();
            return;
        }
        self->elementPrivacy->toggle(at, [self](ElementToggleAnswer answer) {
            if (!self) return;
            if (answer.kind != ElementToggleAnswer::Kind::picked) {
                self->tools->showNotice(localized(answer.kind == ElementToggleAnswer::Kind::limitReached
                                                      ? "privacy.elementLimit"
                                                      : "tools.elementNotFound"));
                return;
            }
            self->elementCount = answer.count;
            self->announce();
            self->tools->setElementCount(answer.count);
            self->tools->updateToolbar();
        });
    };
    tools->clearElements = [self] {
        if (!self || !self->elementPrivacy) return;
        self->elementPrivacy->clearPicked();
        self->elementPrivacy->stopPreview();
        self->elementCount = 0;
        self->announce();
    };
}

void RecorderViewModel::startFailed(std::exception_ptr error, Done done) {
    FileLog::log("RecorderViewModel.startRecording: failed: " + describeFailure(error));
    session.reset();
    invalidateActivePreflightApproval();
    // A failed start ends the drawing tools' session like a stop: no hot key stays grabbed.
    tools->endSession();
    QPointer<RecorderViewModel> self(this);
    const bool aborted = abortRequested;
    auto finish = [self, error, aborted, done = std::move(done)] {
        if (self) {
            self->startInFlight = false;
            self->abortRequested = false;
            if (aborted)
                self->setPhase(RecorderPhase::idle());
            else
                self->fail(error);
        }
        if (done) done();
    };
    if (preRecordingRollback)
        preRecordingRollback(std::move(finish));
    else
        finish();
}

void RecorderViewModel::settleAbortedStart(const std::shared_ptr<SessionHandle>& handle, Done done) {
    FileLog::log("RecorderViewModel.startRecording: stopped while starting; discarding the take");
    tools->endSession();
    QPointer<RecorderViewModel> self(this);
    handle->cancel([self, handle, done = std::move(done)] {
        if (self) {
            self->startInFlight = false;
            self->abortRequested = false;
            self->paused = false;
            self->setPhase(RecorderPhase::idle());
        }
        if (done) done();
    });
}

void RecorderViewModel::fail(const std::exception_ptr& error) {
    cancelReplacementAutoStop();
    failureKind = errorKind(error);
    setPhase(RecorderPhase::error(errorMessage(error)));
}

RecordingErrorKind RecorderViewModel::errorKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RecordingError& e) {
        if (e.which() == RecordingError::Case::permissionDenied && e.text() == "screen") return RecordingErrorKind::permission;
    } catch (...) {
    }
    return RecordingErrorKind::other;
}

QString RecorderViewModel::errorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CaptureTargetError& e) {
        return CaptureTargetErrorMessage::text(e);
    } catch (const RecordingError& e) {
        const QString text = QString::fromStdString(e.text());
        switch (e.which()) {
        case RecordingError::Case::permissionDenied:
            if (e.text() == "screen") return localized("recording.screenPermission");
            if (e.text() == "accessibility") return localized("recording.accessibilityPermission");
            return formatted("recording.permissionFailed", text);
        case RecordingError::Case::deviceUnavailable: return formatted("recording.deviceUnavailable", text);
        case RecordingError::Case::writerFailed: return formatted("recording.failed", text);
        case RecordingError::Case::captureTarget:
            if (e.targetError()) return CaptureTargetErrorMessage::text(*e.targetError());
            break;
        case RecordingError::Case::diskSpace: return localized("recording.insufficientDisk");
        }
        return formatted("recording.startFailed", QString::fromStdString(e.description()));
    } catch (const std::exception& e) {
        return formatted("recording.startFailed", QString::fromStdString(e.what()));
    } catch (...) {
        return formatted("recording.startFailed", QStringLiteral("?"));
    }
}

// MARK: health

void RecorderViewModel::healthSnapshot(const std::weak_ptr<SessionHandle>& reporter, const CaptureHealthSnapshot& snapshot) {
    health = snapshot;
    announce();
    const std::shared_ptr<SessionHandle> handle = reporter.lock();
    if (!handle || handle != session || lowDiskStopInProgress) return;
    if (snapshot.disk.status != CaptureDiskStatus::warning && snapshot.disk.status != CaptureDiskStatus::critical) return;
    lowDiskStopInProgress = true;
    FileLog::log("RecorderViewModel: low disk detected during recording; stopping safely");
    QPointer<RecorderViewModel> self(this);
    const std::weak_ptr<SessionHandle> weakHandle = handle;
    QTimer::singleShot(0, this, [self, weakHandle] {
        const std::shared_ptr<SessionHandle> still = weakHandle.lock();
        if (!self || !still || still != self->session) return;
        self->stopRecording([self](std::optional<Path> project) {
            if (!self || !project) return;
            self->warning = localized("recording.lowDiskAutoStopped");
            self->announce();
            if (self->openEditorAfterStop) self->openEditorAfterStop(*project);
        });
    });
}

std::optional<QString> RecorderViewModel::activeCaptureHealthMessage() const {
    if (paused || !health || health->issues.empty()) return std::nullopt;
    const CaptureHealthIssue& issue = health->issues.front();
    QString track;
    if (issue.track) track = localized(("capture.health.track." + std::string(rawValue(*issue.track))).c_str());
    const std::string& key = issue.localizationKey;
    if (key == "capture.disk.critical") return localized("capture.health.disk.critical");
    if (key == "capture.disk.warning") return localized("capture.health.disk.warning");
    if (key == "capture.track.stale") return formatted("capture.health.track.stale", track);
    if (key == "capture.track.disconnected") return formatted("capture.health.track.disconnected", track);
    if (key == "capture.track.failed") return formatted("capture.health.track.failed", track);
    if (key == "capture.track.drops.critical" || key == "capture.track.drops.degraded")
        return formatted("capture.health.track.drops", track);
    return localized("capture.health.warning");
}

double RecorderViewModel::currentElapsed() const { return session ? session->elapsed() : 0; }

// MARK: stop, cancel, restart

void RecorderViewModel::tearDownPickerAndTools() {
    if (elementPrivacy) {
        if (elementPrivacy->isPicking()) elementPrivacy->finishCancelled();
        elementPrivacy->stopPreview();
    }
    choosingPrivacyElements = false;
    tools->endSession();
    cancelReplacementAutoStop();
}

std::shared_ptr<SessionHandle> RecorderViewModel::releaseSession() {
    std::shared_ptr<SessionHandle> handle = std::exchange(session, nullptr);
    lowDiskStopInProgress = false;
    health.reset();
    cameraPreview = false;
    announce();
    if (cameraPreviewPresenter) cameraPreviewPresenter(nullptr);
    if (recordingHUDPresenter) recordingHUDPresenter(false);
    return handle;
}

void RecorderViewModel::stopRecording(StopDone done) {
    tearDownPickerAndTools();
    if (!session) {
        if (startInFlight) abortRequested = true;
        if (done) done(std::nullopt);
        return;
    }
    const std::uint64_t generation = takeGeneration;
    const std::shared_ptr<SessionHandle> handle = releaseSession();
    QPointer<RecorderViewModel> self(this);
    handle->stop([self, handle, generation, done = std::move(done)](std::optional<Path> take, std::exception_ptr failure) mutable {
        if (!self) return;
        const bool current = generation == self->takeGeneration;
        if (failure || !take) {
            if (current) self->fail(failure ? failure : std::make_exception_ptr(RecordingError::writerFailed("no package")));
            if (done) done(std::nullopt);
            return;
        }
        if (self->onRecordingCompleted) self->onRecordingCompleted();
        if (self->replacePreparation || self->appendTarget)
            self->mergeTake(*take, handle, generation, std::move(done));
        else if (current)
            self->finishOwnTake(*take, handle, std::move(done));
        else if (done)
            done(take);  // cancelled meanwhile: the take stays on disk, the newer state is left alone
    });
}

void RecorderViewModel::keepWarningOf(const SessionHandle& handle) {
    const std::optional<std::string> text = handle.lastRecordingWarning();
    warning = text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
    if (warning) FileLog::log("RecorderViewModel.stopRecording: finished with warning: " + warning->toStdString());
}

void RecorderViewModel::finishOwnTake(const Path& take, const std::shared_ptr<SessionHandle>& handle, StopDone done) {
    appendTarget.reset();
    replacePreparation.reset();
    lastProject = take;
    failureKind.reset();
    keepWarningOf(*handle);
    paused = false;
    setPhase(RecorderPhase::idle());
    if (done) done(take);
}

void RecorderViewModel::mergeTake(const Path& take, const std::shared_ptr<SessionHandle>& handle, std::uint64_t generation,
                                  StopDone done) {
    QPointer<RecorderViewModel> self(this);
    const std::optional<ReplaceTakePreparation> replacement = replacePreparation;
    const auto close = [self, take, handle, generation, replacement, done = std::move(done)](
                           std::optional<Path> merged, std::exception_ptr failure) mutable {
        if (!self) {
            if (done) done(merged ? merged : std::optional<Path>(take));
            return;
        }
        const bool current = generation == self->takeGeneration;
        Path result = take;
        if (merged && !failure) {
            FileLog::log(std::string("RecorderViewModel.stopRecording: ") + (replacement ? "replacement" : "append") +
                         " succeeded target=" + merged->string());
            result = *merged;
            if (current) {
                self->appendTarget.reset();
                self->replacePreparation.reset();
                self->keepWarningOf(*handle);
            }
        } else {
            FileLog::log(std::string("RecorderViewModel.stopRecording: ") + (replacement ? "replacement" : "append") +
                         " failed, preserved standalone take: " + describeFailure(failure));
            if (current) {
                if (replacement) {
                    self->replacePreparation.reset();
                    self->warning = localized("recording.replaceFailedSavedSeparately");
                } else {
                    self->appendTarget.reset();
                    self->warning = localized("recording.appendFailedSavedSeparately");
                }
            }
        }
        if (current) {
            self->lastProject = result;
            self->failureKind.reset();
            self->paused = false;
            self->setPhase(RecorderPhase::idle());
        } else {
            FileLog::log("RecorderViewModel.stopRecording: merge of an earlier take finished; the current take is left alone");
        }
        if (done) done(result);
    };
    if (replacement) {
        FileLog::log("RecorderViewModel.stopRecording: replacing source=" + take.string() +
                     " target=" + replacement->projectURL.string());
        const ReplaceProject& merge = replacement->videoOnly ? replaceVideoOnly : replaceProject;
        merge(take, replacement->projectURL, replacement->sourceRange, std::move(close));
    } else {
        const Path target = *appendTarget;
        FileLog::log("RecorderViewModel.stopRecording: appending source=" + take.string() + " target=" + target.string());
        appendProject(take, target, std::move(close));
    }
}

void RecorderViewModel::cancelRecording(Done done) {
    tearDownPickerAndTools();
    ++takeGeneration;
    if (!session) {
        if (startInFlight) abortRequested = true;
        cameraPreview = false;
        appendTarget.reset();
        replacePreparation.reset();
        announce();
        setPhase(RecorderPhase::idle());
        if (done) done();
        return;
    }
    const std::shared_ptr<SessionHandle> handle = releaseSession();
    QPointer<RecorderViewModel> self(this);
    const std::uint64_t generation = takeGeneration;
    handle->cancel([self, generation, done = std::move(done)] {
        if (self && generation == self->takeGeneration) {
            self->appendTarget.reset();
            self->replacePreparation.reset();
            self->failureKind.reset();
            self->warning.reset();
            self->paused = false;
            self->setPhase(RecorderPhase::idle());
        }
        if (done) done();
    });
}

void RecorderViewModel::restartRecording(Done done) {
    QPointer<RecorderViewModel> self(this);
    if (!session) {
        startRecording(std::move(done));
        return;
    }
    if (replacePreparation) {
        const ReplaceTakePreparation request = *replacePreparation;
        cancelRecording([self, request, done = std::move(done)]() mutable {
            if (!self) return;
            self->replacePreparation = request;
            self->announce();
            self->startRecording(std::move(done));
        });
        return;
    }
    stopRecording([self, done = std::move(done)](std::optional<Path> project) mutable {
        if (self && project)
            self->startRecording(std::move(done));
        else if (done)
            done();
    });
}

void RecorderViewModel::stopAndOpenEditor() {
    QPointer<RecorderViewModel> self(this);
    stopRecording([self](std::optional<Path> project) {
        if (self && project && self->openEditorAfterStop) self->openEditorAfterStop(*project);
    });
}

// MARK: the replace-take's automatic stop

void RecorderViewModel::armReplacementAutoStopIfNeeded() {
    cancelReplacementAutoStop();
    if (!replacePreparation) return;
    autoStopArmed = true;
    replacementAutoStopStep(autoStopToken, replacePreparation->sourceRange.end - replacePreparation->sourceRange.start);
}

void RecorderViewModel::replacementAutoStopStep(std::uint64_t token, double length) {
    if (token != autoStopToken) return;
    const double remaining = length - (session ? session->elapsed() : 0);
    QPointer<RecorderViewModel> self(this);
    if (remaining <= 0) {
        autoStopArmed = false;
        stopAndOpenEditor();
        return;
    }
    const double wait = std::max(remaining, minimumAutoStopWaitSeconds);
    replacementSleep(static_cast<std::uint64_t>(wait * 1e9), [self, token, length] {
        if (self) self->replacementAutoStopStep(token, length);
    });
}

// MARK: camera background and privacy regions

QString RecorderViewModel::describe(const std::optional<CameraBackgroundEffect>& effect) {
    if (!effect) return QStringLiteral("none");
    if (const auto* colour = effect->asColor())
        return "color(" + QString::fromStdString(colour->hex) + ")";
    if (const auto* blur = effect->asBlur())
        return "blur(" + QString::fromStdString(NumberFormat::shortest(blur->intensity)) + ")";
    return QStringLiteral("none");
}

void RecorderViewModel::setCameraBackground(std::optional<CameraBackgroundEffect> effect) {
    FileLog::log("RecorderViewModel.setCameraBackground: " + describe(effect).toStdString());
    assign(background, std::move(effect));
    if (session) session->updateCameraBackground(background);
}

void RecorderViewModel::setRecordingPrivacyRegions(std::vector<PrivacyRegion> list, Done done) {
    QPointer<RecorderViewModel> self(this);
    auto publish = [self, list, done = std::move(done)]() mutable {
        if (self) {
            self->regions = std::move(list);
            self->announce();
        }
        if (done) done();
    };
    if (session)
        session->updatePrivacyRegions(list, std::move(publish));
    else
        publish();
}

}  // namespace brivel
