#pragma once
// The editor timeline: the four selection values it shares with the transport bar
// (selected segment, selected range in edited seconds, selected track, horizontal
// scale), the lane toggles of its gutter, the ruler's scrub and Shift-range drag, the
// microphone lane's range drag, the playhead, the toast of a refused edit, the
// keyboard's split, delete, undo and redo, and the segment lane (cells, badges, cut
// markers, trim handles). Everything is measured in the track content's x, where
// x = 0 is edited time 0, over the geometry of the current edit and content width.
//
// A trim drag works from the edit as it was when the drag began: the pointer's x is
// read on the geometry of that moment and the trim applied to those segments, so
// repeated events at one place give the same edit, and the drag is one undo step,
// committed when it ends. An edit made by anything else while the drag is held wins: the
// drag stops changing the edit and commits nothing.
//
// Changes the edit only through EditorViewModel and plays only through TimelinePlayer,
// both of which must outlive it. GUI thread only.

#include "FilmstripCacheLive.h"
#include "PrivacyLaneModel.h"
#include "ZoomLaneModel.h"
#include "TimelineGeometry.h"
#include "TimelinePlayer.h"
#include "WaveformLanePlan.h"

#include "EditModel/WordTokenPlan.h"

#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/Editor/EditorViewModel.h"
#include "EditModel/EditorTrackSelection.h"
#include "EditModel/TimeRange.h"
#include "EditModel/Transcript.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brivel {

class MicSampleReaderLive;

class TimelineViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor window for one project")
    Q_PROPERTY(double contentWidth READ contentWidth WRITE setContentWidth NOTIFY layoutChanged)
    Q_PROPERTY(double editedDuration READ editedDuration NOTIFY layoutChanged)
    Q_PROPERTY(double playheadX READ playheadX NOTIFY playheadChanged)
    Q_PROPERTY(double timelineScale READ timelineScale WRITE setTimelineScale NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedSegmentID READ selectedSegmentIDText WRITE setSelectedSegmentIDText NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedTrack READ selectedTrackText WRITE setSelectedTrackText NOTIFY selectionChanged)
    Q_PROPERTY(bool hasReplaceRange READ hasReplaceRange NOTIFY selectionChanged)
    Q_PROPERTY(double replaceRangeX READ replaceRangeX NOTIFY layoutChanged)
    Q_PROPERTY(double replaceRangeWidth READ replaceRangeWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool microphoneHighlightVisible READ microphoneHighlightVisible NOTIFY layoutChanged)
    Q_PROPERTY(double microphoneHighlightX READ microphoneHighlightX NOTIFY layoutChanged)
    Q_PROPERTY(double microphoneHighlightWidth READ microphoneHighlightWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY layoutChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY layoutChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY layoutChanged)
    Q_PROPERTY(bool hasMicTrack READ hasMicTrack NOTIFY layoutChanged)
    Q_PROPERTY(bool hasMicWaveform READ hasMicWaveform NOTIFY layoutChanged)
    Q_PROPERTY(bool microphoneMuted READ microphoneMuted NOTIFY layoutChanged)
    Q_PROPERTY(bool hasTranscript READ hasTranscript NOTIFY layoutChanged)
    Q_PROPERTY(bool showWordsLane READ showWordsLane NOTIFY layoutChanged)
    Q_PROPERTY(bool showZoomLane READ showZoomLane NOTIFY layoutChanged)
    Q_PROPERTY(bool showPrivacyLane READ showPrivacyLane NOTIFY layoutChanged)
    Q_PROPERTY(double privacyLaneHeight READ privacyLaneHeight NOTIFY layoutChanged)
    Q_PROPERTY(double totalTracksHeight READ totalTracksHeight NOTIFY layoutChanged)
    // The timeline view's height: its tracks (at least `minimumTracksHeight`) and its margins.
    Q_PROPERTY(double viewHeight READ viewHeight NOTIFY layoutChanged)
    Q_PROPERTY(QString toastMessage READ toastMessage NOTIFY toastChanged)
    Q_PROPERTY(QVariantList segmentCells READ segmentCells NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList cutMarkers READ cutMarkers NOTIFY layoutChanged)
    Q_PROPERTY(double leadingHandleX READ leadingHandleX NOTIFY layoutChanged)
    Q_PROPERTY(double trailingHandleX READ trailingHandleX NOTIFY layoutChanged)
    Q_PROPERTY(bool leadingHandleSelected READ leadingHandleSelected NOTIFY layoutChanged)
    Q_PROPERTY(bool trailingHandleSelected READ trailingHandleSelected NOTIFY layoutChanged)
    Q_PROPERTY(brivel::ZoomLaneModel* zoomLane READ zoomLane CONSTANT)
    Q_PROPERTY(brivel::PrivacyLaneModel* privacyLane READ privacyLane CONSTANT)

public:
    // Layout constants, in points.
    static constexpr double rulerHeight = 16;
    static constexpr double rowSpacing = 8;
    static constexpr double gutterWidth = 124;
    static constexpr double waveformHeight = 28;
    static constexpr double segmentTrackHeight = 56;
    static constexpr double wordsHeight = 20;
    static constexpr double zoomBadgeHeight = 22;
    static constexpr double privacyRowHeight = 28;
    static constexpr double minimumTracksHeight = 110;
    static constexpr double viewMargins = 24;
    static constexpr double segmentGapInset = 1;
    static constexpr int toastMilliseconds = 2000;

    enum class TrimEdge { leading, trailing };
    Q_ENUM(TrimEdge)

    TimelineViewModel(EditorViewModel& editor, TimelinePlayer& player, int toastMs = toastMilliseconds,
                      QObject* parent = nullptr);
    ~TimelineViewModel() override;

    EditorViewModel& editor() const { return model; }
    TimelinePlayer& player() const { return playback; }
    TimelineGeometry geometry() const;

    // --- the shared selection ----------------------------------------------------------------
    const std::optional<std::string>& selectedSegmentID() const { return segmentID; }
    void setSelectedSegmentID(std::optional<std::string> id);
    const std::optional<TimeRange>& selectedReplaceRange() const { return replaceRange; }
    void setSelectedReplaceRange(std::optional<TimeRange> range);
    EditorTrackSelection selectedTrack() const { return track; }
    void setSelectedTrack(EditorTrackSelection value);
    double timelineScale() const { return scale; }
    void setTimelineScale(double value);
    // The selection in source seconds: the resolved range (minimum 0) when a range is set,
    // else the selected segment's span; none when neither resolves.
    std::optional<TimeRange> selectedSourceRange() const;
    // The editor window's range for replacing and voice-overs: the same with a minimum
    // range length of 0.5 s.
    std::optional<TimeRange> replaceableSourceRange() const;

    // --- layout ---------------------------------------------------------------------------------
    double contentWidth() const { return width; }
    void setContentWidth(double value);
    double editedDuration() const;
    double playheadX() const;
    Q_INVOKABLE double xForEdited(double edited) const { return geometry().x(edited); }
    Q_INVOKABLE double editedForX(double x) const { return geometry().editedTime(x); }
    bool hasMicTrack() const;
    bool hasMicWaveform() const { return editor().microphonePlaybackURL().has_value(); }
    bool microphoneMuted() const;
    bool hasTranscript() const { return transcript.has_value(); }
    const std::optional<Transcript>& doneTranscript() const { return transcript; }
    // The done transcript as far as the edit keeps it; none while transcription is not done.
    void setDoneTranscript(std::optional<Transcript> done);
    bool showWordsLane() const { return wordsShown; }
    bool showZoomLane() const { return zoomShown; }
    bool showPrivacyLane() const;
    int privacyRowCount() const;
    double privacyLaneHeight() const;
    double totalTracksHeight() const;
    double viewHeight() const { return std::max(minimumTracksHeight, totalTracksHeight()) + viewMargins; }
    double replaceRangeX() const;
    double replaceRangeWidth() const;
    bool microphoneHighlightVisible() const;
    double microphoneHighlightX() const;
    double microphoneHighlightWidth() const;
    bool canDelete() const { return selectedSourceRange().has_value(); }
    bool canUndo() const { return model.canUndo(); }
    bool canRedo() const { return model.canRedo(); }
    QString toastMessage() const { return toast; }

    // --- gutter ----------------------------------------------------------------------------------
    Q_INVOKABLE void toggleMicrophoneMute();
    Q_INVOKABLE void toggleWordsLane();
    Q_INVOKABLE void toggleZoomLane();
    Q_INVOKABLE void openPrivacyEditor();

    // --- ruler: a drag from startX; the first change decides scrub or (with Shift) range ------
    Q_INVOKABLE void rulerDragChanged(double startX, double currentX, bool shiftHeld);
    Q_INVOKABLE void rulerDragEnded(double startX, double endX);
    // The ruler's arrow keys: an exact seek `dx` points from the playhead; playback stays as it is.
    Q_INVOKABLE void stepPlayhead(double dx);

    // --- microphone lane: a drag selects a range on the microphone track; a short one clicks ---
    Q_INVOKABLE void microphoneDragChanged(double startX, double currentX);
    Q_INVOKABLE void microphoneDragEnded(double startX, double endX);

    // --- keyboard -------------------------------------------------------------------------------------
    Q_INVOKABLE void split();
    // Pauses, then deletes (or on the microphone track silences) the selection; a deletion
    // on the screen clears the selection. False when nothing was deleted.
    Q_INVOKABLE bool deleteSelection();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

    // --- segment lane ------------------------------------------------------------------------------------
    // One map per segment: id, x, width (drawn), highlighted, frozen, muted, speedText.
    QVariantList segmentCells() const;
    // One map per cut: x, label.
    QVariantList cutMarkers() const;
    double leadingHandleX() const;
    double trailingHandleX() const;
    bool leadingHandleSelected() const;
    bool trailingHandleSelected() const;
    // A tap on a cell: selects the segment on the screen track and clears the range.
    Q_INVOKABLE void selectSegment(const QString& id);
    Q_INVOKABLE void trimDragChanged(TrimEdge edge, double x);
    Q_INVOKABLE void trimDragEnded();
    bool isTrimming() const { return trimStart.has_value(); }

    // --- word lane: the done transcript's words, spread over their segment's edited span ---------------
    // The chips, in order, each over its share of the lane (x and width) with the edited time at
    // its middle. Worked out again only when the transcript, the segments or the width changed
    // since the last call, so asking after every change costs what the change costs.
    const std::vector<WordTokenPlan::Chip>& wordChips() const;
    // Counts the times the chips came out different from the ones before.
    std::uint64_t wordChipsRevision() const;
    // The chip whose share holds x (track content's x), or -1.
    int wordChipAt(double x) const;
    Q_INVOKABLE void seekWord(double editedTime) { seekEdited(editedTime); }
    // The playhead to a second of the edited video, held within it.
    Q_INVOKABLE void seekEdited(double editedTime);

    ZoomLaneModel* zoomLane() const { return zoom; }
    PrivacyLaneModel* privacyLane() const { return privacy; }

    // --- waveform lane -------------------------------------------------------------------------------------
    // The reader of the microphone envelope (the editor's, shared with the cut inspector); the
    // envelope of the playback file is asked for now and whenever that file changes.
    void setSampleReader(MicSampleReaderLive* reader);
    const std::vector<float>& waveformSamples() const { return samples; }
    std::vector<WaveformLanePlan::Bar> waveformBars(double visibleFrom, double visibleTo) const;

    // --- filmstrip ---------------------------------------------------------------------------------------------
    // Builds the screen track the filmstrip shows (off the GUI thread); none when there is no picture.
    using ScreenTrackBuilder = std::function<std::optional<CompositionTrack>(
        const std::filesystem::path& projectURL, const ProjectManifest& manifest,
        const std::vector<TimeRange>& freezes, const std::vector<TrackMediaEdit>& edits)>;
    void setScreenTrackBuilder(ScreenTrackBuilder builder) { trackBuilder = std::move(builder); }
    FilmstripCacheLive& filmstrip() { return *filmstripCache; }
    // Starts (or keeps up to date) the screen track of the filmstrip; called by the lane when it shows.
    void ensureFilmstripTrack();

signals:
    void waveformChanged();
    void filmstripChanged();
    void layoutChanged();
    void playheadChanged();
    void selectionChanged();
    void toastChanged();

private:
    void showRejectionToast();
    QString selectedSegmentIDText() const { return segmentID ? QString::fromStdString(*segmentID) : QString(); }
    void setSelectedSegmentIDText(const QString& id);
    QString selectedTrackText() const;
    void setSelectedTrackText(const QString& raw);
    bool hasReplaceRange() const { return replaceRange.has_value(); }

    EditorViewModel& model;
    TimelinePlayer& playback;

    std::optional<std::string> segmentID;
    std::optional<TimeRange> replaceRange;
    EditorTrackSelection track = EditorTrackSelection::all;
    double scale = 1;
    double width = 0;
    std::optional<Transcript> transcript;
    bool wordsShown = true;
    bool zoomShown = true;

    QString toast;
    QTimer toastTimer;

    // The ruler's drag.
    bool wasPlayingBeforeRulerScrub = false;
    bool isScrubbingRuler = false;
    bool isSelectingReplaceRange = false;
    std::optional<double> replaceRangeAnchor;

    // The trim drag: the edit and the geometry when it began, and the edit it last showed. An
    // edit made elsewhere meanwhile (an undo, a press through the accessibility bus) ends the
    // drag's effect: the rest of the drag changes nothing, so that edit is never overwritten.
    struct TrimStart {
        EditState state;
        TimelineGeometry geometry;
        EditState shown;
        bool abandoned = false;
    };
    std::optional<TrimStart> trimStart;

    // The word chips and what they were made from (the transcript by its revision).
    struct WordChipCache {
        std::uint64_t transcriptRevision = 0;
        std::vector<EditSegment> segments;
        double width = 0;
        std::vector<WordTokenPlan::Chip> chips;
        std::uint64_t revision = 0;
    };
    mutable std::optional<WordChipCache> chipCache;
    std::uint64_t transcriptRevision = 0;

    ZoomLaneModel* zoom = nullptr;       // children
    PrivacyLaneModel* privacy = nullptr;
    MicSampleReaderLive* sampleReader = nullptr;
    std::vector<float> samples;
    std::uint64_t samplesRequest = 0;
    void loadSamples();

    ScreenTrackBuilder trackBuilder;
    std::unique_ptr<FilmstripCacheLive> filmstripCache = std::make_unique<FilmstripCacheLive>();
    bool filmstripWanted = false;
    std::optional<std::pair<std::vector<TimeRange>, std::vector<TrackMediaEdit>>> filmstripBuiltFor;
    std::uint64_t filmstripRequest = 0;
    // Last member: dropped first, which cancels the screen track still being built.
    BackgroundJob filmstripJob;
};

}  // namespace brivel
