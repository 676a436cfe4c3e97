/*
 * Turns the editor's edit state and the player into what the QML timeline reads and calls:
 * positions in content x, the shared selection, lane heights, segment cells, cut markers, word
 * chips and waveform bars, plus the handlers for ruler, microphone-lane and trim drags. All
 * positions come from a TimelineGeometry made fresh on each call from the current edited duration
 * and content width, so a read always matches the current edit. Edits go to EditorViewModel:
 * previews through setState, undo steps through commit. The microphone envelope and the
 * filmstrip's screen track arrive asynchronously, and each keeps a request counter plus a QPointer
 * so that a late result for an older request, or for a deleted model, is dropped.
 */
#include "TimelineViewModel.h"

#include "PrivacyLaneModel.h"
#include "ZoomLaneModel.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/ShownNumber.h"
#include "BrivelApp/AppCore/GuiThread.h"
#include "EditModel/AudioMixState.h"
#include "Foundation/IdGenerator.h"
#include "EditModel/CutMarkerPlan.h"
#include "Foundation/RawValue.h"
#include "EditModel/ReplaceTakeSelectionResolver.h"
#include "EditModel/SegmentOperations.h"
#include "EditModel/Timeline.h"
#include "EditModel/WordTokenPlan.h"
#include "Transcription/TranscriptMapper.h"
#include "BrivelApp/Editor/MicSampleReaderLive.h"
#include "Playback/ScreenPlaybackAssetBuilder.h"
#include "Foundation/FileLog.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brivel {

namespace {

// Edited seconds. A ruler range shorter than this is cleared when the drag ends. A microphone drag
// shorter than this counts as a click. replaceableSourceRange also passes it to the resolver as
// its minimum.
constexpr double minimumReplaceLength = 0.5;

// Linear search by id; nullptr when no segment has it. The pointer is into the vector, so it is
// only valid until the segments change.
const EditSegment* findSegment(const std::vector<EditSegment>& segments, const std::string& id) {
    auto it = std::find_if(segments.begin(), segments.end(), [&](const EditSegment& s) { return s.id == id; });
    return it == segments.end() ? nullptr : &*it;
}

// Overlap uses strict comparisons, so a freeze that only touches the segment's edge doesn't count.
// Segment 2–4 with freeze 4–6 is not frozen; with freeze 3.9–6 it is. No freeze list means never
// frozen.
bool frozen(const EditSegment& segment, const std::optional<std::vector<TimeRange>>& freezes) {
    if (!freezes) return false;
    return std::any_of(freezes->begin(), freezes->end(),
                       [&](const TimeRange& r) { return r.start < segment.end && segment.start < r.end; });
}

QString speedText(double speed) { return ShownNumber::shortDecimal(speed) + QStringLiteral("×"); }

}  // namespace

// stateChanged is connected twice. The first connection refreshes layout and playhead; the second
// rebuilds the filmstrip track, but only after a lane has asked for it once. The zoom and privacy
// lane models get a reference to this object, and the destructor uses the privacy lane.
TimelineViewModel::TimelineViewModel(EditorViewModel& editor, TimelinePlayer& player, int toastMs, QObject* parent)
    : QObject(parent), model(editor), playback(player) {
    // Single-shot, so the toast clears once, toastMs after the latest refusal.
    toastTimer.setSingleShot(true);
    toastTimer.setInterval(toastMs);
    connect(&toastTimer, &QTimer::timeout, this, [this] {
        toast.clear();
        emit toastChanged();
    });
    connect(&model, &EditorViewModel::stateChanged, this, [this] {
        emit layoutChanged();
        emit playheadChanged();
    });
    connect(&model, &EditorViewModel::modesChanged, this, &TimelineViewModel::layoutChanged);
    zoom = new ZoomLaneModel(*this);
    privacy = new PrivacyLaneModel(*this);
    connect(&model, &EditorViewModel::microphonePlaybackURLChanged, this, [this] {
        loadSamples();
        emit layoutChanged();
    });
    connect(&model, &EditorViewModel::stateChanged, this, [this] {
        if (filmstripWanted) ensureFilmstripTrack();
    });
    // filmstripCache is made in its member initializer, before this body runs, so get() is already
    // non-null here.
    connect(filmstripCache.get(), &FilmstripCacheLive::imagesReady, this, &TimelineViewModel::filmstripChanged);
    // Default builder; setScreenTrackBuilder replaces it. It runs inside the background job of
    // ensureFilmstripTrack. An empty video track becomes none, which tells the filmstrip there is
    // no picture.
    trackBuilder = [](const std::filesystem::path& projectURL, const ProjectManifest& manifest,
                      const std::vector<TimeRange>& freezes,
                      const std::vector<TrackMediaEdit>& edits) -> std::optional<CompositionTrack> {
        // A fresh generator for each build, because each build runs in its own job.
        IdGeneratorLive ids;
        CompositionTrack video =
            ScreenPlaybackAssetBuilder::build(projectURL, manifest, freezes, edits, ids).asset.video;
        if (video.isEmpty()) return std::nullopt;
        return video;
    };
    connect(&model, &EditorViewModel::playheadEditedChanged, this, &TimelineViewModel::playheadChanged);
    connect(&model, &EditorViewModel::rejected, this, &TimelineViewModel::showRejectionToast);
}

// trimDragEnded commits the drag's result as one undo step before the model goes. The filmstrip
// job, being the last member, is destroyed first.
TimelineViewModel::~TimelineViewModel() {
    // Drags still under way when the timeline goes are kept, each as one step.
    if (trimStart) trimDragEnded();
    privacy->finishPendingDrag();
}

// Built again on every call, so a cached geometry would go stale after any edit or width change.
TimelineGeometry TimelineViewModel::geometry() const { return {editedDuration(), width}; }

// --- the shared selection ---------------------------------------------------------------------------

void TimelineViewModel::setSelectedSegmentID(std::optional<std::string> id) {
    // The equality guard stops a QML binding that writes back the same value from re-emitting and
    // looping.
    if (id == segmentID) return;
    segmentID = std::move(id);
    emit selectionChanged();
    emit layoutChanged();
}

void TimelineViewModel::setSelectedReplaceRange(std::optional<TimeRange> range) {
    if (range == replaceRange) return;
    replaceRange = range;
    emit selectionChanged();
    emit layoutChanged();
}

void TimelineViewModel::setSelectedTrack(EditorTrackSelection value) {
    if (value == track) return;
    track = value;
    emit selectionChanged();
    emit layoutChanged();
}

// NaN and infinite values are ignored. The scale is part of the shared selection, so only
// selectionChanged is emitted, not layoutChanged.
void TimelineViewModel::setTimelineScale(double value) {
    if (!std::isfinite(value) || value == scale) return;
    scale = value;
    emit selectionChanged();
}

void TimelineViewModel::setSelectedSegmentIDText(const QString& id) {
    // An empty QString from QML clears the selection.
    setSelectedSegmentID(id.isEmpty() ? std::nullopt : std::optional(id.toStdString()));
}

QString TimelineViewModel::selectedTrackText() const {
    return QString::fromStdString(std::string(rawValue(track)));
}

void TimelineViewModel::setSelectedTrackText(const QString& raw) {
    // Raw text that names no EditorTrackSelection is ignored, and the track stays as it was.
    if (auto value = fromRawValue<EditorTrackSelection>(raw.toStdString())) setSelectedTrack(*value);
}

std::optional<TimeRange> TimelineViewModel::selectedSourceRange() const {
    const auto& segments = model.state().segments;
    // A set range takes precedence. If it doesn't resolve, the result is none even when a segment
    // is selected, because the segment is not consulted.
    if (replaceRange) {
        auto resolved = ReplaceTakeSelectionResolver::resolve(*replaceRange, segments, 0);
        if (!resolved) return std::nullopt;
        return resolved->sourceRange;
    }
    if (!segmentID) return std::nullopt;
    const EditSegment* segment = findSegment(segments, *segmentID);
    if (!segment) return std::nullopt;
    return TimeRange{segment->start, segment->end};
}

// Same precedence as selectedSourceRange, but the range must resolve with at least
// minimumReplaceLength. With no range, the selected segment's span is used as is.
std::optional<TimeRange> TimelineViewModel::replaceableSourceRange() const {
    if (replaceRange) {
        auto resolved = ReplaceTakeSelectionResolver::resolve(*replaceRange, model.state().segments,
                                                              minimumReplaceLength);
        if (!resolved) return std::nullopt;
        return resolved->sourceRange;
    }
    return selectedSourceRange();
}

// --- layout ------------------------------------------------------------------------------------------------

void TimelineViewModel::setContentWidth(double value) {
    // Playhead x depends on width, so both signals fire.
    if (!std::isfinite(value) || value == width) return;
    width = value;
    emit layoutChanged();
    emit playheadChanged();
}

double TimelineViewModel::editedDuration() const { return Timeline::editedDuration(model.state().segments); }

double TimelineViewModel::playheadX() const { return geometry().x(model.playheadEdited()); }

bool TimelineViewModel::hasMicTrack() const {
    // Any one of the three sources counts as a mic track. hasMicWaveform, by contrast, needs the
    // playback URL.
    return model.microphonePlaybackURL().has_value() || model.manifest().micFile.has_value() ||
           model.manifest().hasChunkTimeline(MediaTrackRole::microphone);
}

bool TimelineViewModel::microphoneMuted() const {
    return AudioMixState::effective(model.state().audioMix).microphoneMuted;
}

void TimelineViewModel::setDoneTranscript(std::optional<Transcript> done) {
    transcript = std::move(done);
    ++transcriptRevision;
    emit layoutChanged();
}

bool TimelineViewModel::showPrivacyLane() const {
    const auto& regions = model.state().privacyRegions;
    return model.showPrivacyEditor() || (regions && !regions->empty());
}

// One row even with no regions, for when the editor is shown while the list is empty; at most 4
// rows. For example, 6 regions give 4 rows.
int TimelineViewModel::privacyRowCount() const {
    const auto& regions = model.state().privacyRegions;
    if (!regions || regions->empty()) return 1;
    return std::min<int>(static_cast<int>(regions->size()), 4);
}

double TimelineViewModel::privacyLaneHeight() const {
    // Rows are separated by 4-pt gaps with none after the last. Three rows: 3 × (28 + 4) − 4 = 92.
    return privacyRowCount() * (privacyRowHeight + 4) - 4;
}

// Each lane adds rowSpacing plus its height. With a mic track and a transcript but no privacy
// lane: 16 + 36 + 64 + 28 + 30 = 174. The words lane counts when a transcript exists and the zoom
// lane always counts, whatever wordsShown and zoomShown hold.
double TimelineViewModel::totalTracksHeight() const {
    double height = rulerHeight;
    if (hasMicTrack()) height += rowSpacing + waveformHeight;
    height += rowSpacing + segmentTrackHeight;
    if (transcript) height += rowSpacing + wordsHeight;
    height += rowSpacing + zoomBadgeHeight;
    if (showPrivacyLane()) height += rowSpacing + privacyLaneHeight();
    return height;
}

double TimelineViewModel::replaceRangeX() const {
    if (!replaceRange) return 0;
    return geometry().x(replaceRange->start);
}

double TimelineViewModel::replaceRangeWidth() const {
    if (!replaceRange) return 0;
    const TimelineGeometry g = geometry();
    const double w = g.x(replaceRange->end) - g.x(replaceRange->start);
    // At least 1 pt, so a zero-length range still shows.
    return w <= 1 ? 1 : w;
}

bool TimelineViewModel::microphoneHighlightVisible() const {
    return track == EditorTrackSelection::microphone && selectedSourceRange().has_value();
}

double TimelineViewModel::microphoneHighlightX() const {
    const auto range = selectedSourceRange();
    if (!range) return 0;
    // The source range is mapped to its edited span. When it has no edited span the highlight sits
    // at x 0 (and is 1 pt wide in microphoneHighlightWidth).
    const std::optional<TimeRange> shown = Timeline::editedSpan(*range, model.state().segments);
    return shown ? geometry().x(shown->start) : 0;
}

double TimelineViewModel::microphoneHighlightWidth() const {
    const auto range = selectedSourceRange();
    if (!range) return 0;
    const std::optional<TimeRange> shown = Timeline::editedSpan(*range, model.state().segments);
    const TimelineGeometry g = geometry();
    return shown ? std::max(g.x(shown->end) - g.x(shown->start), 1.0) : 1.0;
}

// --- toast ------------------------------------------------------------------------------------------------------

void TimelineViewModel::showRejectionToast() {
    // A rejection with no text shows nothing and leaves any current toast and its timer running.
    const auto& text = model.lastRejection();
    if (!text) return;
    toast = *text;
    toastTimer.start();  // restarts: a newer refusal keeps its full time
    emit toastChanged();
}

// --- gutter -----------------------------------------------------------------------------------------------------

void TimelineViewModel::toggleMicrophoneMute() {
    // effective() fills in the defaults of an absent mix. The flip goes through commit, so it is
    // an undo step.
    AudioMixState mix = AudioMixState::effective(model.state().audioMix);
    mix.microphoneMuted = !mix.microphoneMuted;
    EditState next = model.state();
    next.audioMix = AudioMixState::effective(mix);
    model.commit(next);
}

void TimelineViewModel::toggleWordsLane() {
    wordsShown = !wordsShown;
    emit layoutChanged();
}

void TimelineViewModel::toggleZoomLane() {
    zoomShown = !zoomShown;
    emit layoutChanged();
}

void TimelineViewModel::openPrivacyEditor() {
    // Playback is paused before the privacy editor opens.
    playback.pause();
    model.setShowPrivacyEditor(true);
}

// --- ruler ----------------------------------------------------------------------------------------------------------

void TimelineViewModel::rulerDragChanged(double startX, double currentX, bool shiftHeld) {
    const TimelineGeometry g = geometry();
    // The first change decides. Without Shift it scrubs, and pressing Shift later in that drag
    // doesn't switch it. With Shift it selects a range, which stays a range even if Shift is
    // released.
    if (!isSelectingReplaceRange && (isScrubbingRuler || !shiftHeld)) {
        if (!isScrubbingRuler) {
            isScrubbingRuler = true;
            // The play state is read once per drag, before the pause, so rulerDragEnded can resume
            // it.
            wasPlayingBeforeRulerScrub = playback.isPlaying();
            if (wasPlayingBeforeRulerScrub) playback.pause();
        }
        // Not exact while dragging; the end of the drag seeks exactly.
        playback.seek(g.editedTime(currentX), false);
        return;
    }
    if (!isSelectingReplaceRange) {
        isSelectingReplaceRange = true;
        // The anchor's time is fixed at the first change. Later events don't re-read startX, even
        // though the geometry may change under them.
        replaceRangeAnchor = g.editedTime(startX);
        wasPlayingBeforeRulerScrub = playback.isPlaying();
        if (wasPlayingBeforeRulerScrub) playback.pause();
    }
    const double a = replaceRangeAnchor.value_or(g.editedTime(startX));
    const double b = g.editedTime(currentX);
    setSelectedReplaceRange(TimeRange{std::min(a, b), std::max(a, b)});
}

void TimelineViewModel::rulerDragEnded(double startX, double endX) {
    const TimelineGeometry g = geometry();
    if (isSelectingReplaceRange) {
        const double a = replaceRangeAnchor.value_or(g.editedTime(startX));
        const double b = g.editedTime(endX);
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        // Too short a range is cleared. Anchor 3.0 s and end 3.3 s give 0.3 < 0.5, so no range
        // remains.
        setSelectedReplaceRange(hi - lo >= minimumReplaceLength ? std::optional(TimeRange{lo, hi}) : std::nullopt);
        isSelectingReplaceRange = false;
        replaceRangeAnchor.reset();
    } else {
        playback.seek(g.editedTime(endX), true);
        isScrubbingRuler = false;
    }
    // The playback state belongs to this drag only: a later seek from the keys must not resume it.
    if (std::exchange(wasPlayingBeforeRulerScrub, false)) playback.play();
}

void TimelineViewModel::stepPlayhead(double dx) {
    const TimelineGeometry g = geometry();
    // The target is the playhead's x plus dx, converted back to edited time. The play state is
    // left alone.
    playback.seek(g.editedTime(playheadX() + dx), true);
}

// --- microphone lane ---------------------------------------------------------------------------------------------

void TimelineViewModel::microphoneDragChanged(double startX, double currentX) {
    const TimelineGeometry g = geometry();
    // Paused on every event. Unlike the ruler, a microphone drag never resumes playback.
    playback.pause();
    setSelectedTrack(EditorTrackSelection::microphone);
    // startX is read again on each event; there is no stored anchor.
    const double a = g.editedTime(startX);
    const double b = g.editedTime(currentX);
    setSelectedReplaceRange(TimeRange{std::min(a, b), std::max(a, b)});
}

void TimelineViewModel::microphoneDragEnded(double /*startX*/, double endX) {
    const double t = geometry().editedTime(endX);
    // No range, or one at least 0.5 s long, is kept as it is. A shorter one is treated as a click
    // at endX: the range goes, and the segment under that edited time is selected, or none. The
    // track stays microphone.
    if (!replaceRange || replaceRange->end - replaceRange->start >= minimumReplaceLength) return;
    setSelectedReplaceRange(std::nullopt);
    const auto segment = Timeline::segment(t, model.state().segments);
    setSelectedSegmentID(segment ? std::optional(segment->id) : std::nullopt);
}

// --- keyboard -------------------------------------------------------------------------------------------------------

void TimelineViewModel::split() { model.splitAtPlayhead(); }

bool TimelineViewModel::deleteSelection() {
    playback.pause();
    const bool done = model.deleteTimelineSelection(track, segmentID, replaceRange);
    // On the microphone track the selection survives a deletion. Elsewhere a successful deletion
    // clears both the segment and the range.
    if (done && track != EditorTrackSelection::microphone) {
        setSelectedSegmentID(std::nullopt);
        setSelectedReplaceRange(std::nullopt);
    }
    return done;
}

void TimelineViewModel::undo() { model.undo(); }
void TimelineViewModel::redo() { model.redo(); }

// --- segment lane ---------------------------------------------------------------------------------------------------

QVariantList TimelineViewModel::segmentCells() const {
    QVariantList cells;
    const EditState& state = model.state();
    // Cells follow segmentRects' order. The segment is looked up again by id for its flags; a
    // missing one gives false flags and no speed text.
    for (const auto& item : geometry().segmentRects(state.segments, segmentTrackHeight)) {
        const EditSegment* segment = findSegment(state.segments, item.id);
        const bool isFrozen = segment && frozen(*segment, state.screenFreezeRanges);
        QVariantMap cell;
        cell[QStringLiteral("id")] = QString::fromStdString(item.id);
        cell[QStringLiteral("rectX")] = item.rect.x;
        cell[QStringLiteral("rectWidth")] = item.rect.width;
        // Neighbouring cells show a 2-pt gap; a sliver is still drawn 1 pt wide.
        cell[QStringLiteral("x")] = item.rect.midX() - std::max(1.0, item.rect.width - 2 * segmentGapInset) / 2;
        cell[QStringLiteral("width")] = std::max(1.0, item.rect.width - 2 * segmentGapInset);
        cell[QStringLiteral("highlighted")] = segmentID == item.id && track != EditorTrackSelection::microphone;
        cell[QStringLiteral("frozen")] = isFrozen;
        cell[QStringLiteral("muted")] = segment && segment->muted;
        // Empty text at the normal speed of 1.
        cell[QStringLiteral("speedText")] = segment && segment->speed != 1 ? speedText(segment->speed) : QString();
        cells.push_back(cell);
    }
    return cells;
}

QVariantList TimelineViewModel::cutMarkers() const {
    QVariantList markers;
    const TimelineGeometry g = geometry();
    for (const CutMarker& marker : CutMarkerPlan::markers(model.state().segments, model.manifest().durationSeconds)) {
        QVariantMap entry;
        entry[QStringLiteral("x")] = g.x(marker.editedTime);
        // Russian labels only when the current locale is "ru"; English for every other locale.
        const auto language = BrivelL10n::currentLocale() == QStringLiteral("ru") ? CutMarkerPlan::Language::russian
                                                                                   : CutMarkerPlan::Language::english;
        entry[QStringLiteral("label")] = QString::fromStdString(CutMarkerPlan::label(marker.removedSeconds, language));
        markers.push_back(entry);
    }
    return markers;
}

double TimelineViewModel::leadingHandleX() const {
    const auto rects = geometry().segmentRects(model.state().segments, segmentTrackHeight);
    // −1 when there are no segments, meaning no handle to place.
    return rects.empty() ? -1 : rects.front().rect.minX();
}

double TimelineViewModel::trailingHandleX() const {
    const auto rects = geometry().segmentRects(model.state().segments, segmentTrackHeight);
    return rects.empty() ? -1 : rects.back().rect.maxX();
}

bool TimelineViewModel::leadingHandleSelected() const {
    const auto& segments = model.state().segments;
    // A handle reads as selected when the selected segment is the first (or, for the trailing
    // handle, the last) segment, whatever the track.
    return !segments.empty() && segmentID == segments.front().id;
}

bool TimelineViewModel::trailingHandleSelected() const {
    const auto& segments = model.state().segments;
    return !segments.empty() && segmentID == segments.back().id;
}

void TimelineViewModel::selectSegment(const QString& id) {
    // Order: segment, then track, then the range is cleared. Each setter emits its own signals.
    setSelectedSegmentID(id.toStdString());
    setSelectedTrack(EditorTrackSelection::screen);
    setSelectedReplaceRange(std::nullopt);
}

void TimelineViewModel::trimDragChanged(TrimEdge edge, double x) {
    // The first event snapshots the edit twice, as the base to trim from and as the last shown,
    // together with the geometry of that moment.
    if (!trimStart) trimStart = TrimStart{model.state(), geometry(), model.state()};
    if (trimStart->abandoned) return;
    // The model differs from what this drag last showed, so something else edited it. From here on
    // the drag does nothing, so that edit is never overwritten.
    if (model.state() != trimStart->shown) {
        trimStart->abandoned = true;  // edited meanwhile by something else: that edit stands
        return;
    }
    const std::vector<EditSegment>& segments = trimStart->state.segments;
    if (segments.empty()) return;
    // x is read on the starting geometry and mapped to source time through the starting segments.
    // The same x therefore always yields the same trim, however the previews have changed the live
    // layout.
    const double source = Timeline::sourceTime(trimStart->geometry.editedTime(x), segments);
    const EditSegment& first = segments.front();
    const EditSegment& last = segments.back();
    // The leading edge moves the first segment's start and keeps its end; the trailing edge moves
    // the last segment's end and keeps its start.
    const auto trimmed = edge == TrimEdge::leading
                             ? SegmentOperations::trim(segments, first.id, source, first.end)
                             : SegmentOperations::trim(segments, last.id, last.start, source);
    // A refused place leaves the last accepted one shown.
    if (!trimmed) return;
    EditState next = trimStart->state;
    next.segments = *trimmed;
    // setState publishes a preview without history; it is skipped when nothing would change.
    if (next != model.state()) model.setState(next);
    // The model's state is read back rather than taking `next`, so the next event compares against
    // exactly what the model holds.
    trimStart->shown = model.state();
}

void TimelineViewModel::trimDragEnded() {
    if (!trimStart) return;
    // trimStart is cleared before any setState, so isTrimming is already false when the model's
    // signals fire.
    const TrimStart drag = std::move(*trimStart);
    trimStart.reset();
    const EditState reached = model.state();
    // Edited meanwhile by something else: that edit stands and the drag records nothing.
    if (drag.abandoned || reached != drag.shown) return;
    const EditState& start = drag.state;
    if (reached == start) return;
    // The previews were published without history; the whole drag becomes one step.
    model.setState(start);
    model.commit(reached);
}

}  // namespace brivel

namespace brivel {

// --- waveform ------------------------------------------------------------------------------------------------------

void TimelineViewModel::setSampleReader(MicSampleReaderLive* reader) {
    sampleReader = reader;
    // The envelope is asked for again at once, for the current playback file.
    loadSamples();
}

void TimelineViewModel::loadSamples() {
    // Each call takes a new request number, so a callback from an earlier call finds a different
    // number and is dropped.
    const std::uint64_t request = ++samplesRequest;
    // The old envelope is cleared at once, so a new file never shows the previous file's waveform.
    // No signal fires when it was already empty.
    if (!samples.empty()) {
        samples.clear();
        emit waveformChanged();
    }
    const auto& url = model.microphonePlaybackURL();
    // With no reader or no playback file, the waveform stays empty.
    if (!sampleReader || !url) return;
    QPointer<TimelineViewModel> self(this);
    // The QPointer guards against this model being deleted before the callback runs.
    sampleReader->samples(*url, [self, request](const MicSampleReaderLive::Envelope& envelope) {
        if (!self || request != self->samplesRequest) return;  // the file changed meanwhile
        self->samples = envelope;
        emit self->waveformChanged();
    });
}

std::vector<WaveformLanePlan::Bar> TimelineViewModel::waveformBars(double visibleFrom, double visibleTo) const {
    return WaveformLanePlan::bars(model.state().segments, geometry(), samples, playback.micLeadIn(), playheadX(),
                                  visibleFrom, visibleTo);
}

// --- filmstrip -------------------------------------------------------------------------------------------------------

void TimelineViewModel::ensureFilmstripTrack() {
    // Once set, every later stateChanged calls this again, keeping the track up to date.
    filmstripWanted = true;
    const EditState& state = model.state();
    std::vector<TimeRange> freezes = state.screenFreezeRanges.value_or(std::vector<TimeRange>{});
    std::vector<TrackMediaEdit> edits;
    for (const TrackMediaEdit& edit : state.trackMediaEdits.value_or(std::vector<TrackMediaEdit>{}))
        if (edit.role == MediaTrackRole::screen) edits.push_back(edit);
    // Skipped when the freezes and screen edits match the last build's. Edits for other roles
    // don't trigger a rebuild.
    if (filmstripBuiltFor && filmstripBuiltFor->first == freezes && filmstripBuiltFor->second == edits) return;
    filmstripBuiltFor.emplace(freezes, edits);
    if (!trackBuilder) return;
    const std::uint64_t request = ++filmstripRequest;
    QPointer<TimelineViewModel> self(this);
    // The job captures copies of everything it reads, so it never touches the model off the GUI
    // thread.
    filmstripJob = BackgroundJobs::start([self, request, builder = trackBuilder, project = model.projectURL(),
                                          manifest = model.manifest(), freezes = std::move(freezes),
                                          edits = std::move(edits)](std::stop_token stop) {
        std::optional<CompositionTrack> track;
        try {
            // A throwing builder is logged. The track stays none and is still delivered, so the
            // filmstrip shows no picture rather than an old one.
            track = builder(project, manifest, freezes, edits);
        } catch (const std::exception& error) {
            FileLog::log(std::string("TimelineViewModel.ensureFilmstripTrack: no screen pictures: ") + error.what());
        }
        if (stop.stop_requested()) return;  // a later request or the model's end: nobody wants it
        // Back on the GUI thread, a result is applied only if no newer request was made since this
        // job started.
        GuiThread::post([self, request, track = std::move(track)]() mutable {
            if (!self || request != self->filmstripRequest) return;
            self->filmstripCache->setTrack(std::move(track));
            emit self->filmstripChanged();
        });
    });
}

}  // namespace brivel

namespace brivel {

const std::vector<WordTokenPlan::Chip>& TimelineViewModel::wordChips() const {
    const auto& segments = model.state().segments;
    // The cache is valid while the transcript revision, the segments and the width all match what
    // it was made from.
    if (chipCache && chipCache->transcriptRevision == transcriptRevision && chipCache->width == width &&
        chipCache->segments == segments)
        return chipCache->chips;
    std::vector<WordTokenPlan::Chip> chips;
    if (transcript) {
        std::vector<WordTokenPlan::SegmentInput> inputs;
        for (const TranscriptSegment& s : TranscriptMapper::visibleSourceSegments(*transcript, segments))
            inputs.push_back({s.start, s.end, s.text});
        const TimelineGeometry g = geometry();
        chips = WordTokenPlan::chips(inputs, segments, [&g](double edited) { return g.x(edited); });
    }
    // The revision starts at 0 and goes up by one only when the new chips differ from the cached
    // ones. A width change that leaves every chip equal keeps the revision.
    const std::uint64_t revision = chipCache ? chipCache->revision + (chipCache->chips != chips) : 0;
    chipCache = WordChipCache{transcriptRevision, segments, width, std::move(chips), revision};
    return chipCache->chips;
}

std::uint64_t TimelineViewModel::wordChipsRevision() const {
    // Called for its side effect: it makes sure chipCache exists and is current before its
    // revision is read.
    wordChips();
    return chipCache->revision;
}

int TimelineViewModel::wordChipAt(double x) const {
    const auto& chips = wordChips();
    // Each chip covers [x, x + width), so a point on a shared border belongs to the right-hand
    // chip. The first match wins.
    const auto chip = std::find_if(chips.begin(), chips.end(), [x](const WordTokenPlan::Chip& c) {
        return c.x <= x && x < c.x + c.width;
    });
    return chip == chips.end() ? -1 : static_cast<int>(chip - chips.begin());
}

void TimelineViewModel::seekEdited(double editedTime) {
    if (!std::isfinite(editedTime)) return;
    // Clamped into [0, duration]. The max with 0 keeps the upper bound from falling below the
    // lower one, which clamp does not allow, when the duration is not positive.
    playback.seek(std::clamp(editedTime, 0.0, std::max(editedDuration(), 0.0)), true);
}

}  // namespace brivel
