/*
 * Backs the cut section: it finds silences from the transcript's speech timings or the microphone
 * envelope, and filler words from the transcript, then removes chosen source ranges through the
 * editor. setEditorWindow makes a live player of its own and attaches to the window's editor,
 * transcription and sample reader; the window's closing signal runs detach, which drops all of
 * them. A transcript change rebuilds the speech ranges and the filler analysis, any input change
 * asks for the envelope when needed, and publish re-emits changed and, when its contents differ,
 * the review list. Every shown count is recomputed from these caches against the current segments,
 * so parts already cut drop out.
 */
#include "CutSectionModel.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Timeline/TimelinePlayerLive.h"

#include "EditModel/CleanupPlanner.h"
#include "EditModel/SegmentOperations.h"
#include "Foundation/NumberFormat.h"

#include <algorithm>

namespace brivel {

// Built once on first use and shared by every section, with a fixed configuration.
const FillerWordDetector& CutSectionModel::fillerDetector() {
    static const FillerWordDetector detector(FillerWordDetector::Configuration(0.06, 0.12, 1.5, 2.0));
    return detector;
}

CutSectionModel::CutSectionModel(QObject* parent) : QObject(parent) {}

CutSectionModel::~CutSectionModel() = default;

void CutSectionModel::setEditorWindow(EditorWindowModel* model) {
    // Ignored while an editor is attached or when the window is null; after detach a window can
    // attach again.
    if (editor || !model) return;
    window = model;
    // The section may outlive the window (the page's items go in no fixed order): it lets go of
    // the editor as the window closes, so that a late envelope finds nothing to reach.
    connect(model, &EditorWindowModel::closing, this, &CutSectionModel::detach);
    // Owned by the section and released in detach, after the player pointer that refers to it is
    // cleared.
    ownPlayer = std::make_unique<TimelinePlayerLive>(*model->player());
    attach(*model->editor(), *ownPlayer, *model->transcription(), *model->micSampleReader());
}

void CutSectionModel::detach() {
    // Runs once: a second closing signal finds no editor and returns.
    if (!editor) return;
    disconnect(editor, nullptr, this, nullptr);
    disconnect(transcription, nullptr, this, nullptr);
    editor = nullptr;
    player = nullptr;
    transcription = nullptr;
    reader = nullptr;
    ownPlayer.reset();
    samples.reset();
    loadingURL.reset();
    speechRanges.reset();
    analysis.reset();
    // The caches and selection are emptied and published, so the card reads noMicrophone and the
    // review list is empty.
    selectedReview.clear();
    publish();
}

void CutSectionModel::attach(EditorViewModel& editorModel, TimelinePlayer& playback,
                             TranscriptionViewModel& transcriber, MicSampleReaderLive& sampleReader) {
    // A second attach while attached is ignored, so connections are never doubled.
    if (editor) return;
    editor = &editorModel;
    player = &playback;
    transcription = &transcriber;
    reader = &sampleReader;
    connect(editor, &EditorViewModel::stateChanged, this, &CutSectionModel::inputsChanged);
    connect(editor, &EditorViewModel::microphonePlaybackURLChanged, this, &CutSectionModel::inputsChanged);
    connect(transcription, &TranscriptionViewModel::phaseChanged, this, &CutSectionModel::transcriptChanged);
    connect(transcription, &TranscriptionViewModel::transcriptChanged, this, &CutSectionModel::transcriptChanged);
    // Run once at attach, so a transcript finished before the section existed is analysed at once;
    // through inputsChanged it also asks for the envelope.
    transcriptChanged();
}

void CutSectionModel::transcriptChanged() {
    // Reset first, so until the transcript is done both stay empty: silences come from the
    // envelope and the filler card shows its hint.
    speechRanges.reset();
    analysis.reset();
    if (transcription->phase() == TranscriptionViewModel::Phase::done && transcription->transcript()) {
        const Transcript& transcript = *transcription->transcript();
        std::vector<TimeRange> ranges;
        for (const TranscriptSegment& segment : transcript.segments) {
            // Word timings are used where a segment has them; otherwise the whole segment counts
            // as speech.
            if (segment.words && !segment.words->empty()) {
                for (const TranscriptWord& word : *segment.words) ranges.push_back({word.start, word.end});
            } else {
                ranges.push_back({segment.start, segment.end});
            }
        }
        speechRanges = std::move(ranges);
        // Analysed against the whole recording's duration, not the edited length.
        analysis = fillerDetector().analyze(transcript.segments, editor->manifest().durationSeconds);
    }
    inputsChanged();
}

void CutSectionModel::inputsChanged() {
    loadSamplesIfNeeded();
    publish();
}

void CutSectionModel::publish() {
    QVariantList review = currentReviewList();
    // The review list is emitted only when its contents differ, while changed always fires.
    if (review != shownReview) {
        shownReview = std::move(review);
        emit reviewListChanged();
    }
    emit changed();
}

// The envelope is asked for while the loading card shows; a change of file while waiting asks
// again, and an answer for a file no longer shown is dropped.
void CutSectionModel::loadSamplesIfNeeded() {
    // Nothing to do once an envelope is held, or after detach.
    if (samples || !editor) return;
    const auto& url = editor->microphonePlaybackURL();
    if (!url) {
        // Clearing the pending file means a later URL is asked for anew.
        loadingURL.reset();
        return;
    }
    // The same file is already being asked for.
    if (loadingURL == url) return;
    loadingURL = url;
    QPointer<CutSectionModel> self(this);
    const std::filesystem::path file = *url;
    reader->samples(file, [self, file](const MicSampleReaderLive::Envelope& envelope) {
        // Dropped when the section is gone, an envelope already arrived, or another file is now
        // pending.
        if (!self || self->samples || self->loadingURL != file) return;
        self->samples = envelope;
        self->loadingURL.reset();
        self->publish();
    });
}

// --- derived values --------------------------------------------------------------------------------

std::vector<TimeRange> CutSectionModel::silenceRanges(const std::vector<float>& envelope) const {
    if (envelope.empty() || !editor) return {};
    const double duration = editor->manifest().durationSeconds;
    std::vector<TimeRange> candidates;
    // With transcript speech ranges the silences come from them; the envelope then only has to be
    // present. Without them, they come from the envelope at sampleRate, offset by the player's
    // microphone lead-in.
    if (speechRanges && !speechRanges->empty())
        candidates = SilenceDetector::ranges(*speechRanges, duration, silenceSettings());
    else
        candidates = SilenceDetector::ranges(envelope, sampleRate, player->micLeadIn(), duration, silenceSettings());
    // Only the parts of each silence still in the edit are kept, so a cut silence does not count
    // twice.
    return CleanupPlanner::remaining(candidates, editor->state().segments);
}

int CutSectionModel::highConfidenceCount() const {
    if (!analysis) return 0;
    std::vector<TimeRange> ranges;
    for (const FillerWordCandidate& c : analysis->candidates)
        if (c.confidence == FillerWordConfidence::high) ranges.push_back(c.range);
    // Counts only high-confidence candidates with some part still in the edit.
    return CleanupPlanner::survivingCount(ranges, editor->state().segments);
}

std::string CutSectionModel::reviewID(const FillerWordCandidate& candidate) {
    std::string start = NumberFormat::shortest(candidate.range.start);
    // Whole numbers keep a decimal: 4 s is "4.0".
    if (start.find_first_not_of("-0123456789") == std::string::npos) start += ".0";
    // E.g. segment 2, start 4, text "um" gives "2-4.0-um"; a start of 4.25 gives "2-4.25-um".
    // Equal candidates give equal ids, so a selection survives the list being rebuilt.
    return std::to_string(candidate.segmentIndex) + "-" + start + "-" + candidate.matchedText;
}

QString CutSectionModel::reviewReason(const ReviewItem& item) {
    // The detector words its reason in the language of the speech; the kind of the match is
    // told by which of its fixed reasons it gave.
    const QString engine = QString::fromStdString(item.reason);
    const QString matched = QString::fromStdString(item.matchedText);
    // The reason is matched by its opening against the detector's fixed Russian and English
    // wordings.
    for (const char* hesitation : {"Вокальная пауза", "A vocal hesitation"})
        if (engine.startsWith(QString::fromUtf8(hesitation))) return BrivelL10n::tr(QStringLiteral("effects.reviewReason.hesitation"));
    for (const char* shortOne : {"Короткий сегмент", "This short segment"})
        if (engine.startsWith(QString::fromUtf8(shortOne))) return BrivelL10n::tr(QStringLiteral("effects.reviewReason.onlyHesitation"));
    // Any other reason is described by the matched text, as a phrase when it has a space, else as
    // a word.
    return BrivelL10n::format(matched.contains(u' ') ? QStringLiteral("effects.reviewReason.phrase")
                                                      : QStringLiteral("effects.reviewReason.word"),
                              {matched});
}

std::vector<CutSectionModel::ReviewItem> CutSectionModel::reviewItems() const {
    if (!analysis) return {};
    std::vector<ReviewItem> items;
    for (const FillerWordCandidate& c : analysis->candidates) {
        // Only review-confidence candidates; those lying wholly within cut parts are skipped.
        if (c.confidence != FillerWordConfidence::review) continue;
        std::vector<TimeRange> remaining = CleanupPlanner::remaining({c.range}, editor->state().segments);
        if (remaining.empty()) continue;
        items.push_back({reviewID(c), c.matchedText, c.reason, std::move(remaining)});
    }
    return items;
}

std::vector<CutSectionModel::ReviewItem> CutSectionModel::selectedReviewItems() const {
    std::vector<ReviewItem> items = reviewItems();
    // Ids of items no longer listed stay in the set but are ignored here.
    std::erase_if(items, [&](const ReviewItem& item) { return !selectedReview.contains(item.id); });
    return items;
}

std::vector<TimeRange> CutSectionModel::fillerRemovalRanges() const {
    if (!analysis) return {};
    // The detector's own deletion ranges still in the edit, plus the remaining parts of each
    // selected review item.
    std::vector<TimeRange> ranges = CleanupPlanner::remaining(analysis->deletionRanges, editor->state().segments);
    for (const ReviewItem& item : selectedReviewItems())
        ranges.insert(ranges.end(), item.remainingRanges.begin(), item.remainingRanges.end());
    return ranges;
}

double CutSectionModel::totalDuration(const std::vector<TimeRange>& ranges) {
    double total = 0;
    // A range with end before start counts as zero.
    for (const TimeRange& r : ranges) total += std::max(r.end - r.start, 0.0);
    return total;
}

QString CutSectionModel::secondsText(double seconds) {
    // One decimal with a comma: 12.34 gives "12,3", and a negative value gives "0,0".
    return QString::fromStdString(NumberFormat::fixed(std::max(seconds, 0.0), 1)).replace(u'.', u',');
}

// --- what the cards show -----------------------------------------------------------------------------

QString CutSectionModel::card() const {
    // Without a microphone file there is nothing to analyse; with one the card shows loading until
    // the envelope arrives.
    if (!editor || !editor->microphonePlaybackURL()) return QStringLiteral("noMicrophone");
    if (!samples) return QStringLiteral("loading");
    return QStringLiteral("ready");
}

QString CutSectionModel::silenceSummary() const {
    if (!samples) return {};
    const std::vector<TimeRange> ranges = silenceRanges(*samples);
    if (ranges.empty()) return BrivelL10n::tr(QStringLiteral("effects.noSilences"));
    return BrivelL10n::format(QStringLiteral("effects.foundSilences"),
                              {static_cast<int>(ranges.size()), secondsText(totalDuration(ranges))});
}

// Recomputes the silences, so it agrees with what removeSilences would cut.
bool CutSectionModel::canRemoveSilences() const { return samples && !silenceRanges(*samples).empty(); }

QString CutSectionModel::fillerHint() const {
    if (hasFillerAnalysis()) return {};
    // A failed transcription gets its own hint; every other phase reads as still preparing.
    if (transcription && transcription->phase() == TranscriptionViewModel::Phase::failed)
        return BrivelL10n::tr(QStringLiteral("effects.fillersNeedTranscript"));
    return BrivelL10n::tr(QStringLiteral("effects.transcriptPreparing"));
}

QString CutSectionModel::fillerSummary() const {
    if (!hasFillerAnalysis()) return {};
    // High-confidence fillers still in the edit plus the review items the user selected.
    const int count = highConfidenceCount() + static_cast<int>(selectedReviewItems().size());
    if (count <= 0) {
        // Words listed below for review are filler words found: "none found" above them would
        // contradict the list.
        const int review = static_cast<int>(reviewItems().size());
        // Unselected review items are still filler words found, so their count is shown instead of
        // "none found".
        if (review > 0) return BrivelL10n::format(QStringLiteral("effects.fillersToReview"), {review});
        return BrivelL10n::tr(QStringLiteral("effects.noFillers"));
    }
    return BrivelL10n::format(QStringLiteral("effects.foundFillers"),
                              {count, secondsText(totalDuration(fillerRemovalRanges()))});
}

QVariantList CutSectionModel::currentReviewList() const {
    QVariantList list;
    for (const ReviewItem& item : reviewItems()) {
        list.push_back(QVariantMap{{"id", QString::fromStdString(item.id)},
                                   {"matchedText", QString::fromStdString(item.matchedText)},
                                   {"reason", reviewReason(item)}});
    }
    return list;
}

// --- actions ---------------------------------------------------------------------------------------

void CutSectionModel::removeSilences() {
    // Does nothing before the envelope arrives or after detach.
    if (!samples || !editor) return;
    // The ranges as the card shows them; a refusal (nothing left to cut) changes nothing.
    editor->removeSourceRanges(silenceRanges(*samples));
}

void CutSectionModel::removeFillers() {
    if (editor) {
        const std::vector<TimeRange> ranges = fillerRemovalRanges();
        // An empty range list is not sent to the editor.
        if (!ranges.empty()) editor->removeSourceRanges(ranges);
    }
    // The selection is cleared and republished even without an editor, so the checkboxes reset
    // after every removal.
    selectedReview.clear();
    ++revision;
    publish();
}

bool CutSectionModel::isReviewSelected(const QString& id) const { return selectedReview.contains(id.toStdString()); }

void CutSectionModel::setReviewSelected(const QString& id, bool selected) {
    const std::string key = id.toStdString();
    // An unchanged selection returns early, with no revision bump or publish.
    if (selected == selectedReview.contains(key)) return;
    if (selected)
        selectedReview.insert(key);
    else
        selectedReview.erase(key);
    // revision goes up and publish runs for every selection change.
    ++revision;
    publish();
}

}  // namespace brivel
