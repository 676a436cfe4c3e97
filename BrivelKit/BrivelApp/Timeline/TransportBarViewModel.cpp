/*
 * Backs the QML transport bar by reading and driving a TimelineViewModel held by reference.
 * Getters turn the timeline's player, editor state and selection into texts and flags, and actions
 * forward to the player or the editor. Timeline signals are relayed as the bar's own change
 * signals. selectionMoved closes the open popover only when the selected segment or replace range
 * really changed. Popover rows go through perform, which clears the panel and queues the action
 * for a later event-loop turn, so values read at click time (segment id, muted flag) are captured
 * first.
 */
#include "TransportBarViewModel.h"

#include "BrivelApp/AppCore/ShownNumber.h"

#include "Foundation/RawValue.h"
#include "EditModel/Timeline.h"

#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Offered player rates; speedLabel turns each into its label, e.g. 1.25f gives "1.25x".
const float playbackRates[] = {1.0f, 1.25f, 1.5f, 2.0f};
// Segment speed choices, kept as double. They are cast to float only for their labels, where 3 and
// 4 take speedLabel's whole-number branch ("3x").
const double segmentRates[] = {1, 1.25, 1.5, 2, 3, 4};

// Upper-case UUID without braces, used as the id of a new track media edit.
std::string newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

}  // namespace

TransportBarViewModel::TransportBarViewModel(TimelineViewModel& timeline, QObject* parent)
    : QObject(parent), timeline(timeline), lastSegmentID(timeline.selectedSegmentID()),
      lastRange(timeline.selectedReplaceRange()) {
    // The player holds one change callback that captures this; the destructor clears it so it
    // cannot run after this object is gone.
    timeline.player().setOnChange([this] { emit playerChanged(); });
    connect(&timeline, &TimelineViewModel::selectionChanged, this, &TransportBarViewModel::selectionMoved);
    // Layout changes re-notify every selection-bound property, including timelineScale and its
    // text, which use selectionChanged as their notify signal.
    connect(&timeline, &TimelineViewModel::layoutChanged, this, &TransportBarViewModel::selectionChanged);
    connect(&timeline, &TimelineViewModel::layoutChanged, this, &TransportBarViewModel::readoutChanged);
    // The readout depends on both the playhead and the segment layout.
    connect(&timeline, &TimelineViewModel::playheadChanged, this, &TransportBarViewModel::readoutChanged);
}

TransportBarViewModel::~TransportBarViewModel() { timeline.player().setOnChange({}); }

QString TransportBarViewModel::formatTime(double seconds) {
    // NaN, infinite and negative times read as 0. Otherwise the time is floored: 125.9 gives 125,
    // which is "02:05". Minutes are not capped at 59, so 3725 gives "62:05".
    const long long s = std::isfinite(seconds) && seconds >= 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

QString TransportBarViewModel::formatDuration(double seconds) {
    const long long s = ShownNumber::wholeSeconds(seconds);
    return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

QString TransportBarViewModel::speedLabel(float rate) {
    // The 1e9 bound keeps the cast to long long in range; 2.0f prints as "2x".
    if (std::isfinite(rate) && rate == std::floor(rate) && std::fabs(rate) < 1e9)
        return QString::number(static_cast<long long>(rate)) + QLatin1Char('x');
    // 1.25 and 1.5 as "%.3g" writes them; the separator is the interface language's.
    return ShownNumber::shortDecimal(static_cast<double>(rate), 3) + QLatin1Char('x');
}

QString TransportBarViewModel::timelineScaleText() const { return ShownNumber::decimal(timelineScale(), 1) + u'×'; }

QString TransportBarViewModel::timeText() const {
    // The playhead on the edited timeline over the edited length, e.g. "01:05 / 03:20".
    return formatTime(timeline.editor().playheadEdited()) + QStringLiteral(" / ") +
           formatDuration(Timeline::editedDuration(timeline.editor().state().segments));
}

QString TransportBarViewModel::selectedTrack() const {
    return QString::fromStdString(std::string(rawValue(timeline.selectedTrack())));
}

QString TransportBarViewModel::panelRangeText() const {
    const auto range = timeline.selectedSourceRange();
    if (!range) return {};
    // Maps the selected source range onto the edited timeline. An empty text results when nothing
    // is selected or when editedSpan finds no span.
    const std::optional<TimeRange> shown = Timeline::editedSpan(*range, timeline.editor().state().segments);
    if (!shown) return {};
    return formatTime(shown->start) + QStringLiteral("–") + formatTime(shown->end);
}

const EditSegment* TransportBarViewModel::selectedSegment() const {
    const auto& id = timeline.selectedSegmentID();
    if (!id) return nullptr;
    const auto& segments = timeline.editor().state().segments;
    // Linear search by id. The result is null when the id matches no current segment.
    auto it = std::find_if(segments.begin(), segments.end(), [&](const EditSegment& s) { return s.id == *id; });
    return it == segments.end() ? nullptr : &*it;
}

bool TransportBarViewModel::selectedSegmentMuted() const {
    const EditSegment* segment = selectedSegment();
    return segment && segment->muted;
}

double TransportBarViewModel::selectedSegmentSpeed() const {
    const EditSegment* segment = selectedSegment();
    // 1 (normal speed) is shown when no segment is selected.
    return segment ? segment->speed : 1;
}

bool TransportBarViewModel::canRestoreVideo() const {
    const EditSegment* segment = selectedSegment();
    const auto& freezes = timeline.editor().state().screenFreezeRanges;
    // True only when the segment lies wholly inside one freeze range. With a freeze of 10–20, a
    // segment of 12–18 qualifies and one of 8–18 does not.
    if (!segment || !freezes) return false;
    return std::any_of(freezes->begin(), freezes->end(),
                       [&](const TimeRange& f) { return f.start <= segment->start && segment->end <= f.end; });
}

QVariantList TransportBarViewModel::playbackSpeeds() const {
    QVariantList list;
    // Each entry is a map with "value" and "label" keys for the QML list.
    for (float rate : playbackRates) list.push_back(QVariantMap{{"value", rate}, {"label", speedLabel(rate)}});
    return list;
}

QVariantList TransportBarViewModel::segmentSpeeds() const {
    QVariantList list;
    for (double rate : segmentRates)
        list.push_back(QVariantMap{{"value", rate}, {"label", speedLabel(static_cast<float>(rate))}});
    return list;
}

// --- top row ----------------------------------------------------------------------------------------

void TransportBarViewModel::togglePlay() {
    if (isPlaying())
        timeline.player().pause();
    else
        timeline.player().play();
}

void TransportBarViewModel::toStart() { timeline.player().seek(0, true); }

void TransportBarViewModel::toEnd() {
    timeline.player().seek(Timeline::editedDuration(timeline.editor().state().segments), true);
}

// --- popovers -------------------------------------------------------------------------------------------

void TransportBarViewModel::setPanel(const QString& name) {
    // An unchanged name emits nothing, so QML gets no redundant notifications.
    if (name == panel) return;
    panel = name;
    emit activePanelChanged();
}

void TransportBarViewModel::openPanel(const QString& name) {
    // The segment popover opens only while a replaceable source range exists; other names open
    // unchecked.
    if (name == QStringLiteral("segment") && !canReplaceSelection()) return;
    setPanel(name);
}

void TransportBarViewModel::panelDismissed(const QString& name) {
    // Only the dismissed panel closes, so a late dismissal of an older popover leaves a newer one
    // open.
    if (panel == name) setPanel({});
}

void TransportBarViewModel::perform(std::function<void()> action) {
    setPanel({});
    // A zero-timeout single shot with this as context runs after the current event finishes. It is
    // dropped if this object is destroyed first.
    QTimer::singleShot(0, this, std::move(action));
}

void TransportBarViewModel::chooseTrack(const QString& raw) {
    // A raw value that does not parse does nothing, and the popover stays open.
    const auto value = fromRawValue<EditorTrackSelection>(raw.toStdString());
    if (!value) return;
    perform([this, track = *value] { timeline.setSelectedTrack(track); });
}

void TransportBarViewModel::choosePlaybackRate(double rate) {
    perform([this, rate] { timeline.player().setPlaybackRate(static_cast<float>(rate)); });
}

void TransportBarViewModel::selectionMoved() {
    // The panel closes only on a real change of segment or range. selectionChanged is emitted
    // either way so the bound properties refresh.
    if (timeline.selectedSegmentID() != lastSegmentID || timeline.selectedReplaceRange() != lastRange) {
        lastSegmentID = timeline.selectedSegmentID();
        lastRange = timeline.selectedReplaceRange();
        setPanel({});
    }
    emit selectionChanged();
}

// --- bottom row -------------------------------------------------------------------------------------------

void TransportBarViewModel::split() { timeline.split(); }

// Returns the timeline's own answer.
bool TransportBarViewModel::deleteSelection() { return timeline.deleteSelection(); }

void TransportBarViewModel::clearRange() { timeline.setSelectedReplaceRange(std::nullopt); }

// --- segment panel ------------------------------------------------------------------------------------------

void TransportBarViewModel::handOver(void (TransportBarViewModel::*signal)(double, double)) {
    // The range is read again when the action runs. If none remains by then, no signal is emitted
    // and the player keeps its state.
    perform([this, signal] {
        const auto range = timeline.replaceableSourceRange();
        if (!range) return;
        timeline.player().pause();
        // Emits the chosen signal through its member pointer, with the source start and end.
        emit(this->*signal)(range->start, range->end);
    });
}

void TransportBarViewModel::replaceVideo() { handOver(&TransportBarViewModel::replaceVideoRequested); }
void TransportBarViewModel::replaceTake() { handOver(&TransportBarViewModel::replaceTakeRequested); }
void TransportBarViewModel::recordVoice() { handOver(&TransportBarViewModel::voiceoverRequested); }

void TransportBarViewModel::removeVoice() {
    perform([this] {
        const auto range = timeline.selectedSourceRange();
        if (!range) return;
        timeline.player().pause();
        // A microphone-role track media edit over the selected source range, under a fresh id.
        TrackMediaEdit silence;
        silence.id = newUuid();
        silence.role = MediaTrackRole::microphone;
        silence.range = *range;
        timeline.editor().addTrackMediaEdit(silence);
    });
}

void TransportBarViewModel::freezeVideo() {
    perform([this] {
        const auto range = timeline.selectedSourceRange();
        if (!range) return;
        timeline.player().pause();
        timeline.editor().freezeScreen(*range);
    });
}

void TransportBarViewModel::restoreVideo() {
    const EditSegment* segment = selectedSegment();
    if (!segment) return;
    // Only the id is captured, because the segment pointer into the editor's state may be stale
    // when the queued action runs.
    perform([this, id = segment->id] { timeline.editor().toggleScreenFreeze(id); });
}

void TransportBarViewModel::toggleSegmentMute() {
    const EditSegment* segment = selectedSegment();
    if (!segment) return;
    // The new muted state is the opposite of the state shown at click time.
    perform([this, id = segment->id, muted = !segment->muted] { timeline.editor().setSegmentMuted(id, muted); });
}

void TransportBarViewModel::chooseSegmentSpeed(double speed) {
    const EditSegment* segment = selectedSegment();
    if (!segment) return;
    perform([this, id = segment->id, speed] { timeline.editor().setSegmentSpeed(id, speed); });
}

}  // namespace brivel
