/*
 * Holds one open project's edit and publishes every change through publishState, so
 * stateWillChange sees the next state before it is stored. setState shows a preview over a
 * remembered committed base; only commit, undo and redo enter or move the history, raise
 * editSerial and mark the project dirty. Saves write a stamped copy of the committed state through
 * a shared WriteGate, either at once (saveIfNeeded) or on a worker (autosave). The serial taken at
 * the start decides whether a finished autosave may clear the dirty flag.
 */
#include "EditorViewModel.h"

#include "BackgroundJobs.h"
#include "GuiThread.h"
#include "BrivelL10n.h"
#include "FileErrorMessage.h"
#include "ShownNumber.h"

#include "EditModel/AutoZoomPlanner.h"
#include "EditModel/CameraLayerLogic.h"
#include "Foundation/IdGenerator.h"
#include "Foundation/IsoDate.h"
#include "EditModel/Timeline.h"
#include "EditModel/ZoomInterpolation.h"
#include "Project/MissingMedia.h"
#include "Foundation/FileLog.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace brivel {

namespace {

std::string defaultId() {
    IdGeneratorLive ids;
    return ids.makeUuid();
}

std::string defaultNow() { return IsoDate::format(std::chrono::system_clock::now()); }

}  // namespace

// Manifest and edit-state errors reach the caller. Only the cursor timeline falls back to empty,
// on any std::exception. Missing media ranges are computed once here, in source seconds, before
// the model exists.
std::unique_ptr<EditorViewModel> EditorViewModel::load(const std::filesystem::path& projectURL, IdSource idGenerator,
                                                       NowSource now, EditWriter writer) {
    const ProjectStore store;
    ProjectManifest manifest = store.loadManifest(projectURL);
    EditState state = store.loadEditState(projectURL);
    CursorTimeline cursor;
    try {
        cursor = store.loadCursorTimeline(projectURL);
    } catch (const std::exception&) {
        cursor = CursorTimeline{};
    }
    if (!idGenerator) idGenerator = defaultId;
    if (!now) now = defaultNow;
    // The default writer captures nothing and makes a fresh store per call, so autosave can carry
    // a copy of it to its worker.
    if (!writer) writer = [](const EditState& s, const std::filesystem::path& p) { ProjectStore{}.saveEditState(s, p); };
    std::vector<TimeRange> missing = MissingMedia::parts(projectURL, manifest);
    std::unique_ptr<EditorViewModel> model(new EditorViewModel(projectURL, std::move(manifest), std::move(state),
                                                               std::move(cursor), std::move(idGenerator), std::move(now),
                                                               std::move(writer)));
    model->missingMedia = std::move(missing);
    return model;
}

// current is initialized by copying state before editHistory takes it by move. This holds only
// because current is declared before editHistory in the class.
EditorViewModel::EditorViewModel(std::filesystem::path projectURL, ProjectManifest manifest, EditState state,
                                 CursorTimeline cursorTimeline, IdSource ids, NowSource clock, EditWriter editWriter)
    : package(std::move(projectURL)), projectManifest(std::move(manifest)), current(state),
      cursor(std::move(cursorTimeline)), editHistory(std::move(state)), idGenerator(std::move(ids)),
      now(std::move(clock)), writer(std::move(editWriter)) {
    // A file name from the document goes through the package containment rule.
    if (projectManifest.micFile) micURL = ProjectStore{}.mediaURL(package, *projectManifest.micFile);
}

// Each missing source range is mapped onto the edited clock. Ranges the segments cut away give no
// span and are not reported. Spans are sorted by start so the text lists them in playback order;
// with none, the empty string hides the message.
QString EditorViewModel::missingMediaMessage() const {
    std::vector<TimeRange> shown;
    for (const TimeRange& part : missingMedia)
        if (std::optional<TimeRange> span = Timeline::editedSpan(part, current.segments)) shown.push_back(*span);
    if (shown.empty()) return {};
    std::sort(shown.begin(), shown.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    return BrivelL10n::format(QStringLiteral("editor.missingParts"), {ShownNumber::spans(shown)});
}

std::string EditorViewModel::newUuid() const { return defaultId(); }

// --- state ---------------------------------------------------------------------------------------

void EditorViewModel::publishState(EditState next) {
    emit stateWillChange(next);
    current = std::move(next);
    emit stateChanged();
}

// The first preview remembers the committed state as its base. updatedAt is copied from the base
// before comparing, so a drag back to the start still matches after a save restamped the base. For
// example, padding 10→14→10 ends the preview and republishes the base.
void EditorViewModel::setState(const EditState& state) {
    if (!previewBase) previewBase = current;
    EditState unstamped = state;
    unstamped.updatedAt = previewBase->updatedAt;
    if (unstamped == *previewBase) {
        // Back where it began (a save may have stamped the committed state since): the preview ends.
        EditState base = std::move(*previewBase);
        previewBase.reset();
        publishState(std::move(base));
        return;
    }
    publishState(state);
}

// Under a preview the base is written, never the preview itself; the stamp comes from the injected
// clock.
EditState EditorViewModel::stateToSave() const {
    EditState copy = previewBase ? *previewBase : current;
    copy.updatedAt = now();
    return copy;
}

// Under a preview, the stamped save replaces the base. A later return of the preview is then
// compared with what was written.
void EditorViewModel::savedState(EditState saved) {
    if (previewBase)
        previewBase = std::move(saved);
    else
        publishState(std::move(saved));
}

void EditorViewModel::setDirty(bool value) {
    dirty = value;
    emit isDirtyChanged();
}

void EditorViewModel::setMicrophonePlaybackURL(std::optional<std::filesystem::path> url) {
    micURL = std::move(url);
    emit microphonePlaybackURLChanged();
}

// An unchanged state emits nothing. URL and state changes share one signal.
void EditorViewModel::setMicrophonePlaybackState(MicrophoneFileState state) {
    if (state == micState) return;
    micState = state;
    emit microphonePlaybackURLChanged();
}

void EditorViewModel::setPlayheadEdited(double edited) {
    playhead = edited;
    emit playheadEditedChanged();
}

// With a preview on show, the change is measured against the base, not the preview. Committing the
// base itself only republishes it (if the preview differed) and records nothing. Without a
// preview, an unchanged state is ignored. Otherwise the state is published, pushed on the history,
// the serial raised and the project marked dirty.
void EditorViewModel::commit(const EditState& state) {
    if (previewBase) {
        // The preview on show ends here; the change counts against the committed state.
        EditState base = std::move(*previewBase);
        previewBase.reset();
        if (state == base) {
            if (current != base) publishState(std::move(base));
            return;
        }
    } else if (state == current) {
        return;
    }
    publishState(state);
    editHistory.push(state);
    ++editSerial;
    setDirty(true);
}

void EditorViewModel::commitSegments(std::vector<EditSegment> segments) {
    EditState next = current;
    next.segments = std::move(segments);
    commit(next);
}

void EditorViewModel::commitZoomRegions(std::vector<ZoomRegion> regions) {
    EditState next = current;
    next.zoomRegions = std::move(regions);
    commit(next);
}

// A span under half a second is reported as too short; any other refusal is taken as an overlap.
// For example, 2.0 to 2.3 gives zoomTooShort and 2.0 to 4.0 gives zoomOverlap.
void EditorViewModel::reject(double startTime, double endTime) {
    const double length = endTime - startTime;
    rejectWithMessage(length < 0.5 ? BrivelL10n::tr("effects.zoomTooShort") : BrivelL10n::tr("effects.zoomOverlap"));
}

// The counter rises on every refusal, so the same text twice still changes rejectionSeq for
// bindings.
void EditorViewModel::rejectWithMessage(const QString& text) {
    rejection = text;
    ++rejections;
    emit rejected();
}

// Any preview is dropped without republishing its base, since the undone state replaces both. The
// project turns dirty even when undo lands on the saved state.
void EditorViewModel::undo() {
    std::optional<EditState> state = editHistory.undo();
    if (!state) return;
    previewBase.reset();
    publishState(std::move(*state));
    ++editSerial;
    setDirty(true);
}

void EditorViewModel::redo() {
    std::optional<EditState> state = editHistory.redo();
    if (!state) return;
    previewBase.reset();
    publishState(std::move(*state));
    ++editSerial;
    setDirty(true);
}

// A lower serial than the one on disk is skipped; an equal one writes again. For example, an
// autosave of serial 5 that runs after saveIfNeeded wrote 6 does nothing. written is set only
// after the writer returns, so a throwing write leaves it unchanged.
void EditorViewModel::WriteGate::write(const EditWriter& writer, const EditState& state,
                                      const std::filesystem::path& package, std::uint64_t serial) {
    std::lock_guard lock(mutex);
    if (written && serial < *written) return;  // a newer edit is on disk already
    writer(state, package);
    written = serial;
}

// --- saving ----------------------------------------------------------------------------------------

void EditorViewModel::setSaveFailure(const std::optional<QString>& message) {
    // Emits only on a real change, so repeated failures with the same text signal once.
    const bool nowFailing = message.has_value();
    const QString text = message.value_or(QString());
    if (nowFailing == failing && text == failureMessage) return;
    failing = nowFailing;
    failureMessage = text;
    emit saveStatusChanged();
}

// On success the stamped copy becomes the shown state or the base, and dirty and the warning
// clear. On failure the warning is set, dirty stays and the error is rethrown to the caller.
void EditorViewModel::saveIfNeeded() {
    if (!dirty) return;
    EditState copy = stateToSave();
    try {
        writeGate->write(writer, copy, package, editSerial);
    } catch (const std::exception& error) {
        FileLog::log(std::string("EditorViewModel.saveIfNeeded: edit.json was not saved: ") + error.what());
        setSaveFailure(BrivelL10n::format("editor.saveFailed", {FileErrorMessage::reason(error)}));
        throw;
    }
    savedState(std::move(copy));
    setDirty(false);
    setSaveFailure(std::nullopt);
}

// While a save runs, done reports false if there are unsaved changes; a clean project reports true
// without writing.
void EditorViewModel::autosave(std::function<void(bool)> done) {
    if (!dirty || saving) {
        if (done) done(!dirty);
        return;
    }
    saving = true;
    EditState copy = stateToSave();
    // The serial is taken now; a commit during the write raises editSerial and keeps the result
    // from clearing dirty.
    const std::uint64_t serial = editSerial;
    QPointer<EditorViewModel> self(this);
    // A save runs to its end, also when the editor closes meanwhile; the application waits for it as it ends.
    BackgroundJobs::run([self, copy, serial, done, write = writer, package = package, gate = writeGate]() mutable {
        std::exception_ptr error;
        try {
            gate->write(write, copy, package, serial);
        } catch (const std::exception& e) {
            FileLog::log(std::string("EditorViewModel.autosave: edit.json was not saved: ") + e.what());
            error = std::current_exception();
        } catch (...) {
            FileLog::log("EditorViewModel.autosave: edit.json was not saved: unknown error");
            error = std::current_exception();
        }
        // The result is handled on the GUI thread; if the model is gone, it is dropped and done is
        // not called.
        GuiThread::post(
            [self, copy = std::move(copy), serial, error, done]() mutable {
                if (!self) return;
                self->saving = false;
                if (error) {
                    self->setSaveFailure(BrivelL10n::format("editor.saveFailed", {FileErrorMessage::reason(error)}));
                    if (done) done(false);
                    return;
                }
                self->setSaveFailure(std::nullopt);
                // An edit made while writing is newer than the file: it stays dirty for the next save.
                if (serial == self->editSerial) {
                    self->savedState(std::move(copy));
                    self->setDirty(false);
                }
                if (done) done(true);
            });
    });
}

// --- derived values ----------------------------------------------------------------------------------

double EditorViewModel::playheadSource() const { return Timeline::sourceTime(playhead, current.segments); }

double EditorViewModel::editedDuration() const { return Timeline::editedDuration(current.segments); }

ZoomTransform EditorViewModel::zoomTransform(double atSource) const {
    return ZoomInterpolation::transform(atSource, current.zoomRegions);
}

bool EditorViewModel::cameraVisible(double atSource) const {
    return CameraLayerLogic::isVisible(current.cameraLayer, atSource);
}

// During a drag, the draft replaces the stored region with the same id. A draft whose id matches
// none adds nothing.
std::vector<PrivacyRegion> EditorViewModel::previewPrivacyRegions() const {
    std::vector<PrivacyRegion> regions = current.privacyRegions.value_or(std::vector<PrivacyRegion>{});
    if (draft)
        for (PrivacyRegion& region : regions)
            if (region.id == draft->id) region = *draft;
    return regions;
}

// An absent cursor layer yields a default-constructed one rather than none.
CursorLayer EditorViewModel::effectiveCursorLayer() const { return current.cursorLayer.value_or(CursorLayer{}); }

AudioMixState EditorViewModel::effectiveAudioMix() const { return AudioMixState::effective(current.audioMix); }

// --- selections and modes ------------------------------------------------------------------------------

void EditorViewModel::setSelectedZoomRegionID(std::optional<std::string> id) {
    selectedZoom = std::move(id);
    emit selectionChanged();
}

// An empty text clears the selection rather than selecting an empty id.
void EditorViewModel::setSelectedZoomRegionIDText(const QString& id) {
    setSelectedZoomRegionID(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
}

void EditorViewModel::setShowPrivacyEditor(bool shown) {
    privacyEditorShown = shown;
    emit modesChanged();
}

void EditorViewModel::setCreatingPrivacy(bool creating) {
    creatingPrivacy = creating;
    emit modesChanged();
}

void EditorViewModel::setCreatingZoom(bool creating) {
    creatingZoom = creating;
    emit modesChanged();
}

void EditorViewModel::clearPrivacySelection() {
    selectedPrivacy.reset();
    emit selectionChanged();
}

void EditorViewModel::setPrivacyDraft(std::optional<PrivacyRegion> region) {
    draft = std::move(region);
    emit privacyDraftChanged();
}

}  // namespace brivel
