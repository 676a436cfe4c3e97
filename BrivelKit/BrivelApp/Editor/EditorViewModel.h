#pragma once
// The editor's model of one open project: its edit state, the playhead, the tool
// modes of the zoom and privacy tools and the reason of the last refused edit.
// Every edit passes through commit(): the state is published, recorded on the
// undo history (100 steps) and the project marked dirty. Saving writes edit.json
// with a fresh "updatedAt".
//
// Saving never loses an edit silently: a failed save keeps the project dirty, is
// logged, and autosave() publishes a warning (saveFailing, saveFailureMessage)
// until a later save succeeds. autosave() writes on a worker thread so that the
// GUI thread never waits on the disk; saveIfNeeded() writes at once and throws.
//
// GUI thread only (autosave's worker touches a copy of the state, never this object).

#include "EditModel/CursorLayer.h"
#include "EditModel/CursorTimeline.h"
#include "EditModel/EditHistory.h"
#include "EditModel/EditState.h"
#include "EditModel/EditorTrackSelection.h"
#include "EditModel/ProjectManifest.h"
#include "EditModel/ZoomTransform.h"
#include "Project/ProjectStore.h"
#include "MicrophoneFileState.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

class EditorViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor screen for one project")
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY isDirtyChanged)
    Q_PROPERTY(double playheadEdited READ playheadEdited WRITE setPlayheadEdited NOTIFY playheadEditedChanged)
    Q_PROPERTY(double editedDuration READ editedDuration NOTIFY stateChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY stateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY stateChanged)
    Q_PROPERTY(QString selectedZoomRegionID READ selectedZoomRegionIDText WRITE setSelectedZoomRegionIDText NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedPrivacyRegionID READ selectedPrivacyRegionIDText NOTIFY selectionChanged)
    Q_PROPERTY(bool showPrivacyEditor READ showPrivacyEditor WRITE setShowPrivacyEditor NOTIFY modesChanged)
    Q_PROPERTY(bool isCreatingPrivacy READ isCreatingPrivacy WRITE setCreatingPrivacy NOTIFY modesChanged)
    Q_PROPERTY(bool isCreatingZoom READ isCreatingZoom WRITE setCreatingZoom NOTIFY modesChanged)
    Q_PROPERTY(QString lastRejection READ lastRejectionText NOTIFY rejected)
    Q_PROPERTY(int rejectionSeq READ rejectionSeq NOTIFY rejected)
    Q_PROPERTY(bool saveFailing READ saveFailing NOTIFY saveStatusChanged)
    Q_PROPERTY(QString saveFailureMessage READ saveFailureMessage NOTIFY saveStatusChanged)
    Q_PROPERTY(QString missingMediaMessage READ missingMediaMessage NOTIFY stateChanged)

public:
    using IdSource = std::function<std::string()>;
    using NowSource = std::function<std::string()>;
    // Writes edit.json; the live one is ProjectStore::saveEditState. Throws on failure.
    using EditWriter = std::function<void(const EditState&, const std::filesystem::path&)>;

    // Loads the project: project.json and edit.json must read (their errors are thrown);
    // a missing or broken cursor.json gives an empty cursor track. Writes nothing.
    // Unset functions take the defaults: upper-case UUIDs, the current UTC time, the store.
    static std::unique_ptr<EditorViewModel> load(const std::filesystem::path& projectURL, IdSource idGenerator = {},
                                                 NowSource now = {}, EditWriter writer = {});

    // --- state -------------------------------------------------------------------------
    const EditState& state() const { return current; }
    // A two-way binding's write, the live preview of a drag: published, but neither recorded
    // nor marked dirty. Saves write the committed state under it and leave it on show; the
    // preview ends with the next commit, undo or redo, or when it returns to the committed state.
    void setState(const EditState& state);
    const ProjectManifest& manifest() const { return projectManifest; }
    const std::filesystem::path& projectURL() const { return package; }
    const CursorTimeline& cursorTimeline() const { return cursor; }
    const EditHistory& history() const { return editHistory; }
    // The microphone file for playback and waveforms; the loader may replace it.
    const std::optional<std::filesystem::path>& microphonePlaybackURL() const { return micURL; }
    void setMicrophonePlaybackURL(std::optional<std::filesystem::path> url);
    // Whether that file follows the current edit yet (the loader makes it in the background).
    MicrophoneFileState microphonePlaybackState() const { return micState; }
    void setMicrophonePlaybackState(MicrophoneFileState state);

    bool isDirty() const { return dirty; }
    double playheadEdited() const { return playhead; }
    void setPlayheadEdited(double edited);

    // --- commit, refusal, history --------------------------------------------------------
    void commit(const EditState& state);
    void commitSegments(std::vector<EditSegment> segments);
    void commitZoomRegions(std::vector<ZoomRegion> regions);
    // Publishes why a zoom from startTime to endTime was refused.
    void reject(double startTime, double endTime);
    // A refusal with a text of its own (a failed media rebuild).
    void rejectWithMessage(const QString& text);
    bool canUndo() const { return editHistory.canUndo(); }
    bool canRedo() const { return editHistory.canRedo(); }
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

    // --- saving ----------------------------------------------------------------------------
    // Writes edit.json now when dirty. Throws the writer's error; the project then stays dirty.
    void saveIfNeeded();
    // The timer's save: when dirty and no save is running, writes a copy of the state on a
    // worker; a success clears the dirty flag unless the edit moved on meanwhile; a failure
    // is logged and raises the warning. `done` (optional) runs on this thread afterwards.
    void autosave(std::function<void(bool saved)> done = {});
    bool isSaving() const { return saving; }
    bool saveFailing() const { return failing; }
    QString saveFailureMessage() const { return failureMessage; }
    // Which parts of the edit show blank because their media files are gone from the package,
    // on the edited clock; empty when nothing the edit plays is missing.
    QString missingMediaMessage() const;

    // --- derived values ----------------------------------------------------------------------
    double playheadSource() const;
    double editedDuration() const;
    ZoomTransform zoomTransform(double atSource) const;
    bool cameraVisible(double atSource) const;
    std::vector<PrivacyRegion> previewPrivacyRegions() const;
    CursorLayer effectiveCursorLayer() const;
    AudioMixState effectiveAudioMix() const;
    bool captionsEnabled() const { return current.captionsEnabled.value_or(false); }

    // --- selections and modes --------------------------------------------------------------------
    const std::optional<std::string>& selectedZoomRegionID() const { return selectedZoom; }
    void setSelectedZoomRegionID(std::optional<std::string> id);
    const std::optional<std::string>& selectedPrivacyRegionID() const { return selectedPrivacy; }
    bool showPrivacyEditor() const { return privacyEditorShown; }
    void setShowPrivacyEditor(bool shown);
    bool isCreatingPrivacy() const { return creatingPrivacy; }
    void setCreatingPrivacy(bool creating);
    bool isCreatingZoom() const { return creatingZoom; }
    void setCreatingZoom(bool creating);
    const std::optional<PrivacyRegion>& privacyDraft() const { return draft; }
    void setPrivacyDraft(std::optional<PrivacyRegion> region);
    const std::optional<QString>& lastRejection() const { return rejection; }
    int rejectionSeq() const { return rejections; }

    // --- edit operations: segments --------------------------------------------------------------
    Q_INVOKABLE void splitAtPlayhead();
    void deleteSegment(const std::string& id);
    void trimSegment(const std::string& id, double newStart, double newEnd);
    bool removeSourceRanges(const std::vector<TimeRange>& ranges);
    void setSegmentSpeed(const std::string& id, double speed);
    void setSegmentMuted(const std::string& id, bool muted);
    bool deleteTimelineSelection(EditorTrackSelection track, const std::optional<std::string>& segmentID,
                                 const std::optional<TimeRange>& editedRange);
    void addTrackMediaEdit(const TrackMediaEdit& edit);

    // --- zooms --------------------------------------------------------------------------------------
    void addZoomRegion(double atSource, double x, double y);
    bool createZoomRegion(double sourceStart, double sourceEnd);
    void updateZoomRegion(const std::string& id, const std::function<void(ZoomRegion&)>& mutate);
    void removeZoomRegion(const std::string& id);
    Q_INVOKABLE void handleZoomCreationTap(double x, double y);
    Q_INVOKABLE int addZoomsForRecordedClicks();
    Q_INVOKABLE int setAutoZoomOnClicks(bool on);

    // --- freezes, style, camera, cursor, audio, captions ------------------------------------------
    // Refused (nothing happens) unless start and end are finite and start < end.
    void freezeScreen(const TimeRange& range);
    void toggleScreenFreeze(const std::string& segmentID);
    void setBackground(const BackgroundState& background);
    Q_INVOKABLE void setPadding(double padding);
    Q_INVOKABLE void setRadius(double radius);
    void setCameraLayer(const std::optional<CameraLayer>& layer);
    void setCameraBackground(const std::optional<CameraBackgroundEffect>& effect);
    void setCursorLayer(const std::optional<CursorLayer>& layer);
    void setAudioMix(const AudioMixState& mix);
    Q_INVOKABLE void setCaptionsEnabled(bool enabled);

    // --- privacy regions ------------------------------------------------------------------------------
    void setPrivacyRegions(const std::vector<PrivacyRegion>& regions);
    void selectPrivacyRegion(const std::string& id);
    void clearPrivacySelection();
    // x, y, width, height in fractions of the frame, y from the top.
    Q_INVOKABLE void addPrivacyRegion(double x, double y, double width, double height);
    Q_INVOKABLE void finishPrivacyDrag();

signals:
    void stateChanged();
    void isDirtyChanged();
    void playheadEditedChanged();
    void selectionChanged();
    void modesChanged();
    void rejected();
    void saveStatusChanged();
    void microphonePlaybackURLChanged();
    void privacyDraftChanged();
    // Emitted with the new state just before it is stored (the player follows mixes and segments).
    void stateWillChange(const brivel::EditState& next);

private:
    EditorViewModel(std::filesystem::path projectURL, ProjectManifest manifest, EditState state, CursorTimeline cursor,
                    IdSource ids, NowSource now, EditWriter writer);

    void publishState(EditState next);
    // What a save writes: the committed state (not a preview on show), stamped now.
    EditState stateToSave() const;
    // A save of `saved` (stamped) went through: published, unless a preview is on show, which
    // then stays there over it.
    void savedState(EditState saved);
    void setDirty(bool value);
    void setSaveFailure(const std::optional<QString>& message);
    std::string newUuid() const;
    QString selectedZoomRegionIDText() const { return selectedZoom ? QString::fromStdString(*selectedZoom) : QString(); }
    void setSelectedZoomRegionIDText(const QString& id);
    QString selectedPrivacyRegionIDText() const {
        return selectedPrivacy ? QString::fromStdString(*selectedPrivacy) : QString();
    }
    QString lastRejectionText() const { return rejection.value_or(QString()); }

    std::filesystem::path package;
    ProjectManifest projectManifest;
    EditState current;
    std::optional<EditState> previewBase;  // the committed state under a preview on show
    CursorTimeline cursor;
    EditHistory editHistory;
    IdSource idGenerator;
    NowSource now;
    EditWriter writer;
    std::optional<std::filesystem::path> micURL;
    std::vector<TimeRange> missingMedia;  // source seconds, found when the project was loaded
    MicrophoneFileState micState = MicrophoneFileState::ready;

    bool dirty = false;
    double playhead = 0;
    std::optional<std::string> selectedZoom;
    bool privacyEditorShown = false;
    bool creatingPrivacy = false;
    std::optional<std::string> selectedPrivacy;
    std::optional<PrivacyRegion> draft;
    bool creatingZoom = false;
    std::optional<QString> rejection;
    int rejections = 0;

    bool saving = false;
    bool failing = false;
    QString failureMessage;
    std::uint64_t editSerial = 0;  // raised by every change of the state that must be saved

    // Serializes the writes of edit.json between the autosave worker and saves on this
    // thread, and never lets an older state overwrite a newer one.
    struct WriteGate {
        std::mutex mutex;
        std::optional<std::uint64_t> written;  // serial of the state on disk
        void write(const EditWriter& writer, const EditState& state, const std::filesystem::path& package,
                   std::uint64_t serial);
    };
    std::shared_ptr<WriteGate> writeGate = std::make_shared<WriteGate>();
};

}  // namespace brivel
