/*
 * Ties one editor page's window state to its EditorViewModel and PlayerController. It owns the
 * export, transcription and microphone-sample models built from the injected Services, and tracks
 * the chosen tool, the script panel, the timeline selection and the scale. Edit-state changes come
 * back through editStateChanged, which keeps the playhead on the same recorded moment and
 * refreshes the selection and audio signals. Timeline actions resolve the selection to a source
 * range, pause playback and emit a request for others to handle. appear starts autosave and
 * transcription and publishes the top-bar context, disappear stops autosave and withdraws it, and
 * the destructor hands a running export to the main window.
 */
#include "EditorWindowModel.h"

#include "GuiThread.h"
#include "BrivelApp/Upload/BrivelCloudSheetModel.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/Wired.h"
#include "MainWindowModel.h"
#include "RecordingsLibrary.h"

#include "EditModel/ReplaceTakeSelectionResolver.h"
#include "RenderEngine/RenderError.h"
#include "EditModel/Timeline.h"
#include "Project/ProjectStore.h"

#include <QPromise>
#include <QUuid>
#include <QVariantMap>

#include <cmath>

namespace brivel {

namespace {

// Segment lists that play the same timeline: ids, bounds and speeds (mutes do not move time).
bool sameTimeline(const std::vector<EditSegment>& a, const std::vector<EditSegment>& b) {
    // Order counts: the same segments in another order are a different timeline.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].start != b[i].start || a[i].end != b[i].end || a[i].speed != b[i].speed)
            return false;
    return true;
}

}  // namespace

// Lists the names of the required services left empty, for requireWired to report.
std::vector<const char*> EditorWindowModel::Services::unset() const {
    return unsetFields({{"exporter", bool(exporter)},
                        {"speechEngine", bool(speechEngine)},
                        {"savePanel", bool(savePanel)},
                        {"now", bool(now)},
                        {"onExportCompleted", bool(onExportCompleted)}});
}

EditorWindowModel::EditorWindowModel(MainWindowModel* windowModel, EditorViewModel& editor, PlayerController& player,
                                     Services services, std::optional<EditorTool> initialTool, QObject* parent)
    : QObject(parent),
      window(windowModel),
      editorModel(editor),
      playerController(player),
      drive(services.driveController),
      tool(initialTool) {
    // The check runs before any service is moved out below.
    requireWired("EditorWindowModel", services.unset());
    const ProjectManifest& manifest = editor.manifest();
    // The camera counts whether it was recorded as a file or as chunks.
    offered = EditorTools::available(manifest.cameraFile.has_value() || manifest.hasChunkTimeline(MediaTrackRole::camera),
                                     manifest.cursorFile.has_value(), hasMicrophone());

    exporter = services.exporter;
    // The save panel, completion callback and clock are moved into the export model, so services
    // must not be read for them after this line. The exporter is also kept for cloud exports.
    exports = std::make_unique<ExportViewModel>(editor, services.exporter, std::move(services.savePanel),
                                                std::move(services.onExportCompleted), std::move(services.now));
    transcriber = std::make_unique<TranscriptionViewModel>(editor.projectURL(), manifest, ProjectStore{},
                                                           services.speechEngine, "auto",
                                                           editor.microphonePlaybackURL());
    sampleReader = std::make_unique<MicSampleReaderLive>(player.engine());

    // shownState is the last state this model reacted to; editStateChanged compares against it to
    // detect timeline changes.
    shownState = editor.state();
    shownPrivacyEditor = editor.showPrivacyEditor();
    connect(&editor, &EditorViewModel::stateChanged, this, &EditorWindowModel::editStateChanged);
    connect(&editor, &EditorViewModel::modesChanged, this, &EditorWindowModel::privacyEditorChanged);
    // What is transcribed is the microphone as the edit plays it; the page makes that file in
    // the background, and a first transcription waits for it.
    transcriber->setMicrophone(editor.microphonePlaybackURL(), editor.microphonePlaybackState());
    // Re-points transcription whenever the playback file changes.
    connect(&editor, &EditorViewModel::microphonePlaybackURLChanged, this, [this] {
        transcriber->setMicrophone(editorModel.microphonePlaybackURL(), editorModel.microphonePlaybackState());
    });
    connect(exports.get(), &ExportViewModel::phaseChanged, this, &EditorWindowModel::exportPhaseChanged);

    autosaveTimer.setInterval(autosaveIntervalMs);
    connect(&autosaveTimer, &QTimer::timeout, this, [this] { editorModel.autosave(); });

    // The title arrives through the callback and is announced with titleChanged.
    RecordingsLibrary::readDisplayTitle(QString::fromStdString(editor.projectURL().string()), this,
                                        [this](const QString& title) {
                                            projectTitle = title;
                                            emit titleChanged();
                                        });

    if (tool) {
        // The initial tool opens its panel as a later choice would.
        const std::optional<EditorTool> initial = tool;
        // Clearing tool first makes setSelectedTool see a change. Otherwise it would return at its
        // equality check, and the privacy editor state would not follow the tool.
        tool.reset();
        setSelectedTool(initial);
    }
}

EditorWindowModel::~EditorWindowModel() {
    // closing is emitted before anything is torn down.
    emit closing();
    clearTopBarContextIfOwn();
    // Leaving the editor does not stop its export: the main window takes it over, with its progress
    // and its end.
    if (window && exports->isExporting()) {
        // Signals from the export model to this object are cut before the main window takes
        // ownership of it.
        disconnect(exports.get(), nullptr, this, nullptr);
        window->carryOnExport(std::move(exports));
    }
}

// --- tools -------------------------------------------------------------------------------------

void EditorWindowModel::setSelectedTool(std::optional<EditorTool> next) {
    // Reselecting the current tool does nothing and emits nothing.
    if (next == tool) return;
    tool = next;
    const bool privacy = tool == EditorTool::privacy;
    editorModel.setShowPrivacyEditor(privacy);
    // Leaving the privacy tool ends privacy creation and drops any unfinished draft.
    if (!privacy) {
        editorModel.setCreatingPrivacy(false);
        editorModel.setPrivacyDraft(std::nullopt);
    }
    emit selectedToolChanged();
}

void EditorWindowModel::toggleTool(const QString& rawValue) {
    const std::optional<EditorTool> clicked = EditorTools::fromRawValue(rawValue);
    if (!clicked) return;
    // Clicking the chosen tool closes it, and an unknown raw value is ignored.
    setSelectedTool(tool == clicked ? std::nullopt : clicked);
}

QVariantList EditorWindowModel::availableTools() const {
    QVariantList list;
    for (EditorTool t : offered)
        list.append(QVariantMap{{QStringLiteral("id"), EditorTools::rawValue(t)},
                                {QStringLiteral("titleKey"), EditorTools::titleKey(t)},
                                {QStringLiteral("icon"), EditorTools::systemImage(t)}});
    return list;
}

QString EditorWindowModel::toolTitleKey(const QString& rawValue) const {
    const std::optional<EditorTool> t = EditorTools::fromRawValue(rawValue);
    return t ? EditorTools::titleKey(*t) : QString();
}

void EditorWindowModel::privacyEditorChanged() {
    const bool shown = editorModel.showPrivacyEditor();
    if (shown == shownPrivacyEditor) return;
    shownPrivacyEditor = shown;
    // shownPrivacyEditor is updated first, so a modesChanged raised by setSelectedTool's own
    // setShowPrivacyEditor finds no change and stops here. Hiding the editor leaves the tool
    // unchanged.
    if (shown) setSelectedTool(EditorTool::privacy);
}

// --- layout --------------------------------------------------------------------------------------

double EditorWindowModel::panelWidth(double windowWidth) { return windowWidth < 1100 ? 280 : contextualPanelWidth; }

// From 1180 wide an open script panel always shows. From 920 to below 1180 it shows only while no
// tool is chosen, and below 920 it never shows.
bool EditorWindowModel::scriptPanelShown(double windowWidth) const {
    if (!scriptOpen) return false;
    if (windowWidth >= 1180) return true;
    return !tool && windowWidth >= 920;
}

// Windows narrower than 1300 get a 280-wide script panel.
double EditorWindowModel::scriptPanelWidthFor(double windowWidth) {
    return windowWidth < 1300 ? 280 : scriptPanelWidth;
}

void EditorWindowModel::setScriptPanelOpen(bool open) {
    if (open == scriptOpen) return;
    scriptOpen = open;
    emit scriptPanelOpenChanged();
}

// --- selection ---------------------------------------------------------------------------------------

void EditorWindowModel::setSelectedSegmentID(std::optional<std::string> id) {
    if (id == segmentID) return;
    segmentID = std::move(id);
    emit selectionChanged();
}

void EditorWindowModel::setSelectedReplaceRange(std::optional<TimeRange> range) {
    if (range == replaceRange) return;
    replaceRange = range;
    emit selectionChanged();
}

void EditorWindowModel::setSelectedTrack(const QString& value) {
    if (value == track) return;
    track = value;
    emit selectionChanged();
}

void EditorWindowModel::setTimelineScale(double value) {
    if (value == scale) return;
    scale = value;
    emit timelineScaleChanged();
}

// A replace range takes precedence over a segment id. If the range does not resolve against the
// current segments, the result is no selection rather than a fall back to the segment.
std::optional<TimeRange> EditorWindowModel::selectedSourceRange() const {
    const std::vector<EditSegment>& segments = editorModel.state().segments;
    if (replaceRange) {
        const std::optional<ReplaceTakeSelection> resolved = ReplaceTakeSelectionResolver::resolve(*replaceRange, segments, 0.5);
        if (!resolved) return std::nullopt;
        return resolved->sourceRange;
    }
    if (!segmentID) return std::nullopt;
    for (const EditSegment& segment : segments)
        if (segment.id == *segmentID) return TimeRange{segment.start, segment.end};
    return std::nullopt;
}

// With no replace range, this sums the edited durations of the segments before the selected one;
// edited lengths of 3 s and 2 s before it give 5. A missing or unknown id gives 0.
double EditorWindowModel::selectedEditedStart() const {
    if (replaceRange) return replaceRange->start;
    double edited = 0;
    for (const EditSegment& segment : editorModel.state().segments) {
        if (segment.id == segmentID) return edited;
        edited += segment.editedDuration();
    }
    return 0;
}

std::optional<TimeRange> EditorWindowModel::sourceRangeForAction() {
    const std::optional<TimeRange> range = selectedSourceRange();
    // Playback pauses only when there is a range to act on.
    if (range) playerController.pause();
    return range;
}

// Refused while an export runs. Any previous sheet is released with deleteLater and replaced.
void EditorWindowModel::startCloudUpload() {
    if (exports->isExporting()) return;
    if (cloudSheet) cloudSheet->deleteLater();
    cloudSheet = new BrivelCloudSheetModel(this);
    cloudSheet->setAutomaticallyUpload(true);
    QPointer<EditorWindowModel> self(this);
    // The prepare callback may run after this model is gone. QPointer is then null, and the
    // callback returns a future that has already failed with the cloud.openVideoFirst message.
    cloudSheet->setPrepare([self](std::stop_token stop) {
        if (!self) {
            QPromise<QString> failed;
            failed.start();
            failed.setException(std::make_exception_ptr(
                CloudPreparationRefusal(BrivelL10n::tr(QStringLiteral("cloud.openVideoFirst")))));
            failed.finish();
            return failed.future();
        }
        return self->prepareCloudVideo(stop);
    });
    emit cloudUploadRequested();
}

// Autosaves first, then renders the current edit to a uniquely named mp4 in the temp directory on
// a background job. The future carries the file path or the exception that stopped the job.
QFuture<QString> EditorWindowModel::prepareCloudVideo(std::stop_token stop) {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    auto fail = [promise](const QString& sentence) {
        promise->setException(std::make_exception_ptr(CloudPreparationRefusal(sentence)));
        promise->finish();
    };
    QPointer<EditorWindowModel> self(this);
    editorModel.autosave([self, promise, fail, stop](bool) {
        if (!self) return fail(BrivelL10n::tr(QStringLiteral("cloud.openVideoFirst")));
        // Unsaved changes combined with a failing save refuse the upload with the save error
        // before any rendering.
        if (self->editorModel.isDirty() && self->editorModel.saveFailing())
            return fail(self->editorModel.saveFailureMessage());  // nothing is rendered
        const std::filesystem::path output =
            std::filesystem::temp_directory_path() /
            ("Brivel-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".mp4");
        const ExportRequest request{self->editorModel.projectURL(), self->editorModel.state(),
                                    self->editorModel.manifest(), output};
        // Cancelled by the sheet, or by this model going away.
        self->cloudExports.push_back(BackgroundJobs::start([promise, request, exporting = self->exporter,
                                                   stop](std::stop_token closing) {
            // Both tokens are given to the exporter and checked again after it returns, so a late
            // cancel still ends as RenderCancelled.
            const auto cancelled = [&stop, &closing] { return stop.stop_requested() || closing.stop_requested(); };
            try {
                exporting->exportVideo(request, {}, cancelled);
                if (cancelled()) throw RenderCancelled();
                promise->addResult(QString::fromStdString(request.outputURL.string()));
            } catch (...) {
                std::error_code ignored;
                // Any failure, including cancellation, removes the partial file. The error_code
                // overload keeps a removal error from throwing inside the catch.
                std::filesystem::remove(request.outputURL, ignored);
                promise->setException(std::current_exception());
            }
            promise->finish();
        }));
    });
    return future;
}

void EditorWindowModel::addClip() {
    // Adding a clip is not requested while an export runs.
    if (!exports->isExporting()) emit addClipRequested();
}

void EditorWindowModel::replaceSelection() {
    // The final flag is the only difference from replaceVideo.
    if (const auto range = sourceRangeForAction()) emit replaceTakeRequested(*range, selectedEditedStart(), false);
}

void EditorWindowModel::replaceVideo() {
    if (const auto range = sourceRangeForAction()) emit replaceTakeRequested(*range, selectedEditedStart(), true);
}

void EditorWindowModel::recordVoice() {
    if (const auto range = sourceRangeForAction()) {
        // The range is stored in voiceover before voiceoverRequested is emitted.
        voiceover = range;
        emit voiceoverRequested();
    }
}

bool EditorWindowModel::hasSystemAudio() const {
    const ProjectManifest& manifest = editorModel.manifest();
    // A screen recorded as one file carries its system audio with it.
    return manifest.hasChunkTimeline(MediaTrackRole::systemAudio) || !manifest.hasChunkTimeline(MediaTrackRole::screen);
}

bool EditorWindowModel::hasMicrophone() const {
    const ProjectManifest& manifest = editorModel.manifest();
    return manifest.micFile.has_value() || manifest.hasChunkTimeline(MediaTrackRole::microphone);
}

void EditorWindowModel::setSystemGain(double gain) {
    // Each audio setter starts from the effective mix, so only one field changes.
    AudioMixState mix = editorModel.effectiveAudioMix();
    mix.systemGain = gain;
    editorModel.setAudioMix(mix);
}

void EditorWindowModel::setSystemMuted(bool muted) {
    AudioMixState mix = editorModel.effectiveAudioMix();
    mix.systemMuted = muted;
    editorModel.setAudioMix(mix);
}

void EditorWindowModel::setMicrophoneGain(double gain) {
    AudioMixState mix = editorModel.effectiveAudioMix();
    mix.microphoneGain = gain;
    editorModel.setAudioMix(mix);
}

void EditorWindowModel::setMicrophoneMuted(bool muted) {
    AudioMixState mix = editorModel.effectiveAudioMix();
    mix.microphoneMuted = muted;
    editorModel.setAudioMix(mix);
}

// For example, gain 1.25 shows "125 %", and 0.005 gives 0.5, which rounds to "1 %".
QString EditorWindowModel::volumeText(double gain) {
    // 0.005 is stored a hair below itself; the nudge keeps its half rounding away from zero.
    const double percent = gain * 100;
    // For -0.005 the nudge is negative, so it shows "-1 %".
    return QString::number(static_cast<long long>(std::round(percent + (percent >= 0 ? 1e-9 : -1e-9)))) +
           QStringLiteral(" %");
}

// --- reactions ---------------------------------------------------------------------------------------

void EditorWindowModel::editStateChanged() {
    // shownState moves to the new state while the old state is kept for the mapping below.
    const EditState old = std::exchange(shownState, editorModel.state());
    if (!sameTimeline(old.segments, shownState.segments)) {
        // Keep the playhead on the same moment of the recording.
        const double source = Timeline::sourceTime(editorModel.playheadEdited(), old.segments);
        const double edited = Timeline::editedTime(source, shownState.segments);
        // A playing player is paused around the seek and then resumed.
        if (playerController.isPlaying()) {
            playerController.pause();
            playerController.seek(edited, true);
            playerController.play();
        } else {
            playerController.seek(edited, true);
        }
    }
    emit selectionChanged();  // a selected segment or range may have gone
    emit audioMixChanged();
    syncTopBarContext();
}

void EditorWindowModel::exportPhaseChanged() {
    // Entering the exporting phase pauses playback; other phases leave playback as it is.
    if (exports->phase() == ExportViewModel::Phase::exporting) playerController.pause();
    syncTopBarContext();
}

// --- life ----------------------------------------------------------------------------------------------

void EditorWindowModel::appear() {
    syncTopBarContext();
    // The speech engine takes what processors it may: it begins once the first picture is on
    // screen, which on a busy machine would otherwise wait for it.
    if (playerController.firstPictureShown())
        transcriber->start();
    else
        connect(&playerController, &PlayerController::firstPictureShownChanged, transcriber.get(),
                &TranscriptionViewModel::start, Qt::SingleShotConnection);
    // Autosave runs only between appear and disappear.
    autosaveTimer.start();
}

void EditorWindowModel::disappear() {
    autosaveTimer.stop();
    clearTopBarContextIfOwn();
}

// Republishes this editor and its export model to the main window after each edit or export phase
// change. Without a window, nothing is published.
void EditorWindowModel::syncTopBarContext() {
    if (!window) return;
    window->setEditorViewModel(&editorModel);
    window->setEditorExportViewModel(exports.get());
}

void EditorWindowModel::clearTopBarContextIfOwn() {
    if (!window) return;
    if (window->editorViewModel() != &editorModel) return;  // another editor has published its own
    window->setEditorViewModel(nullptr);
    window->setEditorExportViewModel(nullptr);
}

}  // namespace brivel
